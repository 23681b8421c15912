/*
 * Loads level items from their script files. By the time an item's constructor runs, its base
 * class has the script; the constructor then checks the block counts, parses the properties and
 * gathers three lists of message lines. The container reads a whole directory and counts as
 * resolved only once that has succeeded.
 */
#include "shareddb/X_SharedDBLevelItem.h"

#include "shareddb/X_SharedDBUtility.h"

#include "O_Script.h"

namespace {
std::ov<std::os> readMessageBlock(O_Script& script, const char* block)
{
    // The lock makes this block current while its "message" lines are read and ends on return,
    // before the next block is locked.
    O_ScriptLock lock(script, block);
    return X_SharedDBReadMessageLines(script, "message");
}
} // namespace

X_SharedDBLevelItem::X_SharedDBLevelItem(const std::os& fileName) : X_SharedDBFileDefinition(fileName)
{
    O_Script& script = *getScript();
    const O_Script::Blocks blocks[] = {
        {"properties", 1, 1},    {getLODBlockName().c_str(), 1, O_Script::kAny},
        {"OnFirstPickup", 1, 1}, {"OnPickup", 1, 1},
        {"OnCantPickup", 1, 1},  {},
    };
    script.blockCheck(blocks, false);

    // A t_int entry writes a whole int, so the flags land here first: 0 becomes false, any other
    // value such as 2 becomes true.
    int pickupIfNewWeapon = 0;
    int pickupIfAmmoNotFull = 0;
    const O_Script::Variables properties[] = {
        {"TriggerRadius", &m_triggerRadius, nullptr, O_Script::t_float},
        {"MatchingWeaponID", &m_matchingWeaponID, "-1", O_Script::t_int},
        {"PickupIfNewWeapon", &pickupIfNewWeapon, "0", O_Script::t_int},
        {"PickupIfAmmoNotFull", &pickupIfAmmoNotFull, "0", O_Script::t_int},
        {"CantPickupMessagesTimeout", &m_cantPickupMessagesTimeout, nullptr, O_Script::t_float},
        {},
    };
    script.parse(properties, "properties", 0, true);
    m_pickupIfNewWeapon = pickupIfNewWeapon != 0;
    m_pickupIfAmmoNotFull = pickupIfAmmoNotFull != 0;

    m_onPickup = readMessageBlock(script, "OnPickup");
    m_onFirstPickup = readMessageBlock(script, "OnFirstPickup");
    m_onCantPickup = readMessageBlock(script, "OnCantPickup");
}

const std::os& X_SharedDBLevelItem::getLODBlockName()
{
    static const std::os name = "LOD";
    return name;
}

X_SharedDBLevelItemContainer::X_SharedDBLevelItemContainer(const std::os& directory)
{
    loadFromDirectory(directory);
    m_resolved = true;
}

void X_SharedDBLevelItemContainer::unload()
{
    m_resolved = false;
    X_SharedDBTemplate::unload();
}
