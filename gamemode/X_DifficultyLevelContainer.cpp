/*
 * Reads four difficulty levels from a script and turns each level's three multiplier records into
 * an evenly spaced table of steps. The state that the getters depend on is m_levelId, which picks
 * the Settings, and m_step, which picks the row in its table. Choosing a level overwrites the
 * step, so restoring both needs setCurrentLevelId first and setStep second. A load either
 * completes or leaves the container reset, and in that state the multipliers come from a neutral
 * record. Message lists are read with the script but need parseMessageLists before they have
 * anything to send.
 */
#include "gamemode/X_DifficultyLevelContainer.h"

#include "O_Compat.h"
#include "O_Script.h"
#include "O_String.h"

#include <algorithm>

namespace {
// Script block names in id order; the level blocks are looked up by them and the game levels named by them.
constexpr const char* kLevelNames[X_DifficultyLevelContainer::kLevelCount] = {"normal", "nightmare", "hell",
                                                                              "timedmode"};

using Multipliers = X_DifficultyLevelContainer::Multipliers;

// Fills one record from the named block, then checks it. The limits are applied to the three
// records read from the script, before any blending, so the steps in between inherit them.
void readMultipliers(O_Script& script, const char* block, Multipliers& m)
{
    const O_Script::Variables variables[] = {
        {"EnemyHealthMultiplier", &m.enemyHealth, nullptr, O_Script::t_float},
        {"AmmoFoundMultiplier", &m.ammoFound, nullptr, O_Script::t_float},
        {"PlayerHealthMultiplier", &m.playerHealth, nullptr, O_Script::t_float},
        {"AutoAimCapsuleRadiusMultiplier", &m.autoAimCapsuleRadius, nullptr, O_Script::t_float},
        {"AutoAimCapsuleHeightMultiplier", &m.autoAimCapsuleHeight, nullptr, O_Script::t_float},
        {"HealthRegenerateMultiplier", &m.healthRegenerate, nullptr, O_Script::t_float},
        {"HealthGainedImmediately", &m.healthGainedImmediately, nullptr, O_Script::t_float},
        {"BulletTimeGainedPerKillMultiplier", &m.bulletTimeGainedPerKill, nullptr, O_Script::t_float},
        {},
    };
    script.parse(variables, block, 0, true);
    // Negated so that NaN is refused too; both 0 and the maximum itself are allowed.
    if (!(m.ammoFound >= 0.0f && m.ammoFound <= X_DifficultyLevelContainer::kMaxAmmoFoundMultiplier)) {
        O_Exception::raise<O_ScriptException_BadValue>(
            "%s: value %g of \"AmmoFoundMultiplier\" is not from 0 to %g, in block %s%s",
            o_printable(script.getScriptName()).c_str(), static_cast<double>(m.ammoFound),
            static_cast<double>(X_DifficultyLevelContainer::kMaxAmmoFoundMultiplier),
            o_printable(script.staticNesting()).c_str(), block);
    }
    // Auto-aim never gets harder than the weapon's own capsule.
    m.autoAimCapsuleHeight = std::max(m.autoAimCapsuleHeight, 1.0f);
    // A script value of 0.6 becomes 1, while 1.5 stays as it is.
    m.autoAimCapsuleRadius = std::max(m.autoAimCapsuleRadius, 1.0f);
}

// Linear mix of two records: t = 0 gives a, t = 1 gives b. The initialisers follow the declaration
// order of Multipliers, with height before radius, unlike the table in readMultipliers. All
// members are floats, so a swapped pair would compile unnoticed.
Multipliers blend(const Multipliers& a, const Multipliers& b, float t)
{
    const auto mix = [t](float x, float y) { return (1.0f - t) * x + t * y; };
    return {mix(a.enemyHealth, b.enemyHealth),
            mix(a.ammoFound, b.ammoFound),
            mix(a.playerHealth, b.playerHealth),
            mix(a.autoAimCapsuleHeight, b.autoAimCapsuleHeight),
            mix(a.autoAimCapsuleRadius, b.autoAimCapsuleRadius),
            mix(a.healthRegenerate, b.healthRegenerate),
            mix(a.healthGainedImmediately, b.healthGainedImmediately),
            mix(a.bulletTimeGainedPerKill, b.bulletTimeGainedPerKill)};
}
} // namespace

