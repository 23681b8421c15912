/*
 * Keeps message texts from the settings file and turns them into messages in separate steps: the
 * texts are stored, parse builds messages from them, and send passes on what parse built. Storing
 * new texts drops the old messages, so parse must run again before anything is sent.
 */
#include "settings/Duskfall_ConfigMessageList.h"

#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_ObjectID.h"

#include "O_Script.h"

#include <utility>

namespace {
// Parse errors are wrapped with the line and, as its sender, the place in the settings file it came from, so
// that the report says which file to mend.
X_Message* parseLine(const std::os& line, const X_MessageNameTable* names, const char* sender)
{
    return names ? X_Message::parseOrReportWithNames(line.c_str(), *names, sender)
                 : X_Message::parseOrReport(line.c_str(), sender);
}

void sendWithoutSender(X_Message* message)
{
    if (message) {
        X_MessageQueue::send(message, X_ObjectID());
    }
}
} // namespace

void Duskfall_ConfigMessage::setText(std::os text, std::os source)
{
    m_message.reset();
    m_text = std::move(text);
    m_source = std::move(source);
}

void Duskfall_ConfigMessage::parse(const X_MessageNameTable* names)
{
    // Released before the parse, so that a line that throws leaves null and not the message of an
    // earlier parse.
    m_message.reset();
    m_message.reset(parseLine(m_text, names, m_source.c_str()));
}

void Duskfall_ConfigMessage::send() const
{
    sendWithoutSender(m_message.get());
}

void Duskfall_ConfigMessage::clear()
{
    m_message.reset();
    m_text.clear();
    m_source.clear();
}

void Duskfall_ConfigMessageList::read(O_Script& script, const char* block)
{
    clear();
    const O_ScriptLock lock(script, block, 0);
    std::os source = O_STR("%s, block %s", script.getScriptName(), script.staticNesting());
    const int count = script.count("Message");
    std::ov<std::os> texts;
    texts.reserve(count);
    std::os buffer;
    for (int i = 0; i < count; ++i) {
        // Brings the buffer back to 256 zero bytes, so nothing of the previous text remains;
        // c_str() below then keeps only the characters up to the terminator.
        buffer.assign(Duskfall_ConfigMessage::kTextCapacity, '\0');
        const O_Script::Variables variables[] = {
            {"String", buffer.data(), nullptr, O_Script::t_string, Duskfall_ConfigMessage::kTextCapacity},
            {},
        };
        script.parse(variables, "Message", i, true);
        texts.emplace_back(buffer.c_str());
    }
    // Stored only after the last text was read, so a throw midway leaves the list empty, as clear
    // left it.
    m_texts = std::move(texts);
    m_source = std::move(source);
}

X_Message* Duskfall_ConfigMessageList::getMessage(int index) const
{
    // Checked against the messages, not the texts: with three texts read but not parsed,
    // getCount() is 3 and index 0 gives null.
    if (index < 0 || index >= static_cast<int>(m_messages.size())) {
        return nullptr;
    }
    return m_messages[index].get();
}

void Duskfall_ConfigMessageList::parse(const X_MessageNameTable* names)
{
    // Emptied first, since resize alone would keep the old messages in place.
    m_messages.clear();
    m_messages.resize(m_texts.size());
    for (std::size_t i = 0; i < m_texts.size(); ++i) {
        const std::os sender = O_STR("%s, message %zu", m_source.c_str(), i + 1);
        m_messages[i].reset(parseLine(m_texts[i], names, sender.c_str()));
    }
}

void Duskfall_ConfigMessageList::send() const
{
    for (const X_MessagePointer& message : m_messages) {
        sendWithoutSender(message.get());
    }
}

void Duskfall_ConfigMessageList::clear()
{
    m_messages.clear();
    m_texts.clear();
    m_source.clear();
}
