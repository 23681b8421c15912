/*
 * Fills a single file name from a script block, with the key table from keys() shared by the
 * constructor's parsing and by reset().
 */
#include "settings/Duskfall_ParticleConfig.h"

#include "settings/Duskfall_ConfigTable.h"

#include "O_Script.h"

std::span<const Duskfall_ConfigKey<Duskfall_ParticleConfig>> Duskfall_ParticleConfig::keys()
{
    using R = Duskfall_ParticleConfig;
    // Room for 259 characters and a terminator.
    constexpr unsigned kText = 260;
    static constexpr Duskfall_ConfigKey<R> kKeys[] = {
        {"CombinationRPSName", &R::m_combinationRPSName, O_Script::t_string, 0.0f, kText},
    };
    static_assert(isConsistent(kKeys));
    return kKeys;
}

Duskfall_ParticleConfig::Duskfall_ParticleConfig(O_Script& script)
{
    reset();
    // Has to follow reset(), which would otherwise set the flag back to false.
    m_loaded = true;
    Duskfall_ConfigReader::checkBlock(script, "particle");
    parseConfigKeys(script, *this, keys(), "particle");
}

void Duskfall_ParticleConfig::reset()
{
    resetConfigKeys(*this, keys());
    m_loaded = false;
}

void Duskfall_ParticleConfig::clear()
{
    if (m_loaded) {
        reset();
    }
}
