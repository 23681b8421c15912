/*
 * Reads the "savegame" script block into members through one key table, which drives both
 * resetting and parsing.
 */
#include "app/Duskfall_SaveGameConfig.h"

#include "app/Duskfall_ConfigTable.h"

#include "O_Script.h"

// A new setting needs a row here to be reset and parsed. The table is static, so the returned span
// stays valid after the call.
std::span<const Duskfall_ConfigKey<Duskfall_SaveGameConfig>> Duskfall_SaveGameConfig::keys()
{
    using R = Duskfall_SaveGameConfig;
    constexpr unsigned kText = 260;
    static constexpr Duskfall_ConfigKey<R> kKeys[] = {
        {"SaveScreen", &R::m_saveScreen, O_Script::t_string, 0.0f, kText},
        {"LoadHUDText", &R::m_loadHUDText, O_Script::t_string, 0.0f, kText},
        {"SaveHUDText", &R::m_saveHUDText, O_Script::t_string, 0.0f, kText},
        {"SaveLimitedHUDText", &R::m_saveLimitedHUDText, O_Script::t_string, 0.0f, kText},
        {"UnableToSaveHUDText", &R::m_unableToSaveHUDText, O_Script::t_string, 0.0f, kText},
        {"SaveGameNotFoundHUDText", &R::m_saveGameNotFoundHUDText, O_Script::t_string, 0.0f, kText},
        {"CannotSaveHUDText", &R::m_cannotSaveHUDText, O_Script::t_string, 0.0f, kText},
        {"SavingFailedHUDText", &R::m_savingFailedHUDText, O_Script::t_string, 0.0f, kText},
        {"ScreenShotWidth", &R::m_screenShotWidth, O_Script::t_unsigned},
        {"ScreenShotHeight", &R::m_screenShotHeight, O_Script::t_unsigned},
    };
    // Checks the table at compile time, so an inconsistent row stops the build.
    static_assert(isConsistent(kKeys));
    return kKeys;
}

Duskfall_SaveGameConfig::Duskfall_SaveGameConfig(O_Script& script)
{
    // Gives the members their starting values before parsing. It also clears m_loaded, so the flag
    // must be set afterwards.
    reset();
    m_loaded = true;
    Duskfall_ConfigReader::checkBlock(script, "savegame");
    parseConfigKeys(script, *this, keys(), "savegame");
}

void Duskfall_SaveGameConfig::reset()
{
    resetConfigKeys(*this, keys());
    m_loaded = false;
}

// Does nothing unless loaded; reset drops the flag, so a second call has no effect.
void Duskfall_SaveGameConfig::clear()
{
    if (m_loaded) {
        reset();
    }
}
