// The profile as the registry reads it: the file itself through the store, then written back through the
// store and read again, which must give the same text.

#include "FuzzScratch.h"

#include "Win32_ProfileStore.h"

#include "O_System.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Sys.setVerboseCallback([](const char*) {});
    const std::filesystem::path file = FuzzScratch::write("Duskfall.ini", data, size);
    std::optional<Win32_ProfileFile> loaded = Win32_ProfileStore::load(file);
    if (!loaded) {
        std::abort(); // a regular file of any bytes reads
    }
    loaded->set("Video Settings", "Display Bits Per Pixel", DWORD{32});
    const std::filesystem::path copy = FuzzScratch::folder() + "/Copy.ini";
    if (!Win32_ProfileStore::save(copy, *loaded)) {
        std::abort();
    }
    const std::optional<Win32_ProfileFile> again = Win32_ProfileStore::load(copy);
    if (!again || again->serialize() != loaded->serialize()) {
        std::abort();
    }
    return 0;
}
