// How the player did in each finished level: the measurement against the level's thresholds, which moves the
// difficulty step of the game level played, and the table of all levels measured in this game.

#include "gamemode/Duskfall_GameMode.h"

#include "characters/X_Character.h"
#include "gamemode/X_DifficultyLevelContainer.h"
#include "messages/X_Dump.h"
#include "messages/X_MessageReceiver.h"
#include "shareddb/X_SharedDBLevel.h"

#include "O_Compat.h"
#include "O_String.h"

#include <algorithm>

// Turns the totals a character gathered during a level into one record per level name, and lets
// that result move the difficulty step. measureLeftLevel is the gate: it calls
// recordLevelPerformance unless m_skipPerformance is set, and clears that flag either way. The
// records in m_performance feed the printed table, and the reset message empties them.
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_DumpPerformanceMeasurements,
                            &Duskfall_GameMode::onDumpPerformanceMeasurements, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, Duskfall_GameModeMessage_ResetPerformanceMeasurements,
                            &Duskfall_GameMode::onResetPerformanceMeasurements, nullptr);

namespace {
// The time splits are single-precision products truncated toward zero, as the table has always shown them.
constexpr float kPerMinute = 0.016666668f;
constexpr float kPerHour = 0.00027777778f;

// Zero gives a space rather than nothing, so the bracketed column keeps its width.
char adjustmentSign(int adjustment)
{
    return adjustment > 0 ? '+' : adjustment < 0 ? '-' : ' ';
}
} // namespace

void Duskfall_GameMode::recordLevelPerformance(const X_SharedDBLevel& level)
{
    if (!m_player) {
        return;
    }
    X_Character& player = *m_player;
    X_DifficultyLevelContainer& difficulty = *getDifficultyLevels();
    const float time = player.getPlaySeconds();
    const float maximumHealth = player.getMaximumHealth();
    // Without counted play or a maximum the average health is no number; such a level is not measured rather than
    // stored, saved and printed as one.
    if (time > 0.0f && maximumHealth > 0.0f) {
        // Average health as a share of the maximum: a total of 30000 over 600 seconds with a
        // maximum of 100 gives 30000 / 600 / 100 = 0.5.
        const float health = player.getHealthSecondsTotal() / time / maximumHealth;
        const int deaths = player.getDeathCount();

        // Names are matched without regard to case, so a level reached under another spelling
        // still finds its earlier record.
        auto found = std::find_if(m_performance.begin(), m_performance.end(), [&level](const PerformanceRecord& r) {
            return _stricmp(r.levelName.c_str(), level.getName().c_str()) == 0;
        });
        PerformanceRecord record;
        record.levelName = level.getName();
        // Read before stepUp or stepDown below, so the record holds the step the level was played
        // at, not the one it led to.
        record.step = difficulty.getStep();
        record.deaths = deaths;
        record.health = health;
        record.time = time;

        // Health, deaths and time each cast at most one vote, and a value between its two
        // thresholds casts none. With three votes in all, up and down cannot both reach 2.
        int up = 0;
        int down = 0;
        if (health > level.getMaximumHealth()) {
            ++up;
        } else if (health < level.getMinimumHealth()) {
            ++down;
        }
        if (deaths < level.getMinimumDeaths()) {
            ++up;
        } else if (deaths > level.getMaximumDeaths()) {
            ++down;
        }
        if (time < level.getMinimumTime()) {
            ++up;
        } else if (time > level.getMaximumTime()) {
            ++down;
        }
        // One hardcore threshold is enough by itself and is tested before the down votes:
        // excellent health still steps up when deaths and time have both voted down.
        const bool hardcore =
            health > level.getHardcoreHealth() || deaths < level.getHardcoreDeaths() || time < level.getHardcoreTime();
        if (up >= 2 || hardcore) {
            difficulty.stepUp();
            record.adjustment = 1;
        } else if (down >= 2) {
            difficulty.stepDown();
            record.adjustment = -1;
        }

        // A level played again replaces its record in place, so the table keeps one line per
        // level, in the order of first measurement.
        if (found != m_performance.end()) {
            *found = record;
        } else {
            m_performance.push_back(record);
        }
    }
    // Outside the measured block, so it also runs for a level that was not measured, and it comes
    // after any step change.
    player.renormalizeHealth(player.getNormalizedHealth(), player.getNormalizedHealthRegen());
}

void Duskfall_GameMode::measureLeftLevel(const X_SharedDBLevel& level)
{
    if (!m_skipPerformance) {
        recordLevelPerformance(level);
    }
    // The skip covers one departure only; the next level left is measured again.
    m_skipPerformance = false;
}

void Duskfall_GameMode::onDumpPerformanceMeasurements(const Duskfall_GameModeMessage_DumpPerformanceMeasurements&)
{
    // Leaving here also keeps the averages below from dividing by a count of zero.
    if (m_performance.empty()) {
        X_Dump::printf("No performance measurements available\n");
        return;
    }
    const X_DifficultyLevelContainer& difficulty = *getDifficultyLevels();
    X_Dump::printf("Performance measurements using %s game level:\n",
                   X_DifficultyLevelContainer::getLevelName(difficulty.getCurrentLevelId()));
    X_Dump::printf("\n");
    X_Dump::printf("Difficulty   Deaths   Health    Time    Level Name\n");
    float steps = 0.0f;
    int deaths = 0;
    float health = 0.0f;
    float time = 0.0f;
    for (const PerformanceRecord& r : m_performance) {
        // For 125.5 seconds this gives 2 whole minutes, and 125.5 - 120 leaves 5 seconds after
        // truncation.
        const int minutes = static_cast<int>(r.time * kPerMinute);
        const int seconds = static_cast<int>(r.time - static_cast<float>(minutes * 60));
        X_Dump::printf("%3i/%i (%c)  %3i    %6.2f      %2im %2is   %s\n", r.step + 1, difficulty.getStepCount(),
                       adjustmentSign(r.adjustment), r.deaths, static_cast<double>(r.health), minutes, seconds,
                       o_printable(r.levelName).c_str());
        steps += static_cast<float>(r.step + 1);
        deaths += r.deaths;
        health += r.health;
        time += r.time;
    }
    const float count = static_cast<float>(m_performance.size());
    // For 3725 seconds: 1 hour, then 62 - 60 = 2 minutes, then 3725 - 3600 - 120 = 5 seconds.
    const int hours = static_cast<int>(time * kPerHour);
    const int minutes = static_cast<int>(time * kPerMinute) - hours * 60;
    const int seconds = static_cast<int>(time - static_cast<float>(hours * 3600) - static_cast<float>(minutes * 60));
    X_Dump::printf("-----------------------------------------------------------------------\n");
    // Step and health are plain means over the records, so a short level weighs as much as a long
    // one; deaths and time are sums.
    X_Dump::printf(" %5.2f     %3i    %6.2f  %2ih %2im %2is\n", static_cast<double>(steps / count), deaths,
                   static_cast<double>(health / count), hours, minutes, seconds);
    X_Dump::printf(" average   total    average     total\n");
    X_Dump::printf("\n");
}

void Duskfall_GameMode::onResetPerformanceMeasurements(const Duskfall_GameModeMessage_ResetPerformanceMeasurements&)
{
    // Only the records go: the difficulty step they led to stays as it is.
    m_performance.clear();
    // The level being played started before the reset: leaving it is not measured.
    m_skipPerformance = hasPlayer();
}
