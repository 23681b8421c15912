#pragma once

// The projectile's and the projectile service's chunk readers, as readers of fuzz_runtime_chunks. Both run against
// one description, "Shot", written once per process into a scratch "Projectiles" folder.

class O_MemoryFile;

void fuzzProjectileChunk(O_MemoryFile& f);
void fuzzProjectileServiceChunk(O_MemoryFile& f);
