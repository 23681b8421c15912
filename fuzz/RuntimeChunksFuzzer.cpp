// Feeds arbitrary bytes to the chunk readers of the runtime world's saved objects. The first byte chooses the
// reader. A refused chunk must leave the object exactly as it was; an accepted one must write back to bytes
// that read again into the same object.

#include "runtime/X_BallisticMotion.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kReaders = 1;

bool sameBytes(const O_MemoryFile& a, const O_MemoryFile& b)
{
    return a.getSize() == b.getSize() && std::memcmp(a.getData(), b.getData(), a.getSize()) == 0;
}

void ballisticMotion(O_MemoryFile& f)
{
    X_BallisticMotion motion;
    motion.start(M_Vector3Template<float>(1, 2, 3));
    motion.setVelocity(M_Vector3Template<float>(4, 5, 6));
    O_MemoryFile before;
    motion.save(before);
    try {
        motion.load(f);
    } catch (O_Exception*) {
        O_MemoryFile after;
        motion.save(after);
        if (!sameBytes(before, after)) {
            std::abort(); // a refused chunk changed the motion
        }
        return;
    }
    O_MemoryFile written;
    motion.save(written);
    O_MemoryFile in(written.getData(), written.getSize());
    X_BallisticMotion again;
    again.load(in);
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
        ballisticMotion(f);
        break;
    }
    return 0;
}
