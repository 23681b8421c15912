/*
 * Fills two texture names from a script block through one key table, which serves both the parsing
 * in the constructor and the emptying in reset().
 */
#include "settings/Duskfall_ParentalLockConfig.h"

#include "settings/Duskfall_ConfigTable.h"

#include "O_Script.h"

std::span<const Duskfall_ConfigKey<Duskfall_ParentalLockConfig>> Duskfall_ParentalLockConfig::keys()
{
    using R = Duskfall_ParentalLockConfig;
    constexpr unsigned kText = 260;
    static constexpr Duskfall_ConfigKey<R> kKeys[] = {
        {"AdultContentReplaceTexture", &R::m_adultContentReplaceTexture, O_Script::t_string, 0.0f, kText},
        {"AdultContentReplaceAlphaTexture", &R::m_adultContentReplaceAlphaTexture, O_Script::t_string, 0.0f, kText},
    };
    static_assert(isConsistent(kKeys));
    // The span only refers to kKeys, which is static and so outlives the call.
    return kKeys;
}

Duskfall_ParentalLockConfig::Duskfall_ParentalLockConfig(O_Script& script)
{
    reset();
    // Set before the reading, yet an exception below leaves no object on which it could be seen.
    m_loaded = true;
    Duskfall_ConfigReader::checkBlock(script, "parentallock");
    parseConfigKeys(script, *this, keys(), "parentallock");
}

void Duskfall_ParentalLockConfig::reset()
{
    resetConfigKeys(*this, keys());
    m_loaded = false;
}

void Duskfall_ParentalLockConfig::clear()
{
    if (m_loaded) {
        reset();
    }
}
