/*
 * Drives single modes by hand, without a mode switch, and checks the state that the base classes
 * keep: activity, fade marks, clock, input, registration by name and the audio passed to the
 * receivers. The modes are not given a journal here, so results are read from their getters and
 * from the sound library's global volumes. Those volumes and the typed keys are shared beyond a
 * single mode, which is why the fixture and the input test put them back.
 */
#include "modes/X_ModeBase.h"

#include "control/X_InputDeviceKeyboard.h"
#include "control/X_InputSystem.h"
#include "messages/X_ObjectIDImplementation.h"
#include "modes/X_HUDMode.h"
#include "tests/modes/ModeTestSupport.h"

#include "S_Listener.h"
#include "S_Test.h"

#include <gtest/gtest.h>

namespace {

// Not built on Recorded, so its fades and fade times are those of X_HUDMode itself.
class TestHUD final : public X_HUDMode
{
public:
    using X_HUDMode::X_HUDMode;
    void update(float) override {}
    void render() override {}
    void load(O_MemoryFile&) override {}
    void save(O_MemoryFile&) override {}
};

class XModeBaseTest : public ::testing::Test
{
protected:
    XModeBaseTest()
    {
        // This body runs after the member initialisers, so the two saved volumes were read before
        // they are set to 1 here.
        S_Test::useManualMixing(2, 8000);
        S_Listener::setGlobalMusicVolume(1.0f);
        S_Listener::setGlobalEffectsVolume(1.0f);
    }
    // The fades scale the sound library's global volumes; the tests after these hear them as they were.
    ~XModeBaseTest() override
    {
        S_Listener::setGlobalMusicVolume(m_musicVolume);
        S_Listener::setGlobalEffectsVolume(m_effectsVolume);
    }

