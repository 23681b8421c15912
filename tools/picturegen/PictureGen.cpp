// picturegen <globalconfig.txt> <generated data folder> [<shared database folder> [<console.txt>
// [<GraphicNovel.txt> [<menu.txt> [<hud.txt>]]]]]: writes the loading-screen pictures and progress-bar images that the
// settings name, the pictures that the shared database's scripts name into the generated data folder's
// "SharedDB", the console's scroll bar into its "console", the graphic novel's buttons, cursor and background
// into its "GraphicNovel", the menu's pictures into its "menu" and the HUD's into its "hud", the weapons' own after
// the shared database's weapons.
#include "tools/picturegen/PictureGenerator.h"

#include "O_Exception.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 8) {
        std::fprintf(stderr, "usage: picturegen <globalconfig.txt> <generated data folder> [<shared database folder> "
                             "[<console.txt> [<GraphicNovel.txt> [<menu.txt> [<hud.txt>]]]]]\n");
        return 2;
    }
    try {
        int written = picturegen::generate(argv[1], argv[2]);
        if (argc >= 4) {
            written += picturegen::generateSharedDBPictures(argv[3], std::filesystem::path(argv[2]) / "SharedDB");
        }
        if (argc >= 5) {
            written += picturegen::generateConsolePictures(argv[4], std::filesystem::path(argv[2]) / "console");
        }
        if (argc >= 6) {
            written +=
                picturegen::generateGraphicNovelPictures(argv[5], std::filesystem::path(argv[2]) / "GraphicNovel");
        }
        if (argc >= 7) {
            written += picturegen::generateMenuPictures(argv[6], std::filesystem::path(argv[2]) / "menu");
        }
        if (argc == 8) {
            written += picturegen::generateHUDPictures(argv[7], std::filesystem::path(argv[2]) / "hud",
                                                       std::filesystem::path(argv[3]) / "Weapons");
        }
        std::printf("picturegen: wrote %d pictures under %s\n", written, argv[2]);
        return 0;
    } catch (O_Exception* e) {
        std::fprintf(stderr, "picturegen: %s\n", e->getErrorMessage());
    } catch (const std::filesystem::filesystem_error& e) {
        std::fprintf(stderr, "picturegen: %s\n", e.what());
    }
    return 1;
}
