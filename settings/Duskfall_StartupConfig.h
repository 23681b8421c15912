#pragma once

// Settings of block "startup" of globalconfig.txt: the video clip played at start-up. At most 255 characters.

#include "O_String.h"

#include <span>

class O_Script;
template <class Record> struct Duskfall_ConfigKey;

class Duskfall_StartupConfig
{
public:
    // Reads block "startup"; a failure passes the exception on unchanged.
    explicit Duskfall_StartupConfig(O_Script& script);
    ~Duskfall_StartupConfig() = default;
    Duskfall_StartupConfig(const Duskfall_StartupConfig&) = delete;
    Duskfall_StartupConfig& operator=(const Duskfall_StartupConfig&) = delete;

    void reset();
    void clear();
    bool isLoaded() const { return m_loaded; }

    const std::os& getStartupVideoName() const { return m_startupVideoName; }

private:
    static std::span<const Duskfall_ConfigKey<Duskfall_StartupConfig>> keys();

    std::os m_startupVideoName;
    bool m_loaded = false;
};
