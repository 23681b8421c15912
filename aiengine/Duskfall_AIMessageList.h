#pragma once

// The script lines a state of a behaviour sends when it is entered or left ("this->C_KeepOrientationToPlayer( 1 );").
// The lines belong to the behaviour's definition, shared by every enemy; the messages parsed from them belong to
// one character, whose name table says who "this" is. Every list that exists is known to one registry of live
// lists, so a level can parse or release them all at once. Main thread only.

#include "messages/X_Message.h"
#include "messages/X_ObjectID.h"

#include "O_String.h"

#include <span>
#include <string_view>
#include <vector>

class X_MessageNameTable;

class Duskfall_AIMessageList
{
public:
    Duskfall_AIMessageList();
    explicit Duskfall_AIMessageList(std::string_view text);
    Duskfall_AIMessageList(std::string_view first, std::string_view second);
    explicit Duskfall_AIMessageList(std::span<const std::string_view> texts);
    ~Duskfall_AIMessageList();
    Duskfall_AIMessageList(const Duskfall_AIMessageList&) = delete;
    Duskfall_AIMessageList& operator=(const Duskfall_AIMessageList&) = delete;

    // Releases this list's messages, then appends the other's texts; parsed messages are never copied.
    void appendTexts(const Duskfall_AIMessageList& other);

    // One message per text, addressed with the table. A text that does not parse throws
    // X_MessageException_General with the line and the sender's name (the object bound to "this"), and leaves
    // the list without messages.
    void parse(const X_MessageNameTable& names);
    // parse, then the object bound to "this" (or none) becomes the sender of what the list sends.
    void parseAndBindSender(const X_MessageNameTable& names);
    // Every parsed message, in order, with the bound sender; the list keeps its messages.
    void send() const;
    void release();

    // parse on every live list not bound to a sender: those belong to one enemy and keep its "this". The level
    // init calls it with the player's table once the characters exist; the level deinit calls releaseAll.
    static void parseAll(const X_MessageNameTable& names);
    static void releaseAll();
    // Live lists, in the order they were made.
    static const std::vector<Duskfall_AIMessageList*>& getLiveLists();

    const std::vector<std::os>& getTexts() const { return m_texts; }
    std::size_t getMessageCount() const { return m_messages.size(); }
    const X_Message* getMessage(std::size_t index) const { return m_messages[index].get(); }
    X_ObjectID getSender() const { return m_sender; }

private:
    // Class-wide: every list alive enters itself, so that parseAll and releaseAll reach the behaviours' lists.
    // Made on first use and left to the end of the program: the behaviours' static prototypes hold lists until
    // then.
    static std::vector<Duskfall_AIMessageList*>& liveMessageLists();

    void enter();

    std::vector<std::os> m_texts;
    std::vector<X_MessagePointer> m_messages;
    X_ObjectID m_sender;
};
