/*
 * Tests the loading screen by counting the frames it presents and by reading the bar sprites out
 * of the recorded driver calls. The fixture writes the pictures and hands a clock and a layout to
 * the screen through free functions, and each test then begins a screen with a phase table and
 * reports phases by name and fraction. Progress is the weight of the phases before the reported
 * one plus the fraction of its own weight. Clock and layout are passed as pointers to members, so
 * they have to be taken back before the fixture goes.
 */
#include "modes/LoadingScreen.h"

#include "modes/X_AdvSprite.h"
#include "tests/modes/SpriteTestSupport.h"
#include "tests/support/ManualClock.h"

#include "P_Map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class LoadingScreenTest : public SpriteTest
{
protected:
    LoadingScreenTest()
    {
        // With this clock the limit of one draw per refresh does not hold a step back, so the
        // progress alone decides about a draw. The test of that limit sets its own clock.
        setLoadingScreenClock(&m_frameSteps);
        writePicture(m_folder, "screen.tga", 640, 480);
        writePicture(m_folder, "done.tga", 100, 8);
        writePicture(m_folder, "done_alpha.tga", 100, 8);
        writePicture(m_folder, "togo.tga", 50, 4);
        // Both bars share the strip from x 170 to 470, which is 300 wide, at y 420.
        m_layout = {170.0f, 420.0f, 300.0f, 16.0f, "done.tga", "done_alpha.tga", "togo.tga", ""};
        setLoadingScreenLayout(&m_layout);
    }
    ~LoadingScreenTest() override
    {
        // The screen ends while layout and clock are still set. The members die after this body,
        // so pointers left in place would dangle into the next test.
        endLoadingScreen();
        setLoadingScreenLayout(nullptr);
        setLoadingScreenClock(nullptr);
    }

    void begin(const LoadingPhase* phases)
    {
        // The table only points to the rows, so the caller keeps them alive while the screen runs.
        // The table itself is a member because its address is passed on.
        m_table = {"screen.tga", phases};
        beginLoadingScreen(&m_table);
    }
    // Counts since the log was last cleared, so most tests take the count before a step and
    // compare the difference.
    int draws() { return log().count("DRV_swapBuffer"); }

    // The two bars as the last frame drew them.
    std::vector<const X_AdvSprite*> drawnBars()
    {
        std::vector<const X_AdvSprite*> bars;
        // Searches on from each hit until none is left, which gives the index of the last frame's
        // start. Without a frame it is -1, and the loop below then begins at 0.
        const int lastFrame = [&] {
            int index = -1;
            for (int i = 0; (i = log().indexOf("DRV_beginScene", i)) >= 0; ++i) {
                index = i;
            }
            return index;
        }();
        const auto& calls = log().calls();
        for (std::size_t i = static_cast<std::size_t>(std::max(lastFrame, 0)); i < calls.size(); ++i) {
            if (calls[i].name == "render") {
                const auto* object = static_cast<const P_VirtualObject*>(calls[i].object);
                // The picture's tiles are rendered too but are no X_AdvSprite, so the cast drops
                // them. The pointers lead to the live sprites and have to be read before the
                // screen ends.
                if (const auto* bar = dynamic_cast<const X_AdvSprite*>(object)) {
                    bars.push_back(bar);
                }
            }
        }
        return bars;
    }

    SteppingClock m_frameSteps{0.02}; // a display refresh and a bit at each reading
    LoadingScreenLayout m_layout{};
    LoadingPhaseTable m_table{};
};

// Mixed case in the names lets the tests show that matching ignores it. DONE has no weight, but
// the two phases before it add up to 1, so reaching it means full progress. The null name ends the
// table.
constexpr LoadingPhase kUnitTable[] = {{"FIRST", 0.5f}, {"second", 0.5f}, {"DONE", 0.0f}, {nullptr, 0.0f}};

// The difference is taken from the last drawn progress, not the last reported one, so each row
// depends on those before it. After 0.02 was drawn, 0.03 is not enough, and after 0.75 a fall to
// 0.5 draws nothing. Full progress is drawn even when repeated.
TEST_F(LoadingScreenTest, reportsDrawOnlyWhenTheProgressMovesMoreThanOneHundredth)
{
    struct Step
    {
        const char* phase;
        float fraction;
        bool drawn;
    };
    const Step steps[] = {
        {"first", 0.01f, false},  // 0.005
        {"first", 0.04f, true},   // 0.02
        {"first", 0.06f, false},  // exactly 0.01 above
        {"unknown", 1.0f, false}, // not in the table
        {"Second", 0.5f, true},   // 0.75
        {"first", 1.0f, false},   // falls back to 0.5
        {"second", 0.52f, false}, // 0.76: 0.01 above the last drawn
        {"DONE", 1.0f, true},     // weight 0 at the end: 1
        {"done", 1.0f, true},     // 1 again
    };
    begin(kUnitTable);
    EXPECT_EQ(draws(), 1) << "begin draws progress 0";
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.phase) + " " + std::to_string(step.fraction));
        const int before = draws();
        stepLoadingScreen(step.phase, step.fraction);
        EXPECT_EQ(draws() - before, step.drawn ? 1 : 0);
    }
}

