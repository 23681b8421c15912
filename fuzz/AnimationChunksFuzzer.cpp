// Feeds arbitrary bytes to the chunk readers of the animation clock, the animation-message player, the player's
// input (with its weapon slot table) and the character's input object, as a save game hands them over. The first byte
// chooses the reader. A refused chunk must leave the object exactly as it was; an accepted one must write back to bytes
// that read again into the same object.

#include "fuzz/AttachedPlayerInput.h"
#include "fuzz/ChunkReaderCheck.h"

#include "animationmessages/X_AnimationMessagePlayer.h"
#include "animationmessages/X_AnimationMessages.h"
#include "control/X_AnimationClock.h"
#include "messages/X_TimeUpdate.h"
#include "player/Duskfall_LocalCharacterInput.h"
#include "player/Duskfall_PlayerInput.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kReaders = 4;

// Reads f into object; again is the second object the written chunk is read into.
template <class T, class Load> bool readAndCheck(O_MemoryFile& f, T& object, T& again, Load load)
{
    return checkChunkReader(
        f, [&](O_MemoryFile& out) { object.save(out); }, [&](O_MemoryFile& in) { load(object, in); },
        [&](O_MemoryFile& in, O_MemoryFile& out) {
            load(again, in);
            again.save(out);
        });
}

void animationClock(O_MemoryFile& f)
{
    X_AnimationClock clock;
    clock.reset();
    clock.setTime(0.25f);
    clock.setEndTime(1.0f);
    clock.setLooping(true);
    X_AnimationClock again;
    readAndCheck(f, clock, again, [](X_AnimationClock& c, O_MemoryFile& file) { c.load(file); });
}

void messagePlayer(O_MemoryFile& f)
{
    // Never built: the reader only keeps the pointer.
    X_AnimationMessages messages;
    X_AnimationMessagePlayer player;
    player.setAnimationAt(&messages, 0.5f, 3, 1.0f, 0.25f, 30.0f, 30.0f);
    X_AnimationMessagePlayer again;
    readAndCheck(f, player, again,
                 [&messages](X_AnimationMessagePlayer& p, O_MemoryFile& file) { p.load(file, &messages); });
    // What was read must also play: an update over whatever timing the chunk held.
    player.update(X_TimeUpdate(0.1f, 0.0f, 1.0f), 0.1f);
}

// The player's input reads its slot table's chunk only while attached, so both objects are.
void playerInput(O_MemoryFile& f)
{
    AttachedPlayerInput input;
    AttachedPlayerInput again;
    readAndCheck(f, input.input, again.input,
                 [](Duskfall_PlayerInput& i, O_MemoryFile& file) { i.load(file, nullptr); });
}

// The character's input object reads its evaluator's chunk only while attached, so both objects are; what was read
// must also run a sub-step.
void characterInput(O_MemoryFile& f)
{
    AttachedLocalInput input;
    AttachedLocalInput again;
    if (readAndCheck(f, input.input, again.input,
                     [](Duskfall_LocalCharacterInput& i, O_MemoryFile& file) { i.load(file, nullptr); })) {
        input.input.update(X_TimeUpdate(0.02f, 0.0f, 1.0f));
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
        animationClock(f);
        break;
    case 1:
        messagePlayer(f);
        break;
    case 2:
        playerInput(f);
        break;
    case 3:
        characterInput(f);
        break;
    }
    return 0;
}
