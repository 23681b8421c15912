// The shared content database as content ships it: a copy of the sample database in which the first byte
// chooses one container's script and the rest replaces it; then the whole database loads, so the script is
// read by its container and checked against the others. Any text must load or end in an exception of ours.

#include "FuzzScratch.h"

#include "shareddb/X_SharedDB.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_System.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
struct Database
{
    std::string root;
    std::vector<std::filesystem::path> scripts; // sorted, so a seed's choice stays the same file
    std::vector<std::string> originals;
};

const Database& database()
{
    static const Database db = [] {
        Database d;
        d.root = FuzzScratch::folder() + "/SharedDB";
        std::filesystem::copy(DF_CONTENT_DIR "/data/SharedDB", d.root, std::filesystem::copy_options::recursive);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(d.root)) {
            if (entry.is_regular_file() && entry.path().extension() == ".txt") {
                d.scripts.push_back(entry.path());
            }
        }
        std::sort(d.scripts.begin(), d.scripts.end());
        for (const auto& script : d.scripts) {
            std::ifstream in(script, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            d.originals.push_back(text.str());
        }
        return d;
    }();
    return db;
}

void put(const std::filesystem::path& path, const void* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    Sys.setVerboseCallback([](const char*) {});
    const Database& db = database();
    const std::size_t choice = data[0] % db.scripts.size();
    put(db.scripts[choice], data + 1, size - 1);
    try {
        const X_SharedDB loaded(db.root);
    } catch (O_Exception*) {
    }
    const std::string& original = db.originals[choice];
    put(db.scripts[choice], original.data(), original.size());
    return 0;
}
