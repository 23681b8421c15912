/*
 * Reads a list of animation numbers and six range starts from one script. The constructor checks
 * the block counts, collects the index of each "Obligatory" block, then parses the single
 * "WeaponSpecific" block. Unloading puts the list and the range starts back to empty and 0.
 */
#include "shareddb/X_SharedDBObligatoryIndices.h"

#include "O_Script.h"

X_SharedDBObligatoryIndices::X_SharedDBObligatoryIndices(const std::os& fileName)
{
    m_loaded = true;
    O_Script script(fileName.c_str());
    const O_Script::Blocks blocks[] = {
        {"obligatory", 0, O_Script::kAny},
        {"weaponspecific", 1, 1},
        {},
    };
    script.blockCheck(blocks, false);

    unsigned index = 0;
    const O_Script::Variables obligatory[] = {
        {"index", &index, nullptr, O_Script::t_unsigned},
        {},
    };
    // No "Obligatory" block at all is accepted and leaves the list empty.
    const int count = script.count("Obligatory");
    m_indices.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Each pass overwrites the same index variable, so its value is stored before the next
        // block is parsed.
        script.parse(obligatory, "Obligatory", i, true);
        m_indices.push_back(static_cast<int>(index));
    }

    // The slots tie the table to the assignments below: a key's position here must match the
    // member that reads it, so FirstReloadIndex goes through slot 3 in both places.
    unsigned first[6] = {};
    const O_Script::Variables weaponSpecific[] = {
        {"FirstShootIndex", &first[0], nullptr, O_Script::t_unsigned},
        {"FirstShootLowIndex", &first[1], nullptr, O_Script::t_unsigned},
        {"FirstShootHighIndex", &first[2], nullptr, O_Script::t_unsigned},
        {"FirstReloadIndex", &first[3], nullptr, O_Script::t_unsigned},
        {"FirstDiscardIndex", &first[4], nullptr, O_Script::t_unsigned},
        {"FirstModeSwitchIndex", &first[5], nullptr, O_Script::t_unsigned},
        {},
    };
    script.parse(weaponSpecific, "WeaponSpecific", 0, true);
    m_firstShootIndex = static_cast<int>(first[0]);
    m_firstShootLowIndex = static_cast<int>(first[1]);
    m_firstShootHighIndex = static_cast<int>(first[2]);
    m_firstReloadIndex = static_cast<int>(first[3]);
    m_firstDiscardIndex = static_cast<int>(first[4]);
    m_firstModeSwitchIndex = static_cast<int>(first[5]);
}

void X_SharedDBObligatoryIndices::unload()
{
    // A second call finds the flag cleared and does nothing.
    if (!m_loaded) {
        return;
    }
    m_indices.clear();
    m_firstShootIndex = m_firstShootLowIndex = m_firstShootHighIndex = 0;
    m_firstReloadIndex = m_firstDiscardIndex = m_firstModeSwitchIndex = 0;
    m_loaded = false;
}