void X_DifficultyLevelContainer::Settings::load(O_Script& script)
{
    static const O_Script::Blocks kBlocks[] = {
        {"properties", 1, 1},
        {"frequentdeathmessages", 1, 1},
        {"endofgamemessages", 1, 1},
        {"minimum", 1, 1},
        {"default", 1, 1},
        {"maximum", 1, 1},
        {},
    };
    script.blockCheck(kBlocks, true);
    {
        // The inner scope ends this lock before the message lists and multiplier records are read,
        // since those are siblings of the properties block and not inside it.
        const O_ScriptLock properties(script, "properties");
        const O_Script::Variables variables[] = {
            {"SaveGameLimit", &saveGameLimit, nullptr, O_Script::t_int},
            {"IntermediateLevels", &intermediateLevels, nullptr, O_Script::t_int},
            {"HealthGainedFromPainkiller", &healthGainedFromPainkiller, nullptr, O_Script::t_float},
            {"DeathFrequency", &deathFrequency, nullptr, O_Script::t_float},
            {"FrequentDeaths", &frequentDeaths, nullptr, O_Script::t_int},
            {},
        };
        script.parse(variables, true);
        // Checked before the value is used for the table size below, so a negative or huge number
        // never reaches the allocation.
        if (intermediateLevels < 0 || intermediateLevels > kMaxIntermediateLevels) {
            O_Exception::raise<O_ScriptException_BadValue>(
                "%s: value %d of \"IntermediateLevels\" is not from 0 to %d, in block %s",
                o_printable(script.getScriptName()).c_str(), intermediateLevels, kMaxIntermediateLevels,
                o_printable(script.staticNesting()).c_str());
        }
    }
    frequentDeathMessages.read(script, "FrequentDeathMessages");
    endOfGameMessages.read(script, "EndOfGameMessages");

    // n is the distance in steps from the minimum to the default and again from the default to the
    // maximum. One intermediate level gives n = 2 and 5 steps: minimum at 0, default at 2, maximum
    // at 4. With none, n is 1 and the 3 records stand side by side.
    const int n = intermediateLevels + 1;
    stepCount = 2 * intermediateLevels + 3;
    defaultStep = n;
    steps.assign(static_cast<std::size_t>(stepCount), Multipliers{});
    readMultipliers(script, "[minimum]", steps.front());
    readMultipliers(script, "[default]", steps[static_cast<std::size_t>(n)]);
    readMultipliers(script, "[maximum]", steps.back());
    const Multipliers& minimum = steps.front();
    const Multipliers& standard = steps[static_cast<std::size_t>(n)];
    const Multipliers& maximum = steps.back();
    // Fills both halves at once and writes only between the three records, so the references stay
    // valid and their values unchanged. With n = 2 and enemy health 0.5, 1 and 2, step 1 becomes
    // 0.75 and step 3 becomes 1.5.
    for (int j = 1; j < n; ++j) {
        const float t = static_cast<float>(j) / static_cast<float>(n);
        steps[static_cast<std::size_t>(j)] = blend(minimum, standard, t);
        steps[static_cast<std::size_t>(n + j)] = blend(standard, maximum, t);
    }
}

void X_DifficultyLevelContainer::Settings::reset()
{
    saveGameLimit = 0;
    intermediateLevels = 0;
    healthGainedFromPainkiller = 0.0f;
    deathFrequency = 0.0f;
    frequentDeaths = 0;
    stepCount = 0;
    defaultStep = 0;
    steps.clear();
    frequentDeathMessages.clear();
    endOfGameMessages.clear();
}

X_DifficultyLevelContainer::X_DifficultyLevelContainer(const std::os& scriptName)
{
    load(scriptName);
}

