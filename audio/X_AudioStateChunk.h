#pragma once

// The chunk each audio part writes into a save game: identifier 0, version 1, empty while the part plays nothing
// that outlives a level load. Its own chunk lets a later version add the playing sounds without moving what
// follows it. Included by the audio's .cpp files only.

#include "O_Exception.h"
#include "O_MemoryFile.h"

namespace audio_state {
constexpr unsigned kChunk = 0;
constexpr unsigned kVersion = 1;

inline void write(O_MemoryFile& file)
{
    file.createChunk(kChunk, kVersion);
    file.closeChunk();
}

// what names the part in the error text.
inline void read(O_MemoryFile& file, const char* what)
{
    const unsigned at = file.getPosition();
    const unsigned version = file.openChunk(kChunk);
    // A newer game's sounds read as none would fall silent unnoticed.
    if (version != kVersion) {
        O_Exception::raise<O_MemoryFileException_WrongChunk>(
            "%s: %s chunk at byte %u has version %u, this game reads version %u", file.getFilename(), what, at, version,
            kVersion);
    }
    file.skipChunk();
}
} // namespace audio_state
