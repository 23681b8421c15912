/*
 * Fills one text through the key table and a message list through its own reader, and then hands
 * the list's parsing and sending on, so parseMessages() has to run before sendMessages().
 */
#include "settings/Duskfall_PainkillerConfig.h"

#include "settings/Duskfall_ConfigTable.h"

#include "O_Script.h"

std::span<const Duskfall_ConfigKey<Duskfall_PainkillerConfig>> Duskfall_PainkillerConfig::keys()
{
    using R = Duskfall_PainkillerConfig;
    static constexpr Duskfall_ConfigKey<R> kKeys[] = {
        {"PainkillerWeaponName", &R::m_painkillerWeaponName, O_Script::t_string, 0.0f, 256},
    };
    // Being checked at compile time, the table has to stay constexpr.
    static_assert(isConsistent(kKeys));
    return kKeys;
}

Duskfall_PainkillerConfig::Duskfall_PainkillerConfig(O_Script& script)
{
    reset();
    // Comes after reset(), which sets the flag to false.
    m_loaded = true;
    Duskfall_ConfigReader::checkBlock(script, "painkiller");
    // A local object, so it lasts until the constructor ends, also when a read below throws.
    const O_ScriptLock block(script, "painkiller", 0);
    static constexpr O_Script::Blocks kSubBlocks[] = {{"General", 1, 1}, {"Messages", 1, 1}, {}};
    script.blockCheck(kSubBlocks, false);
    parseConfigKeys(script, *this, keys(), "general");
    m_messages.read(script, "Messages");
}

void Duskfall_PainkillerConfig::reset()
{
    resetConfigKeys(*this, keys());
    m_messages.clear();
    m_loaded = false;
}

void Duskfall_PainkillerConfig::clear()
{
    if (m_loaded) {
        reset();
    }
}

void Duskfall_PainkillerConfig::parseMessages(const X_MessageNameTable& names)
{
    m_messages.parse(&names);
}

void Duskfall_PainkillerConfig::sendMessages() const
{
    m_messages.send();
}
