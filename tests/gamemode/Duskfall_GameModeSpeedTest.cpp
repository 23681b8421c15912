// The game mode's speed ramps and the script side of bullet time, driven by script lines addressed to the game
// mode: the checks refuse before anything changes, the effects set the ramps, the meter, the flags and the
// counters, and switching bullet time sends the slow-motion lists (here to a probe).

#include "gamemode/Duskfall_GameMode.h"
#include "modes/Duskfall_GameOptions.h"

#include "audio/X_AudioImplementation.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_MessageTemplate.h"
#include "messages/X_ObjectIDImplementation.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "settings/Duskfall_SlowMotionConfig.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/gamemode/GameModeContent.h"
#include "tests/gamemode/GameModeLines.h"
#include "tests/gamemode/MarkProbe.h"

#include "O_Script.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {
// The shipped settings with Threshold 0.3 and TurnOffPenalty 0.1, and every slow-motion message a mark.
std::string speedTestSettings()
{
    // Binary mode keeps the file's line ends as they are, so the patterns below must match with or
    // without a carriage return before each newline.
    std::ifstream in(DF_SOURCE_DIR "/content/data/globalconfig.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string settings = text.str();
    // The leading newline and blanks tie the match to a key that is exactly Threshold. A longer
    // key that merely ends in Threshold has other letters in front and is left alone, and $1 puts
    // the indentation back.
    settings = std::regex_replace(settings, std::regex(R"(\n(\s*)Threshold = [0-9.]+)"), "\n$1Threshold = 0.3");
    settings = std::regex_replace(settings, std::regex(R"(TurnOffPenalty = [0-9.]+)"), "TurnOffPenalty = 0.1");
    // The captured sound name becomes the mark: a message playing "BulletTimeStart" turns into
    // TEST_Mark( BulletTimeStart ), which the tests then find in m_probe.marks. The raw string
    // needs the delimiter re because the pattern itself contains a bracket followed by a quote,
    // which would end a plain one.
    settings =
        std::regex_replace(settings, std::regex(R"re(Duskfall_HUDMode->A_PlaySound\( "Interface", "(\w+)" \);)re"),
                           "SlowMotionProbe->TEST_Mark( $1 );");
    return settings;
}

// Sets the aid option for one test and restores it.
class ScopedAidOption
{
public:
    // The initialiser reads the flag before the body overwrites it; the other way round the old
    // value would be lost.
    explicit ScopedAidOption(bool on) : m_saved(gameModeGlobalFlag())
    {
        setGameModeGlobalFlag(on);
    }
    // Runs however the scope is left, a failed ASSERT or an exception included, so the global flag
    // does not leak into the next test.
    ~ScopedAidOption() { setGameModeGlobalFlag(m_saved); }
    // A copy would write the saved value back a second time, possibly over a newer one, so copying
    // is ruled out.
    ScopedAidOption(const ScopedAidOption&) = delete;
    ScopedAidOption& operator=(const ScopedAidOption&) = delete;

private:
    bool m_saved;
};

// Member order matters here: the content comes before the audio that is built from it, and the
// game mode comes last, so it is destroyed first, while everything it was given still exists.
class DuskfallGameModeSpeedTest : public ::testing::Test
{
protected:
    DuskfallGameModeSpeedTest()
    {
        // All members are already constructed here, m_audio included; only m_config and m_game are
        // still null and get filled below, in that order.
        S_Test::useManualMixing(2, 8000);
        const std::string settings = speedTestSettings();
        O_Script script("globalconfig.txt", settings);
        m_config = std::make_unique<Duskfall_GlobalConfig>(script);
        // Done before the game mode is built from the config. The probe is a member, so the
        // receiver these messages name already exists.
        m_config->getSlowMotion().parseMessages();
        m_game = std::make_unique<Duskfall_GameMode>(nullptr, &m_audio, nullptr, nullptr, m_content.sharedDB(),
                                                     &m_owner, &m_owner, &m_owner, nullptr, *m_config);
    }

    // As a level script sends it: parsed (the game mode's check runs), then delivered.
    void send(const std::string& line) { sendToGameMode(line, m_owner); }

    // One default-built id serves as all three ids the game mode takes and goes along with each
    // line that send() passes on.
    const X_ObjectID m_owner;
    MarkProbe m_probe{"SlowMotionProbe"};
    // The particle service combines its textures into engine maps; the weapon factory loads the sample weapons'
    // meshes.
    const RecordingEngine m_engine;
    const GameModeContent m_content;
    X_AudioImplementation m_audio{m_content.sharedDB()->getSoundCategories(), m_content.sharedDB()->getMusic()};
    std::unique_ptr<Duskfall_GlobalConfig> m_config;
    std::unique_ptr<Duskfall_GameMode> m_game;
};

// A regex_replace that matches nothing returns the text unchanged and reports no error, so a
// reworded settings file would show up here first. The 0.2 proves that the Threshold replacement
// left the shoot-dodge value alone.
TEST_F(DuskfallGameModeSpeedTest, theSettingsOfTheseTestsAreInPlace)
{
    EXPECT_FLOAT_EQ(m_config->getSlowMotion().getThreshold(), 0.3f);
    EXPECT_FLOAT_EQ(m_config->getSlowMotion().getTurnOffPenalty(), 0.1f);
    EXPECT_FLOAT_EQ(m_config->getSlowMotion().getShootDodgeThreshold(), 0.2f);
    EXPECT_TRUE(gameModeGlobalFlag()) << "the aid option is on at start";
}

// Each message gets its own speed and time, so a ramp stored in the wrong place would show.
TEST_F(DuskfallGameModeSpeedTest, eachSpeedMessageBeginsItsOwnRampAtTheCurrentGameSpeed)
{
    send("GM_ChangeGameSpeed( 0.5, 2 )");
    send("GM_ChangeControlledGameSpeed( 0.25, 1 )");
    send("GM_ChangeGlobalGameSpeed( 3, 0 )");

    // A generic lambda, since the three ramps are passed as their own types and share only the
    // getters. No update runs in between, so the remaining time still equals the full time.
    const auto expectRamp = [](const auto& ramp, float speed, float time) {
        EXPECT_FLOAT_EQ(ramp.getSpeed(), speed);
        EXPECT_FLOAT_EQ(ramp.getTime(), time);
        EXPECT_FLOAT_EQ(ramp.getRemaining(), time);
        EXPECT_FLOAT_EQ(ramp.getStart(), 1.0f) << "the game runs at normal speed";
    };
    expectRamp(m_game->getGameSpeedRamp(), 0.5f, 2.0f);
    expectRamp(m_game->getControlledGameSpeedRamp(), 0.25f, 1.0f);
    expectRamp(m_game->getGlobalGameSpeedRamp(), 3.0f, 0.0f);

    // Advancing a copy leaves the game's own ramp untouched. From 1.0 towards 0.5 over 2 s, one
    // second covers half the way: 1.0 - 0.5 * 1 / 2 = 0.75.
    Duskfall_GameModeMessage_ChangeGameSpeed ramp;
    ramp.copy(m_game->getGameSpeedRamp());
    EXPECT_FLOAT_EQ(ramp.advance(1.0f, ramp.getSpeed()), 0.75f) << "half way after 1 s of the 2";
}

TEST_F(DuskfallGameModeSpeedTest, negativeSpeedsAndTimesAreRefusedBeforeAnythingChanges)
{
    struct Refusal
    {
        const char* line;
        const char* text;
    };
    // The rows put the negative value in the speed, in the time and in both, so each argument is
    // shown to be checked by itself.
    const Refusal refusals[] = {
        {"GM_ChangeGameSpeed( -1, 0 )", "GM_ChangeGameSpeed parametes can't be negative (-1.000000, 0.000000)"},
        {"GM_ChangeControlledGameSpeed( 1, -0.5 )",
         "GM_ChangeGameSpeed parametes can't be negative (1.000000, -0.500000)"},
        {"GM_ChangeGlobalGameSpeed( -2, -2 )", "GM_ChangeGameSpeed parametes can't be negative (-2.000000, -2.000000)"},
    };
    for (const Refusal& row : refusals) {
        SCOPED_TRACE(row.line);
        try {
            send(row.line);
            ADD_FAILURE() << "the line was taken";
        } catch (Duskfall_GameModeException_InvalidGameSpeedMessage* error) {
            EXPECT_STREQ(error->getErrorMessage(), row.text);
        }
    }
    // The list needs a single element type, hence the casts to the common base. Speed 1 and time 0
    // is the state before any ramp message, and none of the refused lines carried that pair.
    for (const auto* ramp : {static_cast<const X_Message*>(&m_game->getGameSpeedRamp()),
                             static_cast<const X_Message*>(&m_game->getControlledGameSpeedRamp()),
                             static_cast<const X_Message*>(&m_game->getGlobalGameSpeedRamp())}) {
        char text[64];
        ramp->printArguments(text, sizeof text);
        EXPECT_STREQ(text, "1.000000, 0.000000") << ramp->getName() << " kept its state";
    }
}

// Comparisons with NaN are false, so a plain "less than 0" test would let it through. The message
// is built directly, and the check is expected to throw from setReceiver, before anything is sent.
template <class Ramp> void expectNotANumberRefused(X_ObjectID gameMode)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN sits in one argument at a time beside a valid value, so neither check can hide behind
    // the other.
    for (const auto& [speed, time] : {std::pair{nan, 0.0f}, std::pair{1.0f, nan}}) {
        Ramp message;
        message.setSpeedAndTime(speed, time);
        EXPECT_THROW(message.setReceiver(gameMode), Duskfall_GameModeException_InvalidGameSpeedMessage*)
            << message.getName();
    }
}

