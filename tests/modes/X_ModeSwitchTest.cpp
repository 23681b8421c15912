/*
 * Runs a mode switch through requests, updates and renders and compares the journal of calls with
 * the expected order. A request moves the names and starts the fade-out, updates carry the fade to
 * 1 and leave the switch pending, and the next render exchanges the modes; the new mode then fades
 * in with the updates that follow. Tests therefore request, update four times and render, in that
 * order. The later tests cover overlays, the stack that decides who has the input, and taking
 * modes out.
 */
#include "modes/X_ModeSwitch.h"

#include "tests/modes/ModeSwitchFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Events = std::vector<std::string>;

class XModeSwitchTest : public ModeSwitchFixture
{
};

TEST_F(XModeSwitchTest, theFirstRequestMakesTheModeCurrentAtOnceAndFadesItIn)
{
    // With nothing to fade out, the mode is activated, takes the input and gets its first fadeIn
    // in the request itself. No onActivated is expected, since no other mode is being replaced.
    m_switch->requestMode("menu");
    EXPECT_EQ(m_journal, (Events{"menu.activate", "menu.acquireInput", "menu.fadeIn 0.00"}))
        << "no fade-out without a mode before";
    EXPECT_EQ(m_switch->getCurrentMode(), m_menu.get());
    EXPECT_EQ(m_switch->getTransitionState(), X_ModeSwitch::kTransitionFadingIn);

    // 0.05 s of fade in steps of 0.02 s: the parameter lags one step behind the elapsed time.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m_switch->getTransitionState(), X_ModeSwitch::kTransitionFadingIn) << "step " << i;
        update();
    }
    EXPECT_EQ(only("menu.fadeIn"), (Events{"menu.fadeIn 0.00", "menu.fadeIn 0.00", "menu.fadeIn 0.40",
                                           "menu.fadeIn 0.80", "menu.fadeIn 1.00"}));
    EXPECT_EQ(m_switch->getTransitionState(), X_ModeSwitch::kTransitionDone);
    EXPECT_FALSE(m_menu->isFadingIn());
}

TEST_F(XModeSwitchTest, aSwitchFadesOutThenDrawsTheOldModeTwiceMoreBeforeTheNewOneTakesOver)
{
    settleOn("menu");
    m_switch->requestMode("game");
    EXPECT_EQ(m_journal, (Events{"menu.fadeOut 0.00", "game.onNextModeFade 0.00"}));
    // The names change with the request, but getCurrentMode() still returns the menu until the
    // switch is carried out in render().
    EXPECT_EQ(m_switch->getPreviousModeName(), "menu");
    EXPECT_EQ(m_switch->getCurrentModeName(), "game");

    m_journal.clear();
    for (int i = 0; i < 4; ++i) {
        update();
    }
    EXPECT_EQ(only("menu.fadeOut"),
              (Events{"menu.fadeOut 0.00", "menu.fadeOut 0.40", "menu.fadeOut 0.80", "menu.fadeOut 1.00"}));
    EXPECT_EQ(only("game.onNextModeFade"), (Events{"game.onNextModeFade 0.00", "game.onNextModeFade 0.40",
                                                   "game.onNextModeFade 0.80", "game.onNextModeFade 1.00"}));
    EXPECT_TRUE(m_switch->isSwitchPending());
    EXPECT_EQ(m_switch->getCurrentMode(), m_menu.get()) << "the switch waits for render";
    // The state already says fading in although the old mode is still current, so only
    // isSwitchPending() tells this stage from a real fade-in.
    EXPECT_EQ(m_switch->getTransitionState(), X_ModeSwitch::kTransitionFadingIn);

    m_journal.clear();
    m_switch->render();
    // The old mode gives up the input and is deactivated and left before the new one is activated
    // and takes the input, so the two never hold it together. No fadeIn appears here; it starts
    // with the next update.
    EXPECT_EQ(m_journal,
              (Events{"menu.render in frame 1", "menu.render in frame 2", "menu.render in frame 3", "menu.releaseInput",
                      "menu.deactivate", "menu.leave", "game.activate", "game.acquireInput", "game.onActivated"}));
    EXPECT_EQ(frames(), 3) << "each of the three frames is presented";
    EXPECT_EQ(m_switch->getCurrentMode(), m_game.get());
    EXPECT_FALSE(m_switch->isSwitchPending());

    m_journal.clear();
    update();
    m_switch->render();
    EXPECT_EQ(only("game.fadeIn"), (Events{"game.fadeIn 0.00"})) << "the new mode fades in from the next update";
    EXPECT_EQ(only("game.render"), (Events{"game.render in frame 4"}));
    EXPECT_EQ(frames(), 4) << "one frame a render once the switch is done";
}

