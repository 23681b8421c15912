#pragma once

// Settings of block "painkiller" of globalconfig.txt: the name of the painkiller pseudo-weapon in a character's
// arsenal, and the messages sent when the player takes a painkiller. The game mode parses the messages with the
// names of each level it starts and sends them when the painkiller is used.

#include "settings/Duskfall_ConfigMessageList.h"

#include "O_String.h"

#include <span>

class O_Script;
class X_MessageNameTable;
template <class Record> struct Duskfall_ConfigKey;

class Duskfall_PainkillerConfig
{
public:
    // Reads block "painkiller" with its sub-blocks "General" and "Messages"; a failure passes the exception on
    // unchanged.
    explicit Duskfall_PainkillerConfig(O_Script& script);
    ~Duskfall_PainkillerConfig() = default;
    Duskfall_PainkillerConfig(const Duskfall_PainkillerConfig&) = delete;
    Duskfall_PainkillerConfig& operator=(const Duskfall_PainkillerConfig&) = delete;

    void reset();
    void clear();
    bool isLoaded() const { return m_loaded; }

    const std::os& getPainkillerWeaponName() const { return m_painkillerWeaponName; } // at most 255 characters
    const Duskfall_ConfigMessageList& getMessages() const { return m_messages; }

    // Replaces the parsed messages with ones addressed through the level's local names. Throws
    // X_MessageException_General naming the line, the file and the block (Duskfall_ConfigMessageList::parse).
    void parseMessages(const X_MessageNameTable& names);
    // Sends the parsed messages in order with no sender.
    void sendMessages() const;

private:
    static std::span<const Duskfall_ConfigKey<Duskfall_PainkillerConfig>> keys();

    std::os m_painkillerWeaponName;
    Duskfall_ConfigMessageList m_messages;
    bool m_loaded = false;
};
