/*
 * Fills the save-game texts and the thumbnail size from a script block, then checks the size
 * against the screen. The key table from keys() serves both the parsing and reset(). The limits
 * come from the render driver in use at that moment, so the driver has to be initialised before
 * the constructor runs for the upper limit to apply.
 */
#include "settings/Duskfall_SaveGameConfig.h"

#include "settings/Duskfall_ConfigTable.h"

#include "O_Script.h"
#include "P_DisplayMode.h"
#include "P_Driver.h"
#include "P_DriverCaps.h"

#include <algorithm>
#include <string>

namespace {
// A side of 0 means that no limit is known.
struct ScreenSize
{
    int width = 0;
    int height = 0;
};

// The largest width and height among the display modes of the driver in use; 0 without a driver that lists modes.
ScreenSize largestDisplayMode()
{
    ScreenSize largest;
    const P_Driver* driver = P_Driver::m_initializedDriver;
    const P_DriverCaps* caps = driver ? driver->getDriverCaps() : nullptr;
    // A null caps ends the loop at once and leaves both sides at 0.
    for (int i = 0; caps && i < caps->getDisplayModeCount(); ++i) {
        // Each side is maximised on its own, so the result need not be a real mode: 1600x1200 and
        // 1920x1080 give 1920x1200.
        largest.width = std::max(largest.width, caps->getDisplayMode(i)->getWidth());
        largest.height = std::max(largest.height, caps->getDisplayMode(i)->getHeight());
    }
    return largest;
}

// Returns quietly for a side within the limits, and otherwise reports the key with the rule it
// broke.
void checkThumbnailSide(const O_Script& script, const std::os& block, const char* key, unsigned value, int largest)
{
    // Without a known limit the value becomes its own maximum, so only the test for at least 1 can
    // fail. With a limit of 1920, 1920 passes and 1921 is reported.
    const unsigned most = largest > 0 ? static_cast<unsigned>(largest) : value;
    if (value >= 1 && value <= most) {
        return;
    }
    const std::string rule = largest > 0 ? "must be from 1 to " + std::to_string(largest) +
                                               " (the largest display mode of the render driver)"
                                         : std::string("must be at least 1");
    Duskfall_ConfigReader::raiseOutOfRange(script, block, key, value, rule.c_str());
}
} // namespace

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
    static_assert(isConsistent(kKeys));
    return kKeys;
}

Duskfall_SaveGameConfig::Duskfall_SaveGameConfig(O_Script& script)
{
    reset();
    m_loaded = true;
    Duskfall_ConfigReader::checkBlock(script, "savegame");
    // The returned block text is kept for the messages of the two checks below.
    const std::os block = parseConfigKeys(script, *this, keys(), "savegame");
    // The save games' thumbnail is allocated at this size as the game starts and stores a frame of the screen:
    // it must be a picture, and no larger than any screen the driver can show.
    const ScreenSize largest = largestDisplayMode();
    // Runs after the parsing, which fills both sides. The width goes first, so it is the one
    // reported when both are out of range.
    checkThumbnailSide(script, block, "ScreenShotWidth", m_screenShotWidth, largest.width);
    checkThumbnailSide(script, block, "ScreenShotHeight", m_screenShotHeight, largest.height);
}

void Duskfall_SaveGameConfig::reset()
{
    resetConfigKeys(*this, keys());
    m_loaded = false;
}

void Duskfall_SaveGameConfig::clear()
{
    // Does nothing on an object that has already been cleared.
    if (m_loaded) {
        reset();
    }
}
