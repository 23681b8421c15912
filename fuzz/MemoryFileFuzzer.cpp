// Reads arbitrary bytes as a chunked memory file: walks nested chunks by peeking, opening and skipping, and
// reads typed values chosen by each chunk's version.

#include "O_MemoryFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
// The remainder picks the reads and the values are dropped; a remainder of 6 reads nothing. Bytes
// a case leaves unread are the caller's to skip.
void readValues(O_MemoryFile& f, unsigned version)
{
    switch (version % 7) {
    case 0: {
        int a;
        float b;
        bool c;
        unsigned char d;
        f >> a >> b >> c >> d;
        break;
    }
    case 1: {
        std::os s;
        f >> s;
        break;
    }
    case 2: {
        std::ov<std::os> names;
        f >> names;
        break;
    }
    case 3: {
        M_Matrix4x3Template<float> m;
        M_Vector4Template<float> v;
        f >> m >> v;
        break;
    }
    case 4: {
        f.readTag(O_MemoryFile::kTagTable);
        // One entry is eight bytes, the int and the float of the loop below.
        const unsigned n = f.readCount(8, "entries");
        for (unsigned k = 0; k < n; ++k) {
            int key;
            float value;
            f >> key >> value;
        }
        break;
    }
    case 5: {
        std::vector<unsigned char> raw(f.getBytesLeft() / 2);
        f.read(raw.data(), static_cast<unsigned>(raw.size()));
        // Steps back over half of what was read, so later reads meet those bytes again: with 100
        // bytes left, 50 are read and 25 given back. The cast precedes the minus because negating
        // an unsigned size would wrap.
        f.seek(-static_cast<int>(raw.size() / 2), O_MemoryFile::kSeekCurrent);
        break;
    }
    default:
        break;
    }
}

// The version steers each step: 9 reads case 2, has bit 8 set and so walks nested chunks, and with
// bit 16 clear is skipped through the file. Depth runs from 0 to 16.
void walk(O_MemoryFile& f, int depth)
{
    for (int k = 0; k < 64; ++k) {
        const O_MemoryFile::Chunk c = f.peekChunk();
        if (!c.isValid()) {
            return;
        }
        const unsigned version = f.openChunk(c.getID());
        readValues(f, version);
        if (depth < 16 && (version & 8)) {
            walk(f, depth + 1);
        }
        if (version & 16) {
            c.skipChunk();
        } else {
            f.skipChunk();
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    O_MemoryFile f(data, static_cast<unsigned>(size));
    for (int pass = 0; pass < 2; ++pass) {
        try {
            walk(f, 0);
        } catch (O_MemoryFileException*) {
        }
        // The same object is reused, so the second pass also meets whatever state an exception
        // left behind.
        f.seek(0, O_MemoryFile::kSeekBegin);
    }
    try {
        readValues(f, size % 7);
    } catch (O_MemoryFileException*) {
    }
    return 0;
}
