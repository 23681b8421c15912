// The user's user-dirs.dirs as the save games' folder is looked up in it: any text names an absolute folder, one
// line's value with "$HOME" put in front, or none.

#include "modes/Duskfall_SaveGameInterface.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string_view home : {std::string_view("/home/fuzz"), std::string_view()}) {
        const std::optional<std::string> folder = Duskfall_SaveGameInterface::documentsFolderOf(text, home);
        if (folder && (folder->empty() || (*folder)[0] != '/' || folder->find('\n') != std::string::npos ||
                       folder->size() > size + home.size())) {
            std::fprintf(stderr, "fuzz_user_dirs: \"%s\" is no folder of the text\n", folder->c_str());
            std::abort();
        }
    }
    return 0;
}
