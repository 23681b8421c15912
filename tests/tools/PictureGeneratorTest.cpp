#include "tools/picturegen/PictureGenerator.h"

#include "tests/support/ScratchDir.h"

#include "G_Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// The sample HUD's weapons each have a picture of their own: the pistol's, the shotgun's and the painkillers'
// active-weapon pictures apart from the bars and from each other, over the icons' shared alpha picture, which is
// opaque throughout (the icon's own ground stands behind its shape, not the level); and in the weapon-selection
// panel's map, each weapon's box and each slot's number, the key that chooses the slot's weapon (none for the
// painkillers, which no key chooses), where hud.txt's windows cut them out.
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
    const G_Image bar((hud / "Health.tga").string().c_str());
    for (const auto& [name, icon] : {std::pair{"the pistol", &pistol}, std::pair{"the shotgun", &shotgun},
                                     std::pair{"the painkillers", &painkillers}}) {
        EXPECT_GT(differingPixels(*icon, whole, bar, whole), most / 2) << name;
    }
    EXPECT_GT(differingPixels(pistol, whole, shotgun, whole), most / 10) << "the pistol and the shotgun";
    EXPECT_GT(differingPixels(pistol, whole, painkillers, whole), most / 10) << "the pistol and the painkillers";
    EXPECT_GT(differingPixels(shotgun, whole, painkillers, whole), most / 10) << "the shotgun and the painkillers";
    int seeThrough = 0;
    for (int y = 0; y < alpha.getHeight(); ++y) {
        for (int x = 0; x < alpha.getWidth(); ++x) {
            seeThrough += alpha.getPixel(x, y)[0] != 255 ? 1 : 0;
        }
    }
    EXPECT_EQ(seeThrough, 0) << "the icons' alpha";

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

// The alpha of the pixel, as the game takes it from an alpha picture.
int alphaAt(const G_Image& alpha, int x, int y)
{
    return alpha.getPixel(x, y)[0];
}

// How far from the middle of the picture, along the direction, its alpha first reaches half.
float reachAlongDirection(const G_Image& alpha, float degrees)
{
    const float radians = degrees * 3.14159265f / 180.0f;
    const float middleX = float(alpha.getWidth()) * 0.5f;
    const float middleY = float(alpha.getHeight()) * 0.5f;
    for (float r = 0.0f;; r += 0.25f) {
        const int x = int(middleX + r * std::cos(radians));
        const int y = int(middleY + r * std::sin(radians));
        if (x < 0 || y < 0 || x >= alpha.getWidth() || y >= alpha.getHeight() || alphaAt(alpha, x, y) >= 128) {
            return r;
        }
    }
}

