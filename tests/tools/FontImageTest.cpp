/*
 * Renders a font image from a sample TrueType file, saves it and reads it back through P_Font, so
 * the generator's output is judged by the engine's own reader; bytes that are no font must throw.
 */
#include "tools/fontgen/FontImage.h"

#include "P_Font.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

std::vector<unsigned char> readFont()
{
    std::ifstream in(DF_SAMPLE_FONT_TTF, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FontImageTest, theGeneratedImageIsAFontTheEngineReads)
{
    const std::vector<unsigned char> ttf = readFont();
    // readFont reports no error: a file that can't be opened yields an empty vector, so the test
    // stops here.
    ASSERT_FALSE(ttf.empty()) << DF_SAMPLE_FONT_TTF;
    const G_Image image = fontgen::renderFontImage(ttf, {});
    EXPECT_EQ(image.getWidth(), 256);
    EXPECT_EQ(image.getHeight(), 256);

    const ScratchDir dir;
    const std::string file = (dir.path() / "Font.tga").string();
    image.save(file.c_str());
    const P_Font font(file.c_str());
    EXPECT_EQ(font.getLineHeight(), 16);
    for (unsigned char c : std::string("AZaz09!?")) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(font.hasGlyph(c));
        EXPECT_GT(font.getGlyph(c).width, 0);
    }
    EXPECT_TRUE(font.hasGlyph(0xE9)) << "Latin-1 letters";
    EXPECT_FALSE(font.hasGlyph('\n')) << "control codes are empty";
    EXPECT_GT(font.getAdvance('W'), font.getAdvance('i')) << "proportional widths";
    EXPECT_GT(font.getAdvance(' '), 0);
}

TEST(FontImageTest, dataThatIsNoFontIsRefused)
{
    // Sixty-four equal bytes: not empty, so the content itself has to be refused.
    const std::vector<unsigned char> junk(64, 7);
    EXPECT_THROW(fontgen::renderFontImage(junk, {}), std::runtime_error);
}

} // namespace
