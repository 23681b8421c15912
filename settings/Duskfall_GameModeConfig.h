#pragma once

// Settings of block "GameMode" of globalconfig.txt: the fades to and from the graphic novel, when the bullet-time
// and shoot-dodge tips are shown, the quick-load question, the messages sent when a level starts, and the beep
// of the timed mode. The game mode parses the messages once and sends the level-start list at each level start.

#include "settings/Duskfall_ConfigMessageList.h"

#include "O_String.h"

#include <span>

class O_Script;
template <class Record> struct Duskfall_ConfigKey;

class Duskfall_GameModeConfig
{
public:
    // Reads block "GameMode" with its sub-blocks "General", "LevelOnInitMessages" and "TimedMode"; a failure passes the
    // exception on unchanged. Both fade times must be above 0.
    explicit Duskfall_GameModeConfig(O_Script& script);
    ~Duskfall_GameModeConfig() = default;
    Duskfall_GameModeConfig(const Duskfall_GameModeConfig&) = delete;
    Duskfall_GameModeConfig& operator=(const Duskfall_GameModeConfig&) = delete;

    void reset();
    void clear();
    bool isLoaded() const { return m_loaded; }

    float getFadeInTimeFromGraphicNovelMode() const { return m_fadeInTimeFromGraphicNovelMode; } // seconds, > 0
    float getFadeOutTimeToGraphicNovelMode() const { return m_fadeOutTimeToGraphicNovelMode; }   // seconds, > 0
    int getShowShootDodgeTipIfUsedLessThan() const { return m_showShootDodgeTipIfUsedLessThan; }
    int getShowBulletTimeTipIfUsedLessThan() const { return m_showBulletTimeTipIfUsedLessThan; }
    const std::os& getQuickLoadQueryText() const { return m_quickLoadQueryText; } // at most 255 characters
    float getBeepTime() const { return m_beepTime; }
    float getBeepInterval() const { return m_beepInterval; }
    // Parsed with the other messages; the game mode sends it itself.
    const Duskfall_ConfigMessage& getBeepMessage() const { return m_beepMessage; }
    const Duskfall_ConfigMessageList& getLevelOnInitMessages() const { return m_levelOnInitMessages; }

    // Replaces the parsed level-start messages and the beep. Throws X_MessageException_General naming the line,
    // the file and the block or key; what was parsed before the bad line stays usable.
    void parseMessages();
    // Sends the parsed level-start messages in order with no sender.
    void sendLevelOnInitMessages() const;

private:
    static std::span<const Duskfall_ConfigKey<Duskfall_GameModeConfig>> generalKeys();
    static std::span<const Duskfall_ConfigKey<Duskfall_GameModeConfig>> timedModeKeys();

    float m_fadeInTimeFromGraphicNovelMode = 0.0f;
    float m_fadeOutTimeToGraphicNovelMode = 0.0f;
    int m_showShootDodgeTipIfUsedLessThan = 0;
    int m_showBulletTimeTipIfUsedLessThan = 0;
    float m_beepTime = 0.0f;
    float m_beepInterval = 0.0f;
    Duskfall_ConfigMessageList m_levelOnInitMessages;
    Duskfall_ConfigMessage m_beepMessage;
    std::os m_quickLoadQueryText;
    bool m_loaded = false;
};