TEST_F(XModeSwitchTest, requestsAreIgnoredDuringAFadeOutAndWhileASwitchWaits)
{
    settleOn("menu");
    m_switch->requestMode("game");
    update();
    m_switch->requestMode("graphicnovel");
    EXPECT_EQ(m_switch->getCurrentModeName(), "game") << "during the fade-out";
    // With the one before the ignored request, these make the four updates that a fade of 0.05 s
    // needs to reach 1.
    for (int i = 0; i < 3; ++i) {
        update();
    }
    ASSERT_TRUE(m_switch->isSwitchPending());
    m_switch->requestMode("graphicnovel");
    EXPECT_EQ(m_switch->getCurrentModeName(), "game") << "between the fade-out and the next render";
    // An ignored request leaves no trace on the mode it named, not even an onNextModeFade.
    EXPECT_EQ(only("graphicnovel."), Events{});
}

TEST_F(XModeSwitchTest, aRequestDuringAFadeInFadesTheIncomingModeOutFromZero)
{
    settleOn("menu");
    m_switch->requestMode("game");
    for (int i = 0; i < 4; ++i) {
        update();
    }
    m_switch->render();
    // One update puts the game into its fade-in, so the request below interrupts a running fade.
    update();
    m_journal.clear();
    m_switch->requestMode("menu");
    // The fade-out starts at 0 however far the fade-in had come; the remaining part of the fade-in
    // is not carried over.
    EXPECT_EQ(m_journal, (Events{"game.fadeOut 0.00", "menu.onNextModeFade 0.00"}));
    EXPECT_EQ(m_switch->getTransitionState(), X_ModeSwitch::kTransitionFadingOut);
}

TEST_F(XModeSwitchTest, requestingTheCurrentModeOnlyMovesTheNames)
{
    settleOn("menu");
    EXPECT_EQ(m_switch->getPreviousModeName(), "");
    m_switch->requestMode("menu");
    EXPECT_EQ(m_switch->getPreviousModeName(), "menu");
    EXPECT_EQ(m_journal, Events{});
    EXPECT_EQ(m_switch->getTransitionState(), X_ModeSwitch::kTransitionDone);
}

