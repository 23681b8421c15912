// How the player did in a finished level: measured against the level's thresholds, which moves the difficulty step
// of the normal game level (seven steps in the shipped script, the default the fourth), kept as one record per level
// and printed by GM_DumpPerformanceMeasurements; GM_ResetPerformanceMeasurements clears them.

#include "gamemode/Duskfall_GameMode.h"

#include "audio/X_AudioImplementation.h"
#include "characters/X_Character.h"
#include "gamemode/X_DifficultyLevelContainer.h"
#include "levelitems/X_LevelItemImplementation.h"
#include "messages/X_Dump.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "shareddb/X_SharedDBLevel.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/gamemode/GameModeContent.h"
#include "tests/gamemode/GameModeLines.h"
#include "tests/support/ScratchDir.h"

#include "O_Script.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
// Levels of a scratch database whose thresholds are the same: health 0.3 to 0.8, deaths 1 to 4, time 3 to 600 s;
// hardcore above health 0.99, below 0 deaths or below 10 s.
std::string performanceLevelBlock(const char* name)
{
    // Wraps the fixed settings in a block called name. The helper's own text opens the outer brace
    // and the raw string closes it. LevelName is the same in every block, so levels can be told
    // apart only by the block name, which is what the records are expected to show.
    return std::string("[") + name + "]\n{\n" + R"(
    [Properties]
    {
        LevelName = "A level"
        Directory = Cellar
        Level = cellar.lvl
        Gravity = (0, -9.81, 0)
        AmbientColor = (0, 0, 0)
        DebrisProjectileCountInLevel = 1
        DebrisProjectileCountPerRoom = 1
        PlayerSkinName = Player
        LoadingScreen = none.tga
        EnableAI = 0
        PlayerStartingPlace = Entry
        Fogging = 0
        FogColor = (0, 0, 0)
        FogStart = 0
        FogEnd = 0
        StartupLevel = 0
        ExitLevel = 0
        AINodeCastHeight = 0
    }
    [Difficulty]
    {
        MaximumHealth = 0.8
        MinimumHealth = 0.3
        MinimumDeaths = 1
        MaximumDeaths = 4
        MinimumTime = 3
        MaximumTime = 600
        HardcoreHealth = 0.99
        HardcoreDeaths = 0
        HardcoreTime = 10
    }
    [Timedmode]
    {
        PlayTime = 0
        EnemyTimeBonus = 0
    }
}
)";
}

// Collects dump output in one string. Text is appended, so a test that dumps more than once has to
// clear value in between.
class PerformanceDumpText final : public X_VerboseObjectInterface
{
public:
    void print(const char* text) override { value += text; }
    std::string value;
};

// Runs a real game mode with the docks loaded and a player in them, while the level being measured
// is a separate scratch entry. Members are built in declaration order and destroyed in reverse:
// the content precedes the audio that is initialised from it, and the settings outlive the game
// mode that was given a reference to them.
class DuskfallGameModePerformanceTest : public ::testing::Test
{
protected:
    DuskfallGameModePerformanceTest()
    {
        S_Test::useManualMixing(2, 8000);
        O_Script settings("globalconfig.txt");
        m_config = std::make_unique<Duskfall_GlobalConfig>(settings);
        m_game = std::make_unique<Duskfall_GameMode>(nullptr, &m_audio, nullptr, nullptr, m_content.sharedDB(),
                                                     &m_owner, &m_owner, &m_owner, nullptr, *m_config);
        // Taken before any test can move the step, so that tests can tell an untouched step from a
        // changed one.
        m_defaultStep = difficulty().getStep();
        // The player stands at the docks' entry, as a level start leaves it.
        RecordingLog::instance().setEnabled(false);
        X_SharedDB* sharedDB = m_content.sharedDB();
        m_game->getLevel().load(DF_CONTENT_DIR "/data/SharedDB/Levels/Docks/docks.lvl", sharedDB,
                                sharedDB->getLevels()->find("Docks"), nullptr, nullptr, nullptr,
                                m_game->getLevelItems(), nullptr, 2.0f, &m_config->getParentalLock());
        // Has to follow the load, because the entry point is looked up by name in the loaded
        // level.
        placePlayer();
        // Set last, so that nothing dumped during the set-up ends up in the text the tests
        // compare.
        X_Dump::setSink(&m_dump);
    }
    // The sink is detached first because m_dump is about to be destroyed. The player is removed
    // while the level is still loaded, and only then is the level reset.
    ~DuskfallGameModePerformanceTest() override
    {
        X_Dump::setSink(nullptr);
        m_game->removePlayer(true);
        m_game->getLevel().reset();
    }
    // Also called by a test that has removed the player. The fixed maximum of 100 keeps the health
    // sums in the tests simple.
    void placePlayer()
    {
        m_game->createPlayer(0, m_game->getLevel().findJumppointIndex("Entry"), true);
        player().setMaximumHealth(100.0f);
    }
    X_Character& player() { return *m_game->getPlayer(); }