TEST_F(DuskfallGameModeSpeedTest, notANumberIsRefusedLikeANegativeValue)
{
    X_ObjectID gameMode;
    // An ASSERT, because the checks below mean nothing without the game mode's real id as
    // receiver.
    ASSERT_TRUE(X_ObjectIDImplementationBase::getObjectID("Duskfall_GameMode", gameMode));
    expectNotANumberRefused<Duskfall_GameModeMessage_ChangeGameSpeed>(gameMode);
    expectNotANumberRefused<Duskfall_GameModeMessage_ChangeControlledGameSpeed>(gameMode);
    expectNotANumberRefused<Duskfall_GameModeMessage_ChangeGlobalGameSpeed>(gameMode);
}

TEST_F(DuskfallGameModeSpeedTest, theSlowMotionValueMustLieBetweenZeroAndOne)
{
    send("GM_SetPlayerControlledSlowMotion( 1 )");
    EXPECT_FLOAT_EQ(m_game->getBulletTimeEnergy(), 1.0f);
    send("GM_SetPlayerControlledSlowMotion( 0 )");
    EXPECT_FLOAT_EQ(m_game->getBulletTimeEnergy(), 0.0f);
    // A value unlike both limits, so that the loop can tell a kept meter from one clamped to 0 or
    // 1.
    send("GM_SetPlayerControlledSlowMotion( 0.4 )");

    for (const char* value : {"1.01", "-0.01"}) {
        SCOPED_TRACE(value);
        try {
            send(std::string("GM_SetPlayerControlledSlowMotion( ") + value + " )");
            ADD_FAILURE() << "the value was taken";
        } catch (Duskfall_GameModeException_InvalidSlowMotionValue* error) {
            EXPECT_STREQ(error->getErrorMessage(),
                         (std::string("Invalid slow motion value '") + (value[0] == '-' ? "-0.010000" : "1.010000") +
                          "'. The value must be between 0 and 1")
                             .c_str());
        }
        EXPECT_FLOAT_EQ(m_game->getBulletTimeEnergy(), 0.4f);
    }
}

