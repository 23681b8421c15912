/*
 * Builds a mode switch with its modes anew for each test and moves time on by hand in fixed steps.
 * Tests usually settle on a mode first, which clears the journal and the driver's log together,
 * then request another mode, run updates and renders, and compare the journal. The switch and the
 * modes hold plain pointers to objects owned here, so the order of release matters. The renderer
 * is the one part that is kept when the rest is rebuilt.
 */
#pragma once

// A test mode switch with all six modes built, each on its own audio, rendering through the renderer front end
// on the recording driver: a mode's render lands in the journal with the number of the driver's frame it was
// drawn in ("menu.render in frame 2"), counted from the last clear of the driver's log.

#include "tests/modes/ModeTestSupport.h"
#include "tests/modes/RecordingRenderer.h"

#include "app/X_RendererImplementation.h"
#include "messages/X_TimeUpdate.h"
#include "tests/engine/recording_driver/RecordingDriver.h"

#include "P_Driver.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

class ModeSwitchFixture : public ::testing::Test
{
protected:
    // Manual mixing is set before SetUp makes the first audio object.
    ModeSwitchFixture() { S_Test::useManualMixing(2, 8000); }
    ~ModeSwitchFixture() override { RecordingConfig::reset(); }

    void SetUp() override
    {
        // Lets a test call SetUp again in its middle: the old switch and modes go first, while an
        // existing renderer is used again.
        release();
        if (!m_renderer) {
            m_renderer = makeRecordingRenderer();
        }
        X_VideoInterface* renderer = m_renderer.get();
        m_switch = std::make_unique<TestModeSwitch>(renderer, m_quitHandler, m_journal);
        m_game = makeMode<TestGameMode>("game");
        // The game mode is built without arguments and gets its renderer and audio here, while the
        // others take them in their constructors.
        m_game->reinit(renderer, audio(), nullptr, nullptr);
        m_menu = makeMode<TestBasicMode>("menu", renderer, audio(), nullptr, nullptr);
        m_graphicNovel = makeMode<TestBasicMode>("graphicnovel", renderer, audio(), nullptr, nullptr);
        m_hud = makeMode<TestOverlay>("HUD", renderer, audio(), nullptr, nullptr);
        m_console = makeMode<TestOverlay>("console", renderer, audio(), nullptr, nullptr);
        m_statistics = makeMode<TestOverlay>("statistics", renderer, audio(), nullptr, nullptr);
        m_switch->game = m_game.get();
        m_switch->menu = m_menu.get();
        m_switch->graphicNovel = m_graphicNovel.get();
        m_switch->hud = m_hud.get();
        m_switch->console = m_console.get();
        m_switch->statistics = m_statistics.get();
        // Drops what building the modes recorded, so a test starts with an empty journal and
        // counts frames from zero.
        m_journal.clear();
        RecordingLog::instance().clear();
    }

    void TearDown() override { release(); }

    void release()
    {
        // The switch goes first because it points to the modes, and the audio objects go last
        // because the modes were given pointers to them.
        m_switch.reset();
        m_game.reset();
        m_menu.reset();
        m_graphicNovel.reset();
        m_hud.reset();
        m_console.reset();
        m_statistics.reset();
        m_audio.clear();
    }

    // One frame's update with a constant frame time.
    void update(float dt = 0.02f)
    {
        // The message and the switch must get the same frame time.
        m_frame.advance(dt);
        m_switch->update(m_frame, dt);
    }

    // Requests a mode and runs frames until its fade-in has ended.
    void settleOn(const char* name)
    {
        m_switch->requestMode(name);
        // The mode is checked as well as the state, because the state may still be done from the
        // mode before. Twenty updates of 0.02 make 0.4 seconds, so longer fades fail the check
        // below.
        for (int i = 0; i < 20 && !(m_switch->getCurrentMode() == m_switch->findBasicMode(name) &&
                                    m_switch->getTransitionState() == X_ModeSwitch::kTransitionDone);
             ++i) {
            update();
            m_switch->render();
        }
        // A failure leaves only this function, not the calling test, and skips the clearing.
        ASSERT_EQ(m_switch->getTransitionState(), X_ModeSwitch::kTransitionDone);
        m_journal.clear();
        RecordingLog::instance().clear();
    }

    std::vector<std::string> only(const std::string& prefix) const
    {
        std::vector<std::string> found;
        std::copy_if(m_journal.begin(), m_journal.end(), std::back_inserter(found),
                     [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
        return found;
    }
    long countOf(const std::string& event) const { return std::count(m_journal.begin(), m_journal.end(), event); }
    static int frames() { return RecordingLog::instance().count("DRV_swapBuffer"); }

    // Declared first and so destroyed last, as the modes keep a pointer to it.
    Journal m_journal;
    std::unique_ptr<X_RendererImplementation> m_renderer;
    X_ModeSwitch::QuitHandler* m_quitHandler = nullptr;
    X_TimeUpdate m_frame;
    std::vector<std::unique_ptr<X_AudioImplementation>> m_audio;
    std::unique_ptr<TestModeSwitch> m_switch;
    std::unique_ptr<TestGameMode> m_game;
    std::unique_ptr<TestBasicMode> m_menu;
    std::unique_ptr<TestBasicMode> m_graphicNovel;
    std::unique_ptr<TestOverlay> m_hud;
    std::unique_ptr<TestOverlay> m_console;
    std::unique_ptr<TestOverlay> m_statistics;

private:
    X_AudioImplementation* audio()
    {
        // The vector holds pointers, so an address handed out earlier stays valid when it grows.
        m_audio.push_back(std::make_unique<X_AudioImplementation>(nullptr, nullptr));
        return m_audio.back().get();
    }

    template <class Mode, class... Arguments> std::unique_ptr<Mode> makeMode(const char* name, Arguments... arguments)
    {
        auto mode = std::make_unique<Mode>(arguments...);
        // Recording starts after construction, so calls made by the constructor are not journaled
        // under this name.
        mode->record(name, &m_journal);
        return mode;
    }
};
