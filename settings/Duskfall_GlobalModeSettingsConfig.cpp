/*
 * Reads the key-press messages of three modes through a key table and keeps them for sending.
 * Construction only reads them; parseMessages is a later step of its own, as it depends on objects
 * that do not exist yet when the configuration is read.
 */
#include "settings/Duskfall_GlobalModeSettingsConfig.h"

#include "settings/Duskfall_ConfigTable.h"

#include "O_Script.h"

std::span<const Duskfall_ConfigKey<Duskfall_GlobalModeSettingsConfig>> Duskfall_GlobalModeSettingsConfig::keys()
{
    using R = Duskfall_GlobalModeSettingsConfig;
    constexpr unsigned kText = Duskfall_ConfigMessage::kTextCapacity;
    static constexpr Duskfall_ConfigKey<R> kKeys[] = {
        {"GameModeKeyPressMessage", &R::m_gameModeKeyPressMessage, O_Script::t_string, 0.0f, kText},
        {"MenuModeKeyPressMessage", &R::m_menuModeKeyPressMessage, O_Script::t_string, 0.0f, kText},
        {"GraphicNovelModeKeyPressMessage", &R::m_graphicNovelModeKeyPressMessage, O_Script::t_string, 0.0f, kText},
    };
    static_assert(isConsistent(kKeys));
    return kKeys;
}

Duskfall_GlobalModeSettingsConfig::Duskfall_GlobalModeSettingsConfig(O_Script& script)
{
    // Goes before the flag, which the reset sets back to false.
    reset();
    m_loaded = true;
    parseConfigKeys(script, *this, keys(), "globalmodesettings");
}

void Duskfall_GlobalModeSettingsConfig::reset()
{
    resetConfigKeys(*this, keys());
    m_loaded = false;
}

void Duskfall_GlobalModeSettingsConfig::clear()
{
    if (m_loaded) {
        reset();
    }
}

void Duskfall_GlobalModeSettingsConfig::parseMessages()
{
    // The three are parsed in turn, and the first failure ends the sequence. If the menu message
    // throws, the game message is already replaced, while the graphic-novel message keeps its
    // earlier state.
    m_gameModeKeyPressMessage.parse(nullptr);
    m_menuModeKeyPressMessage.parse(nullptr);
    m_graphicNovelModeKeyPressMessage.parse(nullptr);
}

void Duskfall_GlobalModeSettingsConfig::sendGameModeKeyPressMessage() const
{
    m_gameModeKeyPressMessage.send();
}