// The comparison is strict: with the threshold at 0.3, a meter of 0.3 is refused and 0.31 is
// enough. A refused toggle returns false, counts no use and sends no message.
TEST_F(DuskfallGameModeSpeedTest, togglingBulletTimeNeedsMoreThanTheThresholdAndCostsThePenaltyToEnd)
{
    send("GM_SetPlayerControlledSlowMotion( 0.3 )");
    EXPECT_FALSE(m_game->toggleBulletTime()) << "at the threshold the meter is not enough";
    EXPECT_FALSE(m_game->isBulletTimeActive());
    EXPECT_EQ(m_game->getBulletTimeUses(), 0);
    EXPECT_TRUE(m_probe.marks.empty());

    send("GM_SetPlayerControlledSlowMotion( 0.31 )");
    EXPECT_TRUE(m_game->toggleBulletTime());
    EXPECT_TRUE(m_game->isBulletTimeActive());
    EXPECT_EQ(m_game->getBulletTimeUses(), 1);
    EXPECT_EQ(m_probe.marks, std::vector<std::string>{"BulletTimeStart"});

    // Below the threshold on purpose: switching off must work with any meter. The penalty would
    // give 0.05 - 0.1 = -0.05, which is held at 0.
    send("GM_SetPlayerControlledSlowMotion( 0.05 )");
    EXPECT_TRUE(m_game->toggleBulletTime());
    EXPECT_FALSE(m_game->isBulletTimeActive());
    EXPECT_FLOAT_EQ(m_game->getBulletTimeEnergy(), 0.0f) << "the penalty leaves nothing below 0";
    EXPECT_EQ(m_probe.marks, (std::vector<std::string>{"BulletTimeStart", "BulletTimeEnd"}));
    EXPECT_EQ(m_game->getBulletTimeUses(), 1) << "switching off is no use";
}