    // Builds a level entry from a script held in memory. The lock selects the block, so it must
    // use the name the block was written with, and the entry is constructed before the unlock.
    std::unique_ptr<X_SharedDBLevel> level(const char* name) const
    {
        O_Script script("Levels.txt", performanceLevelBlock(name));
        script.lock(name);
        auto made = std::make_unique<X_SharedDBLevel>(script, m_levels.path().string().c_str());
        script.unlock();
        return made;
    }
    // The player's counters at the end of a level.
    void play(int deaths, float health, float seconds)
    {
        player().setDeathCount(deaths);
        player().setPlaySeconds(seconds);
        // Health is stored as a sum over time, not as an average: 0.5 for 100 s at a maximum of
        // 100 is 5000. Measuring has to divide by both the seconds and the maximum to get 0.5
        // back.
        player().setHealthSecondsTotal(health * seconds * player().getMaximumHealth());
    }
    void send(const std::string& line) { sendToGameMode(line, m_owner); }
    X_DifficultyLevelContainer& difficulty() { return *m_game->getDifficultyLevels(); }

    RecordingEngine m_engine; // the docks' materials are validated for a driver
    const GameModeContent m_content;
    // Supplies the level file that the Directory and Level settings of each scratch block refer
    // to.
    const ScratchDir m_levels{{"Cellar/cellar.lvl"}};
    const X_ObjectID m_owner;
    X_AudioImplementation m_audio{m_content.sharedDB()->getSoundCategories(), m_content.sharedDB()->getMusic()};
    std::unique_ptr<Duskfall_GlobalConfig> m_config;
    std::unique_ptr<Duskfall_GameMode> m_game;
    PerformanceDumpText m_dump;
    int m_defaultStep = 0;
};

