// Writes the seed files of the skin-data fuzzer into the folder named on the command line: one file of each
// layout.

#include "tools/skdwriter/SKDWriter.h"

#include "O_MemoryFile.h"

#include <cstdio>
#include <string>

namespace {
bool save(const std::string& folder, const char* name, void (*write)(O_MemoryFile&))
{
    O_MemoryFile f;
    write(f);
    const std::string path = folder + "/" + name;
    if (!f.save(path.c_str())) {
        std::fprintf(stderr, "write_skd_seeds: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_skd_seeds <folder>\n");
        return 2;
    }
    bool ok = save(argv[1], "objects.skd", skdwriter::writeSampleSkinData);
    ok = save(argv[1], "single.skd", skdwriter::writeSampleSingleObjectSkinData) && ok;
    return ok ? 0 : 1;
}