// The wait runs from the last draw, and a step that was held back does not restart it: the third
// row comes 10 + 6 = 16 ms after begin and is drawn. Only full progress passes without waiting.
TEST_F(LoadingScreenTest, drawsAtMostOncePerRefreshButAlwaysTheEnd)
{
    ManualClock clock;
    setLoadingScreenClock(&clock);
    struct Step
    {
        double after; // seconds since the step before
        const char* phase;
        float fraction;
        bool drawn;
    };
    const Step steps[] = {
        {0.0, "first", 0.2f, false},   // 0.1 in the same instant as begin's draw
        {0.010, "first", 0.4f, false}, // 0.2, 10 ms after it
        {0.006, "first", 0.6f, true},  // 0.3, 16 ms after it
        {0.0, "first", 1.0f, false},   // 0.5 at once: the phase is done, but the bar waits
        {0.001, "DONE", 1.0f, true},   // the end is drawn whenever it comes
        {0.0, "done", 1.0f, true},
    };
    begin(kUnitTable);
    EXPECT_EQ(draws(), 1);
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.phase) + " " + std::to_string(step.fraction));
        clock.advance(step.after);
        const int before = draws();
        stepLoadingScreen(step.phase, step.fraction);
        EXPECT_EQ(draws() - before, step.drawn ? 1 : 0);
    }
    EXPECT_FLOAT_EQ(drawnBars()[0]->getWidth(), 300.0f);
}

TEST_F(LoadingScreenTest, theBarsMeetWhereTheProgressStands)
{
    begin(kUnitTable);
    // Item 0 of 2 counts as finished, so the phase stands at one half, and its weight of 0.5 makes
    // that 0.25 overall.
    stepLoadingScreenItem("first", 0, 2); // a quarter
    const std::vector<const X_AdvSprite*> bars = drawnBars();
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0]->getX(), 170.0f);
    EXPECT_EQ(bars[0]->getY(), 420.0f);
    // A quarter of 300 is 75, so bar two starts at 170 + 75 = 245 and keeps 225. The texture
    // coordinates are cut at the same 0.25, so the images are uncovered rather than squeezed.
    EXPECT_FLOAT_EQ(bars[0]->getWidth(), 75.0f);
    EXPECT_EQ(bars[0]->getHeight(), 16.0f);
    EXPECT_FLOAT_EQ(bars[0]->getTextureCoordinate(P_Sprite::CORNER_TOP_RIGHT).x, 0.25f);
    EXPECT_EQ(bars[0]->getTextureCoordinate(P_Sprite::CORNER_BOTTOM_RIGHT).y, 1.0f);
    EXPECT_FLOAT_EQ(bars[1]->getX(), 245.0f);
    EXPECT_FLOAT_EQ(bars[1]->getWidth(), 225.0f);
    EXPECT_FLOAT_EQ(bars[1]->getTextureCoordinate(P_Sprite::CORNER_TOP_LEFT).x, 0.25f);
    EXPECT_EQ(bars[1]->getTextureCoordinate(P_Sprite::CORNER_TOP_LEFT).y, 0.0f);
    EXPECT_EQ(bars[0]->getBlendingMode(), 0x800000) << "bar 1 has an alpha image";

    // This would be 0.5 + 3 * 0.5 = 2, which is held at 1.
    stepLoadingScreen("second", 3.0f); // past the end
    EXPECT_FLOAT_EQ(drawnBars()[0]->getWidth(), 300.0f) << "drawn full";
    EXPECT_FLOAT_EQ(drawnBars()[1]->getWidth(), 0.0f);
}

TEST_F(LoadingScreenTest, aSizeOfMinusOneTakesBarOnesTextureAndStretchesBarTwo)
{
    // The layout was already set by address in the constructor, so changing the member before
    // begin is enough.
    m_layout.width = -1.0f;
    m_layout.height = -1.0f;
    begin(kUnitTable);
    stepLoadingScreen("first", 1.0f);
    const std::vector<const X_AdvSprite*> bars = drawnBars();
    ASSERT_EQ(bars.size(), 2u);
    // The expected sizes come from the loaded map instead of the 100 x 8 picture, so they hold
    // even if the texture has another size. At progress 0.5 each bar gets half of the width.
    const float textureWidth = static_cast<float>(bars[0]->getMapWidth());
    EXPECT_FLOAT_EQ(bars[0]->getWidth() + bars[1]->getWidth(), textureWidth);
    EXPECT_FLOAT_EQ(bars[1]->getWidth(), 0.5f * textureWidth);
    EXPECT_EQ(bars[1]->getHeight(), static_cast<float>(bars[0]->getMapHeight()));
}

