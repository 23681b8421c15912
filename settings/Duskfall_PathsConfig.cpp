/*
 * Fills three path texts from a script block, using one key table both to parse them in the
 * constructor and to empty them in reset().
 */
#include "settings/Duskfall_PathsConfig.h"

#include "settings/Duskfall_ConfigTable.h"

#include "O_Script.h"

std::span<const Duskfall_ConfigKey<Duskfall_PathsConfig>> Duskfall_PathsConfig::keys()
{
    using R = Duskfall_PathsConfig;
    constexpr unsigned kText = 260;
    static constexpr Duskfall_ConfigKey<R> kKeys[] = {
        {"SharedDBPath", &R::m_sharedDBPath, O_Script::t_string, 0.0f, kText},
        {"WeaponPriorityScriptName", &R::m_weaponPriorityScriptName, O_Script::t_string, 0.0f, kText},
        {"DifficultyScriptName", &R::m_difficultyScriptName, O_Script::t_string, 0.0f, kText},
    };
    static_assert(isConsistent(kKeys));
    // kKeys is static, so the returned span stays valid after the call.
    return kKeys;
}

Duskfall_PathsConfig::Duskfall_PathsConfig(O_Script& script)
{
    reset();
    // reset() clears this flag, so it is set afterwards; if the reading throws, no object remains.
    m_loaded = true;
    Duskfall_ConfigReader::checkBlock(script, "paths");
    parseConfigKeys(script, *this, keys(), "paths");
}

void Duskfall_PathsConfig::reset()
{
    resetConfigKeys(*this, keys());
    m_loaded = false;
}

void Duskfall_PathsConfig::clear()
{
    if (m_loaded) {
        reset();
    }
}
