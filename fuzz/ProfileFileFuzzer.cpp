// A hand-edited profile file of any content must load without harm, and what the program writes back must read
// back to the same file.

#include "Win32_ProfileFile.h"

#include "O_System.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {
void quiet(const char*)
{}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Sys.setVerboseCallback(quiet);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Win32_ProfileFile file = Win32_ProfileFile::parse(text, "fuzz.ini");
    file.set("Fuzz Section", "Fuzz \"entry\"\n", std::os(text.substr(0, 64)));
    const std::os once = file.serialize();
    const Win32_ProfileFile again = Win32_ProfileFile::parse(once, "fuzz.ini");
    if (again.serialize() != once) {
        std::abort();
    }
    const Win32_ProfileFile::Value* value = again.find("fuzz section", "FUZZ \"ENTRY\"\n");
    if (!value || std::get<std::os>(*value) != text.substr(0, 64)) {
        std::abort();
    }
    return 0;
}