// Each row sets a starting step and a set of counters, records the level, and compares both the
// new step and the record.
TEST_F(DuskfallGameModePerformanceTest, theReasonsToMakeTheGameHarderOrEasierMoveTheStep)
{
    // These stop the test on failure, since the rows' step numbers make sense only with steps 0 to
    // 6 and a default of 3.
    ASSERT_EQ(difficulty().getStepCount(), 7);
    ASSERT_EQ(m_defaultStep, 3);
    struct Row
    {
        const char* name;
        int startStep;
        int deaths;
        float health;
        float seconds;
        // What the record says about the change: 1 for harder, -1 for easier, 0 for none. At
        // either end of the range it can differ from the actual movement of the step.
        int adjustment;
        int stepAfter;
    };
    // One ordinary reason is not enough, but a hardcore one is. In the first row, health 0.9 above
    // 0.8 and 0 deaths below 1 outweigh 700 s above 600. In the second, health 0.2 is the only
    // value out of range, so nothing moves; 5 deaths in the third add a second reason. In the
    // fifth, 5 s is under the hardcore limit of 10 and is sufficient by itself.
    const Row rows[] = {
        {"high health and few deaths step up despite a slow time", 3, 0, 0.9f, 700.0f, 1, 4},
        {"low health alone changes nothing", 3, 2, 0.2f, 300.0f, 0, 3},
        {"low health with many deaths steps down", 3, 5, 0.2f, 300.0f, -1, 2},
        {"a slow time with many deaths steps down", 3, 5, 0.5f, 700.0f, -1, 2},
        {"a hardcore time alone steps up", 3, 2, 0.5f, 5.0f, 1, 4},
        {"a hardcore health alone steps up", 3, 2, 0.995f, 300.0f, 1, 4},
        {"at the last step the step up is still recorded", 6, 2, 0.5f, 5.0f, 1, 6},
        {"at the first step the step down is still recorded", 0, 5, 0.2f, 300.0f, -1, 0},
    };
    const auto cellar = level("Cellar");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row before may have moved the step, so each row sets its own.
        difficulty().setStep(row.startStep);
        play(row.deaths, row.health, row.seconds);
        m_game->recordLevelPerformance(*cellar);

        EXPECT_EQ(difficulty().getStep(), row.stepAfter);
        ASSERT_EQ(m_game->getPerformanceRecords().size(), 1u) << "the same level keeps one record";
        const Duskfall_GameMode::PerformanceRecord& record = m_game->getPerformanceRecords().front();
        EXPECT_EQ(record.levelName, "Cellar");
        EXPECT_EQ(record.step, row.startStep) << "the step the level was played at";
        EXPECT_EQ(record.adjustment, row.adjustment);
        EXPECT_EQ(record.deaths, row.deaths);
        EXPECT_FLOAT_EQ(record.health, row.health);
        EXPECT_FLOAT_EQ(record.time, row.seconds);
    }
}

// Cellar, Attic and then CELLAR are recorded. The third must overwrite the first entry, taking
// over the new spelling and counters, and leave Attic second; removing and appending would swap
// the two.
TEST_F(DuskfallGameModePerformanceTest, aLevelFinishedAgainReplacesItsRecordInPlace)
{
    const auto cellar = level("Cellar");
    const auto attic = level("Attic");
    const auto cellarAgain = level("CELLAR");
    play(2, 0.5f, 100.0f);
    m_game->recordLevelPerformance(*cellar);
    play(3, 0.5f, 200.0f);
    m_game->recordLevelPerformance(*attic);
    play(1, 0.6f, 50.0f);
    m_game->recordLevelPerformance(*cellarAgain);

    const auto& records = m_game->getPerformanceRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].levelName, "CELLAR") << "names are matched regardless of case";
    EXPECT_EQ(records[0].deaths, 1);
    EXPECT_FLOAT_EQ(records[0].time, 50.0f);
    EXPECT_EQ(records[1].levelName, "Attic");
}

// Each row makes one divisor of the average health zero, the seconds or the maximum. The
// measurement has to be skipped, yet the player's health is still updated.
TEST_F(DuskfallGameModePerformanceTest, withoutPlayTimeOrMaximumHealthNothingIsMeasuredButTheHealthIsSetForTheStep)
{
    struct Row
    {
        const char* name;
        float seconds;
        float maximumHealth;
        float healthAfter;
    };
    const Row rows[] = {
        {"no play time", 0.0f, 100.0f, 60.0f},
        {"no maximum health", 100.0f, 0.0f, 0.0f},
    };
    const auto cellar = level("Cellar");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.maximumHealth == 0.0f) {
            // A skin always gives a maximum: only a character without one has none.
            player().release();
        }
        // Comes after the release, which is what makes a maximum of 0 possible for the second row.
        player().setMaximumHealth(row.maximumHealth);
        player().getProperties().setHealth(50.0f);
        // With 50 health and 10 pending, the first row must end at 60 of 100. In the second row
        // the maximum of 0 brings the result to 0.
        player().setPendingHealth(10.0f);
        // Nine deaths are well over the limit of 4, so a level measured by mistake would leave a
        // record for the check below to find.
        player().setDeathCount(9);
        player().setPlaySeconds(row.seconds);
        player().setHealthSecondsTotal(1000.0f);
        m_game->recordLevelPerformance(*cellar);
        EXPECT_TRUE(m_game->getPerformanceRecords().empty());
        EXPECT_EQ(difficulty().getStep(), m_defaultStep);
        EXPECT_FLOAT_EQ(player().getHealth(), row.healthAfter) << "the maximum times health plus regeneration";
    }
}

