// The menu's cutting of texts from files and players: on one line in one font or the wider of two, and broken
// into lines, with fonts whose every character is as wide as chosen, so that each cut can be counted.

#include "menus/X_MenuTextFit.h"

#include "tests/modes/RecordingRenderer.h"
#include "tests/support/ScratchDir.h"

#include "G_Image.h"
#include "P_Font.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr float kNarrow = 6.0f; // every character's advance in the narrow font
constexpr float kWide = 10.0f;  // and in the wide one

// A font of 16 x 16 cells of the given side, every character from the space up covering the first glyphWidth
// columns of its cell, so that it advances glyphWidth + 1.
std::unique_ptr<P_Font> writeTextFitFont(const ScratchDir& dir, const char* name, int cell, int glyphWidth)
{
    G_Image image(16 * cell, 16 * cell);
    // For 'A', which is 65, the cell is column 1 of row 4, so with cells of 8 its pixels start at
    // x 8 and y 32. The top and bottom pixel rows of a cell are not written.
    for (int c = ' '; c < 256; ++c) {
        for (int y = 1; y < cell - 1; ++y) {
            for (int x = 0; x < glyphWidth; ++x) {
                unsigned char* p = image.getPixel((c % 16) * cell + x, (c / 16) * cell + y);
                p[0] = p[1] = p[2] = p[3] = 255;
            }
        }
    }
    const std::string file = (dir.path() / name).string();
    image.save(file.c_str());
    return std::make_unique<P_Font>(file.c_str());
}

class XMenuTextFitTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The last argument 0 keeps a value the environment already has. The test framework runs
        // this before it constructs the suite's first fixture, so the drivers are named before
        // makeRecordingRenderer is called.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }

    // The order of these members matters: the fonts' files are written into m_dir, and destruction
    // runs in reverse, so the fonts go before the renderer and the folder.
    ScratchDir m_dir;
    std::unique_ptr<X_RendererImplementation> m_renderer = makeRecordingRenderer();
    std::unique_ptr<P_Font> m_narrow = writeTextFitFont(m_dir, "narrow.tga", 8, int(kNarrow) - 1);
    std::unique_ptr<P_Font> m_wide = writeTextFitFont(m_dir, "wide.tga", 16, int(kWide) - 1);
};