TEST_F(DuskfallGameModeSpeedTest, scriptsSwitchBulletTimeOnlyWithTheAidOptionAndOnlyToAnotherState)
{
    // A full meter rules out the threshold as the reason for any refusal below.
    send("GM_SetPlayerControlledSlowMotion( 1 )");
    {
        // The inner block ends the guard's life, so the option is back on before the next lines
        // are sent.
        const ScopedAidOption off(false);
        send("GM_EnableBulletTime( 1 )");
        EXPECT_FALSE(m_game->isBulletTimeActive()) << "the aid option is off";
    }
    send("GM_EnableBulletTime( 0 )");
    EXPECT_FALSE(m_game->isBulletTimeActive());
    EXPECT_TRUE(m_probe.marks.empty()) << "already off: nothing to switch";

    send("GM_EnableBulletTime( 1 )");
    EXPECT_TRUE(m_game->isBulletTimeActive());
    send("GM_EnableBulletTime( 1 )");
    EXPECT_EQ(m_game->getBulletTimeUses(), 1) << "already on: not switched again";
    send("GM_EnableBulletTime( 0 )");
    EXPECT_FALSE(m_game->isBulletTimeActive());
    // One switch-off costs one penalty: 1 - 0.1 = 0.9. No update runs in this test, so no time
    // passes that could change the meter.
    EXPECT_FLOAT_EQ(m_game->getBulletTimeEnergy(), 0.9f);
    EXPECT_EQ(m_probe.marks, (std::vector<std::string>{"BulletTimeStart", "BulletTimeEnd"}));
}

TEST_F(DuskfallGameModeSpeedTest, blockFlagAndCountersFollowTheirMessages)
{
    send("GM_EnableBulletTimeBlock( 1 )");
    EXPECT_TRUE(m_game->isBulletTimeBlocked());
    send("GM_EnableBulletTimeBlock( 0 )");
    EXPECT_FALSE(m_game->isBulletTimeBlocked());

    send("GM_SetPlayerControlledSlowMotion( 1 )");
    // On, off, on: two uses and bullet time left active. The switch-off takes the meter from 1 to
    // 0.9, still above 0.3, so the third call succeeds.
    m_game->toggleBulletTime();
    m_game->toggleBulletTime();
    m_game->toggleBulletTime();
    ASSERT_EQ(m_game->getBulletTimeUses(), 2);
    send("GM_ResetShootDodgeBulletTimeCounters()");
    EXPECT_EQ(m_game->getBulletTimeUses(), 0);
    EXPECT_EQ(m_game->getShootDodges(), 0);
    EXPECT_TRUE(m_game->isBulletTimeActive()) << "only the counters are cleared";
}
} // namespace
