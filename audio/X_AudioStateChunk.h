#pragma once

// The chunk each audio part writes into a save game: identifier 0, version 1. Included by the audio's .cpp files
// only.

#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"
#include "O_String.h"

namespace audio_state {
constexpr unsigned kChunk = 0;
constexpr unsigned kVersion = 1;

// Opens the part's chunk; what names the part in the error text.
inline void open(O_MemoryFile& file, const char* what)
{
    // Another game's sounds read as these would play the wrong sounds, or none, unnoticed.
    O_ChunkVersions::only(kVersion).open<O_MemoryFileException_WrongChunk>(file, kChunk, O_STR("%s chunk", what));
}

} // namespace audio_state
