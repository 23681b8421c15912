#pragma once

// The level item's and the level-item service's chunk readers, as readers of fuzz_runtime_chunks. Both run
// against one definition, "Thing", written once per process into a scratch "Level_Items" folder with its mesh.

class O_MemoryFile;

void fuzzLevelItemChunk(O_MemoryFile& f);
void fuzzLevelItemServiceChunk(O_MemoryFile& f);
