#pragma once

// A character placement: one character of a given skin at a point of a room, with the four lists of message
// texts it sends when it is set up (and revived), dies, becomes active, and receives "C_SendSpecial".

#include "leveldb/X_LevelDBFSM.h"
#include "leveldb/X_LevelDBLevelObject.h"
#include "leveldb/X_LevelDBObjectContainer.h"

class X_LevelDBCharacter : public X_LevelDBLevelObject
{
public:
    static constexpr unsigned kMinimumFileSize = X_LevelDBLevelObject::kMinimumFileSize + 4 + 4 * 8;

    X_LevelDBCharacter() = default;

    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;

    const std::os& getSkinName() const { return m_skinName; }
    // The level start hands the four lists to the character in this order.
    const X_LevelDBMessageList& getFirstMessageList() const { return m_onInitMessages; }
    const X_LevelDBMessageList& getSecondMessageList() const { return m_onDeathMessages; }
    const X_LevelDBMessageList& getThirdMessageList() const { return m_onActivateMessages; }
    const X_LevelDBMessageList& getFourthMessageList() const { return m_specialMessages; }

private:
    std::os m_skinName;
    X_LevelDBMessageList m_onInitMessages;
    X_LevelDBMessageList m_onDeathMessages;
    X_LevelDBMessageList m_onActivateMessages;
    X_LevelDBMessageList m_specialMessages;
};

// After reading, every skin name is looked up (regardless of letter case) in the level's shared database;
// the first missing one in key order stops the load with X_LevelDBException_InvalidCharacter. Without a
// shared database nothing is checked.
class X_LevelDBCharacterContainer
    : public X_LevelDBLevelRecordContainer<X_LevelDBNamedObjectContainer<X_LevelDBCharacter>, X_LevelDBCharacter>
{
public:
    explicit X_LevelDBCharacterContainer(X_LevelDBLevel* level)
        : X_LevelDBLevelRecordContainer("X_LevelDBCharacterContainer", level)
    {}

    void read(O_MemoryFile& f) override;
    void load(O_MemoryFile& f) override;

private:
    void checkSkins(const O_MemoryFile& f) const;
};
