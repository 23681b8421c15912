#pragma once

// The game mode on the staged sample content with a sample level started as the game starts it, for the programs
// that stand outside the tests (the game-state fuzzer and its seed writer): the recording render driver, the
// shipped settings and the sample shared database. Needs DF_CONTENT_DIR.

#include "audio/X_AudioImplementation.h"
#include "gamemode/Duskfall_GameMode.h"
#include "messages/X_ObjectID.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/gamemode/GameModeContent.h"

#include "O_MemoryFile.h"
#include "O_Script.h"
#include "S_Test.h"

#include <algorithm>
#include <memory>
#include <vector>

class SampleGame
{
public:
    explicit SampleGame(const char* levelName) : m_levelName(levelName)
    {
        S_Test::useManualMixing(2, 8000);
        RecordingLog::instance().setEnabled(false);
        O_Script settings("globalconfig.txt"); // in the data directory the content holds
        m_config = std::make_unique<Duskfall_GlobalConfig>(settings);
        m_game = std::make_unique<Duskfall_GameMode>(nullptr, &m_audio, nullptr, nullptr, m_content.sharedDB(),
                                                     &m_owner, &m_owner, &m_owner, nullptr, *m_config);
        start();
    }

    Duskfall_GameMode& game() { return *m_game; }
    X_AudioImplementation& audio() { return m_audio; }
    // The level named at construction, started afresh.
    void start() { m_game->levelInit(m_levelName, false, false); }
    bool isRunningItsLevel() const { return m_game->isLevelRunning() && m_game->getCurrentLevelName() == m_levelName; }

    std::vector<unsigned char> save()
    {
        O_MemoryFile file;
        m_game->saveGameState(file, true);
        return {file.getData(), file.getData() + file.getSize()};
    }

    // A game-mode chunk with the body of the level's state blanked out. The level's state machines keep the age of
    // their idle timers in real time, which moves on between two saves however quickly they follow; the chunk's
    // place and size stay.
    static std::vector<unsigned char> withoutLevelBody(std::vector<unsigned char> bytes)
    {
        O_MemoryFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
        file.openChunk(Duskfall_GameMode::kStateChunk);
        std::os name;
        bool unbound = false;
        file >> name >> unbound;
        file.peekChunk();
        file.skipChunk(); // the characters
        const unsigned level = file.getPosition();
        file.peekChunk();
        file.skipChunk();
        std::fill(bytes.begin() + level + 12, bytes.begin() + file.getPosition(), 0);
        return bytes;
    }

private:
    RecordingEngine m_engine; // the level's materials are validated for a driver
    const X_ObjectID m_owner;
    const GameModeContent m_content;
    X_AudioImplementation m_audio{m_content.sharedDB()->getSoundCategories(), m_content.sharedDB()->getMusic()};
    const char* m_levelName;
    std::unique_ptr<Duskfall_GlobalConfig> m_config;
    std::unique_ptr<Duskfall_GameMode> m_game;
};