TEST_F(LoadingScreenTest, onlyTheFirst64RowsCountAndTheFirstOfTwoEqualNamesIsMatched)
{
    std::vector<std::string> names;
    std::vector<LoadingPhase> rows;
    for (int i = 0; i < 70; ++i) {
        names.push_back("P" + std::to_string(i));
    }
    names[10] = "TWICE";
    names[20] = "TWICE";
    // The name pointers are taken only when all names are in place, since growing or changing the
    // vector before would leave them dangling.
    for (const std::string& name : names) {
        rows.push_back({name.c_str(), 1.0f});
    }
    rows.push_back({nullptr, 0.0f});
    begin(rows.data());
    int before = draws();
    stepLoadingScreen("P64", 1.0f);
    EXPECT_EQ(draws(), before) << "row 65 is never found";
    stepLoadingScreen("twice", 1.0f);
    EXPECT_EQ(draws(), before + 1);
    before = draws();
    // P63 is the 64th row. A total taken over all 70 rows would leave bar one at 64/70 of its
    // width, about 274 instead of 300.
    stepLoadingScreen("P63", 1.0f);
    EXPECT_EQ(draws(), before + 1) << "the 64th row ends the weighted table at 1";
    EXPECT_FLOAT_EQ(drawnBars()[0]->getWidth(), 300.0f);
}

// With a total weight of 0 half of a phase has no share to add, so progress stays at the 0 that
// begin drew. A fraction of 1 still fills the bar.
TEST_F(LoadingScreenTest, aTableWithoutWeightShowsNoProgressUntilAPhaseIsComplete)
{
    constexpr LoadingPhase kWeightless[] = {{"A", 0.0f}, {"DONE", 0.0f}, {nullptr, 0.0f}};
    begin(kWeightless);
    const int before = draws();
    stepLoadingScreen("A", 0.5f);
    EXPECT_EQ(draws(), before);
    stepLoadingScreen("DONE", 1.0f);
    EXPECT_EQ(draws(), before + 1);
    EXPECT_FLOAT_EQ(drawnBars()[0]->getWidth(), 300.0f);
}

TEST_F(LoadingScreenTest, aDrawInsideTheCallersFrameClosesItPresentsAndOpensANewOne)
{
    begin(kUnitTable);
    m_engine.driver().beginScene();
    // Clearing here removes the draw of begin and the caller's own scene start, so the journal
    // compared below holds only what the step did.
    log().clear();
    stepLoadingScreen("DONE", 1.0f);
    std::vector<std::string> frame;
    for (const std::string& name : log().names()) {
        if (name == "DRV_beginScene" || name == "DRV_endScene" || name == "DRV_swapBuffer") {
            frame.push_back(name);
        }
    }
    // The step draws into the scene already open, so no scene start comes first. The one at the
    // end lets the caller go on drawing as if nothing had happened.
    EXPECT_EQ(frame, (std::vector<std::string>{"DRV_endScene", "DRV_swapBuffer", "DRV_beginScene"}));
    EXPECT_TRUE(m_engine.driver().isInScene());
    // Closes the scene the step opened, so the teardown does not run inside a scene.
    m_engine.driver().endScene();
}

// The counts add up over the whole test: each of the first two begins draws once, and no step,
// repeated end or begin without a display mode adds to them.
TEST_F(LoadingScreenTest, stepsOutsideARunningScreenAndBeginningWithoutADisplayModeDoNothing)
{
    stepLoadingScreen("first", 1.0f);
    EXPECT_EQ(draws(), 0) << "before begin";
    begin(kUnitTable);
    endLoadingScreen();
    endLoadingScreen();
    stepLoadingScreen("first", 1.0f);
    EXPECT_EQ(draws(), 1) << "after end only the first draw of begin";

    begin(kUnitTable);
    m_engine.driver().restoreDisplayMode();
    stepLoadingScreen("DONE", 1.0f);
    EXPECT_EQ(draws(), 2) << "no display mode, no draw";
    endLoadingScreen();

    // A teardown after the window was closed: the operation goes on without a screen.
    begin(kUnitTable);
    stepLoadingScreen("DONE", 1.0f);
    endLoadingScreen();
    EXPECT_EQ(draws(), 2) << "no display mode, no screen";
}

TEST_F(LoadingScreenTest, withoutALayoutThePictureIsShownWithoutBars)
{
    setLoadingScreenLayout(nullptr);
    begin(kUnitTable);
    stepLoadingScreen("DONE", 1.0f);
    EXPECT_EQ(draws(), 2);
    EXPECT_TRUE(drawnBars().empty());
    // Begin and the final step draw one frame each, and without bars six tiles are all that is
    // rendered in either.
    EXPECT_EQ(log().count("render"), 2 * 6) << "the 3 x 2 tiles of the picture in each frame";
}

TEST_F(LoadingScreenTest, beginningAgainReleasesThePreviousScreenFirst)
{
    // Walks the global list of maps, so the test compares with the idle count and does not depend
    // on maps that exist already.
    auto mapCount = [] {
        int count = 0;
        for (P_Map* map = P_Map::getFirstMap(); map; map = P_Map::getNextMap(map)) {
            ++count;
        }
        return count;
    };
    const int idle = mapCount();
    begin(kUnitTable);
    const int running = mapCount();
    EXPECT_EQ(running - idle, 6 + 2) << "the tiles and the two bars";
    // Without the release the count would rise by another 8 here.
    begin(kUnitTable);
    EXPECT_EQ(mapCount(), running);
    endLoadingScreen();
    EXPECT_EQ(mapCount(), idle);
}

} // namespace
