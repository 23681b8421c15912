#include "tools/picturegen/PictureGenerator.h"

#include "tests/support/ScratchDir.h"

#include "G_Image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

// A rectangle of pixels of a picture.
struct Cell
{
    const char* name;
    int x;
    int y;
    int width;
    int height;
};

// How many pixels of two cells of one size differ in colour.
int differingPixels(const G_Image& a, const Cell& p, const G_Image& b, const Cell& q)
{
    int count = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const unsigned char* c = a.getPixel(p.x + x, p.y + y);
            const unsigned char* d = b.getPixel(q.x + x, q.y + y);
            count += c[0] != d[0] || c[1] != d[1] || c[2] != d[2] ? 1 : 0;
        }
    }
    return count;
}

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

// The sample weapons' scripts, each with its SlotIndex replaced where a slot is given, written into the folder.
void writeWeapons(const ScratchDir& dir, const std::map<std::string, int>& slots)
{
    for (const auto& entry : std::filesystem::directory_iterator(DF_SAMPLE_WEAPONS)) {
        if (entry.path().extension() != ".txt") {
            continue;
        }
        std::ifstream in(entry.path());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto slot = slots.find(entry.path().stem().string());
        if (slot != slots.end()) {
            text = std::regex_replace(text, std::regex("SlotIndex = -?[0-9]+"),
                                      "SlotIndex = " + std::to_string(slot->second));
        }
        dir.write("Weapons/" + entry.path().filename().string(), text);
    }
}

// The sample HUD's weapons each have a picture of their own: the shotgun's and the painkillers' active-weapon
// pictures apart from the pistol's plain bar and from each other, over the icons' shared alpha picture; and in the
// weapon-selection panel's map, each weapon's box and each slot's number, the key that chooses the slot's weapon
// (none for the painkillers, which no key chooses), where hud.txt's windows cut them out.
TEST(PictureGeneratorTest, theSampleHudsWeaponsAndThePanelsBoxesHavePicturesOfTheirOwn)
{
    const ScratchDir dir;
    writeWeapons(dir, {});
    EXPECT_GT(picturegen::generateHUDPictures(DF_SAMPLE_HUD, dir.path() / "hud", dir.path() / "Weapons"), 0);
    const std::filesystem::path hud = dir.path() / "hud";
    const G_Image alpha((hud / "IconAlpha.tga").string().c_str());
    const Cell whole{"whole", 0, 0, alpha.getWidth(), alpha.getHeight()};
    const G_Image pistol((hud / "Pistol.tga").string().c_str());
    const G_Image shotgun((hud / "Shotgun.tga").string().c_str());
    const G_Image painkillers((hud / "Painkiller.tga").string().c_str());
    for (const G_Image* icon : {&pistol, &shotgun, &painkillers}) {
        ASSERT_EQ(icon->getWidth(), alpha.getWidth());
        ASSERT_EQ(icon->getHeight(), alpha.getHeight());
    }
    const int most = whole.width * whole.height;
    EXPECT_GT(differingPixels(pistol, whole, shotgun, whole), most / 2) << "the shotgun";
    EXPECT_GT(differingPixels(pistol, whole, painkillers, whole), most / 2) << "the painkillers";
    EXPECT_GT(differingPixels(shotgun, whole, painkillers, whole), most / 10) << "the shotgun and the painkillers";

    const G_Image map((hud / "WeaponInventory.tga").string().c_str());
    const G_Image mapAlpha((hud / "WeaponInventoryAlpha.tga").string().c_str());
    ASSERT_EQ(map.getWidth(), mapAlpha.getWidth());
    ASSERT_EQ(map.getHeight(), mapAlpha.getHeight());
    // hud.txt's windows on the map: the pistol's, the shotgun's and the painkillers' slots in that order, their
    // numbers an eighth of the map square and their weapons' boxes a quarter by an eighth.
    const int w = map.getWidth() / 8;
    const int h = map.getHeight() / 8;
    const Cell pistolKey{"the pistol's key", 0, 0, w, h};
    const Cell shotgunKey{"the shotgun's key", w, 0, w, h};
    const Cell painkillersKey{"the painkillers' key", w, h, w, h};
    const Cell boxes[] = {{"the pistol's box", 2 * w, 0, 2 * w, h},
                          {"the shotgun's box", 4 * w, 0, 2 * w, h},
                          {"the painkillers' box", 6 * w, 0, 2 * w, h}};
    for (std::size_t a = 0; a < std::size(boxes); ++a) {
        for (std::size_t b = a + 1; b < std::size(boxes); ++b) {
            EXPECT_GT(differingPixels(map, boxes[a], map, boxes[b]), boxes[a].width * boxes[a].height / 10)
                << boxes[a].name << " and " << boxes[b].name;
        }
    }
    // The pistol's key 2 and the shotgun's 3 differ by one dot of the digits' three by five.
    EXPECT_GT(differingPixels(map, pistolKey, map, shotgunKey), w * h / 25);
    const unsigned char* corner = map.getPixel(painkillersKey.x, painkillersKey.y);
    int marked = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            marked += std::memcmp(map.getPixel(painkillersKey.x + x, painkillersKey.y + y), corner, 3) != 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(marked, 0) << "no key chooses the painkillers";

    // With the pistol and the shotgun in each other's slots, their numbers change places.
    const ScratchDir swapped;
    writeWeapons(swapped, {{"Pistol", 2}, {"Shotgun", 1}});
    picturegen::generateHUDPictures(DF_SAMPLE_HUD, swapped.path() / "hud", swapped.path() / "Weapons");
    const G_Image swappedMap((swapped.path() / "hud" / "WeaponInventory.tga").string().c_str());
    EXPECT_EQ(differingPixels(swappedMap, pistolKey, map, shotgunKey), 0);
    EXPECT_EQ(differingPixels(swappedMap, shotgunKey, map, pistolKey), 0);
}

} // namespace
