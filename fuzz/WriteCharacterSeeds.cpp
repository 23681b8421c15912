// Writes the seeds of fuzz_character_chunks into the folder given: the chunks a character's properties, a
// root-motion track, a blend controller, an aim set-up, a state-machine stack, a character input and an animation
// request save, and a bare character's carry-over and save-game chunk, each behind the byte that picks its reader
// (the last six come after the five readers of what a character carries).

#include "characters/X_AimSetup.h"
#include "characters/X_AnimationBlendController.h"
#include "characters/X_AnimationRequest.h"
#include "characters/X_Character.h"
#include "characters/X_CharacterInput.h"
#include "characters/X_CharacterProperties.h"
#include "characters/X_RootMotionTrack.h"
#include "control/X_CharacterStateMachineStack.h"
#include "fuzz/SeedFile.h"
#include "kf2/KF_BoneSet.h"
#include "shareddb/X_SharedDBAnimationSet.h"

#include "O_MemoryFile.h"
#include "O_Script.h"

#include <cstdio>
#include <string>

namespace {

// The object's own save as the seed's chunk.
template <class T> bool writeSaved(const std::string& path, unsigned char reader, const T& object)
{
    O_MemoryFile chunk;
    object.save(chunk);
    return writeSeed(path, reader, chunk);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_character_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;

    X_CharacterProperties properties;
    properties.setHealth(42.0f);
    properties.setDodgeDirectionAnimation(5, 23);
    properties.setSelectedWeaponID(1);
    ok &= writeSaved(folder + "/properties.bin", 0, properties);

    O_Script script("movement.txt", "[properties]\n{\n[movement]\n{\nEndPosition = (0, 0, 3)\n"
                                    "MiddlePosition1 = (0, 0, 1)\nMiddlePosition2 = (0.5, 0, 2)\n"
                                    "Rotation = (0, 90, 0)\n}\n}\n");
    O_ScriptLock lock(script, "properties");
    const X_SharedDBAnimationMovement movement(script);
    X_RootMotionTrack track;
    track.build(0.0f, 1.5f, movement);
    track.evaluate(0.75f);
    ok &= writeSaved(folder + "/track.bin", 1, track);

    KF2::KF_Pose pose(3);
    pose.setStored(1, true);
    X_AnimationBlendController controller(&pose, nullptr);
    controller.cut(1, 0.0f);
    controller.startRootMotion(movement, true, false);
    controller.crossfadeKeepingSecondary(2, 0.0f, 0.3f, true);
    controller.advance(X_TimeUpdate(0.1f, 0.0f, 1.0f));
    controller.updateRootMotion();
    ok &= writeSaved(folder + "/controller.bin", 2, controller);

    X_AimSetup aim;
    aim.addPitch(-0.5f);
    aim.resetAim();
    ok &= writeSaved(folder + "/aim.bin", 8, aim);
    X_CharacterStateMachineStack names(X_CharacterStateMachineStack::idleName());
    names.push("GoTo");
    names.push("SingleJump");
    ok &= writeSaved(folder + "/stack.bin", 9, names);

    X_CharacterProperties inputProperties;
    X_CharacterInput input;
    input.attach(&inputProperties, nullptr);
    input.setLeaningLimits(0.2f, 1.5f);
    input.update(X_TimeUpdate(0.05f, 0.0f, 1.0f));
    ok &= writeSaved(folder + "/input.bin", 10, input);
    X_AnimationRequest request;
    request.requestStart(2, 3, 0.3f);
    request.setTwoHandedBoneGroups(true);
    ok &= writeSaved(folder + "/request.bin", 11, request);

    X_Character character;
    character.setMaximumHealth(100.0f);
    character.getProperties().setHealth(60.0f);
    character.setPlaySeconds(42.0f);
    character.addDeathTime(40.0f);
    O_MemoryFile carryOver;
    character.saveCarryOverState(carryOver);
    ok &= writeSeed(folder + "/carry_over.bin", 13, carryOver);
    O_MemoryFile saved;
    character.save(saved);
    ok &= writeSeed(folder + "/character.bin", 14, saved);
    return ok ? 0 : 1;
}
