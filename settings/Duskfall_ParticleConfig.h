#pragma once

// Settings of block "particle" of globalconfig.txt: the file of the combined particle system, read by the
// particle-system service when it is built. At most 259 characters.

#include "O_String.h"

#include <span>

class O_Script;
template <class Record> struct Duskfall_ConfigKey;

class Duskfall_ParticleConfig
{
public:
    // Reads block "particle"; a failure passes the exception on unchanged.
    explicit Duskfall_ParticleConfig(O_Script& script);
    ~Duskfall_ParticleConfig() = default;
    Duskfall_ParticleConfig(const Duskfall_ParticleConfig&) = delete;
    Duskfall_ParticleConfig& operator=(const Duskfall_ParticleConfig&) = delete;

    void reset();
    void clear();
    bool isLoaded() const { return m_loaded; }

    const std::os& getCombinationRPSName() const { return m_combinationRPSName; }

private:
    static std::span<const Duskfall_ConfigKey<Duskfall_ParticleConfig>> keys();

    bool m_loaded = false;
    std::os m_combinationRPSName;
};