    // Must stay initialised on declaration: if they were read in the constructor's body after the
    // setters, the destructor would restore 1.0 instead of the earlier volumes.
    const float m_musicVolume = S_Listener::getGlobalMusicVolume();
    const float m_effectsVolume = S_Listener::getGlobalEffectsVolume();
    X_AudioImplementation m_audio{nullptr, nullptr};
};

TEST_F(XModeBaseTest, aNewModeIsInactiveWithItsClockAtZeroAndItsInputReleased)
{
    // Constructing with arguments initialises the mode at once, in contrast to the default
    // constructor followed by reinit().
    TestBasicMode mode(nullptr, &m_audio, nullptr, nullptr);
    EXPECT_TRUE(mode.isInitialised());
    EXPECT_TRUE(mode.isInactive());
    EXPECT_FALSE(mode.isFadingIn());
    EXPECT_FALSE(mode.isFadingOut());
    EXPECT_EQ(mode.getTimeUpdate().getTime(), 0.0f);
    EXPECT_EQ(mode.getTimeUpdate().getScale(), 1.0f);
    ASSERT_NE(mode.getInputSystem(), nullptr);
    EXPECT_FALSE(mode.getInputSystem()->isActive());
    EXPECT_EQ(mode.getAudio(), &m_audio);

    mode.activate();
    EXPECT_FALSE(mode.isInactive());
    mode.deactivate();
    EXPECT_TRUE(mode.isInactive());
}

TEST_F(XModeBaseTest, aFadeMarksTheModeUntilItsParameterIsExactlyOne)
{
    struct Row
    {
        const char* name;
        bool fadeIn;
        float t;
        bool fadingIn;
        bool fadingOut;
    };
    const Row rows[] = {
        {"fade-in at 0.5", true, 0.5f, true, false},
        {"fade-in at 1", true, 1.0f, false, false},
        {"fade-out at 0.5", false, 0.5f, false, true},
        {"fade-out at 1", false, 1.0f, false, false},
    };
    TestBasicMode mode(nullptr, &m_audio, nullptr, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Leaves the mode marked as fading out before each row. The fade-in rows thus also check
        // that a fade-in clears the mark of the other direction, even at 0.5 where its own mark is
        // set.
        mode.fadeIn(0.0f);
        mode.fadeOut(0.0f);
        row.fadeIn ? mode.fadeIn(row.t) : mode.fadeOut(row.t);
        EXPECT_EQ(mode.isFadingIn(), row.fadingIn);
        EXPECT_EQ(mode.isFadingOut(), row.fadingOut);
    }
}

TEST_F(XModeBaseTest, fullScreenFadesScaleTheGlobalVolumesAndOverlayFadesLeaveThem)
{
    TestBasicMode mode(nullptr, &m_audio, nullptr, nullptr);
    // A fade-out at t leaves 1 - t of the stored volume: 0.25 gives the factor 0.75. The listener
    // holds the scaled value and X_AudioImplementation the stored one, so the original is still
    // there for the fade-in.
    mode.fadeOut(0.25f);
    EXPECT_FLOAT_EQ(S_Listener::getGlobalMusicVolume(), 0.75f * X_AudioImplementation::getGlobalMusicVolume());
    EXPECT_FLOAT_EQ(S_Listener::getGlobalEffectsVolume(), 0.75f * X_AudioImplementation::getGlobalEffectsVolume());
    mode.fadeIn(1.0f);
    EXPECT_FLOAT_EQ(S_Listener::getGlobalMusicVolume(), X_AudioImplementation::getGlobalMusicVolume())
        << "a finished fade-in restores the stored volume";

    // A marker value set behind the mode's back: if the overlay's fade wrote the volume, it would
    // be computed from the stored one and replace the 0.3.
    S_Listener::setGlobalMusicVolume(0.3f);
    TestHUD hud(nullptr, &m_audio, nullptr, nullptr);
    EXPECT_EQ(hud.getFadeInTime(), 0.05f);
    EXPECT_EQ(hud.getFadeOutTime(), 0.05f);
    hud.fadeOut(0.5f);
    EXPECT_FLOAT_EQ(S_Listener::getGlobalMusicVolume(), 0.3f);
}

TEST_F(XModeBaseTest, theClockAdvancesByTheFrameTimeAndItsResetKeepsTheScale)
{
    TestBasicMode mode(nullptr, &m_audio, nullptr, nullptr);
    mode.update(0.25f);
    mode.update(0.25f);
    // The last step is kept apart as the delta, so the time elapsed after two updates of 0.25 s is
    // the sum of both values.
    EXPECT_FLOAT_EQ(mode.getTimeUpdate().getTime() + mode.getTimeUpdate().getDelta(), 0.5f);
    // Non-zero values make the reset visible; of the three, only the scale of 0.5 may survive it.
    mode.clock().set(0.1f, 3.0f, 0.5f);
    mode.resetClock();
    EXPECT_EQ(mode.getTimeUpdate().getTime(), 0.0f);
    EXPECT_EQ(mode.getTimeUpdate().getDelta(), 0.0f);
    EXPECT_EQ(mode.getTimeUpdate().getScale(), 0.5f);
}

TEST_F(XModeBaseTest, acquiringTheInputDropsKeysTypedBeforeAndReleasingItStopsReading)
{
    TestBasicMode mode(nullptr, &m_audio, nullptr, nullptr);
    // A typed key can be read only after the next X_InputSystem::update(). The 'a' has passed that
    // update before the mode acquires the input, so an empty read shows that it was dropped and
    // was not merely late.
    X_InputSystem::typeKey(0x41, 'a');
    X_InputSystem::update(0.02f);
    mode.acquireInput();
    int key = 0;
    int character = 0;
    EXPECT_FALSE(mode.getInputSystem()->readTypedKey(key, character));
    X_InputSystem::typeKey(0x7B, 0);
    EXPECT_FALSE(mode.getInputSystem()->readTypedKey(key, character)) << "not before the next update";
    X_InputSystem::update(0.02f);
    ASSERT_TRUE(mode.getInputSystem()->readTypedKey(key, character));
    EXPECT_EQ(key, 0x7B);
    // This key has been through the update and would be readable, so the failed read below comes
    // from releasing the input.
    X_InputSystem::typeKey(0x42, 'b');
    X_InputSystem::update(0.02f);
    mode.releaseInput();
    EXPECT_FALSE(mode.getInputSystem()->readTypedKey(key, character));
    // The 'b' was never read. The keyboard's queue does not belong to the mode, so it is emptied
    // here to keep the key out of later tests.
    X_InputDeviceKeyboard::flushTypedKeys();
}

TEST_F(XModeBaseTest, theGameModeRegistersByNameAndStaysActiveWhileUpdatedInTheBackground)
{
    TestGameMode game;
    EXPECT_FALSE(game.isInitialised());
    EXPECT_EQ(game.getInputSystem(), nullptr);
    game.reinit(nullptr, &m_audio, nullptr, nullptr);
    EXPECT_TRUE(game.isInitialised());
    X_ObjectID found;
    ASSERT_TRUE(X_ObjectIDImplementationBase::getObjectID("X_GameModeBase", found));
    EXPECT_EQ(found, *game.getObjectID());

    // While the flag is set, deactivate() leaves the mode active. The second deactivate(), with
    // the flag cleared, is the one that makes it inactive.
    game.m_inBackground = true;
    game.activate();
    game.deactivate();
    EXPECT_FALSE(game.isInactive());
    game.m_inBackground = false;
    game.deactivate();
    EXPECT_TRUE(game.isInactive());

    // Undoes both effects of reinit(): the name can no longer be found and the input system is
    // gone.
    game.deinit();
    EXPECT_FALSE(X_ObjectIDImplementationBase::getObjectID("X_GameModeBase", found));
    EXPECT_EQ(game.getInputSystem(), nullptr);
}

TEST_F(XModeBaseTest, reinitHandsTheNewAudioToTheReceivers)
{
    X_AudioImplementation other(nullptr, nullptr);
    TestOverlay overlay;
    EXPECT_EQ(overlay.X_ReceiverSound::getAudioImplementation(), nullptr);
    overlay.reinit(nullptr, &other, nullptr, nullptr);
    EXPECT_EQ(overlay.getAudio(), &other);
    // Both receiver bases have a function of this name, so the call has to say which base it
    // means.
    EXPECT_EQ(overlay.X_ReceiverSound::getAudioImplementation(), &other);
    EXPECT_EQ(overlay.X_ReceiverMusic::getAudioImplementation(), &other);
    overlay.setStatus(X_OverlaidModeBase::kShownWithoutFocus);
    overlay.deinit();
    EXPECT_EQ(overlay.getStatus(), X_OverlaidModeBase::kHidden);
}

} // namespace
