/*
 * Reads four factors from one script block through a key table, then checks the one value that
 * later code cannot divide by. The order matters: the check needs both the parsed value and the
 * block path that the parse returns for the error text.
 */
#include "settings/Duskfall_CinematicConfig.h"

#include "settings/Duskfall_ConfigTable.h"

#include "O_Script.h"

std::span<const Duskfall_ConfigKey<Duskfall_CinematicConfig>> Duskfall_CinematicConfig::keys()
{
    using R = Duskfall_CinematicConfig;
    static constexpr Duskfall_ConfigKey<R> kKeys[] = {
        {"2DSoundMinimumPitchMultiplier", &R::m_2DSoundMinimumPitchMultiplier, O_Script::t_float},
        {"3DSoundMinimumPitchMultiplier", &R::m_3DSoundMinimumPitchMultiplier, O_Script::t_float},
        {"MusicMinimumPitchMultiplier", &R::m_musicMinimumPitchMultiplier, O_Script::t_float},
        {"WideScreenMultiplier", &R::m_wideScreenMultiplier, O_Script::t_float},
    };
    static_assert(isConsistent(kKeys));
    return kKeys;
}

Duskfall_CinematicConfig::Duskfall_CinematicConfig(O_Script& script)
{
    reset();
    m_loaded = true;
    Duskfall_ConfigReader::checkBlock(script, "cinematic");
    const std::os block = parseConfigKeys(script, *this, keys(), "cinematic");
    // The wide-screen fade time is a share of 1 minus this value, so 1 would divide by zero.
    if (m_wideScreenMultiplier == 1.0f) {
        // Only exactly 1 is refused: 0.75 leaves a divisor of 0.25 and passes. The throw leaves
        // the constructor, so no record holding the refused value comes into being.
        Duskfall_ConfigReader::raiseOutOfRange(script, block, "WideScreenMultiplier", m_wideScreenMultiplier,
                                               "must not be 1 (the wide-screen fade divides by 1 minus it)");
    }
}

void Duskfall_CinematicConfig::reset()
{
    resetConfigKeys(*this, keys());
    m_loaded = false;
}

void Duskfall_CinematicConfig::clear()
{
    if (m_loaded) {
        reset();
    }
}
