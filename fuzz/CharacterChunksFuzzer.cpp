// Feeds arbitrary bytes to the chunk readers of a character's properties, a root-motion track and an animation
// blend controller, as a save game hands them over, to those of what it carries (its arsenal's pockets, weapon
// sets and whole arsenal, and the items it wears: fuzz/WeaponChunkReaders.h), and to those of its aim set-up and
// its stack of state-machine names, and to those of its input, animation requests and animator, and last to the
// whole character's carry-over and save-game chunk. The first byte chooses the reader. A refused chunk must leave the
// object exactly as it was (the whole character only when its version is refused: a part that fails takes the
// level down); an accepted one must write back to bytes that read again into the same object.

#include "fuzz/ChunkReaderCheck.h"
#include "fuzz/WeaponChunkReaders.h"

#include "characters/X_AimSetup.h"
#include "characters/X_AnimationBlendController.h"
#include "characters/X_AnimationRequest.h"
#include "characters/X_Character.h"
#include "characters/X_CharacterInput.h"
#include "characters/X_CharacterProperties.h"
#include "characters/X_RootMotionTrack.h"
#include "control/X_CharacterStateMachineStack.h"
#include "kf2/KF_BoneSet.h"
#include "runtime/X_LevelRuntimeRoom.h"

#include "O_MemoryFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// The character's own readers, then those of what it carries, then the aim set-up and the stack (last, so that
// the seeds of the others keep their selectors).
constexpr int kAimSelector = weaponchunks::kFirstSelector + weaponchunks::kReaders;
constexpr int kStackSelector = kAimSelector + 1;
constexpr int kInputSelector = kStackSelector + 1;
constexpr int kRequestSelector = kInputSelector + 1;
constexpr int kCarryOverSelector = weaponchunks::kAnimatorSelector + 1;
constexpr int kCharacterSelector = kCarryOverSelector + 1;
constexpr int kReaders = kCharacterSelector + 1;
static_assert(kAimSelector == 8 && kStackSelector == 9 && kInputSelector == 10 && kRequestSelector == 11 &&
                  weaponchunks::kAnimatorSelector == kRequestSelector + 1 && kCarryOverSelector == 13 &&
                  kCharacterSelector == 14,
              "the seeds of write_character_seeds pick these readers");
static_assert(weaponchunks::kFirstSelector == 3, "the character's own readers come first");

template <class T> void readAndCheck(O_MemoryFile& f, T& object, T& again)
{
    checkChunkReader(
        f, [&](O_MemoryFile& out) { object.save(out); }, [&](O_MemoryFile& in) { object.load(in); },
        [&](O_MemoryFile& in, O_MemoryFile& out) {
            again.load(in);
            again.save(out);
        });
}

void properties(O_MemoryFile& f)
{
    X_CharacterProperties record;
    record.setHealth(80.0f);
    record.setSelectedWeaponID(1);
    X_CharacterProperties again;
    readAndCheck(f, record, again);
}

void track(O_MemoryFile& f)
{
    X_RootMotionTrack track;
    track.init();
    X_RootMotionTrack again;
    readAndCheck(f, track, again);
    // What was read must also evaluate, whatever curve the chunk held.
    track.evaluate(0.5f);
}

// Without an object the pose it keeps has three nodes, so only a chunk of three-node poses is accepted.
void controller(O_MemoryFile& f)
{
    KF2::KF_Pose pose(3);
    X_AnimationBlendController controller(&pose, nullptr);
    controller.cut(2, 0.25f);
    KF2::KF_Pose againPose(3);
    X_AnimationBlendController again(&againPose, nullptr);
    readAndCheck(f, controller, again);
    controller.advance(X_TimeUpdate(0.1f, 0.0f, 1.0f));
    controller.updateRootMotion();
    controller.getTimeToEnd();
}

void aim(O_MemoryFile& f)
{
    X_AimSetup aim;
    aim.addPitch(0.3f);
    X_AimSetup again;
    readAndCheck(f, aim, again);
}

// The stack with the machines it may name: every name but the empty one, so that the walk below meets any kind.
struct FuzzedStack
{
    X_CharacterStateMachineStack names{X_CharacterStateMachineStack::idleName()};
    static bool known(std::string_view name) { return !name.empty(); }
    void save(O_MemoryFile& out) const { names.save(out); }
    void load(O_MemoryFile& in) { names.load(in, known); }
};

