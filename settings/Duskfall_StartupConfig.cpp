/*
 * Reads the one text key of block "startup" into a record through a key table that reset() also
 * uses to restore the unset state.
 */
#include "settings/Duskfall_StartupConfig.h"

#include "settings/Duskfall_ConfigTable.h"

#include "O_Script.h"

std::span<const Duskfall_ConfigKey<Duskfall_StartupConfig>> Duskfall_StartupConfig::keys()
{
    using R = Duskfall_StartupConfig;
    // One place is taken by the terminating null, hence the limit of 255 characters.
    constexpr unsigned kText = 256;
    static constexpr Duskfall_ConfigKey<R> kKeys[] = {
        {"StartupVideoName", &R::m_startupVideoName, O_Script::t_string, 0.0f, kText},
    };
    static_assert(isConsistent(kKeys));
    return kKeys;
}

Duskfall_StartupConfig::Duskfall_StartupConfig(O_Script& script)
{
    reset();
    // Comes after reset(), which would turn the flag off again.
    m_loaded = true;
    Duskfall_ConfigReader::checkBlock(script, "startup");
    parseConfigKeys(script, *this, keys(), "startup");
}

void Duskfall_StartupConfig::reset()
{
    resetConfigKeys(*this, keys());
    m_loaded = false;
}

void Duskfall_StartupConfig::clear()
{
    if (m_loaded) {
        reset();
    }
}
