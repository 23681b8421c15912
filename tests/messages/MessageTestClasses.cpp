/*
 * Registers the two test receiver classes for the messages they handle and gives them object
 * numbers for as long as they live. Handlers of the first class turn a delivered message into a
 * line of text and append it through m_journal, so tests can compare what arrived and in which
 * order. Registration happens through the macros at file scope, outside any function a test has to
 * call.
 */
#include "tests/messages/MessageTestClasses.h"

#include "messages/X_MessageException.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"

#include "O_Exception.h"

// The one registration here with a check function; the others pass nullptr.
X_REGISTER_MESSAGE_RECEIVER(MessageTestReceiver, MessageTestPing, &MessageTestReceiver::onPing,
                            &MessageTestReceiver::checkPing);
X_REGISTER_MESSAGE_RECEIVER(MessageTestReceiver, MessageTestText, &MessageTestReceiver::onText, nullptr);
X_REGISTER_MESSAGE_RECEIVER(MessageTestReceiver, MessageTestQuiet, &MessageTestReceiver::onQuiet, nullptr);
X_REGISTER_MESSAGE_RECEIVER(MessageTestReceiver, MessageTestMixed, &MessageTestReceiver::onMixed, nullptr);
X_REGISTER_MESSAGE_RECEIVER(MessageTestReceiver, MessageTestLagged, &MessageTestReceiver::onLagged, nullptr);
X_REGISTER_MESSAGE_RECEIVER(MessageTestOtherReceiver, MessageTestPing, &MessageTestOtherReceiver::onPing, nullptr);

MessageTestReceiver::MessageTestReceiver(const char* name)
{
    auto& pool = X_ObjectIDImplementation<MessageTestReceiver>::instance();
    m_id = pool.allocateID(this);
    // The name is attached to the object number, so the number is allocated first. Without a name
    // the object has its number only.
    if (name) {
        pool.setName(m_id.getObjectNumber(), name);
    }
}

MessageTestReceiver::~MessageTestReceiver()
{
    X_ObjectIDImplementation<MessageTestReceiver>::instance().freeID(m_id);
}

void MessageTestReceiver::onPing(const MessageTestPing& message)
{
    // m_journal may point to another object's log, which then has to outlive this receiver's use
    // of it.
    m_journal->push_back("T_Ping(" + std::to_string(message.getValue()) + ")");
}

void MessageTestReceiver::checkPing(const MessageTestPing& message)
{
    // Refused messages count too: a value of -1 raises the count and then the exception.
    ++m_checks;
    if (message.getValue() < 0) {
        O_Exception::raise<X_MessageCheckSyntaxException>("T_Ping takes no negative value, got %d", message.getValue());
    }
}

void MessageTestReceiver::onText(const MessageTestText& message)
{
    m_journal->push_back("T_Text(" + message.getText() + ")");
}

void MessageTestReceiver::onQuiet(const MessageTestQuiet&)
{
    m_journal->push_back("T_Quiet()");
}

void MessageTestReceiver::onMixed(const MessageTestMixed& message)
{
    char text[256];
    // The message prints its own arguments, so the line follows its format string.
    message.printArguments(text, sizeof text);
    m_journal->push_back(std::string("T_Mixed(") + text + ")");
}

void MessageTestReceiver::onLagged(const MessageTestLagged& message)
{
    m_lastLag = message.getTimeUpdate().getDelta();
    m_journal->push_back("T_Lag(" + std::to_string(message.m_value) + ")");
}

MessageTestOtherReceiver::MessageTestOtherReceiver()
{
    m_id = X_ObjectIDImplementation<MessageTestOtherReceiver>::instance().allocateID(this);
}

MessageTestOtherReceiver::~MessageTestOtherReceiver()
{
    X_ObjectIDImplementation<MessageTestOtherReceiver>::instance().freeID(m_id);
}
