// The graphic novel worked by the player: mouse, keys and controls mapped onto the indicator buttons, the
// tooltip, the cursor and the buttons' pictures.

#include "hud/Duskfall_GraphicNovelPage.h"
#include "tests/hud/GraphicNovelModeFixture.h"

#include <optional>

namespace {

using namespace novel_test;
using Input = Duskfall_GraphicNovelMode::Input;

// run() sizes a cursor move by this length and also passes it to frame(); if the two differed, the
// cursor would miss its target.
constexpr float kFrame = 1.0f / 60.0f;

// One frame of input; with a target the cursor moves onto it in that frame.
struct Step
{
    Input input{};
    // When set, run() overwrites both cursor deltas in input; when empty, the deltas given there
    // stand, as the screen-edge test needs.
    std::optional<std::pair<float, float>> cursor{};
    int button = -1; // a button whose look is checked after the frame
    int look = 0;
};

// Five units in from the corner lies inside both sizes in use, 50 by 25 and Play's 40 by 20:
// button 2 gives (175, 405).
std::pair<float, float> onButton(int button)
{
    return {kButtonX[button] + 5.0f, kButtonY + 5.0f};
}
// The buttons start at y 400 and the last one ends at x 540, so this point hits none of them.
const std::pair<float, float> kNowhere{600.0f, 100.0f};

Input mouse(bool down)
{
    Input input;
    input.mouseDown = down;
    return input;
}
// Sets one control through a pointer to member and leaves the others at their defaults, so such a
// step holds exactly one control.
template <class Field, class Value> Input with(Field Input::*field, Value value)
{
    Input input;
    input.*field = value;
    return input;
}

class GraphicNovelInputTest : public ModeFixture
{
protected:
    void SetUp() override
    {
        ModeFixture::SetUp();
        // The two scripts make a press visible: an active button records "select", an inactive one
        // "inactive". The mode itself is built later, by start().
        writeNovel(defaultNovelSettings(), "NovelTestReceiver->NT_Record( \"select\" );",
                   "NovelTestReceiver->NT_Record( \"inactive\" );");
    }

    // Intro current with One and Two found and read; with playOne, One is unread and plays.
    void start(bool playOne)
    {
        // The old mode has to go first: the assignment in build() would otherwise construct the
        // new one while the old one still lived.
        m_mode.reset();
        build();
        pickUp("One");
        pickUp("Two");
        // This has to come before the second pick-up below, which makes One unread again; in the
        // other order nothing would be left to play.
        send("Duskfall_GraphicNovelMode->DFGNM_MarkAllNotesRead();");
        if (playOne) {
            pickUp("One");
        }
        enter();
        // Entering can already record "start One"; clearing it leaves only what the test's own
        // frames cause.
        m_receiver.records.clear();
    }

