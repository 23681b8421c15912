/*
 * Checks how X_SpriteDivider cuts a picture file into tiles, by writing small pictures to a
 * scratch folder, loading them and reading back the tile images and sprites. A tile is a 256 x 256
 * texture that holds up to 254 x 254 source pixels at texels 1 to 254, inside a border one texel
 * wide. The half-resolution switch is static, so a test sets it before the load and the fixture
 * turns it off again. The last tests follow the shared material prototypes and the render calls of
 * a picture viewer.
 */
#include "modes/X_SpriteDivider.h"

#include "modes/X_AdvSprite.h"
#include "modes/X_PictureViewer.h"
#include "modes/X_SpriteException.h"
#include "tests/modes/SpriteTestSupport.h"

#include "P_Map.h"
#include "P_Scene.h"
#include "P_Sprite.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class XSpriteDividerTest : public SpriteTest
{
protected:
    // The switch is shared between dividers, so left on it would halve the pictures of whichever
    // test runs next in the process. A destructor runs even when an ASSERT leaves the test early.
    ~XSpriteDividerTest() override { X_SpriteDivider::setHalfResolution(false); }
};

// Source pixels a tile holds: texels 1 to 254 of its row 1 (or column 1) that are not black.
int filledWidth(const P_Map& map)
{
    // Byte 0 alone decides, so a picture measured here needs it nonzero in each pixel for the
    // count to equal the width.
    int count = 0;
    for (int x = 1; x <= X_SpriteDivider::kTilePixels; ++x) {
        count += map.getImage().getPixel(x, 1)[0] != 0 ? 1 : 0;
    }
    return count;
}

int filledHeight(const P_Map& map)
{
    int count = 0;
    for (int y = 1; y <= X_SpriteDivider::kTilePixels; ++y) {
        count += map.getImage().getPixel(1, y)[0] != 0 ? 1 : 0;
    }
    return count;
}

