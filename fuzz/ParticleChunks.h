#pragma once

// The level particle system's and the particle-system part's chunk readers, as readers of fuzz_runtime_chunks, and
// the seeds they start from. Both run against the staged sample database's effects and a particle-system service
// over them, made once per process; the systems stand outside any room, so every room name takes them out of the
// level.

#include <string>

class O_MemoryFile;

void fuzzParticleSystemChunk(O_MemoryFile& f);
void fuzzParticleReceiverChunk(O_MemoryFile& f);
// The readers' seeds as their saves lay them out, each behind the byte that picks its reader; false when a file
// cannot be written.
bool writeParticleChunkSeeds(const std::string& folder, unsigned char systemReader, unsigned char receiverReader);
