#pragma once

// The chunk that each input object of a character writes into a save game: identifier 0, version 1, with
// nothing in it yet. Its own chunk lets a later version add state without moving what follows it.

class O_MemoryFile;

void writeEmptyInputChunk(O_MemoryFile& file);
// Opens and skips the chunk; what names the input in the error (e.g. "player-input").
void readEmptyInputChunk(O_MemoryFile& file, const char* what);