TEST_F(XMenuTextFitTest, aTextTooWideForItsRoomKeepsTheBeginningThatFitsWithTheEllipsis)
{
    // The expected cuts are counted in these advances, so a font that measures otherwise ends the
    // test here instead of failing row after row.
    ASSERT_EQ(m_narrow->measure("ab").x, 2.0f * kNarrow);
    ASSERT_EQ(m_wide->measure("ab").x, 2.0f * kWide);
    const std::string description(65536, 'd'); // as long as a save's description may be
    // "Slot 12" needs 42 of 36 pixels; the dots take 18, which leaves three letters. In "ab cdef"
    // those three places hold "ab " and the blank is dropped. In 13 pixels two dots fit. At 50 the
    // narrow font needs 42 but the wide one 70, and five wide characters are two letters and the
    // dots. In 600 pixels go 100 characters, 97 of them letters.
    const struct
    {
        const char* what;
        std::string text;
        float width;
        bool withWide;
        std::string shown;
    } rows[] = {
        {"fits exactly", "Slot 1", 6 * kNarrow, false, "Slot 1"},
        {"one character too many", "Slot 12", 6 * kNarrow, false, "Slo..."},
        {"the spaces before the ellipsis go", "ab cdef", 6 * kNarrow, false, "ab..."},
        {"control characters are spaces", "a\nb\tc\x7f", 20 * kNarrow, false, "a b c "},
        {"only the ellipsis fits", "abcdef", 3 * kNarrow, false, "..."},
        {"not even the ellipsis", "abcdef", 2 * kNarrow + 1.0f, false, ".."},
        {"no room", "abcdef", 0.0f, false, ""},
        {"no text", "", 10.0f, false, ""},
        {"the narrow font holds it", "Slot 12", 50.0f, false, "Slot 12"},
        {"the wide font does not", "Slot 12", 50.0f, true, "Sl..."},
        {"a save's whole description", description, 600.0f, false, std::string(97, 'd') + "..."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string shown =
            X_MenuTextFit::fitLine(row.text, row.width, m_narrow.get(), row.withWide ? m_wide.get() : nullptr);
        EXPECT_EQ(shown, row.shown);
        // Measured again in the font itself, so that a wrong expectation in a row cannot hide a
        // text that overflows its room.
        EXPECT_LE(m_narrow->measure(shown.c_str()).x, row.width);
        if (row.withWide) {
            EXPECT_LE(m_wide->measure(shown.c_str()).x, row.width);
        }
    }
}

TEST_F(XMenuTextFitTest, aLongTextBreaksAtSpacesIntoTheLinesItMayHaveAndTheLastIsCut)
{
    const std::string refusal = "savegame003.dfs: player camera chunk: follow-spline point at byte 79296 holds nan, "
                                "expected -1e+06 to 1e+06";
    // Eight characters hold "one two" but not the next word, so the break comes after seven.
    // Twelve letters at five a line split 5, 5 and 2. "three four five" cut to eight leaves
    // "three" and the dots, while "three fo" is exactly eight and stays whole. The refusal's first
    // line has 37 of 40 characters, its second all 40, dots included.
    const struct
    {
        const char* what;
        std::string text;
        float width;
        int lines;
        std::string shown;
        bool whole; // nothing cut: what fitsLines answers
    } rows[] = {
        {"fits on one line", "one two", 8 * kNarrow, 2, "one two", true},
        {"broken at the space", "one two three", 8 * kNarrow, 2, "one two\nthree", true},
        {"the spaces at the break go", "one   two", 4 * kNarrow, 2, "one\ntwo", true},
        {"a word wider than a line", "abcdefghijkl", 5 * kNarrow, 3, "abcde\nfghij\nkl", true},
        {"the last line cut", "one two three four five", 8 * kNarrow, 2, "one two\nthree...", false},
        {"the last line full", "one two three fo", 8 * kNarrow, 2, "one two\nthree fo", true},
        {"one line only", "one two three", 8 * kNarrow, 1, "one t...", false},
        {"no room", "one two", 0.0f, 2, "", false},
        {"a refusal", refusal, 40 * kNarrow, 2,
         "savegame003.dfs: player camera chunk:\nfollow-spline point at byte 79296 hol...", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string shown = X_MenuTextFit::fitLines(row.text, row.width, row.lines, m_narrow.get());
        EXPECT_EQ(shown, row.shown);
        EXPECT_EQ(X_MenuTextFit::fitsLines(row.text, row.width, row.lines, m_narrow.get()), row.whole);
        const M_Vector2Template<float> size = m_narrow->measure(shown.c_str());
        EXPECT_LE(size.x, row.width);
        // The lines come back joined by line breaks, so the measured height grows with their
        // number and shows one too many.
        EXPECT_LE(size.y, float(row.lines * m_narrow->getLineHeight()));
    }
}

TEST_F(XMenuTextFitTest, theRoomOfATextIsWhatTheScreensMarginsLeaveBesideItsPlace)
{
    const float margin = X_MenuTextFit::kScreenMargin;
    // A centred text reaches equally far to both sides, so the nearer edge counts twice: at 600
    // there are 40 pixels to the right, hence 80 less two margins. A text that starts at its place
    // loses one margin, and a place off the screen gives 0, not a negative room.
    EXPECT_EQ(X_MenuTextFit::roomCentredAt(320.0f), 640.0f - 2.0f * margin);
    EXPECT_EQ(X_MenuTextFit::roomCentredAt(100.0f), 200.0f - 2.0f * margin) << "the left edge is nearer";
    EXPECT_EQ(X_MenuTextFit::roomCentredAt(600.0f), 80.0f - 2.0f * margin) << "the right edge is nearer";
    EXPECT_EQ(X_MenuTextFit::roomCentredAt(-5.0f), 0.0f);
    EXPECT_EQ(X_MenuTextFit::roomRightOf(20.0f), 620.0f - margin);
    EXPECT_EQ(X_MenuTextFit::roomRightOf(700.0f), 0.0f);
}

} // namespace
