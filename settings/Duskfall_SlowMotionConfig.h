#pragma once

// Settings of block "slowmotion" of globalconfig.txt: how bullet time drains and regains, its penalties and
// thresholds, the music volume while it runs, the heartbeat sound, and the messages sent when it starts, ends
// or cannot start. The game mode parses the messages once and sends them as bullet time changes.

#include "settings/Duskfall_ConfigMessageList.h"

#include <span>

class O_Script;
template <class Record> struct Duskfall_ConfigKey;

class Duskfall_SlowMotionConfig
{
public:
    enum class MessageList
    {
        StartMessages,
        EndMessages,
        CantSwitchOnMessages,
    };

    // Reads block "slowmotion" with its sub-blocks "General", "StartMessages", "EndMessages" and
    // "CantSwitchOnMessages"; a failure passes the exception on unchanged.
    explicit Duskfall_SlowMotionConfig(O_Script& script);
    ~Duskfall_SlowMotionConfig() = default;
    Duskfall_SlowMotionConfig(const Duskfall_SlowMotionConfig&) = delete;
    Duskfall_SlowMotionConfig& operator=(const Duskfall_SlowMotionConfig&) = delete;

    void reset();
    void clear();
    bool isLoaded() const { return m_loaded; }

    // Times in seconds; 0 turns the matching drain, regeneration or fade off.
    float getSlowMotionTime() const { return m_slowMotionTime; }
    float getRegenerationTime() const { return m_regenerationTime; }
    float getThreshold() const { return m_threshold; }
    float getTurnOffPenalty() const { return m_turnOffPenalty; }
    float getShootDodgePenalty() const { return m_shootDodgePenalty; }
    float getShootDodgeThreshold() const { return m_shootDodgeThreshold; }
    float getMusicVolume() const { return m_musicVolume; }
    float getMusicVolumeFadeTime() const { return m_musicVolumeFadeTime; }
    const Duskfall_ConfigMessage& getHeartbeatSoundMessage() const { return m_heartbeatSoundMessage; }
    float getHeartbeatSoundInterval() const { return m_heartbeatSoundInterval; }
    const Duskfall_ConfigMessageList& getStartMessages() const { return m_startMessages; }
    const Duskfall_ConfigMessageList& getEndMessages() const { return m_endMessages; }
    const Duskfall_ConfigMessageList& getCantSwitchOnMessages() const { return m_cantSwitchOnMessages; }

    // Replaces the parsed messages of the three lists and the heartbeat. Throws X_MessageException_General
    // naming the line, the file and the block or key; what was parsed before the bad line stays usable.
    void parseMessages();
    // Sends the parsed messages of one list in order with no sender.
    void sendMessageList(MessageList list) const;
    void sendHeartbeatMessage() const;

private:
    static std::span<const Duskfall_ConfigKey<Duskfall_SlowMotionConfig>> keys();
    const Duskfall_ConfigMessageList& list(MessageList which) const;

    float m_threshold = 0.0f;
    float m_turnOffPenalty = 0.0f;
    float m_slowMotionTime = 0.0f;
    float m_regenerationTime = 0.0f;
    float m_shootDodgePenalty = 0.0f;
    float m_shootDodgeThreshold = 0.0f;
    float m_musicVolume = 0.0f;
    float m_musicVolumeFadeTime = 0.0f;
    float m_heartbeatSoundInterval = 0.0f;
    Duskfall_ConfigMessage m_heartbeatSoundMessage;
    Duskfall_ConfigMessageList m_startMessages;
    Duskfall_ConfigMessageList m_endMessages;
    Duskfall_ConfigMessageList m_cantSwitchOnMessages;
    bool m_loaded = false;
};
