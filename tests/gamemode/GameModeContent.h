#pragma once

// What the mode switch builds the game mode in: the staged data directory, where the difficulty script is found,
// and the sample shared database its world services are made from. Held for the life of a test.

#include "shareddb/X_SharedDB.h"

#include "O_File.h"

#include <memory>

class GameModeContent
{
public:
    GameModeContent() : m_sharedDB(std::make_unique<X_SharedDB>("SharedDB")) {}

    X_SharedDB* sharedDB() const { return m_sharedDB.get(); }

private:
    const O_FileDirectoryChange m_data{DF_CONTENT_DIR "/data"};
    std::unique_ptr<X_SharedDB> m_sharedDB;
};