    void run(const Step& step)
    {
        Input input = step.input;
        if (step.cursor) {
            // Inverts a cursor movement of delta times seconds times 400. From (320, 240) to (15,
            // 405) the distances are -305 and 165, which at 1/60 s give deltas of -45.75 and
            // 24.75.
            input.cursorDeltaX = (step.cursor->first - m_mode->getCursorX()) / (kFrame * 400.0f);
            input.cursorDeltaY = (step.cursor->second - m_mode->getCursorY()) / (kFrame * 400.0f);
        }
        frame(input, kFrame);
    }
};

// Each row replays its frames on a freshly built mode. A press shows at once as a look and a
// message, while the action waits for the release: in the first row the mouse goes down over
// button 0 in frame 1, comes up in frame 2, and One is current at the end.
TEST_F(GraphicNovelInputTest, mouseKeysAndControlsPressButtonsAndReleasingActs)
{
    constexpr int kSelected = Duskfall_GraphicNovelButton::kLookSelected;
    constexpr int kActive = Duskfall_GraphicNovelButton::kLookActive;
    const Input none;
    const Input escape = with(&Input::escape, true);
    const struct
    {
        const char* name;
        bool playing; // One plays when the row starts
        std::vector<Step> frames;
        int current;
        bool playingAfter;
        std::vector<std::string> records;
    } rows[] = {
        {"a click on next note",
         false,
         {{none}, {mouse(true), onButton(0), 0, kSelected}, {mouse(false)}, {none, {}, 0, kActive}},
         kOne,
         false,
         {"select"}},
        {"a click released outside only releases",
         false,
         {{none}, {mouse(true), onButton(0), 0, kSelected}, {mouse(false), kNowhere, 0, kActive}, {none}},
         kIntro,
         false,
         {"select"}},
        {"a click on an inactive button",
         false,
         {{none}, {mouse(true), onButton(1), 1, Duskfall_GraphicNovelButton::kLookInactive}, {mouse(false)}},
         kIntro,
         false,
         {"inactive"}},
        {"moving off a held button releases it",
         false,
         {{none}, {mouse(true), onButton(2), 2, kSelected}, {mouse(true), kNowhere, 2, kActive}, {mouse(false)}},
         kIntro,
         false,
         {"select"}},
        {"Space plays the current page",
         false,
         {{none}, {with(&Input::space, true), {}, 4, kSelected}, {none}},
         kIntro,
         true,
         {"select", "start Intro"}},
        {"E held plays too",
         false,
         {{none}, {with(&Input::use, true)}, {with(&Input::use, true)}, {none}},
         kIntro,
         true,
         {"select", "start Intro"}},
        {"right steps to the next note",
         false,
         {{none}, {with(&Input::sideways, -1.0f), {}, 0, kSelected}, {none}},
         kOne,
         false,
         {"select"}},
        {"left on the first note does nothing",
         false,
         {{none}, {with(&Input::sideways, 1.0f)}, {none}},
         kIntro,
         false,
         {"inactive"}},
        {"back steps to the next chapter",
         false,
         {{none}, {with(&Input::forward, -1.0f), {}, 2, kSelected}, {none}},
         kTwo,
         false,
         {"select"}},
        {"Escape returns to the game",
         false,
         {{none}, {escape, {}, 6, kSelected}, {none}},
         kIntro,
         false,
         {"select", "end Intro", "switch game"}},
        {"F1 returns to the game",
         false,
         {{none}, {with(&Input::f1, true)}, {none}},
         kIntro,
         false,
         {"select", "end Intro", "switch game"}},
        {"Escape held on entering acts only once released",
         false,
         {{escape}, {escape}, {none}, {escape}, {none}},
         kIntro,
         false,
         {"select", "end Intro", "switch game"}},
        {"Space while playing presses Stop and its release stops",
         true,
         {{none}, {with(&Input::space, true), {}, 5, kSelected}, {none}, {none}},
         kOne,
         false,
         {"select"}},
        {"Escape while playing stops", true, {{none}, {escape}, {none}, {none}}, kOne, false, {"select"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        start(row.playing);
        for (std::size_t i = 0; i < row.frames.size(); ++i) {
            const Step& step = row.frames[i];
            run(step);
            if (step.button >= 0) {
                EXPECT_EQ(m_mode->getButton(step.button).getLook(), step.look) << "after frame " << i;
            }
        }
        EXPECT_EQ(m_mode->getCurrentPage(), row.current);
        EXPECT_EQ(m_mode->isPlaying(), row.playingAfter);
        // The whole list is compared, so an extra message fails the row too. The last row ends
        // with just "select", which shows that Escape stopped One without leaving for the game.
        EXPECT_EQ(m_receiver.records, row.records);
    }
}

TEST_F(GraphicNovelInputTest, theTooltipShowsAfterItsDelayAndStartsOverOnAnotherButton)
{
    start(false);
    // The buttons see the cursor where the last frame left it.
    run({mouse(false), onButton(0)});
    run({});
    EXPECT_EQ(m_mode->getHoveredButton(), 0);
    EXPECT_TRUE(m_mode->getButton(0).isShowing(3)) << "the mouse-on-top picture";
    // With the frame above this makes 29 hovering frames, about 0.483 s, just short of
    // ToolTipDelay.
    for (int i = 0; i < 28; ++i) {
        run({});
    }
    EXPECT_FALSE(m_mode->isToolTipShown()) << "not before 0.5 s";
    // Thirty frames come to 0.5 s exactly, where rounding would decide; the second extra frame
    // makes 31, about 0.517 s.
    run({});
    run({});
    ASSERT_TRUE(m_mode->isToolTipShown());
    EXPECT_EQ(m_mode->getToolTipText(), "tip IndicatorNextNote");

    run({mouse(false), onButton(2)});
    run({});
    EXPECT_EQ(m_mode->getHoveredButton(), 2);
    EXPECT_FALSE(m_mode->isToolTipShown()) << "another button starts the delay over";
    EXPECT_TRUE(m_mode->getButton(0).isShowing(0)) << "the first button is back to its active picture";
    run({mouse(false), kNowhere});
    run({});
    EXPECT_EQ(m_mode->getHoveredButton(), Duskfall_GraphicNovelMode::kNoButton);
}

TEST_F(GraphicNovelInputTest, theCursorStaysOnTheScreenAndButtonsWithoutSizeTakeTheirPicturesSize)
{
    start(false);
    // The deltas reach far past the screen, so the results show the clamp: 0 at the low end, with
    // 640 and 480 themselves still reachable at the high end.
    run({with(&Input::cursorDeltaX, -1.0e6f)});
    EXPECT_EQ(m_mode->getCursorX(), 0.0f);
    run({with(&Input::cursorDeltaY, 1.0e6f)});
    EXPECT_EQ(m_mode->getCursorY(), 480.0f);
    run({with(&Input::cursorDeltaX, 1.0e6f)});
    EXPECT_EQ(m_mode->getCursorX(), 640.0f);

    const struct
    {
        int button;
        float width;
        float height;
    } rows[] = {
        {Duskfall_GraphicNovelMode::kPlay, kPictureWidth, kPictureHeight},
        {Duskfall_GraphicNovelMode::kNextNote, kButtonWidth, kButtonHeight},
    };
    // Play spans x 330 to 370 and y 400 to 420: the corner (370, 420) is a hit, while 370.5 or
    // 420.5 is outside.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.button);
        const Duskfall_GraphicNovelButton& button = m_mode->getButton(row.button);
        const float x = kButtonX[row.button];
        EXPECT_TRUE(button.isInside(x, kButtonY));
        EXPECT_TRUE(button.isInside(x + row.width, kButtonY + row.height)) << "edges count";
        EXPECT_FALSE(button.isInside(x + row.width + 0.5f, kButtonY));
        EXPECT_FALSE(button.isInside(x, kButtonY + row.height + 0.5f));
    }
    // Nothing plays after start(false), so Stop is disabled; (411, 401) lies within its rectangle
    // and still misses.
    EXPECT_FALSE(m_mode->getButton(Duskfall_GraphicNovelMode::kStop).isInside(kButtonX[5] + 1, kButtonY + 1))
        << "a disabled button is never hit";
}

} // namespace