TEST_F(XModeSwitchTest, aFadeTimeThatIsNotAboveZeroEndsTheFadeAtItsFirstStep)
{
    // NaN is in the list because it fails any comparison: a check for "time > 0" treats it like
    // zero, while one for "time <= 0" would let it into the division.
    const float times[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
    for (float time : times) {
        SCOPED_TRACE(time);
        // Each time value gets a freshly set up fixture. GoogleTest also calls SetUp before the
        // test and TearDown after it, so both have to bear being called twice in a row.
        SetUp();
        m_menu->m_fadeInTime = time;
        m_menu->m_fadeOutTime = time;
        m_switch->requestMode("menu");
        update();
        EXPECT_EQ(m_switch->getTransitionState(), X_ModeSwitch::kTransitionDone);
        m_switch->requestMode("game");
        m_journal.clear();
        update();
        EXPECT_EQ(only("menu.fadeOut"), (Events{"menu.fadeOut 1.00"}));
        EXPECT_TRUE(m_switch->isSwitchPending());
        TearDown();
    }
}

TEST_F(XModeSwitchTest, aModeUpdatedInTheBackgroundKeepsRunningAndTellsTheNextMode)
{
    m_game->m_inBackground = true;
    settleOn("game");
    settleOn("menu");
    EXPECT_FALSE(m_game->isInactive()) << "a background mode never becomes inactive";
    update();
    // One update reaches both modes: the menu as the current mode and the game as a background
    // mode whose isUpdatedInBackground() says yes.
    EXPECT_EQ(countOf("game.update"), 1);
    EXPECT_EQ(countOf("menu.update"), 1);

    m_game->m_inBackground = false;
    update();
    EXPECT_EQ(countOf("game.update"), 1) << "not current and not in the background";

    m_switch->requestMode("game");
    for (int i = 0; i < 4; ++i) {
        update();
    }
    m_switch->render();
    EXPECT_EQ(countOf("game.onActivated"), 1) << "the menu was not a background mode";

    m_journal.clear();
    // The game's background flag is still off here, yet the menu is told that a background mode
    // came before it. What counts for onActivated is that the game is listed by
    // getBackgroundMode(), not whether it is being updated in the background.
    settleOn("game");
    m_switch->requestMode("menu");
    for (int i = 0; i < 4; ++i) {
        update();
    }
    m_switch->render();
    EXPECT_EQ(countOf("menu.onActivated background"), 1);
}

TEST_F(XModeSwitchTest, aModeThatRefusesToBeLeftLeavesNoPreviousMode)
{
    settleOn("menu");
    settleOn("game");
    EXPECT_EQ(m_switch->getPreviousModeName(), "menu");
    // The answer shows in the previous mode's name: the menu agreed to be left and was kept as
    // "menu", while a refusal clears the name.
    m_game->m_leaveAnswer = false;
    settleOn("graphicnovel");
    EXPECT_EQ(m_switch->getPreviousModeName(), "");
}

TEST_F(XModeSwitchTest, shownOverlaysAreUpdatedAndRenderedOverTheCurrentModeInIndexOrder)
{
    settleOn("menu");
    // Shown in the opposite order to their indices, so the expected order, HUD at index 0 before
    // statistics at index 2, cannot come from the order of the calls.
    m_switch->showOverlay(m_statistics.get(), false, false);
    m_switch->showOverlay(m_hud.get(), false, false);
    m_journal.clear();
    update();
    m_switch->render();
    EXPECT_EQ(only("HUD.update").size(), 1u);
    EXPECT_EQ(only("console.").size(), 0u) << "a hidden overlay is neither updated nor rendered";
    // The same frame number throughout: overlays are drawn in the current mode's scene and do not
    // open one of their own.
    const Events renders = {"menu.render in frame 1", "HUD.render in frame 1", "statistics.render in frame 1"};
    Events seen;
    for (const std::string& e : m_journal) {
        if (e.find(".render") != std::string::npos) {
            seen.push_back(e);
        }
    }
    EXPECT_EQ(seen, renders);
}

TEST_F(XModeSwitchTest, theConsoleWithFocusOverTheHudGivesTheInputBackWhenHidden)
{
    settleOn("menu");
    m_switch->showOverlay(m_hud.get(), false, false);
    EXPECT_EQ(m_hud->getStatus(), X_OverlaidModeBase::kShownWithoutFocus);
    m_switch->showOverlay(m_console.get(), true, true);
    EXPECT_EQ(m_console->getStatus(), X_OverlaidModeBase::kShownWithFocus);
    EXPECT_EQ(m_switch->getInputFocus(), m_console.get());
    m_switch->showOverlay(m_statistics.get(), false, false);
    // The back of the stack is its top. The statistics came last but without focus or a request to
    // be on top, so they are placed beneath the console.
    EXPECT_EQ(m_switch->getFocusStack(),
              (std::vector<X_OverlaidModeBase*>{m_hud.get(), m_statistics.get(), m_console.get()}))
        << "an overlay shown without focus goes below the focus holder";
    // The menu loses the input once, when the console takes the focus; showing overlays without
    // focus does not touch it.
    EXPECT_EQ(only("menu."), (Events{"menu.releaseInput"}));

    m_journal.clear();
    m_switch->hideOverlay(m_console.get());
    // The console lets go of the input before the menu takes it back, and is deactivated last. The
    // overlays without focus leave the stack as well, which then is empty, but they stay shown.
    EXPECT_EQ(m_journal, (Events{"console.releaseInput", "menu.acquireInput", "console.deactivate"}));
    EXPECT_TRUE(m_switch->getFocusStack().empty());
    EXPECT_EQ(m_switch->getInputFocus(), m_menu.get());
    EXPECT_EQ(m_hud->getStatus(), X_OverlaidModeBase::kShownWithoutFocus) << "the HUD stays visible";
}

TEST_F(XModeSwitchTest, hidingTheFocusOverlayRemovesItWhereverItStands)
{
    settleOn("menu");
    m_switch->showOverlay(m_console.get(), true, true);
    // The focus holder is now below the top, so simply popping the stack would remove the
    // statistics and leave the console in it.
    m_switch->showOverlay(m_statistics.get(), false, true); // on top, without focus
    ASSERT_EQ(m_switch->getFocusStack().back(), m_statistics.get());
    m_switch->hideOverlay(m_console.get());
    m_console->setStatus(X_OverlaidModeBase::kShownWithoutFocus);
    const auto& stack = m_switch->getFocusStack();
    EXPECT_EQ(std::count(stack.begin(), stack.end(), m_console.get()), 0);
    EXPECT_EQ(m_switch->getInputFocus(), m_menu.get());

    // An overlay without focus leaves the stack alone; the focus holder keeps the input.
    m_switch->showOverlay(m_hud.get(), false, false);
    m_switch->showOverlay(m_console.get(), true, true);
    m_journal.clear();
    m_switch->hideOverlay(m_hud.get());
    // No input call is expected, since the overlay being hidden did not have the focus.
    EXPECT_EQ(m_journal, (Events{"HUD.deactivate"}));
    EXPECT_EQ(m_switch->getFocusStack(), (std::vector<X_OverlaidModeBase*>{m_console.get()}));
    EXPECT_EQ(m_switch->getInputFocus(), m_console.get());
}

TEST_F(XModeSwitchTest, anOverlayFadesWithTheFramesAndIsHiddenWhenItsFadeOutEnds)
{
    settleOn("menu");
    m_switch->showOverlay(m_statistics.get(), false, false);
    m_statistics->startFadeIn();
    for (int i = 0; i < 5; ++i) {
        update();
    }
    // The first 0.00 comes before any update. Four of the five updates add the rest and the fifth
    // adds nothing, as the fade has ended by then.
    EXPECT_EQ(only("statistics.fadeIn"),
              (Events{"statistics.fadeIn 0.00", "statistics.fadeIn 0.00", "statistics.fadeIn 0.40",
                      "statistics.fadeIn 0.80", "statistics.fadeIn 1.00"}))
        << "the fade stops once it reaches 1";

    m_switch->hideOverlay(m_statistics.get());
    // Set after hideOverlay(), because the fading-out status is what keeps the overlay updated
    // until its fade has run out.
    m_statistics->setStatus(X_OverlaidModeBase::kFadingOut);
    m_statistics->startFadeOut();
    m_journal.clear();
    // Three steps reach 0.00, 0.40 and 0.80, so the overlay is still fading; the fourth reaches 1
    // and hides it.
    for (int i = 0; i < 3; ++i) {
        update();
    }
    EXPECT_EQ(m_statistics->getStatus(), X_OverlaidModeBase::kFadingOut);
    update();
    EXPECT_EQ(m_statistics->getStatus(), X_OverlaidModeBase::kHidden) << "hidden in the step that ends the fade";
    m_journal.clear();
    update();
    m_switch->render();
    EXPECT_EQ(only("statistics.").size(), 0u);

    m_statistics->m_fadeOutTime = 0.0f;
    m_statistics->setStatus(X_OverlaidModeBase::kFadingOut);
    m_statistics->startFadeOut();
    update();
    EXPECT_EQ(m_statistics->getStatus(), X_OverlaidModeBase::kHidden) << "a zero fade time ends at the first step";
}

TEST_F(XModeSwitchTest, focusLossAndGainReachEveryShownModeInOrder)
{
    settleOn("menu");
    m_switch->showOverlay(m_hud.get(), false, false);
    m_switch->showOverlay(m_console.get(), true, true);
    m_journal.clear();
    m_switch->deactivateAll();
    // The focus holder releases the input first, while its mode is still active; the overlays
    // follow and the current mode comes last.
    EXPECT_EQ(m_journal, (Events{"console.releaseInput", "HUD.deactivate", "console.deactivate", "menu.deactivate"}));
    m_journal.clear();
    m_switch->activateAll();
    // The input comes last, once everything is active again, and goes to the console that had the
    // focus, not to the menu.
    EXPECT_EQ(m_journal, (Events{"HUD.activate", "console.activate", "menu.activate", "console.acquireInput"}));
}

TEST_F(XModeSwitchTest, aForgottenModeIsNoLongerCurrentNextOrPending)
{
    settleOn("menu");
    m_switch->requestMode("game");
    for (int i = 0; i < 4; ++i) {
        update();
    }
    ASSERT_TRUE(m_switch->isSwitchPending());
    // The game is the target of the waiting switch, so forgetting it has to cancel the switch;
    // otherwise the next render would activate a mode that may no longer exist. The menu stays
    // current until it is forgotten too.
    m_switch->forgetMode(m_game.get());
    EXPECT_FALSE(m_switch->isSwitchPending());
    m_switch->forgetMode(m_menu.get());
    EXPECT_EQ(m_switch->getCurrentMode(), nullptr);
}

} // namespace
