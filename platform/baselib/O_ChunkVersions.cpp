/*
 * Words the refusal of a chunk version and moves the file back to a refused chunk. The header's
 * templates call refusal() for a version that is not accepted; it joins what was found, from
 * placed(), to what is read, from describe().
 */
#include "O_ChunkVersions.h"

#include "O_String.h"

std::os O_ChunkVersions::describe() const
{
    switch (m_shape) {
    case Shape::Only:
        return O_STR("version %u", m_first);
    case Shape::Range:
        return O_STR("versions %u to %u", m_first, m_last);
    case Shape::UpTo:
        return O_STR("up to version %u", m_last);
    case Shape::Either:
        break;
    }
    return O_STR("versions %u and %u", m_first, m_last);
}

namespace {
// The file, the chunk, its byte and the version found, worded as the reader asks.
const char* placed(O_ChunkVersions::Wording wording, const char* file, const char* subject, unsigned at, unsigned found)
{
    using Wording = O_ChunkVersions::Wording;
    switch (wording) {
    case Wording::Has:
        break;
    case Wording::Have:
        return O_STR("%s: %s at byte %u have version %u", file, subject, at, found);
    case Wording::HasAChunkOf:
        return O_STR("%s: %s has a chunk of version %u at byte %u", file, subject, found, at);
    case Wording::OfVersion:
        return O_STR("%s: %s at byte %u of version %u", file, subject, at, found);
    case Wording::Unplaced:
        return O_STR("%s: %s of version %u", file, subject, found);
    }
    return O_STR("%s: %s at byte %u has version %u", file, subject, at, found);
}
} // namespace

std::os O_ChunkVersions::refusal(const O_MemoryFile& file, const char* subject, unsigned at, unsigned found,
                                 Wording wording) const
{
    // For file a.dat, subject "map chunk", byte 40, version 5 and range(1, 4), Has gives "a.dat:
    // map chunk at byte 40 has version 5, this game reads versions 1 to 4".
    return std::os(placed(wording, file.getFilename(), subject, at, found)) + ", this game reads " + describe();
}

void O_ChunkVersions::rewind(O_MemoryFile& file, unsigned at)
{
    // Out of the refused chunk, then back to its header inside whatever encloses it.
    file.skipChunk();
    // The casts keep the difference signed: with at 40 and position 100 after the skip, the offset
    // is -60.
    file.seek(static_cast<int>(at) - static_cast<int>(file.getPosition()), O_MemoryFile::kSeekCurrent);
}
