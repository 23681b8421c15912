/*
 * Writes and checks the empty chunk that stands for an input's state in a save game; both
 * functions share one identifier and version, so whatever the writer produces the reader accepts.
 */
#include "control/X_InputChunk.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

namespace {
constexpr unsigned kChunk = 0;
constexpr unsigned kVersion = 1;
} // namespace

void writeEmptyInputChunk(O_MemoryFile& file)
{
    file.createChunk(kChunk, kVersion);
    file.closeChunk();
}

void readEmptyInputChunk(O_MemoryFile& file, const char* what)
{
    // Taken before openChunk reads on, so that the error names the byte where the chunk begins.
    const unsigned at = file.getPosition();
    const unsigned version = file.openChunk(kChunk);
    // A newer input's state read as nothing would lose it silently.
    if (version < 1 || version > kVersion) {
        O_Exception::raise<O_MemoryFileException_WrongChunk>(
            "%s: %s chunk 0x%X at byte %u has version %u, this game reads version %u", file.getFilename(), what, kChunk,
            at, version, kVersion);
    }
    file.skipChunk();
}