void stack(O_MemoryFile& f)
{
    FuzzedStack fuzzed;
    X_CharacterStateMachineStack& names = fuzzed.names;
    names.push("GoTo");
    FuzzedStack again;
    readAndCheck(f, fuzzed, again);
    // Whatever was read, a walk from the top must find a behaviour.
    for (int n = 0;; ++n) {
        if (n >= names.getEntryCount()) {
            std::abort();
        }
        const int kind = X_CharacterStateMachineStack::classifyName(names.entryFromTop(n));
        if (kind == X_CharacterStateMachineStack::kKindIdleBehaviour ||
            kind == X_CharacterStateMachineStack::kKindOtherBehaviour) {
            break;
        }
    }
}

void input(O_MemoryFile& f)
{
    X_CharacterInput input;
    input.setEventTime(0.25f);
    X_CharacterInput again;
    readAndCheck(f, input, again);
}

void request(O_MemoryFile& f)
{
    X_AnimationRequest request;
    request.requestStart(12, 1, 0.25f);
    X_AnimationRequest again;
    readAndCheck(f, request, again);
}

// A bare character as the level leaves it: hurt and immortal.
void prepareCharacter(X_Character& character)
{
    character.setMaximumHealth(100.0f);
    character.getProperties().setHealth(60.0f);
    character.setImmortal(true);
    character.addDeathTime(3.0f);
}

void carryOver(O_MemoryFile& f)
{
    X_Character character;
    prepareCharacter(character);
    checkChunkReader(
        f, [&](O_MemoryFile& out) { character.saveCarryOverState(out); },
        [&](O_MemoryFile& in) { character.loadCarryOverState(in); },
        [](O_MemoryFile& in, O_MemoryFile& out) {
            X_Character again;
            again.loadCarryOverState(in);
            again.saveCarryOverState(out);
        });
}

void character(O_MemoryFile& f)
{
    X_LevelRuntimeRoomContainer rooms;
    X_Character character;
    prepareCharacter(character);
    O_MemoryFile before;
    character.save(before);
    // Only the character's own version is refused before anything changes; its parts' refusals come later.
    bool versionRefused = false;
    try {
        O_MemoryFile probe(f.getData(), f.getSize());
        const unsigned version = probe.peekChunk().getVersion();
        versionRefused = version < X_Character::kOldestChunkVersion || version > X_Character::kChunkVersion;
    } catch (O_Exception*) {
    }
    try {
        character.load(f, rooms);
    } catch (O_Exception*) {
        O_MemoryFile after;
        character.save(after);
        if (versionRefused && !sameBytes(before, after)) {
            std::abort(); // a refused version changed the character
        }
        return; // a failing part: the game mode takes the level down
    }
    if (versionRefused) {
        std::abort(); // a version no game wrote was read
    }
    O_MemoryFile written;
    character.save(written);
    O_MemoryFile in(written.getData(), written.getSize());
    X_Character again;
    // What was merged depends on what the character held: read into one that holds the same.
    prepareCharacter(again);
    again.load(in, rooms);
    O_MemoryFile rewritten;
    again.save(rewritten);
    if (!sameBytes(written, rewritten)) {
        std::abort(); // what was written does not read back the same
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    O_MemoryFile f(data + 1, static_cast<unsigned>(size - 1));
    switch (data[0] % kReaders) {
    case 0:
        properties(f);
        break;
    case 1:
        track(f);
        break;
    case 2:
        controller(f);
        break;
    case kAimSelector:
        aim(f);
        break;
    case kStackSelector:
        stack(f);
        break;
    case kInputSelector:
        input(f);
        break;
    case kRequestSelector:
        request(f);
        break;
    case weaponchunks::kAnimatorSelector:
        weaponchunks::readAnimator(f);
        break;
    case kCarryOverSelector:
        carryOver(f);
        break;
    case kCharacterSelector:
        character(f);
        break;
    default:
        weaponchunks::read(data[0] % kReaders - weaponchunks::kFirstSelector, f);
        break;
    }
    return 0;
}
