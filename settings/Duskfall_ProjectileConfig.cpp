/*
 * Fills four numbers from a script block through one key table, and picks one of three debris
 * multipliers by detail level.
 */
#include "settings/Duskfall_ProjectileConfig.h"

#include "settings/Duskfall_ConfigTable.h"

#include "O_Script.h"

#include <algorithm>

std::span<const Duskfall_ConfigKey<Duskfall_ProjectileConfig>> Duskfall_ProjectileConfig::keys()
{
    using R = Duskfall_ProjectileConfig;
    // No text sizes are given here, as all four values are floats.
    static constexpr Duskfall_ConfigKey<R> kKeys[] = {
        {"DebrisMaximumSteepness", &R::m_debrisMaximumSteepness, O_Script::t_float},
        {"LowDetailLevelDebrisLimitMultiplier", &R::m_lowDetailLevelDebrisLimitMultiplier, O_Script::t_float},
        {"MediumDetailLevelDebrisLimitMultiplier", &R::m_mediumDetailLevelDebrisLimitMultiplier, O_Script::t_float},
        {"HighDetailLevelDebrisLimitMultiplier", &R::m_highDetailLevelDebrisLimitMultiplier, O_Script::t_float},
    };
    static_assert(isConsistent(kKeys));
    return kKeys;
}

Duskfall_ProjectileConfig::Duskfall_ProjectileConfig(O_Script& script)
{
    reset();
    // Set after reset(), which clears it.
    m_loaded = true;
    Duskfall_ConfigReader::checkBlock(script, "projectile");
    parseConfigKeys(script, *this, keys(), "projectile");
}

void Duskfall_ProjectileConfig::reset()
{
    resetConfigKeys(*this, keys());
    m_loaded = false;
}

void Duskfall_ProjectileConfig::clear()
{
    if (m_loaded) {
        reset();
    }
}

// Looks the level up in a table of member pointers, so it returns the value this object holds at
// the time of the call.
float Duskfall_ProjectileConfig::getDebrisLimitMultiplier(int level) const
{
    // The position is the detail level, so the order must stay low, medium, high.
    static constexpr float Duskfall_ProjectileConfig::*kByLevel[] = {
        &Duskfall_ProjectileConfig::m_lowDetailLevelDebrisLimitMultiplier,
        &Duskfall_ProjectileConfig::m_mediumDetailLevelDebrisLimitMultiplier,
        &Duskfall_ProjectileConfig::m_highDetailLevelDebrisLimitMultiplier,
    };
    // The clamp keeps the index inside the table: -1 reads entry 0 and 5 reads entry 2.
    return this->*kByLevel[std::clamp(level, 0, 2)];
}
