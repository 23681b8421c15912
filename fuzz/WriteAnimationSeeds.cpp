// Writes the seeds of fuzz_animation_chunks into the folder given: the chunks the clock, the message player and
// the input objects save, each behind the byte that picks its reader.

#include "animationmessages/X_AnimationMessagePlayer.h"
#include "animationmessages/X_AnimationMessages.h"
#include "control/X_AnimationClock.h"
#include "fuzz/AttachedPlayerInput.h"
#include "messages/X_TimeUpdate.h"
#include "player/Duskfall_LocalCharacterInput.h"
#include "player/Duskfall_PlayerInput.h"

#include "O_MemoryFile.h"

#include <cstdio>
#include <string>

namespace {

// Puts the selector in front of the chunk, so the file is the chunk's size plus the selector. True
// only if the save reports 1.
bool writeSeed(const std::string& path, unsigned char reader, const O_MemoryFile& chunk)
{
    O_MemoryFile seed;
    seed << reader;
    seed.write(chunk.getData(), chunk.getSize());
    return seed.save(path.c_str()) == 1;
}

} // namespace

// Returns 2 for a wrong argument count, 1 if at least one seed could not be written and 0
// otherwise.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_animation_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // Each result is joined with &=, which does not short-circuit, so one failed file does not
    // keep the later seeds from being written.
    bool ok = true;

    X_AnimationClock clock;
    clock.reset();
    clock.setEndTime(2.0f);
    clock.setLoopStart(0.5f);
    clock.setTime(1.9f);
    clock.setLooping(true);
    // From 1.9 a step of 0.3 leads to 2.2, past the end time of 2.0. Looping is switched on before
    // the step, so the chunk comes from a clock that has run over its end while looping.
    clock.advance(X_TimeUpdate(0.3f, 0.0f, 1.0f));
    O_MemoryFile clockChunk;
    clock.save(clockChunk);
    ok &= writeSeed(folder + "/clock.bin", 0, clockChunk);

    // Declared before the player that is given its address, so it is destroyed after it.
    X_AnimationMessages messages;
    X_AnimationMessagePlayer player;
    player.setAnimationAt(&messages, 0.3f, 2, 0.5f, 0.1f, 20.0f, 10.0f);
    player.update(X_TimeUpdate(0.25f, 0.0f, 1.0f), 0.25f);
    O_MemoryFile playing;
    player.save(playing);
    ok &= writeSeed(folder + "/player.bin", 1, playing);

    // Reuses the player with null messages and a negative second argument, and saves it without an
    // update. It goes to reader 1 too, which thus gets a seed with messages and one without.
    player.setAnimationAt(nullptr, -0.2f, 7, 1.0f, 1.0f, 30.0f, 30.0f);
    O_MemoryFile silent;
    player.save(silent);
    ok &= writeSeed(folder + "/player_without_messages.bin", 1, silent);

    // Saved as constructed, with nothing attached, to contrast with the attached input below that
    // goes to the same reader.
    Duskfall_PlayerInput playerInput;
    O_MemoryFile playerInputChunk;
    playerInput.save(playerInputChunk);
    ok &= writeSeed(folder + "/player_input.bin", 2, playerInputChunk);
    // Attached, with a weapon chosen through the slot table and a pick-up waiting.
    AttachedPlayerInput attached;
    attached.input.setSelectedWeapon(1);
    attached.input.onWeaponPickedUp(2);
    O_MemoryFile attachedChunk;
    attached.input.save(attachedChunk);
    ok &= writeSeed(folder + "/player_input_attached.bin", 2, attachedChunk);
    // Again the bare object first, so reader 3 also starts from both an unattached and an attached
    // chunk.
    Duskfall_LocalCharacterInput characterInput;
    O_MemoryFile characterInputChunk;
    characterInput.save(characterInputChunk);
    ok &= writeSeed(folder + "/character_input.bin", 3, characterInputChunk);
    // Attached, after a sub-step has chosen both halves' states.
    AttachedLocalInput attachedLocal;
    attachedLocal.input.update(X_TimeUpdate(0.02f, 0.0f, 1.0f));
    O_MemoryFile attachedLocalChunk;
    attachedLocal.input.save(attachedLocalChunk);
    ok &= writeSeed(folder + "/character_input_attached.bin", 3, attachedLocalChunk);
    return ok ? 0 : 1;
}
