/*
 * Reads and writes a level item as its base record followed by one item name, and checks the names
 * after a container has been read. Both read and load let the base container fill the entries
 * first, because the check walks those entries.
 */
#include "leveldb/X_LevelDBLevelItem.h"

#include "leveldb/X_LevelDBLevel.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBLevelItem.h"

#include "O_MemoryFile.h"
#include "O_String.h"

void X_LevelDBLevelItem::read(O_MemoryFile& f)
{
    X_LevelDBLevelObject::read(f);
    f >> m_itemName;
}

void X_LevelDBLevelItem::write(O_MemoryFile& f)
{
    X_LevelDBLevelObject::write(f);
    f << m_itemName;
}

void X_LevelDBLevelItemContainer::read(O_MemoryFile& f)
{
    X_LevelDBLevelRecordContainer::read(f);
    checkItems(f);
}

void X_LevelDBLevelItemContainer::load(O_MemoryFile& f)
{
    X_LevelDBLevelRecordContainer::load(f);
    checkItems(f);
}

void X_LevelDBLevelItemContainer::checkItems(const O_MemoryFile& f) const
{
    const X_SharedDB* sharedDB = getLevel() ? getLevel()->getSharedDB() : nullptr;
    const X_SharedDBLevelItemContainer* items = sharedDB ? sharedDB->getLevelItems() : nullptr;
    // Without a level or a shared database there is nothing to compare with, so the names are
    // accepted as read.
    if (!items) {
        return;
    }
    for (const Entry& e : getEntries()) {
        const std::os& item = e.second->getItemName();
        if (!items->find(item)) {
            X_LevelDBFileCheck::raise<X_LevelDBException_InvalidLevelItem>(
                f, "X_LevelDBLevelItemContainer: LevelItem '%s' not found in X_SharedDB!", o_printable(item).c_str());
        }
    }
}
