// Feeds arbitrary bytes to the chunk readers of what a character carries as a save game and a level change hand
// them over: its arsenal's pockets, weapon sets and whole arsenal, and the items it wears (fuzz/WeaponChunkReaders.h).
// The first byte chooses the reader.

#include "fuzz/WeaponChunkReaders.h"

#include "O_MemoryFile.h"

#include <cstddef>
#include <cstdint>

// The rooms the objects stand in report to the loading screen of the modes, which this program does not link.
void stepLoadingScreen(const char*, float)
{}
void stepLoadingScreenItem(const char*, int, int)
{}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    O_MemoryFile f(data + 1, static_cast<unsigned>(size - 1));
    weaponchunks::read(data[0] % weaponchunks::kReaders, f);
    return 0;
}
