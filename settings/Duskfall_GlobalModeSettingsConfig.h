#pragma once

// Settings of block "globalmodesettings" of globalconfig.txt: the message each full-screen mode sends when its
// mode key is pressed. The mode switch parses them once every mode exists; the game mode sends its own through
// this record, the menu and graphic-novel modes send theirs from the accessors.

#include "settings/Duskfall_ConfigMessageList.h"

#include <span>

class O_Script;
template <class Record> struct Duskfall_ConfigKey;

class Duskfall_GlobalModeSettingsConfig
{
public:
    // Reads block "globalmodesettings" (the first of that name: this record checks no block count); a failure passes
    // the exception on unchanged.
    explicit Duskfall_GlobalModeSettingsConfig(O_Script& script);
    ~Duskfall_GlobalModeSettingsConfig() = default;
    Duskfall_GlobalModeSettingsConfig(const Duskfall_GlobalModeSettingsConfig&) = delete;
    Duskfall_GlobalModeSettingsConfig& operator=(const Duskfall_GlobalModeSettingsConfig&) = delete;

    void reset();
    void clear();
    bool isLoaded() const { return m_loaded; }

    const Duskfall_ConfigMessage& getGameModeKeyPressMessage() const { return m_gameModeKeyPressMessage; }
    const Duskfall_ConfigMessage& getMenuModeKeyPressMessage() const { return m_menuModeKeyPressMessage; }
    const Duskfall_ConfigMessage& getGraphicNovelModeKeyPressMessage() const
    {
        return m_graphicNovelModeKeyPressMessage;
    }

    // Replaces the three parsed messages. Throws X_MessageException_General naming the line, the file and the
    // key; the messages parsed before the bad one stay usable.
    void parseMessages();
    void sendGameModeKeyPressMessage() const;

private:
    static std::span<const Duskfall_ConfigKey<Duskfall_GlobalModeSettingsConfig>> keys();

    Duskfall_ConfigMessage m_gameModeKeyPressMessage;
    Duskfall_ConfigMessage m_menuModeKeyPressMessage;
    Duskfall_ConfigMessage m_graphicNovelModeKeyPressMessage;
    bool m_loaded = false;
};
