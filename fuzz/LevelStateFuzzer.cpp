// Feeds arbitrary bytes to the level's saved-state reader: the docks sample level is loaded once and every input
// is read into it. A refused chunk throws the system's exceptions; nothing else may escape or corrupt memory.

#include "tests/level/SampleLevelRunner.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static leveltest::SampleLevelRunner runner(DF_CONTENT_DIR, "Docks");
    O_MemoryFile file(data, static_cast<unsigned>(size));
    try {
        runner.level().loadState(file);
    } catch (O_Exception*) {
    }
    return 0;
}
