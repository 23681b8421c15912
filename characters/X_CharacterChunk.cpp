/*
 * Supplies the steps that the header's read template runs around a caller's reading code, with the
 * one chunk id and version it accepts.
 */
#include "characters/X_CharacterChunk.h"

#include "characters/X_Character.h"

#include "O_ChunkVersions.h"
#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_String.h"

namespace {
constexpr unsigned kCharacterChunkId = 0;
constexpr unsigned kCharacterChunkVersion = 1;
} // namespace

void X_CharacterChunk::open(O_MemoryFile& file, const char* what)
{
    O_ChunkVersions::only(kCharacterChunkVersion)
        .open<X_CharacterException_Version>(file, kCharacterChunkId, O_STR("%s chunk", what));
}

// The exception must not be null, as it is dereferenced. Its own message is appended, so the cause
// stays visible in the new error.
void X_CharacterChunk::refuse(const O_MemoryFile& file, const char* what, unsigned at, const O_MemoryFileException* e)
{
    O_Exception::raiseWrapping<X_CharacterException_Version>(
        *e, "%s: %s chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), what, at,
        kCharacterChunkVersion, e->getErrorMessage());
}

unsigned X_CharacterChunk::start(const O_MemoryFile& file)
{
    return file.getPosition();
}

void X_CharacterChunk::finish(O_MemoryFile& file)
{
    file.skipChunk();
}

void X_CharacterChunk::rewind(O_MemoryFile& file, unsigned at)
{
    // The position is unsigned but seek takes an int, hence the cast.
    file.seek(static_cast<int>(at), O_MemoryFile::kSeekBegin);
}