TEST_F(XSpriteDividerTest, picturesAreCutIntoTilesOf254PixelsAtFullAndHalfResolution)
{
    struct Row
    {
        const char* name;
        int width;
        int height;
        bool half;
        std::vector<int> columnWidths;
        std::vector<int> rowHeights;
        float spriteSize;
    };
    // 640 is 254 + 254 + 132 and 480 is 254 + 226. Halved, the picture is 320 x 240 and fills 254
    // + 66 columns and 240 rows, but the grid still follows the full size, which leaves a black
    // third column and second row. Sprites are then 2 x 254 = 508 units, so 320 texels still span
    // 640 units.
    const Row rows[] = {
        {"exactly one tile", 254, 254, false, {254}, {254}, 254.0f},
        {"one column more", 255, 254, false, {254, 1}, {254}, 254.0f},
        {"640 x 480", 640, 480, false, {254, 254, 132}, {254, 226}, 254.0f},
        {"640 x 480 halved", 640, 480, true, {254, 66, 0}, {240, 0}, 508.0f},
        {"three exact rows", 10, 762, false, {10}, {254, 254, 254}, 254.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writePicture(m_folder, "picture.tga", row.width, row.height);
        X_SpriteDivider::setHalfResolution(row.half);
        X_SpriteDivider divider;
        divider.load("picture.tga", "", 0, 0x7fffffff, 0x7fffffff, -1);
        // The counts index the expected lists below, so a mismatch has to end the test before it
        // reads past them.
        ASSERT_EQ(divider.getColumns(), static_cast<int>(row.columnWidths.size()));
        ASSERT_EQ(divider.getRows(), static_cast<int>(row.rowHeights.size()));
        for (int c = 0; c < divider.getColumns(); ++c) {
            EXPECT_EQ(filledWidth(*divider.getTileMap(c, 0)), row.columnWidths[static_cast<std::size_t>(c)])
                << "column " << c;
        }
        for (int r = 0; r < divider.getRows(); ++r) {
            EXPECT_EQ(filledHeight(*divider.getTileMap(0, r)), row.rowHeights[static_cast<std::size_t>(r)])
                << "row " << r;
        }
        // A sprite has the size of a whole tile even where the picture fills part of it. For 640 x
        // 480 the last one sits at x = 2 x 254 = 508 and y = 254, and halved at 1016 and 508.
        const P_Sprite* last = divider.getTileSprite(divider.getColumns() - 1, divider.getRows() - 1);
        EXPECT_EQ(last->getWidth(), row.spriteSize);
        EXPECT_EQ(last->getX(), (divider.getColumns() - 1) * row.spriteSize);
        EXPECT_EQ(last->getY(), (divider.getRows() - 1) * row.spriteSize);
        // The drawn area runs from 1/256 to 255/256, which leaves the border texels out.
        EXPECT_FLOAT_EQ(last->getTextureCoordinate(P_Sprite::CORNER_TOP_LEFT).x, 1.0f / 256.0f);
        EXPECT_FLOAT_EQ(last->getTextureCoordinate(P_Sprite::CORNER_BOTTOM_RIGHT).y, 255.0f / 256.0f);
        EXPECT_EQ(divider.getTileMap(0, 0)->m_mapKind, 4) << "map kind -1 becomes 4";
    }
}

TEST_F(XSpriteDividerTest, eachTileRepeatsItsEdgeInAOneTexelBorder)
{
    // A different value in every column and row, so that a copy from the wrong place shows.
    writePicture(m_folder, "ramp.tga", 300, 300, [](int x, int y, unsigned char* p) {
        // The values stay within 1 to 250, so they fit a byte and 0 can only mean a texel the
        // picture did not fill. Byte 0 tells the column and byte 1 the row.
        p[0] = static_cast<unsigned char>(1 + x % 250);
        p[1] = static_cast<unsigned char>(1 + y % 250);
    });
    X_SpriteDivider divider;
    divider.load("ramp.tga", "", 0, 0x7fffffff, 0x7fffffff, 1);
    const G_Image& tile = divider.getTileMap(1, 0)->getImage(); // source columns 254 to 299
    EXPECT_EQ(tile.getPixel(1, 1)[0], 1 + 254 % 250);
    EXPECT_EQ(tile.getPixel(0, 5)[0], tile.getPixel(1, 5)[0]) << "left border";
    EXPECT_EQ(tile.getPixel(5, 0)[1], tile.getPixel(5, 1)[1]) << "top border";
    // The first tile row is full, so texel row 254 holds source row 253, with the value 1 + 253 %
    // 250 = 4, and not black.
    EXPECT_EQ(tile.getPixel(5, 255)[1], tile.getPixel(5, 254)[1]) << "bottom border";
    EXPECT_EQ(tile.getPixel(255, 5)[0], 0) << "beyond the 46 pixels of this tile the border repeats black";
}

TEST_F(XSpriteDividerTest, halfResolutionAveragesEachBlockOfFourAndDropsTheFourthByte)
{
    // The 4 x 2 picture halves to 2 x 1, one texel for each block. The averages, 25 and 45, equal
    // none of the source values, so picking one pixel out of a block would fail.
    writePicture(m_folder, "dots.tga", 4, 2, [](int x, int y, unsigned char* p) {
        p[2] = static_cast<unsigned char>(10 * (1 + x + 2 * y)); // 10 20 / 30 40 in the first block
        p[3] = 255;
    });
    X_SpriteDivider::setHalfResolution(true);
    X_SpriteDivider divider;
    divider.load("dots.tga", "", 0, 0x7fffffff, 0x7fffffff, 1);
    const P_Map& map = *divider.getTileMap(0, 0);
    EXPECT_EQ(map.getImage().getPixel(1, 1)[2], (10 + 20 + 30 + 40) / 4);
    EXPECT_EQ(map.getImage().getPixel(2, 1)[2], (30 + 40 + 50 + 60) / 4) << "the second block, rounded down";
}

TEST_F(XSpriteDividerTest, tilesAreNamedAfterTheFileAndAnAlphaImageMustMatchTheSize)
{
    writePicture(m_folder, "picture.tga", 300, 10);
    writePicture(m_folder, "mask.tga", 300, 10);
    writePicture(m_folder, "small.tga", 100, 10);
    X_SpriteDivider divider;
    // 300 pixels need two columns, so the limit of 1 cuts the second one off. Elsewhere
    // 0x7fffffff, the largest int, leaves the picture whole.
    divider.load("picture.tga", "mask.tga", 0, 1, 0x7fffffff, 1);
    EXPECT_EQ(divider.getColumns(), 1) << "the maximum columns";
    EXPECT_TRUE(divider.getTileMap(0, 0)->m_alpha);
    EXPECT_EQ(std::string(divider.getTileMap(0, 0)->getName()),
              "SD: " + (m_folder.path() / "picture.tga").string() + " [0,0] w/alpha");

    // The exception is thrown as a pointer, so a catch by reference would not match it.
    try {
        divider.load("picture.tga", "small.tga", 0, 0x7fffffff, 0x7fffffff, 1);
        FAIL() << "an alpha image of another size was taken";
    } catch (X_SpriteException_AlphaSize* e) {
        const std::string text = e->getErrorMessage();
        EXPECT_NE(text.find("picture.tga"), std::string::npos) << text;
        EXPECT_NE(text.find("small.tga"), std::string::npos) << text;
    }
    // The divider still held the tiles of the first load. A failed load leaves it empty and does
    // not bring them back.
    EXPECT_FALSE(divider.isLoaded());
    EXPECT_EQ(divider.getColumns(), 0);
}

TEST_F(XSpriteDividerTest, thePrototypesGoWithTheLastDividerOrSpriteAndComeBackForTheNext)
{
    writePicture(m_folder, "picture.tga", 20, 20);
    {
        // The block ends the life of both the divider and the sprite, which the count of 0 after
        // it depends on.
        X_SpriteDivider divider;
        divider.load("picture.tga", "", 0, 0x7fffffff, 0x7fffffff, 1);
        X_AdvSprite sprite("picture.tga", "", 0x200000, SpriteMaterialCache::getFilterMode(),
                           SpriteMaterialCache::getAddressMode(), false);
        EXPECT_EQ(SpriteMaterialCache::getPrototypeCount(), 2) << "one per blending mode";
        divider.release();
        EXPECT_EQ(SpriteMaterialCache::getPrototypeCount(), 2) << "a registration outlives a release";
    }
    EXPECT_EQ(SpriteMaterialCache::getPrototypeCount(), 0);
    X_SpriteDivider again;
    again.load("picture.tga", "", 0, 0x7fffffff, 0x7fffffff, 1);
    EXPECT_EQ(SpriteMaterialCache::getPrototypeCount(), 1);
}

TEST_F(XSpriteDividerTest, aPictureViewerRendersItsTilesThroughItsOwnCamera)
{
    writePicture(m_folder, "picture.tga", 640, 480);
    X_PictureViewer viewer("picture.tga", "", 4, 0);
    ASSERT_NE(viewer.getScene(), nullptr);
    m_engine.driver().beginScene();
    // Cleared after beginScene, so the count covers the draws of render alone.
    log().clear();
    viewer.render();
    m_engine.driver().endScene();
    EXPECT_EQ(log().count("render"), 6) << "3 x 2 tiles";
    viewer.release();
    EXPECT_EQ(viewer.getScene(), nullptr);
}

} // namespace
