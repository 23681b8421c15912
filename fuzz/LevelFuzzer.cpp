// Reads arbitrary bytes as a level file the way the game loads it: through the level importer, geometry arrays
// and collision trees included. The first byte chooses whether the collision polygons get their materials and
// masks from the sample shared database. Whatever is read is flushed, written back and dumped, so every
// record's writer and printer runs on it too.

#include "levelimport/X_LevelDBImportLevel.h"

#include "modes/LoadingScreen.h"
#include "shareddb/X_SharedDB.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_System.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

// The program's loading screen comes from the modes, which the fuzzer does not link; nothing is drawn here.
void stepLoadingScreen(const char*, float) {}
void stepLoadingScreenItem(const char*, int, int) {}

namespace {
X_SharedDB* sampleSharedDB()
{
    static std::unique_ptr<X_SharedDB> db = [] {
        try {
            return std::make_unique<X_SharedDB>(DF_CONTENT_DIR "/data/SharedDB");
        } catch (O_Exception* e) {
            // Without it the material pass would go unfuzzed without anyone noticing.
            std::fprintf(stderr, "fuzz_level: the sample shared database does not load: %s\n", e->getErrorMessage());
            std::abort();
        }
    }();
    return db.get();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    Sys.setVerboseCallback([](const char*) {});
    X_SharedDB* sharedDB = data[0] % 2 == 1 ? sampleSharedDB() : nullptr;
    O_MemoryFile f(data + 1, static_cast<unsigned>(size - 1));
    X_LevelDBImportLevel level(sharedDB);
    try {
        level.load(f);
    } catch (O_Exception*) {
        // Refused: what was read before stays usable and is written and dumped below.
    }
    level.flush();
    O_MemoryFile out;
    level.write(out);
    level.getGeometry().write(out);
    level.dump();
    return 0;
}
