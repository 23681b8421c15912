#pragma once

// Settings of block "savegame" of globalconfig.txt: the picture of the save screen, the HUD texts shown
// around saving and loading, and the size of the picture stored in a save game. Texts hold at most 259
// characters.

#include "O_String.h"

#include <span>

class O_Script;
template <class Record> struct Duskfall_ConfigKey;

class Duskfall_SaveGameConfig
{
public:
    // Reads block "savegame"; a failure passes the exception on unchanged. The thumbnail's width and height must
    // be at least 1 and at most those of the largest display mode of the driver in use (with one), else
    // Duskfall_ConfigException_OutOfRange names the file, the key and the block.
    explicit Duskfall_SaveGameConfig(O_Script& script);
    ~Duskfall_SaveGameConfig() = default;
    Duskfall_SaveGameConfig(const Duskfall_SaveGameConfig&) = delete;
    Duskfall_SaveGameConfig& operator=(const Duskfall_SaveGameConfig&) = delete;

    void reset();
    void clear();
    bool isLoaded() const { return m_loaded; }

    const std::os& getSaveScreen() const { return m_saveScreen; }
    const std::os& getLoadHUDText() const { return m_loadHUDText; }
    const std::os& getSaveHUDText() const { return m_saveHUDText; }
    const std::os& getSaveLimitedHUDText() const { return m_saveLimitedHUDText; }
    const std::os& getUnableToSaveHUDText() const { return m_unableToSaveHUDText; }
    const std::os& getSaveGameNotFoundHUDText() const { return m_saveGameNotFoundHUDText; }
    const std::os& getCannotSaveHUDText() const { return m_cannotSaveHUDText; }
    const std::os& getSavingFailedHUDText() const { return m_savingFailedHUDText; }
    unsigned getScreenShotWidth() const { return m_screenShotWidth; }
    unsigned getScreenShotHeight() const { return m_screenShotHeight; }

private:
    static std::span<const Duskfall_ConfigKey<Duskfall_SaveGameConfig>> keys();

    std::os m_saveScreen;
    std::os m_loadHUDText;
    std::os m_saveHUDText;
    std::os m_saveLimitedHUDText;
    std::os m_unableToSaveHUDText;
    std::os m_saveGameNotFoundHUDText;
    std::os m_cannotSaveHUDText;
    std::os m_savingFailedHUDText;
    unsigned m_screenShotWidth = 0;
    unsigned m_screenShotHeight = 0;
    bool m_loaded = false;
};
