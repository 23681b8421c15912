/*
 * Checks how P_Font measures glyphs from a font image and how P_Text turns strings into quads. A
 * small font with two visible glyphs is drawn into an image, saved to a scratch directory and
 * loaded back, so the expected widths follow from known pixels. Text then goes through P_Scene to
 * the recording driver, where the triangle count is read from the log and positions and colours
 * from the vertex buffer.
 */
#include "P_Buffer.h"
#include "P_DriverException.h"
#include "P_Font.h"
#include "P_Primitive.h"
#include "P_Scene.h"
#include "P_Text.h"
#include "tests/engine/SceneTestSupport.h"
#include "tests/support/ScratchDir.h"

#include "G_Image.h"

#include <memory>

namespace {

// A 128 x 128 font image of 8 x 8 cells: 'A' covers columns 1-5 of its cell, 'i' column 3 only; alpha
// carries the coverage.
std::string writeFont(const ScratchDir& dir)
{
    G_Image image(128, 128);
    auto cover = [&](unsigned char c, int x0, int x1) {
        for (int y = 1; y < 7; ++y) {
            for (int x = x0; x <= x1; ++x) {
                // The character code selects the cell, sixteen to a row: 'A' is 65 = 4 * 16 + 1,
                // so its cell starts at pixel 8,32; 'i' is 105 and lies in column 9 of row 6.
                unsigned char* p = image.getPixel((c % 16) * 8 + x, (c / 16) * 8 + y);
                p[0] = p[1] = p[2] = p[3] = 255;
            }
        }
    };
    cover('A', 1, 5);
    cover('i', 3, 3);
    const std::string file = (dir.path() / "font.tga").string();
    image.save(file.c_str());
    return file;
}

class PFontTextTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        m_engine = std::make_unique<RecordingEngine>();
        m_font = std::make_unique<P_Font>(writeFont(m_dir).c_str());
    }
    void TearDown() override
    {
        // The font is created after the engine and must be released before it.
        m_font.reset();
        m_engine.reset();
        EngineTest::TearDown();
    }

    ScratchDir m_dir;
    std::unique_ptr<RecordingEngine> m_engine;
    std::unique_ptr<P_Font> m_font;
};

TEST_F(PFontTextTest, glyphWidthsAreMeasuredFromCoverage)
{
    EXPECT_EQ(m_font->getLineHeight(), 8);
    EXPECT_TRUE(m_font->hasGlyph('A'));
    EXPECT_EQ(m_font->getGlyph('A').width, 5);
    // The advance is the covered width plus one pixel of spacing: 5 + 1 for 'A' and 1 + 1 for 'i'.
    EXPECT_EQ(m_font->getAdvance('A'), 6);
    EXPECT_EQ(m_font->getAdvance('i'), 2);
    EXPECT_TRUE(m_font->hasGlyph(' ')) << "blank but printable";
    EXPECT_FALSE(m_font->hasGlyph('B'));
    const P_Font::Glyph& a = m_font->getGlyph('A');
    // Horizontally the glyph starts at its first covered column, but vertically at the top of the
    // cell, although row 0 is blank. All glyphs therefore share one line height.
    EXPECT_FLOAT_EQ(a.u0, (1 * 8 + 1) / 128.0f) << "the cell of 'A' (65) is column 1 of row 4";
    EXPECT_FLOAT_EQ(a.v0, 4 * 8 / 128.0f);

    // The widest line sets the width, 6 + 2 + 6 = 14, and two lines of 8 give the height.
    const M_Vector2Template<float> size = m_font->measure("AiA\nA");
    EXPECT_EQ(size.x, 14.0f);
    EXPECT_EQ(size.y, 16.0f);
}

TEST_F(PFontTextTest, aFontImageThatIsNotSixteenCellsWideIsRefused)
{
    G_Image tiny(8, 8);
    const std::string file = (m_dir.path() / "tiny.tga").string();
    tiny.save(file.c_str());
    const std::string text = messageOf<P_DriverException_Failed>([&] { P_Font font(file.c_str()); });
    EXPECT_NE(text.find("tiny.tga"), std::string::npos) << text;
}

TEST_F(PFontTextTest, textsMeasureAndDrawOneQuadPerVisibleGlyph)
{
    P_Scene scene;
    P_Camera camera;
    P_Text text(m_font.get(), P_BitmapInterface::REFERENCE_TOP_LEFT);
    text.setName("label");
    text.setPosition(100.0f, 50.0f);
    text.setColor(10, 20, 30, 255);
    text.print("A i");
    text.append(G_FColor(255, 0, 0, 128), "A");
    EXPECT_EQ(text.getText(), "A iA");
    EXPECT_EQ(text.getViewportSize().x, 6.0f + 2.0f + 2.0f + 6.0f);
    // Measures another string without replacing the stored text, which is still drawn below.
    EXPECT_EQ(text.getViewportSize("ii").x, 4.0f);
    text.addTo(&scene);

    m_engine->driver().beginScene();
    scene.render(&camera);
    m_engine->driver().endScene();
    const RecordedCall* render = log().last("render");
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->text, "label");
    // The space moves the pen but produces no quad, so four characters give three quads.
    EXPECT_EQ(render->numbers[2], 6) << "three glyphs with pixels, two triangles each";

    P_VertexBuffer* vertices = text.getTriangleMesh(0)->getVertexBuffer();
    EXPECT_EQ(vertices->getTransformedPosition(0).x, 100.0f);
    EXPECT_EQ(vertices->getTransformedPosition(0).y, 50.0f);
    // Each quad takes four vertices, so vertex 4 starts the 'i' and vertex 8 the appended 'A'.
    EXPECT_EQ(vertices->getTransformedPosition(4).x, 100.0f + 6.0f + 2.0f) << "after 'A' and the space";
    EXPECT_EQ(vertices->getDiffuseRGBA(0), G_Color(10, 20, 30, 255)) << "printed text: the text's colour";
    EXPECT_EQ(vertices->getDiffuseRGBA(8), G_Color(255, 0, 0, 128)) << "an appended segment: its own colour";

    text.clear();
    // The emptied text still reaches the driver as a render call, now with zero triangles.
    scene.render(&camera);
    EXPECT_EQ(log().last("render")->numbers[2], 0) << "nothing left to draw";
    text.remove();
}

TEST_F(PFontTextTest, referencePointsPlaceTheTextAroundItsPosition)
{
    // "AA" measures 12 x 8, so with the bottom right corner at 640,480 it starts at 628,472.
    // Changing the reference point moves the text without a new setPosition().
    P_Text text(m_font.get(), P_BitmapInterface::REFERENCE_BOTTOM_RIGHT);
    text.print("AA");
    text.setPosition(640.0f, 480.0f);
    EXPECT_EQ(text.getLeft(), 640.0f - 12.0f);
    EXPECT_EQ(text.getTop(), 480.0f - 8.0f);
    text.setReferencePoint(P_BitmapInterface::REFERENCE_CENTER);
    EXPECT_EQ(text.getLeft(), 640.0f - 6.0f);
    EXPECT_EQ(text.getTop(), 480.0f - 4.0f);
}

} // namespace
