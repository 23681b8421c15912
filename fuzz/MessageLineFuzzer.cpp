// Script lines from anywhere (console, scripts, save games) through the parser: any byte sequence must end in a
// message or in the message system's exception, never in a crash, an overflow or a leaked message.

#include "messages/X_Message.h"
#include "messages/X_MessageAllocator.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_MessageRegistration.h"
#include "messages/X_MessageTemplate.h"
#include "messages/X_ObjectIDImplementation.h"

#include "O_Exception.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

class FuzzMessage_Every final
    : public X_MessageTemplate<FuzzMessage_Every, X_Message, "F_Every", "%f, %i, %u, 0x%x, %d, %c, %s, %s">
{
public:
    float m_float = 0.0f;
    int m_int = 0;
    unsigned m_unsigned = 0;
    unsigned m_hex = 0;
    bool m_flag = false;
    char m_char = 0;
    std::os m_string;
    char m_small[4] = "";
    X_MESSAGE_ARGUMENTS(&FuzzMessage_Every::m_float, &FuzzMessage_Every::m_int, &FuzzMessage_Every::m_unsigned,
                        &FuzzMessage_Every::m_hex, &FuzzMessage_Every::m_flag, &FuzzMessage_Every::m_char,
                        &FuzzMessage_Every::m_string, &FuzzMessage_Every::m_small)
};

class FuzzMessage_Text final : public X_MessageTemplate<FuzzMessage_Text, X_Message, "F_Text", "%s">
{
public:
    char m_text[16] = "";
    X_MESSAGE_ARGUMENTS(&FuzzMessage_Text::m_text)
};

class FuzzMessage_Empty final : public X_MessageTemplate<FuzzMessage_Empty, X_Message, "F_Empty", "">
{
};

class FuzzReceiver
{
public:
    explicit FuzzReceiver(const char* name)
    {
        auto& pool = X_ObjectIDImplementation<FuzzReceiver>::instance();
        m_id = pool.allocateID(this);
        pool.setName(m_id.getObjectNumber(), name);
    }
    FuzzReceiver(const FuzzReceiver&) = delete;
    FuzzReceiver& operator=(const FuzzReceiver&) = delete;

    void onEvery(const FuzzMessage_Every& m)
    {
        char printed[64];
        m.printArguments(printed, sizeof printed);
        m_count += printed[0];
    }
    // Refuses one value, so the check's exception path runs too.
    void checkText(const FuzzMessage_Text& m)
    {
        if (m.m_text[0] == '!') {
            O_Exception::raise<X_MessageCheckSyntaxException>("refused");
        }
    }
    void onText(const FuzzMessage_Text& m) { m_count += m.m_text[0]; }
    void onEmpty(const FuzzMessage_Empty&) { ++m_count; }

    X_ObjectID m_id;
    int m_count = 0;
};

X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, FuzzMessage_Every, &FuzzReceiver::onEvery, nullptr);
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, FuzzMessage_Text, &FuzzReceiver::onText, &FuzzReceiver::checkText);
X_REGISTER_MESSAGE_RECEIVER(FuzzReceiver, FuzzMessage_Empty, &FuzzReceiver::onEmpty, nullptr);

namespace {
int usedMessages()
{
    int used = 0;
    for (X_MessageRegistration* r = X_MessageRegistry::first(); r; r = X_MessageRegistry::next(*r)) {
        used += r->allocator->getUsedCount();
    }
    return used;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FuzzReceiver gate("Gate");
    static FuzzReceiver other("Other");
    static X_MessageNameTable names = [] {
        X_MessageNameTable table;
        table.bind(other.m_id, "this");
        return table;
    }();

    const std::string line(reinterpret_cast<const char*>(data), size); // may hold zero bytes: the line ends there
    const int before = usedMessages();
    try {
        X_Message* message = X_Message::parseOrReportWithNames(line.c_str(), names, "fuzz");
        X_MessageQueue::send(message, X_ObjectID(), &names, &names);
        X_Message::release(message);
    } catch (O_Exception* e) {
        (void)e->getErrorMessage();
    }
    if (usedMessages() != before || X_MessageQueue::getPendingCount() != 0) {
        std::abort(); // a message was lost or left queued
    }
    return 0;
}
