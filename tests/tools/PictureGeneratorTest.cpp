#include "tools/picturegen/PictureGenerator.h"

#include "tests/support/ScratchDir.h"

#include "G_Image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

namespace {

TEST(PictureGeneratorTest, writesTheShippedSettingsPicturesWithBarsAndAlphaImagesOfOneSize)
{
    const ScratchDir dir;
    EXPECT_EQ(picturegen::generate(DF_SAMPLE_GLOBALCONFIG, dir.path()), 15);
    for (const char* name : {"Pictures/LoadingMenu.tga", "Pictures/MenuBackground.tga"}) {
        const G_Image screen((dir.path() / name).string().c_str());
        EXPECT_EQ(screen.getWidth(), 640) << name;
        EXPECT_EQ(screen.getHeight(), 480) << name;
    }
    for (const char* bar : {"ProgressBarDone", "ProgressBarToGo"}) {
        SCOPED_TRACE(bar);
        const std::filesystem::path base = dir.path() / "Pictures" / bar;
        const G_Image colour((base.string() + ".tga").c_str());
        const G_Image alpha((base.string() + "Alpha.tga").c_str());
        EXPECT_EQ(colour.getWidth(), alpha.getWidth());
        EXPECT_EQ(colour.getHeight(), alpha.getHeight());
    }
    // The parental lock's replacement pair, which every level load reads.
    const G_Image replace((dir.path() / "Textures/ParentalLock/Replace.tga").string().c_str());
    const G_Image replaceAlpha((dir.path() / "Textures/ParentalLock/ReplaceAlpha.tga").string().c_str());
    EXPECT_EQ(replace.getWidth(), replaceAlpha.getWidth());
    EXPECT_EQ(replace.getHeight(), replaceAlpha.getHeight());
    // The character shadows: darkest in the middle, nothing at the border, where the clamped texture would
    // otherwise smear its edge over the whole box.
    for (const char* shadow : {"FootShadow", "SingleShadow"}) {
        SCOPED_TRACE(shadow);
        const std::filesystem::path base = dir.path() / "Textures" / "Shadows" / shadow;
        const G_Image colour((base.string() + ".tga").c_str());
        G_Image alpha((base.string() + "Alpha.tga").c_str());
        ASSERT_EQ(colour.getWidth(), alpha.getWidth());
        ASSERT_EQ(colour.getHeight(), alpha.getHeight());
        const int w = alpha.getWidth();
        const int h = alpha.getHeight();
        EXPECT_GT(alpha.getPixel(w / 2, h / 2)[0], 128);
        for (const auto& [x, y] : {std::pair{0, 0}, {w - 1, h / 2}, {w / 2, 0}, {w - 1, h - 1}}) {
            EXPECT_EQ(alpha.getPixel(x, y)[0], 0) << x << " " << y;
        }
    }
}

TEST(PictureGeneratorTest, aNameLeavingTheDataFolderIsSkipped)
{
    const ScratchDir dir;
    dir.write("globalconfig.txt", "[loadingscreen]\n{\n"
                                  "    MenuLoadingScreen = ..\\escape.tga\n"
                                  "    AINetworkCalculationScreen = Pictures\\ai.tga\n"
                                  "    GameExitScreen = /tmp/absolute.tga\n"
                                  "    ProgressBarScreenX = 0\n    ProgressBarScreenY = 0\n"
                                  "    ProgressBarWidth = -1\n    ProgressBarHeight = -1\n"
                                  "    ProgressBar1Filename = one.tga\n    ProgressBar1AlphaFilename = \"\"\n"
                                  "    ProgressBar2Filename = two.tga\n    ProgressBar2AlphaFilename = \"\"\n}\n"
                                  "[savegame]\n{\n    SaveScreen = Pictures\\save.tga\n    LoadHUDText = a\n"
                                  "    SaveHUDText = b\n    SaveLimitedHUDText = c\n    UnableToSaveHUDText = d\n"
                                  "    SaveGameNotFoundHUDText = e\n    CannotSaveHUDText = f\n"
                                  "    SavingFailedHUDText = g\n    ScreenShotWidth = 1\n    ScreenShotHeight = 1\n}\n"
                                  "[parentallock]\n{\n    AdultContentReplaceTexture = Textures\\r.tga\n"
                                  "    AdultContentReplaceAlphaTexture = ..\\..\\ra.tga\n}\n");
    const std::filesystem::path data = dir.path() / "data";
    EXPECT_EQ(picturegen::generate(dir.path() / "globalconfig.txt", data), 6) << "five named and the menu's background";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "escape.tga"));
    EXPECT_TRUE(std::filesystem::exists(data / "Pictures/ai.tga"));
}

TEST(PictureGeneratorTest, writesTheConsolesScrollBarAtTheNamesItsScriptGivesWithAlphaOnlyWhereNamed)
{
    const ScratchDir dir;
    EXPECT_EQ(picturegen::generateConsolePictures(DF_SAMPLE_CONSOLE, dir.path()), 2);
    const G_Image handle((dir.path() / "ScrollBar.tga").string().c_str());
    const G_Image background((dir.path() / "ScrollBarBackground.tga").string().c_str());
    EXPECT_EQ(handle.getWidth(), background.getWidth());

    dir.write("console.txt", "[general]\n{\n    scrollBarFilename = bars\\handle.tga\n"
                             "    scrollBarAlphaFilename = bars\\handleAlpha.tga\n"
                             "    scrollBarBackgroundFilename = ..\\escape.tga\n}\n");
    const std::filesystem::path folder = dir.path() / "console";
    EXPECT_EQ(picturegen::generateConsolePictures(dir.path() / "console.txt", folder), 2);
    EXPECT_TRUE(std::filesystem::exists(folder / "bars/handleAlpha.tga"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "escape.tga"));
}

TEST(PictureGeneratorTest, writesTheMenusPicturesAndEveryPagesOwnBackgroundBelowItsFolder)
{
    const ScratchDir dir;
    dir.write("menu.txt", "[General]\n{\n    DefaultBackground = ..\\Pictures\\Back.tga\n"
                          "    MouseCursor = Cursor.tga\n    MouseCursorAlpha = CursorAlpha.tga\n"
                          "    SliderMarker = Marker.tga\n    SliderMarkerAlpha =\n    ToggleON =\n}\n"
                          "[Menu]\n{\n    [Properties]\n    {\n        Background =\n    }\n"
                          "    [Menu]\n    {\n        [Properties]\n        {\n            Background = Own.tga\n"
                          "        }\n        [DeveloperMenu]\n        {\n            [Properties]\n            {\n"
                          "                Background = ..\\Outside.tga\n            }\n        }\n    }\n}\n");
    const std::filesystem::path folder = dir.path() / "menu";
    EXPECT_EQ(picturegen::generateMenuPictures(dir.path() / "menu.txt", folder), 4);
    for (const char* name : {"Cursor.tga", "CursorAlpha.tga", "Marker.tga", "Own.tga"}) {
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    }
    const G_Image cursor((folder / "Cursor.tga").string().c_str());
    const G_Image cursorAlpha((folder / "CursorAlpha.tga").string().c_str());
    EXPECT_EQ(cursor.getWidth(), cursorAlpha.getWidth());
    EXPECT_EQ(cursor.getHeight(), cursorAlpha.getHeight());
    EXPECT_EQ(cursorAlpha.getPixel(0, 0)[0], 255) << "the arrow's point is at the top-left corner";
    EXPECT_EQ(cursorAlpha.getPixel(cursor.getWidth() - 1, 0)[0], 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Outside.tga"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Pictures")) << "the default background is the settings' picture";
}

} // namespace
