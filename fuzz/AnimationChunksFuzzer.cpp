// Feeds arbitrary bytes to the chunk readers of the animation clock and the animation-message player, as a save
// game hands them over. The first byte chooses the reader. A refused chunk must leave the object exactly as it
// was; an accepted one must write back to bytes that read again into the same object.

#include "control/X_AnimationClock.h"
#include "messages/X_TimeUpdate.h"
#include "scripting/X_AnimationMessagePlayer.h"
#include "scripting/X_AnimationMessages.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kReaders = 2;

bool sameBytes(const O_MemoryFile& a, const O_MemoryFile& b)
{
    return a.getSize() == b.getSize() && std::memcmp(a.getData(), b.getData(), a.getSize()) == 0;
}

// Reads f into object; on refusal checks that nothing changed, on success that the result reads back the same.
template <class T, class Load> void readAndCheck(O_MemoryFile& f, T& object, T& again, Load load)
{
    O_MemoryFile before;
    object.save(before);
    try {
        load(object, f);
    } catch (O_Exception*) {
        O_MemoryFile after;
        object.save(after);
        if (!sameBytes(before, after)) {
            std::abort(); // a refused chunk changed the object
        }
        return;
    }
    O_MemoryFile written;
    object.save(written);
    O_MemoryFile in(written.getData(), written.getSize());
    load(again, in);
    O_MemoryFile rewritten;
    again.save(rewritten);
    if (!sameBytes(written, rewritten)) {
        std::abort(); // what was written does not read back the same
    }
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
    }
    return 0;
}