TEST_F(DuskfallGameModePerformanceTest, theDumpMessagePrintsTheTableWithTimesSplitAsTheGameAlwaysHas)
{
    send("GM_DumpPerformanceMeasurements()");
    // With no records there is one line of text and no table.
    EXPECT_EQ(m_dump.value, "No performance measurements available\n");

    m_dump.value.clear();
    play(2, 0.5f, 3725.5f); // too slow, one reason only: no change
    m_game->recordLevelPerformance(*level("Cellar"));
    send("GM_DumpPerformanceMeasurements()");
    // Steps count from 0 but print from 1, so step 3 of seven shows as 4/7. A level's time has no
    // hours: 3725.5 s is 62m 5s there and 1h 2m 5s in the total, with the half second dropped in
    // both.
    EXPECT_EQ(m_dump.value, "Performance measurements using normal game level:\n"
                            "\n"
                            "Difficulty   Deaths   Health    Time    Level Name\n"
                            "  4/7 ( )    2      0.50      62m  5s   Cellar\n"
                            "-----------------------------------------------------------------------\n"
                            "  4.00       2      0.50   1h  2m  5s\n"
                            " average   total    average     total\n"
                            "\n");

    m_dump.value.clear();
    play(0, 0.9f, 100.5f);
    m_game->recordLevelPerformance(*level("Attic"));
    send("GM_DumpPerformanceMeasurements()");
    // Two reasons, health above 0.8 and no deaths, give the plus sign. The step shown is still the
    // one the level was played at.
    EXPECT_NE(m_dump.value.find("  4/7 (+)    0      0.90       1m 40s   Attic\n"), std::string::npos) << m_dump.value;
    // The total adds the full times before splitting: 3725.5 + 100.5 is 3826 s, or 1h 3m 46s,
    // whereas the seconds printed in the rows add up to only 45. Health is the mean of 0.5 and
    // 0.9, and deaths are summed.
    EXPECT_NE(m_dump.value.find("  4.00       2      0.70   1h  3m 46s\n"), std::string::npos) << m_dump.value;
}

// Uses measureLeftLevel, which takes an earlier reset into account. A reset while a player exists
// clears the records and also causes the next level left to be skipped, once.
TEST_F(DuskfallGameModePerformanceTest, aResetDuringALevelSkipsThatLevelOnlyAndWithoutAPlayerSkipsNothing)
{
    const auto cellar = level("Cellar");
    const auto attic = level("Attic");
    play(2, 0.5f, 100.0f);
    m_game->measureLeftLevel(*cellar);
    ASSERT_EQ(m_game->getPerformanceRecords().size(), 1u);

    send("GM_ResetPerformanceMeasurements()");
    EXPECT_TRUE(m_game->getPerformanceRecords().empty());
    m_game->measureLeftLevel(*cellar);
    EXPECT_TRUE(m_game->getPerformanceRecords().empty()) << "the level played during the reset";
    // The counters have not changed since the skipped call, so only the used-up skip can explain
    // why this level is recorded.
    m_game->measureLeftLevel(*attic);
    ASSERT_EQ(m_game->getPerformanceRecords().size(), 1u) << "the next level counts again";
    EXPECT_EQ(m_game->getPerformanceRecords().front().levelName, "Attic");

    // With the player gone, no level is being played, so the reset must not leave a skip behind
    // for the next one.
    m_game->removePlayer(true);
    send("GM_ResetPerformanceMeasurements()");
    placePlayer();
    // The counters belong to the character, and the one just placed is new, so they are set again;
    // with no play time nothing would be recorded.
    play(2, 0.5f, 100.0f);
    m_game->measureLeftLevel(*cellar);
    EXPECT_EQ(m_game->getPerformanceRecords().size(), 1u) << "reset between levels: the next level counts";
}
} // namespace
