/*
 * One table binds the configuration keys of the block to the record's fields, and both the reset
 * and the read run over that table, so a setting left out of it would be neither reset nor parsed.
 * Building the record resets it, checks the block and then parses it. After that, callers read the
 * plain values or ask for the multiplier of a detail level.
 */
#include "settings/Duskfall_DecalConfig.h"

#include "settings/Duskfall_ConfigTable.h"

#include "O_Script.h"

#include <algorithm>

std::span<const Duskfall_ConfigKey<Duskfall_DecalConfig>> Duskfall_DecalConfig::keys()
{
    using R = Duskfall_DecalConfig;
    // The table must be static, because the returned span points into it after the function has
    // ended.
    static constexpr Duskfall_ConfigKey<R> kKeys[] = {
        {"MaximumDecalTrianglesPerRoom", &R::m_maximumDecalTrianglesPerRoom, O_Script::t_unsigned},
        {"MaximumDecalTrianglesPerDynamicObject", &R::m_maximumDecalTrianglesPerDynamicObject, O_Script::t_unsigned},
        {"AllocationGranularity", &R::m_allocationGranularity, O_Script::t_unsigned},
        {"LowDetailLevelMultiplier", &R::m_lowDetailLevelMultiplier, O_Script::t_float, 1.0f},
        {"MediumDetailLevelMultiplier", &R::m_mediumDetailLevelMultiplier, O_Script::t_float, 1.0f},
        {"HighDetailLevelMultiplier", &R::m_highDetailLevelMultiplier, O_Script::t_float, 1.0f},
    };
    static_assert(isConsistent(kKeys));
    return kKeys;
}

Duskfall_DecalConfig::Duskfall_DecalConfig(O_Script& script)
{
    // The reset also clears m_loaded, so the flag has to be set after it.
    reset();
    m_loaded = true;
    Duskfall_ConfigReader::checkBlock(script, "Decal");
    parseConfigKeys(script, *this, keys(), "Decal");
}

void Duskfall_DecalConfig::reset()
{
    resetConfigKeys(*this, keys());
    m_loaded = false;
}

void Duskfall_DecalConfig::clear()
{
    if (m_loaded) {
        reset();
    }
}

float Duskfall_DecalConfig::getDetailLevelMultiplier(int level) const
{
    static constexpr float Duskfall_DecalConfig::*kByLevel[] = {
        &Duskfall_DecalConfig::m_lowDetailLevelMultiplier,
        &Duskfall_DecalConfig::m_mediumDetailLevelMultiplier,
        &Duskfall_DecalConfig::m_highDetailLevelMultiplier,
    };
    // Clamping keeps the index inside the three entries: level 5 becomes 2 and gives the high
    // multiplier, -1 becomes 0 and gives the low one.
    return this->*kByLevel[std::clamp(level, 0, 2)];
}
