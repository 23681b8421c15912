// picturegen <globalconfig.txt> <generated data folder>: writes the loading-screen pictures and progress-bar
// images that the settings name.
#include "tools/picturegen/PictureGenerator.h"

#include "O_Exception.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: picturegen <globalconfig.txt> <generated data folder>\n");
        return 2;
    }
    try {
        const int written = picturegen::generate(argv[1], argv[2]);
        std::printf("picturegen: wrote %d pictures under %s\n", written, argv[2]);
        return 0;
    } catch (O_Exception* e) {
        std::fprintf(stderr, "picturegen: %s\n", e->getErrorMessage());
    } catch (const std::filesystem::filesystem_error& e) {
        std::fprintf(stderr, "picturegen: %s\n", e.what());
    }
    return 1;
}