// The scope the zoomed view is seen through: a picture the size of the Overlay's window (which shows all of it), so
// that it is round on the screen. Wholly see-through across its middle, so that the level shows there unveiled; its
// glass reaching as far every way (at angles off the posts); black and opaque beyond it, at the screen's corners
// and sides; the posts opaque where they point at the middle. For the sample's full-screen window and for a square
// window of another size.
TEST(PictureGeneratorTest, theHudsScopeIsClearInItsMiddleRoundOnTheScreenAndOpaqueBeyondItsRim)
{
    std::ifstream in(DF_SAMPLE_HUD);
    const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string window = "Width = 640\n            Height = 480";
    ASSERT_NE(sample.find(window), std::string::npos);
    const struct
    {
        int width;
        int height;
    } rows[] = {{640, 480}, {300, 300}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        const ScratchDir dir;
        std::string text = sample;
        text.replace(text.find(window), window.size(),
                     "Width = " + std::to_string(row.width) + "\n            Height = " + std::to_string(row.height));
        dir.write("hud.txt", text);
        picturegen::generateHUDPictures(dir.path() / "hud.txt", dir.path() / "hud");
        const G_Image picture((dir.path() / "hud" / "Overlay.tga").string().c_str());
        const G_Image alpha((dir.path() / "hud" / "OverlayAlpha.tga").string().c_str());
        ASSERT_EQ(picture.getWidth(), row.width);
        ASSERT_EQ(picture.getHeight(), row.height);
        ASSERT_EQ(alpha.getWidth(), row.width);
        ASSERT_EQ(alpha.getHeight(), row.height);
        const int side = std::min(row.width, row.height);
        // The middle: a disc a third of the picture's shorter side across, short of the posts' ends.
        int veiled = 0;
        for (int y = 0; y < row.height; ++y) {
            for (int x = 0; x < row.width; ++x) {
                const float dx = float(x) + 0.5f - float(row.width) * 0.5f;
                const float dy = float(y) + 0.5f - float(row.height) * 0.5f;
                if (std::sqrt(dx * dx + dy * dy) < float(side) / 6.0f) {
                    veiled += alphaAt(alpha, x, y) != 0 ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(veiled, 0) << "the middle";
        const float reach = reachAlongDirection(alpha, 45.0f);
        EXPECT_GT(reach, float(side) * 0.4f);
        EXPECT_LT(reach, float(side) * 0.5f);
        for (const float degrees : {20.0f, 70.0f, 135.0f, 200.0f, 250.0f, 315.0f}) {
            EXPECT_NEAR(reachAlongDirection(alpha, degrees), reach, 1.5f) << degrees << " degrees";
        }
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{row.width - 1, row.height - 1},
                                   std::pair{row.width / 2, 0}, std::pair{0, row.height / 2}}) {
            EXPECT_EQ(alphaAt(alpha, x, y), 255) << "beyond the rim at " << x << ", " << y;
            EXPECT_LT(picture.getPixel(x, y)[0] + picture.getPixel(x, y)[1] + picture.getPixel(x, y)[2], 3 * 24);
        }
        EXPECT_EQ(alphaAt(alpha, row.width / 2, row.height / 2 - int(reach * 0.8f)), 255) << "the upper post";
        EXPECT_EQ(alphaAt(alpha, row.width / 2 + int(reach * 0.8f), row.height / 2), 255) << "the right post";
    }
}

// The look-at marker is a ring around the crosshair, over an alpha picture of its own: see-through in its middle,
// where the crosshair is, and around it, opaque on the ring; its light ring stands out from its dark edge.
TEST(PictureGeneratorTest, theSampleHudsLookAtMarkerIsARingSeeThroughInsideAndAround)
{
    const ScratchDir dir;
    picturegen::generateHUDPictures(DF_SAMPLE_HUD, dir.path() / "hud");
    const G_Image marker((dir.path() / "hud" / "LookAt.tga").string().c_str());
    const G_Image alpha((dir.path() / "hud" / "LookAtAlpha.tga").string().c_str());
    ASSERT_EQ(marker.getWidth(), alpha.getWidth());
    ASSERT_EQ(marker.getHeight(), alpha.getHeight());
    const int middle = alpha.getWidth() / 2;
    EXPECT_EQ(alphaAt(alpha, middle, middle), 0) << "the middle";
    EXPECT_EQ(alphaAt(alpha, 0, 0), 0) << "a corner";
    const float ring = reachAlongDirection(alpha, 0.0f);
    EXPECT_GT(ring, float(middle) * 0.5f);
    EXPECT_LT(ring, float(middle));
    // Out from where it begins: its dark edge, then the light ring.
    const int onRing = middle + int(ring) + 4;
    EXPECT_EQ(alphaAt(alpha, onRing, middle), 255) << "on the ring";
    EXPECT_EQ(alphaAt(alpha, middle, middle - int(ring) - 5), 255) << "round";
    const unsigned char* light = marker.getPixel(onRing, middle);
    const unsigned char* edge = marker.getPixel(middle + int(ring) + 1, middle);
    EXPECT_GT(light[2], edge[2] + 100) << "the light ring on its dark edge";
}

} // namespace
