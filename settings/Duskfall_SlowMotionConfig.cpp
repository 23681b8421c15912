/*
 * Fills one settings record from script block "slowmotion", using a single key table both to parse
 * the plain values and to reset them. The constructor resets first, then reads the "General" keys
 * and the three message lists while the block is locked. Messages are only read at that point;
 * parseMessages() has to run before the send methods have parsed messages to work with.
 */
#include "settings/Duskfall_SlowMotionConfig.h"

#include "settings/Duskfall_ConfigTable.h"

#include "O_Script.h"

std::span<const Duskfall_ConfigKey<Duskfall_SlowMotionConfig>> Duskfall_SlowMotionConfig::keys()
{
    using R = Duskfall_SlowMotionConfig;
    // Static storage is needed because the returned span only points at this array.
    static constexpr Duskfall_ConfigKey<R> kKeys[] = {
        {"SlowMotionTime", &R::m_slowMotionTime, O_Script::t_float},
        {"RegenerationTime", &R::m_regenerationTime, O_Script::t_float},
        {"Threshold", &R::m_threshold, O_Script::t_float},
        {"TurnOffPenalty", &R::m_turnOffPenalty, O_Script::t_float},
        {"ShootDodgePenalty", &R::m_shootDodgePenalty, O_Script::t_float},
        {"ShootDodgeThreshold", &R::m_shootDodgeThreshold, O_Script::t_float},
        {"MusicVolume", &R::m_musicVolume, O_Script::t_float},
        {"MusicVolumeFadeTime", &R::m_musicVolumeFadeTime, O_Script::t_float},
        {"HeartbeatSoundMessage", &R::m_heartbeatSoundMessage, O_Script::t_string, 0.0f,
         Duskfall_ConfigMessage::kTextCapacity},
        {"HeartbeatSoundInterval", &R::m_heartbeatSoundInterval, O_Script::t_float},
    };
    static_assert(isConsistent(kKeys));
    return kKeys;
}

Duskfall_SlowMotionConfig::Duskfall_SlowMotionConfig(O_Script& script)
{
    reset();
    // Must follow reset(), which sets the flag to false.
    m_loaded = true;
    Duskfall_ConfigReader::checkBlock(script, "slowmotion");
    const O_ScriptLock block(script, "slowmotion", 0);
    // Each sub-block must occur exactly once; the empty entry ends the table.
    static constexpr O_Script::Blocks kSubBlocks[] = {
        {"General", 1, 1}, {"StartMessages", 1, 1}, {"EndMessages", 1, 1}, {"CantSwitchOnMessages", 1, 1}, {},
    };
    script.blockCheck(kSubBlocks, false);
    parseConfigKeys(script, *this, keys(), "general");
    m_startMessages.read(script, "StartMessages");
    m_endMessages.read(script, "EndMessages");
    m_cantSwitchOnMessages.read(script, "CantSwitchOnMessages");
}

void Duskfall_SlowMotionConfig::reset()
{
    resetConfigKeys(*this, keys());
    m_startMessages.clear();
    m_endMessages.clear();
    m_cantSwitchOnMessages.clear();
    m_loaded = false;
}

void Duskfall_SlowMotionConfig::clear()
{
    if (m_loaded) {
        reset();
    }
}

void Duskfall_SlowMotionConfig::parseMessages()
{
    // An exception ends the sequence: a bad line in the end list leaves the start list parsed and
    // the last two members untouched by this call.
    m_startMessages.parse(nullptr);
    m_endMessages.parse(nullptr);
    m_cantSwitchOnMessages.parse(nullptr);
    m_heartbeatSoundMessage.parse(nullptr);
}

const Duskfall_ConfigMessageList& Duskfall_SlowMotionConfig::list(MessageList which) const
{
    switch (which) {
    case MessageList::StartMessages:
        return m_startMessages;
    case MessageList::EndMessages:
        return m_endMessages;
    case MessageList::CantSwitchOnMessages:
        // Falls to the final return, so every path yields a valid reference.
        break;
    }
    return m_cantSwitchOnMessages;
}

void Duskfall_SlowMotionConfig::sendMessageList(MessageList which) const
{
    list(which).send();
}

void Duskfall_SlowMotionConfig::sendHeartbeatMessage() const
{
    m_heartbeatSoundMessage.send();
}
