/*
 * Fills the two activation timeouts from a script block through a key table that drives both
 * parsing and resetting.
 */
#include "settings/Duskfall_ActivationConfig.h"

#include "settings/Duskfall_ConfigTable.h"

#include "O_Script.h"

std::span<const Duskfall_ConfigKey<Duskfall_ActivationConfig>> Duskfall_ActivationConfig::keys()
{
    using R = Duskfall_ActivationConfig;
    // Static because the returned span points into the table.
    static constexpr Duskfall_ConfigKey<R> kKeys[] = {
        {"CharacterTimeout", &R::m_characterTimeout, O_Script::t_float},
        {"DynamicObjectTimeout", &R::m_dynamicObjectTimeout, O_Script::t_float},
    };
    static_assert(isConsistent(kKeys));
    return kKeys;
}

Duskfall_ActivationConfig::Duskfall_ActivationConfig(O_Script& script)
{
    // Has to come before the flag is set, since reset() also clears m_loaded.
    reset();
    m_loaded = true;
    Duskfall_ConfigReader::checkBlock(script, "activation");
    parseConfigKeys(script, *this, keys(), "activation");
}

void Duskfall_ActivationConfig::reset()
{
    resetConfigKeys(*this, keys());
    m_loaded = false;
}

void Duskfall_ActivationConfig::clear()
{
    if (m_loaded) {
        reset();
    }
}
