#pragma once

// The head-up display drawn over the game: the lines other parts print on it, and later the health, weapon,
// bullet-time and inventory displays the game state drives. Registered under the object name
// "Duskfall_HUDMode", which the DFHM_* script messages and the HUD's sounds are addressed to. So far it keeps
// the printed lines and writes each to the verbose output; nothing is drawn until its layout and font come.
// Main thread only.

#include "modes/X_Camera.h"
#include "modes/X_HUDMode.h"

#include "messages/X_MessageTemplate.h"

#include "O_Exception.h"
#include "O_String.h"

#include <cstddef>
#include <deque>
#include <memory>

class Duskfall_GameInfo;
class X_SharedDB;

class Duskfall_HUDModeMessage : public X_MessageFamily<X_Message>
{
};

// A text shown on the HUD at once.
class Duskfall_HUDModeMessage_PrintDirect final
    : public X_MessageTemplate<Duskfall_HUDModeMessage_PrintDirect, Duskfall_HUDModeMessage, "DFHM_PrintDirect", "%s">
{
public:
    const std::os& getText() const { return m_text; }
    X_MESSAGE_ARGUMENTS(&Duskfall_HUDModeMessage_PrintDirect::m_text)

private:
    std::os m_text;
};

class Duskfall_HUDModeException : public O_Exception
{
};
// A save game's HUD chunk of a version this game does not read.
class Duskfall_HUDModeException_Version final : public Duskfall_HUDModeException
{
};

class Duskfall_HUDMode final : public X_HUDMode
{
public:
    static constexpr unsigned kStateChunk = 0;
    static constexpr unsigned kStateVersion = 4; // versions 1 to 4 are read
    static constexpr std::size_t kKeptLines = 16;

    // The renderer, the audio, the game information and the database are observed and outlive the mode; the
    // HUD reads the game state through the game information once its displays exist.
    // Throws O_MemoryException_Allocation.
    Duskfall_HUDMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window,
                     Duskfall_GameInfo* gameInfo, X_SharedDB* sharedDB);
    ~Duskfall_HUDMode() override;

    void update(float frameTime) override;
    void render() override;
    void load(O_MemoryFile& file) override;
    void save(O_MemoryFile& file) override;

    void onPrintDirect(const Duskfall_HUDModeMessage_PrintDirect& message);
    // The latest printed lines, oldest first.
    const std::deque<std::os>& getPrintedLines() const { return m_lines; }

    // The camera the mode is seen and heard through.
    X_Camera* getCamera() const { return m_camera.get(); }

private:
    std::deque<std::os> m_lines;
    std::unique_ptr<X_Camera> m_camera;
};
