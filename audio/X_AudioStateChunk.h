#pragma once

// The chunk each audio part writes into a save game: identifier 0, version 1. Included by the audio's .cpp files
// only.

#include "O_Exception.h"
#include "O_MemoryFile.h"

namespace audio_state {
constexpr unsigned kChunk = 0;
constexpr unsigned kVersion = 1;

// Opens the part's chunk; what names the part in the error text.
inline void open(O_MemoryFile& file, const char* what)
{
    const unsigned at = file.getPosition();
    const unsigned version = file.openChunk(kChunk);
    // Another game's sounds read as these would play the wrong sounds, or none, unnoticed.
    if (version != kVersion) {
        O_Exception::raise<O_MemoryFileException_WrongChunk>(
            "%s: %s chunk at byte %u has version %u, this game reads version %u", file.getFilename(), what, at, version,
            kVersion);
    }
}

} // namespace audio_state
