#pragma once

// Script messages that settings records carry for the game to send at given moments: a single message read
// from a key, or a list read from a block of "Message" sub-blocks, each with one "String" key. Only the texts
// are read with the record; they become messages when the game asks (the receivers exist only by then), and
// are sent when it asks again. The record owns the messages; readers never release them.

#include "messages/X_Message.h"

#include "O_String.h"

#include <memory>
#include <span>

class O_Script;
class X_MessageNameTable;

class Duskfall_ConfigMessage
{
public:
    // Each message text is read through a buffer of this many bytes, terminator included.
    static constexpr unsigned kTextCapacity = 256;

    Duskfall_ConfigMessage() = default;
    Duskfall_ConfigMessage(const Duskfall_ConfigMessage&) = delete;
    Duskfall_ConfigMessage& operator=(const Duskfall_ConfigMessage&) = delete;

    // source names the file and key for error texts ("globalconfig.txt, key "BeepMessage" in block ...").
    void setText(std::os text, std::os source);
    const std::os& getText() const { return m_text; }
    // Null until parsed, and after a parse that failed.
    X_Message* getMessage() const { return m_message.get(); }

    // Replaces the parsed message (the old one is released first). names: local receiver names, or null.
    // Throws X_MessageException_General with the line, the file and the key, and the parser's error.
    void parse(const X_MessageNameTable* names);
    // Sends the parsed message with no sender; nothing when it is not parsed.
    void send() const;
    // Releases the message and empties the text.
    void clear();

private:
    std::os m_text;
    X_MessagePointer m_message;
    std::os m_source;
};

class Duskfall_ConfigMessageList
{
public:
    Duskfall_ConfigMessageList() = default;
    Duskfall_ConfigMessageList(const Duskfall_ConfigMessageList&) = delete;
    Duskfall_ConfigMessageList& operator=(const Duskfall_ConfigMessageList&) = delete;

    // Reads the texts of the first sub-block of that name of the current block, in file order, replacing what
    // the list held. Throws O_ScriptException_* (a missing "String", a text over 255 characters).
    void read(O_Script& script, const char* block);

    int getCount() const { return static_cast<int>(m_texts.size()); }
    std::span<const std::os> getTexts() const { return m_texts; }
    // Null until parsed, and for the entries a failed parse did not reach.
    X_Message* getMessage(int index) const;

    // Releases the messages parsed before, then parses every text in order. On a bad line it throws
    // X_MessageException_General naming the line, the file, the block and the line's number in the list; the
    // messages before it stay parsed, the rest stay null. names: local receiver names, or null.
    void parse(const X_MessageNameTable* names);
    // Sends every parsed message in list order with no sender, skipping entries a failed parse left null. While
    // dispatch is immediate each message is delivered before the next is sent.
    void send() const;
    // Releases the messages and drops the texts.
    void clear();

private:
    std::ov<std::os> m_texts;
    std::ov<X_MessagePointer> m_messages; // empty until parsed, then one entry per text
    std::os m_source;                     // "globalconfig.txt, block [slowmotion][StartMessages]"
};
