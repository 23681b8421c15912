#pragma once

// Message and receiver classes shared by the message-system tests. They live at global scope so that their
// run-time names are plain ("MessageTestReceiver"), as script lines address receiver classes by name.

#include "messages/X_Dump.h"
#include "messages/X_LaggedMessage.h"
#include "messages/X_MaterialDependentMessageBase.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageTemplate.h"
#include "messages/X_ObjectID.h"

#include "O_String.h"

#include <string>
#include <tuple>
#include <vector>

class MessageTestFamily : public X_MessageFamily<X_Message>
{
};

// "T_Ping": one int; the receiver's check refuses negative values.
class MessageTestPing final : public X_MessageTemplate<MessageTestPing, MessageTestFamily, "T_Ping", "%d">
{
public:
    int getValue() const { return m_value; }
    void setValue(int value)
    {
        m_value = value;
        setArgumentPresent(true);
    }
    X_MESSAGE_ARGUMENTS(&MessageTestPing::m_value)

private:
    int m_value = 7;
};

// "T_Text": one string of at most 15 characters.
class MessageTestText final : public X_MessageTemplate<MessageTestText, MessageTestFamily, "T_Text", "%s">
{
public:
    static constexpr std::size_t kStringCapacity = 16;
    const std::os& getText() const { return m_text; }
    X_MESSAGE_ARGUMENTS(&MessageTestText::m_text)

private:
    std::os m_text = "default";
};

// "T_Mixed": one argument of every kind the template takes.
class MessageTestMixed final
    : public X_MessageTemplate<MessageTestMixed, X_Message, "T_Mixed", "%f, %i, %u, 0x%x, %d, %c, %s, %s">
{
public:
    float m_float = 1.5f;
    int m_int = -2;
    unsigned m_unsigned = 3;
    unsigned m_hex = 0xabu;
    bool m_flag = true;
    char m_char = 'q';
    std::os m_string = "str";
    char m_buffer[8] = "buf";
    X_MESSAGE_ARGUMENTS(&MessageTestMixed::m_float, &MessageTestMixed::m_int, &MessageTestMixed::m_unsigned,
                        &MessageTestMixed::m_hex, &MessageTestMixed::m_flag, &MessageTestMixed::m_char,
                        &MessageTestMixed::m_string, &MessageTestMixed::m_buffer)
};

// "T_Quiet": no arguments.
class MessageTestQuiet final : public X_MessageTemplate<MessageTestQuiet, MessageTestFamily, "T_Quiet", "">
{
};

// Registered only by tests that register and unregister it themselves.
class MessageTestLoose final : public X_MessageTemplate<MessageTestLoose, X_Message, "T_Loose", "%d">
{
public:
    X_MESSAGE_ARGUMENTS(&MessageTestLoose::m_value)

private:
    int m_value = 0;
};

// Never registered with any receiver.
class MessageTestOrphan final : public X_MessageTemplate<MessageTestOrphan, X_Message, "T_Orphan", "">
{
};

// Its script name differs from "T_Ping" only in letter case.
class MessageTestPingTwin final : public X_MessageTemplate<MessageTestPingTwin, X_Message, "t_ping", "%d">
{
public:
    X_MESSAGE_ARGUMENTS(&MessageTestPingTwin::m_value)

private:
    int m_value = 0;
};

class MessageTestLaggedFamily : public X_MessageFamily<X_LaggedMessage>
{
};

// "T_Lag": a lagged message with one int.
class MessageTestLagged final : public X_MessageTemplate<MessageTestLagged, MessageTestLaggedFamily, "T_Lag", "%d">
{
public:
    int m_value = 1;
    X_MESSAGE_ARGUMENTS(&MessageTestLagged::m_value)
};

// "T_Surface": a material-dependent message with one string.
class MessageTestSurface final
    : public X_MessageTemplate<MessageTestSurface, X_MaterialDependentMessageBase, "T_Surface", "%s">
{
public:
    std::os m_effect = "dust";
    X_MESSAGE_ARGUMENTS(&MessageTestSurface::m_effect)
};

// Collects what the queue and the dump printer write.
class MessageTestSink final : public X_MessageQueueVerbose, public X_VerboseObjectInterface
{
public:
    void print(const char* text) override { m_texts.emplace_back(text); }
    std::string joined() const
    {
        std::string all;
        for (const std::string& t : m_texts) {
            all += t;
        }
        return all;
    }
    std::vector<std::string> m_texts;
};

// A receiver with its own object number (and optional global name) for as long as it lives. It logs what it
// receives as "T_Ping(5)" lines.
class MessageTestReceiver
{
public:
    explicit MessageTestReceiver(const char* name = nullptr);
    ~MessageTestReceiver();
    MessageTestReceiver(const MessageTestReceiver&) = delete;
    MessageTestReceiver& operator=(const MessageTestReceiver&) = delete;

    X_ObjectID getObjectID() const { return m_id; }

    void onPing(const MessageTestPing& message);
    void checkPing(const MessageTestPing& message);
    void onText(const MessageTestText& message);
    void onQuiet(const MessageTestQuiet& message);
    void onMixed(const MessageTestMixed& message);
    void onLagged(const MessageTestLagged& message);

    std::vector<std::string> m_log;
    std::vector<std::string>* m_journal = &m_log; // where the handlers write; tests may share one between objects
    float m_lastLag = -1.0f;
    int m_checks = 0;

private:
    X_ObjectID m_id;
};

// A second receiver class of "T_Ping" and "T_Loose".
class MessageTestOtherReceiver
{
public:
    MessageTestOtherReceiver();
    ~MessageTestOtherReceiver();
    MessageTestOtherReceiver(const MessageTestOtherReceiver&) = delete;
    MessageTestOtherReceiver& operator=(const MessageTestOtherReceiver&) = delete;

    X_ObjectID getObjectID() const { return m_id; }
    void onPing(const MessageTestPing& message) { m_pings.push_back(message.getValue()); }
    void onLoose(const MessageTestLoose&) { ++m_loose; }

    std::vector<int> m_pings;
    int m_loose = 0;

private:
    X_ObjectID m_id;
};
