/*
 * Stores a character as its level-object part followed by the skin name and four message lists;
 * read and write must keep the same field order. The container lets its base class take in the
 * records first and only then checks the skins, because the check walks the finished entries.
 */
#include "leveldb/X_LevelDBCharacter.h"

#include "leveldb/X_LevelDBLevel.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBSkin.h"

#include "O_MemoryFile.h"
#include "O_String.h"

void X_LevelDBCharacter::read(O_MemoryFile& f)
{
    X_LevelDBLevelObject::read(f);
    f >> m_skinName >> m_onInitMessages >> m_onDeathMessages >> m_onActivateMessages >> m_specialMessages;
}

void X_LevelDBCharacter::write(O_MemoryFile& f)
{
    X_LevelDBLevelObject::write(f);
    f << m_skinName << m_onInitMessages << m_onDeathMessages << m_onActivateMessages << m_specialMessages;
}

void X_LevelDBCharacterContainer::read(O_MemoryFile& f)
{
    X_LevelDBLevelRecordContainer::read(f);
    checkSkins(f);
}

void X_LevelDBCharacterContainer::load(O_MemoryFile& f)
{
    X_LevelDBLevelRecordContainer::load(f);
    checkSkins(f);
}

void X_LevelDBCharacterContainer::checkSkins(const O_MemoryFile& f) const
{
    // Both steps tolerate null, so a container with no level, or a level without a skin container,
    // keeps its records unchecked.
    const X_SharedDB* sharedDB = getLevel() ? getLevel()->getSharedDB() : nullptr;
    const X_SharedDBSkinContainer* skins = sharedDB ? sharedDB->getSkins() : nullptr;
    if (!skins) {
        return;
    }
    for (const Entry& e : getEntries()) {
        const std::os& skin = e.second->getSkinName();
        if (!skins->find(skin)) {
            // raise throws, so the loop ends here with the records already in the container.
            X_LevelDBFileCheck::raise<X_LevelDBException_InvalidCharacter>(
                f, "X_LevelDBCharacterContainer: Character skin '%s' not found in X_SharedDB!",
                o_printable(skin).c_str());
        }
    }
}