void X_DifficultyLevelContainer::load(const std::os& scriptName)
{
    // A reload starts from the reset state, which also puts the current level back to normal and
    // clears the timed-mode values.
    if (m_loaded) {
        reset();
    }
    m_loaded = true;
    try {
        O_Script script(scriptName.c_str());
        static const O_Script::Blocks kTop[] = {{"difficulty", 1, 1}, {}};
        script.blockCheck(kTop, true);
        const O_ScriptLock difficulty(script, "difficulty");
        static const O_Script::Blocks kLevels[] = {
            {"normal", 1, 1}, {"nightmare", 1, 1}, {"hell", 1, 1}, {"timedmode", 1, 1}, {},
        };
        script.blockCheck(kLevels, true);
        for (int i = 0; i < kLevelCount; ++i) {
            const O_ScriptLock level(script, kLevelNames[i]);
            m_settings[static_cast<std::size_t>(i)].load(script);
        }
        // Waits until the loop has filled the tables, because defaultStep is 0 until its level is
        // loaded.
        m_step = current().defaultStep;
    } catch (...) {
        // Levels read before the failure are discarded too, so no mixture of loaded and empty
        // levels remains.
        reset();
        throw;
    }
}

void X_DifficultyLevelContainer::reset()
{
    m_loaded = false;
    // Settings can't be copied, so each element is cleared in place instead of being assigned a
    // fresh one.
    for (Settings& settings : m_settings) {
        settings.reset();
    }
    m_step = 0;
    // 1 and not 0, because current() indexes the array with m_levelId - 1 even when nothing is
    // loaded.
    m_levelId = 1;
    m_levelPlayTime = 0.0f;
    m_levelEnemyTimeBonus = 0.0f;
}

void X_DifficultyLevelContainer::setCurrentLevelId(int id)
{
    if (id < 1 || id > kLevelCount) {
        O_Exception::raise<X_DifficultyLevelContainerException_UnknownLevel>(
            "Difficulty level %d unknown, expected 1 to %d (%s)", id, kLevelCount, getValidLevelNames());
    }
    m_levelId = id;
    // Happens even if the id is the one already set, so a step reached by stepUp or stepDown is
    // lost.
    m_step = current().defaultStep;
}

int X_DifficultyLevelContainer::findLevelId(const std::os& name)
{
    for (int i = 0; i < kLevelCount; ++i) {
        if (_stricmp(name.c_str(), kLevelNames[i]) == 0) {
            // Ids are one above the array index, which leaves 0 free for "not found": "Hell" is
            // found at index 2 and gives 3.
            return i + 1;
        }
    }
    return 0;
}

const char* X_DifficultyLevelContainer::getLevelName(int id)
{
    return id >= 1 && id <= kLevelCount ? kLevelNames[id - 1] : "unknown";
}

void X_DifficultyLevelContainer::stepUp()
{
    // The lower bound is applied last because an unloaded level has 0 steps: the inner minimum is
    // then -1, and the step still ends at 0.
    m_step = std::max(0, std::min(m_step + 1, getStepCount() - 1));
}

void X_DifficultyLevelContainer::stepDown()
{
    m_step = std::max(m_step - 1, 0);
}

void X_DifficultyLevelContainer::setStep(int step)
{
    // In a table of 5 steps, 9 becomes 4 and -2 becomes 0.
    m_step = std::max(0, std::min(step, getStepCount() - 1));
}

const X_DifficultyLevelContainer::Multipliers& X_DifficultyLevelContainer::currentStep() const
{
    static const Multipliers kNeutral;
    const std::vector<Multipliers>& steps = current().steps;
    // Catches the empty table of an unloaded level. The negative test comes first because the cast
    // would turn a negative step into a huge index.
    if (m_step < 0 || static_cast<std::size_t>(m_step) >= steps.size()) {
        return kNeutral;
    }
    return steps[static_cast<std::size_t>(m_step)];
}

void X_DifficultyLevelContainer::parseMessageLists(const X_MessageNameTable& names)
{
    // Covers all four levels, not just the current one, so a later change of level needs no new
    // parse. An exception ends the loop, and the lists after it are not reached.
    for (Settings& settings : m_settings) {
        settings.frequentDeathMessages.parse(&names);
        settings.endOfGameMessages.parse(&names);
    }
}

void X_DifficultyLevelContainer::sendFrequentDeathMessages() const
{
    current().frequentDeathMessages.send();
}

void X_DifficultyLevelContainer::sendEndOfGameMessages() const
{
    current().endOfGameMessages.send();
}
