#pragma once

// The stored definition of one level state machine: its states, default state and four kinds of handler,
// each made of message lists kept as unparsed texts. The running machines copy and parse them at level start.
// Tables are ordered by the string's own less-than (letter case significant); the running machine lower-cases
// its own copies.

#include "leveldb/X_LevelDBLevelObject.h"
#include "leveldb/X_LevelDBObjectContainer.h"

#include "O_String.h"

#include <map>

// The texts of the messages of one list, each as X_Message::parse reads it.
using X_LevelDBMessageList = std::ov<std::os>;

struct X_LevelDBFSMHandler
{
    X_LevelDBMessageList alwaysBefore;
    std::map<std::os, X_LevelDBMessageList> perState; // sent between the two others for the current state
    X_LevelDBMessageList alwaysAfter;

    // Failures: the memory file's exceptions and X_LevelDBException_BadCount.
    void read(O_MemoryFile& f);
    void write(O_MemoryFile& f) const;
};

using X_LevelDBFSMHandlerTable = std::map<std::os, X_LevelDBFSMHandler>;

class X_LevelDBFSM : public X_LevelDBLevelObject
{
public:
    // level object, state names, default state, OnInit handler, three handler tables
    static constexpr unsigned kMinimumFileSize = X_LevelDBLevelObject::kMinimumFileSize + 8 + 4 + 24 + 3 * 8;

    X_LevelDBFSM() = default;

    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;
    void dump() override;

    const X_LevelDBMessageList& getStateNames() const { return m_stateNames; }
    const std::os& getDefaultState() const { return m_defaultState; }
    const X_LevelDBFSMHandler& getOnInitHandler() const { return m_onInit; }
    const X_LevelDBFSMHandlerTable& getSwitchHandlers() const { return m_switchHandlers; }
    const X_LevelDBFSMHandlerTable& getSendHandlers() const { return m_sendHandlers; }
    const X_LevelDBFSMHandlerTable& getOtherHandlers() const { return m_otherHandlers; }

private:
    X_LevelDBMessageList m_stateNames;
    std::os m_defaultState;
    X_LevelDBFSMHandler m_onInit;
    X_LevelDBFSMHandlerTable m_switchHandlers;
    X_LevelDBFSMHandlerTable m_sendHandlers;
    X_LevelDBFSMHandlerTable m_otherHandlers;
};

class X_LevelDBFSMContainer
    : public X_LevelDBLevelRecordContainer<X_LevelDBNamedObjectContainer<X_LevelDBFSM>, X_LevelDBFSM>
{
public:
    explicit X_LevelDBFSMContainer(X_LevelDBLevel* level)
        : X_LevelDBLevelRecordContainer("X_LevelDBFSMContainer", level)
    {}
};
