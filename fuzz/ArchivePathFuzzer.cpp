// cd.ini as the start-up reads it: its first line names a folder of the content's layout, taken as a second content
// root when it is one. Any file gives a line of at most 255 characters without a line end, or the file layer's
// exception; the root it names is then taken or refused by the file layer, which must survive any name.

#include "FuzzScratch.h"

#include "app/CDuskfallApp.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_System.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Sys.setVerboseCallback([](const char*) {});
    const std::string ini = FuzzScratch::write("cd.ini", data, size);
    std::os path;
    try {
        path = CDuskfallApp::readArchivePathFile(ini.c_str());
    } catch (O_Exception*) {
        return 0;
    }
    if (path.size() > 255 || path.find_first_of("\r\n") != std::os::npos) {
        std::fprintf(stderr, "fuzz_archive_path: a line of %zu characters or one holding its end\n", path.size());
        std::abort();
    }
    File.setSecondaryArchiveSearchPath(path.c_str());
    File.exists("SharedDB\\Materials.txt");
    return 0;
}
