#pragma once

// The head-up display drawn over the game: the lines other parts print on it, and later the health, weapon,
// bullet-time and inventory displays the game state drives. Registered under the object name
// "Duskfall_HUDMode", which the DFHM_* script messages and the HUD's sounds are addressed to. So far it keeps
// what the messages ask for (printed lines, inventory texts, flashes, visibility, the enabled flag) and writes
// each printed line to the verbose output; nothing is drawn until its layout and font come. Main thread only.

#include "cameras/X_Camera.h"
#include "hud/Duskfall_HUDModeMessage.h"
#include "modes/X_HUDMode.h"

#include "O_Exception.h"
#include "O_String.h"

#include <array>
#include <cstddef>
#include <deque>
#include <memory>

class Duskfall_GameInfo;
class X_SharedDB;

class Duskfall_HUDModeException : public O_Exception
{
};
// A save game's HUD chunk of a version this game does not read.
class Duskfall_HUDModeException_Version final : public Duskfall_HUDModeException
{
};
// DFHM_ChangeHUDVisibility with a visibility outside 0 to 1 or a negative time.
class Duskfall_HUDModeException_InvalidHUDVisibilityMessage final : public Duskfall_HUDModeException
{
};
// DFHM_PrintInventory for a slot that does not exist.
class Duskfall_HUDModeException_InventorySlotOutOfRange final : public Duskfall_HUDModeException
{
};

class Duskfall_HUDMode final : public X_HUDMode
{
public:
    static constexpr unsigned kStateChunk = 0;
    static constexpr unsigned kStateVersion = 4; // versions 1 to 4 are read
    static constexpr std::size_t kKeptLines = 16;
    static constexpr std::size_t kKeptFlashes = 16;

    struct Flash
    {
        unsigned color;
        float fadeInTime;
        float stayInTime;
        float fadeOutTime;
    };

    // The renderer, the audio, the game information and the database are observed and outlive the mode; the
    // HUD reads the game state through the game information once its displays exist, and the texts of string
    // identifiers from the database's string table (without a database every identifier is refused).
    // Throws O_MemoryException_Allocation.
    Duskfall_HUDMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window,
                     Duskfall_GameInfo* gameInfo, X_SharedDB* sharedDB);
    ~Duskfall_HUDMode() override;

    void update(float frameTime) override;
    void render() override;
    void load(O_MemoryFile& file) override;
    void save(O_MemoryFile& file) override;

    // The message handlers, and the checks run when a message is addressed to the HUD. The checks throw
    // Duskfall_HUDModeException_* or, for an identifier the string table lacks,
    // X_SharedDBException_UndefinedStringIdentifier.
    void onPrintDirect(const Duskfall_HUDModeMessage_PrintDirect& message);
    void onPrint(const Duskfall_HUDModeMessage_Print& message);
    void checkPrint(const Duskfall_HUDModeMessage_Print& message);
    void onPrintInventory(const Duskfall_HUDModeMessage_PrintInventory& message);
    void checkPrintInventory(const Duskfall_HUDModeMessage_PrintInventory& message);
    void onShowObjectives(const Duskfall_HUDModeMessage_ShowObjectives& message);
    void onFlashToColor(const Duskfall_HUDModeMessage_FlashToColor& message);
    void onChangeHUDVisibility(const Duskfall_HUDModeMessage_ChangeHUDVisibility& message);
    void checkChangeHUDVisibility(const Duskfall_HUDModeMessage_ChangeHUDVisibility& message);
    void onEnableHUD(const Duskfall_HUDModeMessage_EnableHUD& message);

    // The latest printed lines, oldest first.
    const std::deque<std::os>& getPrintedLines() const { return m_lines; }
    // The text of an inventory slot; empty when none is shown (or the slot does not exist).
    const std::os& getInventoryText(int slot) const;
    int getShowObjectivesCount() const { return m_showObjectivesCount; }
    // The latest flashes, oldest first.
    const std::deque<Flash>& getFlashes() const { return m_flashes; }
    // The weight of the whole HUD, 0 to 1, and where a running blend goes.
    float getVisibility() const { return m_visibility.current; }
    float getTargetVisibility() const { return m_visibility.target; }
    bool isHUDEnabled() const { return m_enabled; }

    // The camera the mode is seen and heard through.
    X_Camera* getCamera() const { return m_camera.get(); }

private:
    // The text of a string identifier; throws as checkPrint.
    const char* lookUpText(const std::os& identifier) const;
    void printLine(const std::os& text);

    // A linear blend of the visibility from start to target over duration seconds, timeLeft still to go.
    struct VisibilityFade
    {
        float current = 1.0f;
        float target = 0.0f;
        float duration = 0.0f;
        float timeLeft = 0.0f;
        float start = 0.0f;
    };

    X_SharedDB* m_sharedDB;
    std::deque<std::os> m_lines;
    std::array<std::os, Duskfall_HUDModeMessage_PrintInventory::kSlotCount> m_inventory;
    int m_showObjectivesCount = 0;
    std::deque<Flash> m_flashes;
    VisibilityFade m_visibility;
    bool m_enabled = true;
    std::unique_ptr<X_Camera> m_camera;
};
