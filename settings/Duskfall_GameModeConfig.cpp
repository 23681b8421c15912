/*
 * Reads the game mode's settings from one block with three sub-blocks: two go through key tables,
 * the third is a message list that reads itself. Reading and parsing the messages are separate
 * steps. Construction does the first, and parseMessages has to follow before the level-start
 * messages are sent. The fade times are range-checked during construction, so a finished record
 * holds usable divisors.
 */
#include "settings/Duskfall_GameModeConfig.h"

#include "settings/Duskfall_ConfigTable.h"

#include "O_Script.h"

std::span<const Duskfall_ConfigKey<Duskfall_GameModeConfig>> Duskfall_GameModeConfig::generalKeys()
{
    using R = Duskfall_GameModeConfig;
    // The 256 of the query text includes the terminator, which leaves 255 characters.
    static constexpr Duskfall_ConfigKey<R> kKeys[] = {
        {"FadeInTimeFromGraphicNovelMode", &R::m_fadeInTimeFromGraphicNovelMode, O_Script::t_float},
        {"FadeOutTimeToGraphicNovelMode", &R::m_fadeOutTimeToGraphicNovelMode, O_Script::t_float},
        {"ShowShootDodgeTipIfUsedLessThan", &R::m_showShootDodgeTipIfUsedLessThan, O_Script::t_int},
        {"ShowBulletTimeTipIfUsedLessThan", &R::m_showBulletTimeTipIfUsedLessThan, O_Script::t_int},
        {"QuickLoadQueryText", &R::m_quickLoadQueryText, O_Script::t_string, 0.0f, 256},
    };
    static_assert(isConsistent(kKeys));
    return kKeys;
}

std::span<const Duskfall_ConfigKey<Duskfall_GameModeConfig>> Duskfall_GameModeConfig::timedModeKeys()
{
    using R = Duskfall_GameModeConfig;
    static constexpr Duskfall_ConfigKey<R> kKeys[] = {
        {"BeepTime", &R::m_beepTime, O_Script::t_float},
        {"BeepInterval", &R::m_beepInterval, O_Script::t_float},
        {"BeepMessage", &R::m_beepMessage, O_Script::t_string, 0.0f, Duskfall_ConfigMessage::kTextCapacity},
    };
    static_assert(isConsistent(kKeys));
    return kKeys;
}

Duskfall_GameModeConfig::Duskfall_GameModeConfig(O_Script& script)
{
    // Must come before the flag is set, since the reset clears it. A failure further down leaves
    // the constructor by exception, so no caller sees a half-read record marked as loaded.
    reset();
    m_loaded = true;
    Duskfall_ConfigReader::checkBlock(script, "GameMode");
    // Held until the constructor ends, because the sub-block check and the reads below work inside
    // "GameMode".
    const O_ScriptLock block(script, "GameMode", 0);
    static constexpr O_Script::Blocks kSubBlocks[] = {
        {"General", 1, 1}, {"LevelOnInitMessages", 1, 1}, {"TimedMode", 1, 1}, {}};
    script.blockCheck(kSubBlocks, false);
    // The returned string is kept for the two range errors below, which pass it on to their
    // report.
    const std::os general = parseConfigKeys(script, *this, generalKeys(), "general");
    // These are the game mode's own fade times, and a mode fade divides its elapsed time by its fade time.
    if (!(m_fadeInTimeFromGraphicNovelMode > 0.0f)) {
        // The negated comparison sends zero, negative values and NaN here; a test for "<= 0" would
        // let NaN through.
        Duskfall_ConfigReader::raiseOutOfRange(script, general, "FadeInTimeFromGraphicNovelMode",
                                               m_fadeInTimeFromGraphicNovelMode, "must be above 0 (seconds)");
    }
    if (!(m_fadeOutTimeToGraphicNovelMode > 0.0f)) {
        Duskfall_ConfigReader::raiseOutOfRange(script, general, "FadeOutTimeToGraphicNovelMode",
                                               m_fadeOutTimeToGraphicNovelMode, "must be above 0 (seconds)");
    }
    parseConfigKeys(script, *this, timedModeKeys(), "timedmode");
    m_levelOnInitMessages.read(script, "LevelOnInitMessages");
}

void Duskfall_GameModeConfig::reset()
{
    resetConfigKeys(*this, generalKeys());
    resetConfigKeys(*this, timedModeKeys());
    // The message list has no row in either key table, so it needs its own clearing here.
    m_levelOnInitMessages.clear();
    m_loaded = false;
}

void Duskfall_GameModeConfig::clear()
{
    if (m_loaded) {
        reset();
    }
}

void Duskfall_GameModeConfig::parseMessages()
{
    // The list is parsed first, so if one of its lines throws, the beep message is not touched and
    // keeps its earlier state.
    m_levelOnInitMessages.parse(nullptr);
    m_beepMessage.parse(nullptr);
}

void Duskfall_GameModeConfig::sendLevelOnInitMessages() const
{
    m_levelOnInitMessages.send();
}
