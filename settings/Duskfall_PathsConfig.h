#pragma once

// Settings of block "paths" of globalconfig.txt: the shared content database's directory and the file names
// of the weapon priority and difficulty scripts, relative to the data directory. Each holds at most 259
// characters.

#include "O_String.h"

#include <span>

class O_Script;
template <class Record> struct Duskfall_ConfigKey;

class Duskfall_PathsConfig
{
public:
    // Reads block "paths"; a failure passes the exception on unchanged.
    explicit Duskfall_PathsConfig(O_Script& script);
    ~Duskfall_PathsConfig() = default;
    Duskfall_PathsConfig(const Duskfall_PathsConfig&) = delete;
    Duskfall_PathsConfig& operator=(const Duskfall_PathsConfig&) = delete;

    void reset();
    void clear();
    bool isLoaded() const { return m_loaded; }

    const std::os& getSharedDBPath() const { return m_sharedDBPath; }
    const std::os& getWeaponPriorityScriptName() const { return m_weaponPriorityScriptName; }
    const std::os& getDifficultyScriptName() const { return m_difficultyScriptName; }

private:
    static std::span<const Duskfall_ConfigKey<Duskfall_PathsConfig>> keys();

    std::os m_sharedDBPath;
    std::os m_weaponPriorityScriptName;
    std::os m_difficultyScriptName;
    bool m_loaded = false;
};
