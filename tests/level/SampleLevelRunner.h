#pragma once

// A sample level of the staged content loaded through Duskfall_Level as the game loads it, for the programs that
// stand outside the tests (the benchmark, the fuzzer and its seed writer): the recording render driver, the sample
// shared database, the parental-lock pictures in a private folder, and the recording level-item service.

#include "level/Duskfall_Level.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/level/RecordingLevelItems.h"

#include "settings/Duskfall_ParentalLockConfig.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBLevel.h"

#include "G_Image.h"
#include "O_Exception.h"
#include "O_Script.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace leveltest {

class SampleLevelRunner
{
public:
    // contentDir: the staged content's root (its data/SharedDB is read); levelName: the shared database's entry.
    SampleLevelRunner(const char* contentDir, const char* levelName)
    {
        RecordingLog::instance().setEnabled(false);
        std::string pattern = (std::filesystem::temp_directory_path() / "duskfall-level-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("SampleLevelRunner: no private folder");
        }
        m_folder = pattern;
        const std::string colour = (m_folder / "Replace.tga").string();
        const std::string alpha = (m_folder / "ReplaceAlpha.tga").string();
        G_Image(4, 4).save(colour.c_str());
        G_Image(4, 4).save(alpha.c_str());
        O_Script script("globalconfig.txt", "[parentallock]\n{\n    AdultContentReplaceTexture = \"" + colour +
                                                "\"\n    AdultContentReplaceAlphaTexture = \"" + alpha + "\"\n}\n");
        m_lock = std::make_unique<Duskfall_ParentalLockConfig>(script);
        m_sharedDB = std::make_unique<X_SharedDB>(std::string(contentDir) + "/data/SharedDB");
        m_entry = m_sharedDB->getLevels()->find(levelName);
        if (!m_entry) {
            throw std::runtime_error(std::string("SampleLevelRunner: no level ") + levelName);
        }
        load();
    }
    ~SampleLevelRunner()
    {
        m_level.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    SampleLevelRunner(const SampleLevelRunner&) = delete;
    SampleLevelRunner& operator=(const SampleLevelRunner&) = delete;

    // Loads the level afresh.
    void load()
    {
        m_level.load(m_entry->getDirectory() + "/" + m_entry->getLevelFile(), m_sharedDB.get(), m_entry, nullptr,
                     nullptr, nullptr, &m_items, nullptr, 2.0f, m_lock.get());
    }

    Duskfall_Level& level() { return m_level; }
    RecordingLevelItems& items() { return m_items; }
    X_SharedDB* sharedDB() const { return m_sharedDB.get(); }

private:
    RecordingEngine m_engine;
    std::filesystem::path m_folder;
    std::unique_ptr<Duskfall_ParentalLockConfig> m_lock;
    std::unique_ptr<X_SharedDB> m_sharedDB;
    X_SharedDBLevel* m_entry = nullptr;
    RecordingLevelItems m_items;
    Duskfall_Level m_level;
};

} // namespace leveltest
