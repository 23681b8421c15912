// The graphic-novel mode: which page it shows and plays when entered, how pages chain and end, what it keeps
// loaded, pausing and leaving.

#include "hud/Duskfall_GraphicNovelPage.h"
#include "tests/hud/GraphicNovelModeFixture.h"

#include "control/X_InputSystem.h"

#include "P_Text.h"

#include <dinputtest.h>

namespace {

using namespace novel_test;

// Builds the mode on the default settings with no select scripts, so pressing a button records
// nothing and the records hold only page and mode-switch messages.
class GraphicNovelModeTest : public ModeFixture
{
protected:
    void SetUp() override
    {
        ModeFixture::SetUp();
        writeNovel();
        build();
    }

    std::vector<bool> availability() const
    {
        std::vector<bool> available;
        for (int i = 0; i < m_mode->getPageCount(); ++i) {
            available.push_back(m_mode->getPage(i).isAvailable());
        }
        return available;
    }
    std::vector<bool> loaded() const
    {
        std::vector<bool> result;
        for (int i = 0; i < m_mode->getPageCount(); ++i) {
            result.push_back(m_mode->getPage(i).isLoaded());
        }
        return result;
    }
};

TEST_F(GraphicNovelModeTest, theDefaultPageIsFoundReadAndCurrentAtItsEndStateFromTheStart)
{
    EXPECT_EQ(m_mode->getCurrentPage(), kIntro);
    const Duskfall_GraphicNovelPage& intro = m_mode->getPage(kIntro);
    EXPECT_TRUE(intro.isFound());
    EXPECT_TRUE(intro.isRead());
    EXPECT_TRUE(intro.isAvailable());
    EXPECT_GE(intro.getTime(), 10010.0f) << "at the end state of an unloaded page";
    EXPECT_FALSE(m_mode->getPage(kOne).isFound());
    EXPECT_FLOAT_EQ(m_mode->getFadeInTime(), 0.5f);
    EXPECT_FLOAT_EQ(m_mode->getFadeOutTime(), 0.25f);
    EXPECT_TRUE(m_mode->isTakeScreenShot());
    // The page fade settings are read through the class and not through a page: the pages share
    // them.
    EXPECT_FLOAT_EQ(Duskfall_GraphicNovelPage::getPageFadeOutTime(), 1.0f);
    EXPECT_EQ(Duskfall_GraphicNovelPage::getPageFadeMeshName(), "Fade");
}

TEST_F(GraphicNovelModeTest, enteringPlaysTheFirstUnreadFoundPageAndHoldsBackReadOnesUntilItHasPlayed)
{
    // Available is not the same as found: pages that were not picked up stay true here. In the
    // second row Intro and One are read and held back while Three waits to play. In the third,
    // Three is picked up before One, yet One plays, because page order decides.
    const struct
    {
        const char* name;
        std::vector<const char*> unread; // picked up, in this order
        std::vector<const char*> read;   // picked up and watched
        const char* removed;             // picked up, shown, then removed
        int current;
        bool playing;
        std::vector<bool> available;
    } rows[] = {
        {"no unread page", {}, {"Two"}, nullptr, kIntro, false, {true, true, true, true, true}},
        {"one unread page", {"Three"}, {"One"}, nullptr, kThree, true, {false, false, true, true, true}},
        {"several unread pages", {"Three", "One"}, {}, nullptr, kOne, true, {false, true, true, true, true}},
        {"the current page removed", {}, {}, "Two", kIntro, false, {true, true, false, true, true}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_mode.reset();
        build();
        for (const char* note : row.read) {
            pickUp(note);
            send("Duskfall_GraphicNovelMode->DFGNM_MarkAllNotesRead();");
        }
        if (row.removed) {
            pickUp(row.removed);
            // Two has to be shown first so that it is the current page when it is removed;
            // entering again must then fall back to Intro.
            enter();
            frame();
            ASSERT_EQ(m_mode->getCurrentPage(), kTwo);
            m_mode->leave();
            send(std::string("Duskfall_GraphicNovelMode->DFGNM_RemoveNote( \"") + row.removed + "\" );");
        }
        for (const char* note : row.unread) {
            pickUp(note);
        }
        enter();
        EXPECT_EQ(m_mode->getCurrentPage(), row.current);
        EXPECT_EQ(m_mode->isPlaying(), row.playing);
        EXPECT_EQ(availability(), row.available);
        EXPECT_TRUE(m_mode->getPage(row.current).isRead()) << "a shown page counts as read";
        EXPECT_TRUE(m_mode->getPage(row.current).isInScene());
    }
}

TEST_F(GraphicNovelModeTest, unreadPagesPlayOneAfterTheOtherAndTheLastOneEndsTheNovelOnce)
{
    SentTrace sent;
    pickUp("One");
    pickUp("Three");
    enter();
    EXPECT_EQ(m_receiver.records, (std::vector<std::string>{"start One"})) << "the fade-in's end starts the page";
    // One runs into Three without an "end One"; only the last page records its end before the
    // switch. The bound of 600 frames, 10 s, keeps a broken chain from looping forever.
    for (int i = 0; i < 60 * 10 && m_receiver.records.size() < 4; ++i) {
        frame();
    }
    EXPECT_EQ(m_receiver.records, (std::vector<std::string>{"start One", "start Three", "end Three", "switch game"}));
    const std::string fromMode = "S_ModeSwitch(game) from " + m_mode->getObjectID()->describe();
    EXPECT_EQ(sent.count(fromMode), 1) << "sent by the mode";

    // While the game fades in, nothing more is sent.
    m_mode->fadeOut(0.5f);
    // A second request to leave during the fade must not repeat the switch; the count below takes
    // one from any sender.
    m_mode->exitToGame();
    frame();
    EXPECT_EQ(sent.count("S_ModeSwitch"), 1);
}

TEST_F(GraphicNovelModeTest, findPageStepsToSelectablePagesOrChapterStartsAndAMissKeepsTheCurrentPage)
{
    for (const char* note : {"One", "Two", "Three"}) {
        pickUp(note);
    }
    // With the found pages all read, entering stays on Intro and plays nothing, so the steps start
    // from a known page.
    send("Duskfall_GraphicNovelMode->DFGNM_MarkAllNotesRead();");
    enter();
    ASSERT_EQ(m_mode->getCurrentPage(), kIntro);
    // findPage() reports an index and leaves the current page alone. From Intro the next page is
    // One and the next chapter start is Two; -1 means there is nothing in that direction.
    EXPECT_EQ(m_mode->findPage(+1, false), kOne);
    EXPECT_EQ(m_mode->findPage(+1, true), kTwo);
    EXPECT_EQ(m_mode->findPage(-1, false), -1);

    // Each step starts from the page the one before left. The repeated steps are the misses: no
    // chapter starts after Two, and Adult, which follows Three, was not picked up. From Three,
    // previous chapter goes to Two, the start of Three's own chapter.
    const struct
    {
        int button;
        int current;
    } steps[] = {
        {Duskfall_GraphicNovelMode::kNextChapter, kTwo},       {Duskfall_GraphicNovelMode::kNextChapter, kTwo},
        {Duskfall_GraphicNovelMode::kNextNote, kThree},        {Duskfall_GraphicNovelMode::kNextNote, kThree},
        {Duskfall_GraphicNovelMode::kPreviousChapter, kTwo},   {Duskfall_GraphicNovelMode::kPreviousNote, kOne},
        {Duskfall_GraphicNovelMode::kPreviousChapter, kIntro},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "button " << step.button);
        frame();
        // These two calls are the halves of a click, made directly so that no cursor position or
        // mouse state is needed.
        m_mode->pressButton(step.button);
        m_mode->activateButton(step.button);
        EXPECT_EQ(m_mode->getCurrentPage(), step.current);
        EXPECT_FALSE(m_mode->isPlaying());
    }
}

TEST_F(GraphicNovelModeTest, onlyTheCurrentPageAndItsSelectableNeighboursStayLoadedAndTypedKeysHoldBackThePreload)
{
    for (const char* note : {"One", "Two", "Three"}) {
        pickUp(note);
    }
    send("Duskfall_GraphicNovelMode->DFGNM_MarkAllNotesRead();");
    enter();
    m_mode->acquireInput();
    DInput_Test::setFocus(true);
    X_InputSystem::enableAll();
    // The key is typed and then taken in by update(), so it is waiting when the next frame runs.
    // That frame loads no neighbour; the one after it loads One.
    X_InputSystem::typeKey('A', 'a');
    X_InputSystem::update(0.0f);
    frame();
    EXPECT_EQ(loaded(), (std::vector<bool>{true, false, false, false, false})) << "a typed key waited";
    frame();
    EXPECT_EQ(loaded(), (std::vector<bool>{true, true, false, false, false}));

    m_mode->pressButton(Duskfall_GraphicNovelMode::kNextChapter);
    m_mode->activateButton(Duskfall_GraphicNovelMode::kNextChapter);
    frame();
    frame();
    EXPECT_EQ(m_mode->getCurrentPage(), kTwo);
    // Two is current, so One and Three are kept, Intro is two steps away and dropped, and Adult is
    // not selectable.
    EXPECT_EQ(loaded(), (std::vector<bool>{false, true, true, true, false}));
    // Focus and key input are set through static calls and would outlast the fixture, so they are
    // switched off here for the tests that follow.
    X_InputSystem::disableAll();
    DInput_Test::setFocus(false);
    m_mode->releaseInput();
}

TEST_F(GraphicNovelModeTest, thePauseControlTogglesThePauseTextOnlyWhileAPagePlays)
{
    pickUp("One");
    enter();
    ASSERT_TRUE(m_mode->isPlaying());
    Duskfall_GraphicNovelMode::Input pause;
    pause.pausePressed = true;
    frame(pause);
    EXPECT_TRUE(m_mode->isPauseShown());
    const float time = m_mode->getPage(kOne).getTime();
    frame();
    EXPECT_EQ(m_mode->getPage(kOne).getTime(), time) << "the page holds while paused";
    frame(pause);
    EXPECT_FALSE(m_mode->isPauseShown());
    frame();
    EXPECT_GT(m_mode->getPage(kOne).getTime(), time);

    frame(pause);
    ASSERT_TRUE(m_mode->isPauseShown());
    m_mode->pressButton(Duskfall_GraphicNovelMode::kStop);
    m_mode->activateButton(Duskfall_GraphicNovelMode::kStop);
    EXPECT_FALSE(m_mode->isPauseShown()) << "stop hides the pause";
    frame();
    // With One stopped, the pause control has nothing to act on and must not bring the text back.
    frame(pause);
    EXPECT_FALSE(m_mode->isPlaying());
    EXPECT_FALSE(m_mode->isPauseShown()) << "nothing to pause";
}

TEST_F(GraphicNovelModeTest, leavingMarksFoundPagesReadAndUnloadsEveryPage)
{
    pickUp("One");
    pickUp("Two");
    enter();
    frame();
    // Without a loaded page the unload checks below would pass without proving anything.
    ASSERT_TRUE(m_mode->getPage(kOne).isLoaded());
    EXPECT_TRUE(m_mode->leave());
    for (int i = 0; i < m_mode->getPageCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(m_mode->getPage(i).isLoaded());
        EXPECT_FALSE(m_mode->getPage(i).isInScene());
        // Intro, One and Two were found and count as read, Two although it was not shown; Three
        // and Adult were not found.
        EXPECT_EQ(m_mode->getPage(i).isRead(), i <= kTwo);
    }
}

TEST_F(GraphicNovelModeTest, fadesReachTheSpritesAndTheFadeMesh)
{
    pickUp("One");
    // Spelled out instead of calling enter(), which goes straight to 1, so that a partial fade can
    // be checked.
    m_mode->onActivated(false);
    m_mode->fadeIn(0.25f);
    EXPECT_FLOAT_EQ(m_mode->getModeFade(), 0.25f);
    EXPECT_FLOAT_EQ(m_mode->getButton(0).getSprite(0)->getOpacity(), 0.25f);
    EXPECT_TRUE(m_receiver.records.empty()) << "the page starts once the fade-in ends";
    m_mode->fadeIn(1.0f);
    EXPECT_EQ(m_receiver.records, (std::vector<std::string>{"start One"}));
    // fadeOut() counts the other way: 0.75 of the fade-out leaves an opacity of 1 - 0.75 = 0.25.
    m_mode->fadeOut(0.75f);
    EXPECT_FLOAT_EQ(m_mode->getModeFade(), 0.25f);
    EXPECT_FLOAT_EQ(m_mode->getButton(6).getSprite(2)->getOpacity(), 0.25f);
}

} // namespace
