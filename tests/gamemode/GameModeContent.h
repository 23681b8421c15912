#pragma once

// What the mode switch builds the game mode in: the staged data directory, where the difficulty script is found,
// the sample shared database its world services are made from, and the HUD that the level items' and the
// difficulty levels' lines address. Held for the life of a test; made before the game mode.

#include "hud/Duskfall_HUDMode.h"
#include "shareddb/X_SharedDB.h"

#include "O_File.h"

#include <memory>

class GameModeContent
{
public:
    GameModeContent() : m_sharedDB(std::make_unique<X_SharedDB>("SharedDB")) {}

    X_SharedDB* sharedDB() const { return m_sharedDB.get(); }
    Duskfall_HUDMode& hud() { return m_hud; }

private:
    const O_FileDirectoryChange m_data{DF_CONTENT_DIR "/data"};
    std::unique_ptr<X_SharedDB> m_sharedDB;
    Duskfall_HUDMode m_hud{nullptr, nullptr, nullptr, nullptr, nullptr, m_sharedDB.get()};
};
