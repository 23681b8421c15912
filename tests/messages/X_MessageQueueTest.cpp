/*
 * Checks when and in what order X_MessageQueue delivers messages, and what it reports when it
 * can't. Sends deliver at once unless an X_MessageLock is held, in which case they wait for the
 * outermost release. Receivers write into a shared journal, so the order of its entries is the
 * order of delivery, and a relay runs a test's own action inside its handler to provoke nested
 * sends and exceptions. Queue, locks, sinks and filters are static state shared between tests, so
 * the fixture resets the sinks it uses and checks that nothing is left pending or locked.
 */
#include "messages/X_MessageQueue.h"

#include "messages/X_Message.h"
#include "messages/X_MessageAllocator.h"
#include "messages/X_MessageException.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_MessageRegistration.h"
#include "messages/X_ObjectIDImplementation.h"
#include "tests/messages/MessageTestClasses.h"

#include "O_Memory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Receives T_Text and does what the test tells it to, in the middle of its handler.
class QueueTestRelay
{
public:
    // The ID is tied to this object's address until the destructor frees it. That is why copying
    // is deleted: a copy would free the same ID a second time.
    QueueTestRelay() { m_id = X_ObjectIDImplementation<QueueTestRelay>::instance().allocateID(this); }
    ~QueueTestRelay() { X_ObjectIDImplementation<QueueTestRelay>::instance().freeID(m_id); }
    QueueTestRelay(const QueueTestRelay&) = delete;
    QueueTestRelay& operator=(const QueueTestRelay&) = delete;

    // Writes one entry before the action and one after it, so whatever the action delivers appears
    // between them. If the action throws, "relay done" is missing. m_journal must be set
    // beforehand, as it is used unchecked.
    void onText(const MessageTestText& message)
    {
        m_journal->push_back("relay:" + message.getText());
        // Calling an empty std::function would throw std::bad_function_call, so a relay without an
        // action just writes its two entries.
        if (m_action) {
            m_action();
        }
        m_journal->push_back("relay done");
    }

    X_ObjectID m_id;
    std::vector<std::string>* m_journal = nullptr;
    std::function<void()> m_action;
};

X_REGISTER_MESSAGE_RECEIVER(QueueTestRelay, MessageTestText, &QueueTestRelay::onText, nullptr);

namespace {
// Owns a parsed message for the length of a test.
struct Parsed
{
    // If the parse throws, the constructor doesn't finish and the destructor doesn't run, so
    // release is not called on a message that was not made.
    explicit Parsed(const std::string& line, const X_MessageNameTable* names = nullptr)
        : message(X_Message::parse(line.c_str(), names))
    {}
    ~Parsed() { X_Message::release(message); }
    // A copy would release the same message twice.
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    X_Message* message;
};

// Gives "class:number", for example "12:3". The same form serves as receiver in a script line and
// is what the queue prints in warnings and traces.
std::string address(const X_ObjectID& id)
{
    return std::to_string(id.getClassID()) + ":" + std::to_string(id.getObjectNumber());
}

class XMessageQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The queue keeps a pointer to this member, so TearDown has to clear it before the fixture
        // is destroyed.
        X_MessageQueue::setWarningSink(&m_warnings);
        m_gate.m_journal = &m_journal;
        m_relay.m_journal = &m_journal;
    }
    void TearDown() override
    {
        X_MessageQueue::clearWarningSink();
        X_MessageQueue::clearSentTraceSink();
        X_MessageQueue::clearVerboseFilters();
        // Whatever is still queued or locked would carry over into the next test, since this state
        // outlives the fixture.
        EXPECT_EQ(X_MessageQueue::getPendingCount(), 0);
        EXPECT_TRUE(X_MessageQueue::isImmediate());
        EXPECT_EQ(X_MessageLock::getLockCount(), 0);
    }

    // The value is set before the receiver because setReceiver runs the receiver's check on the
    // message. The message lives on the stack, so under a lock the queue has to deliver from its
    // own copy after this function has returned.
    void sendPing(int value, X_ObjectID to)
    {
        MessageTestPing ping;
        ping.setValue(value);
        ping.setReceiver(to);
        X_MessageQueue::send(&ping, X_ObjectID());
    }
    // Queues without delivering; the message goes out with the next send or flush.
    void postPing(int value, X_ObjectID to)
    {
        MessageTestPing ping;
        ping.setValue(value);
        ping.setReceiver(to);
        X_MessageQueue::post(&ping, X_ObjectID());
    }
    // The text passes through the argument scanner, so blanks survive just inside quotes.
    void sendText(const char* text, X_ObjectID to)
    {
        MessageTestText message;
        message.parseArguments(text);
        message.setReceiver(to);
        X_MessageQueue::send(&message, X_ObjectID());
    }

    MessageTestSink m_warnings;
    std::vector<std::string> m_journal;
    MessageTestReceiver m_gate{"Gate"};
    QueueTestRelay m_relay;
};

// Sending doesn't take ownership: the same message goes out twice and is released once, by Parsed.
TEST_F(XMessageQueueTest, sendDeliversAtOnceAndTheSenderKeepsItsMessage)
{
    Parsed line("Gate->T_Ping(5);");
    X_MessageQueue::send(line.message, X_ObjectID());
    X_MessageQueue::send(line.message, X_ObjectID());
    EXPECT_EQ(m_journal, (std::vector<std::string>{"T_Ping(5)", "T_Ping(5)"}));
    EXPECT_TRUE(m_warnings.m_texts.empty()) << m_warnings.joined();
}

// Without a lock a nested send empties the queue before it returns. The posted ping 1 is ahead, so
// it arrives first, then ping 2, and both come before "relay done".
TEST_F(XMessageQueueTest, aMessageSentFromAHandlerArrivesBeforeTheHandlerReturnsAfterEarlierOnes)
{
    m_relay.m_action = [&] {
        postPing(1, m_gate.getObjectID());
        sendPing(2, m_gate.getObjectID());
    };
    sendText("go", m_relay.m_id);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"relay:go", "T_Ping(1)", "T_Ping(2)", "relay done"}));
}

// During the flush the relay's nested send just queues its message. The queue then holds ping 1
// and ping 9, so "relay done" precedes both, unlike in the case without a lock.
TEST_F(XMessageQueueTest, aLockDefersDeliveryUntilTheOutermostReleaseThenKeepsPostingOrder)
{
    m_relay.m_action = [&] { sendPing(9, m_gate.getObjectID()); };
    {
        X_MessageLock outer;
        sendText("first", m_relay.m_id);
        {
            X_MessageLock inner;
            sendPing(1, m_gate.getObjectID());
        }
        EXPECT_TRUE(m_journal.empty()) << "an inner release delivers nothing";
        EXPECT_FALSE(X_MessageQueue::isImmediate());
        EXPECT_EQ(X_MessageLock::getLockCount(), 1);
    }
    // The relay's own send during the flush is queued behind the ping posted before it.
    EXPECT_EQ(m_journal, (std::vector<std::string>{"relay:first", "relay done", "T_Ping(1)", "T_Ping(9)"}));
}

// A lock gives up its hold once. The second releaseLock and the destructor change nothing, so the
// count doesn't drop below zero.
TEST_F(XMessageQueueTest, releaseLockFlushesEarlyAndTheScopeEndAddsNothing)
{
    X_MessageLock lock;
    sendPing(3, m_gate.getObjectID());
    lock.releaseLock();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"T_Ping(3)"}));
    EXPECT_TRUE(X_MessageQueue::isImmediate());
    lock.releaseLock();
}

// The exception leaves releaseLock, but the lock has already been given up by then. Ping 4 stays
// queued and goes out ahead of ping 5 with the next send.
TEST_F(XMessageQueueTest, aHandlerThatThrowsInTheFinalFlushStillEndsTheLock)
{
    m_relay.m_action = [] { O_Exception::raise<X_MessageException>("the relay broke"); };
    X_MessageLock lock;
    sendText("bad", m_relay.m_id);
    sendPing(4, m_gate.getObjectID());
    EXPECT_THROW(lock.releaseLock(), X_MessageException*);
    EXPECT_EQ(X_MessageLock::getLockCount(), 0);
    EXPECT_TRUE(X_MessageQueue::isImmediate());
    EXPECT_EQ(X_MessageQueue::getPendingCount(), 1) << "the message behind the failure waits";
    sendPing(5, m_gate.getObjectID());
    EXPECT_EQ(m_journal, (std::vector<std::string>{"relay:bad", "T_Ping(4)", "T_Ping(5)"}));
}

// An exception leaving a destructor would end the program, so a lock that ends with its scope
// sends the handler's error to the warning sink.
TEST_F(XMessageQueueTest, aLockEndingItsScopeReportsAFailingHandlerInsteadOfThrowing)
{
    m_relay.m_action = [] { O_Exception::raise<X_MessageException>("the relay broke"); };
    {
        X_MessageLock lock;
        sendText("bad", m_relay.m_id);
    }
    EXPECT_EQ(m_warnings.joined(), "the relay broke\n");
    EXPECT_EQ(X_MessageLock::getLockCount(), 0);

    m_warnings.m_texts.clear();
    try {
        X_MessageLock lock;
        sendText("bad", m_relay.m_id);
        // Here the lock is destroyed while another exception is unwinding. It still flushes, the
        // relay's error becomes a warning, and the scope's own exception arrives unchanged.
        O_Exception::raise<X_MessageCheckSyntaxException>("the scope failed");
    } catch (X_MessageCheckSyntaxException* e) {
        EXPECT_STREQ(e->getErrorMessage(), "the scope failed");
    }
    EXPECT_EQ(m_warnings.joined(), "the relay broke\n");
}

// With no lock held the handler's exception reaches the sender. Ping 6, posted before the throw,
// stays queued and is delivered ahead of "good".
TEST_F(XMessageQueueTest, aHandlerExceptionPassesOutOfSendAndTheMessagesBehindItWait)
{
    m_relay.m_action = [&] {
        postPing(6, m_gate.getObjectID());
        O_Exception::raise<X_MessageException>("the relay broke");
    };
    EXPECT_THROW(sendText("bad", m_relay.m_id), X_MessageException*);
    EXPECT_EQ(X_MessageQueue::getPendingCount(), 1);
    m_relay.m_action = nullptr;
    sendText("good", m_relay.m_id);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"relay:bad", "T_Ping(6)", "relay:good", "relay done"}));
}

TEST_F(XMessageQueueTest, handlersThatKeepSendingAreStoppedAtTheDepthLimit)
{
    int depth = 0;
    m_relay.m_journal = nullptr;
    std::vector<std::string> ignored;
    // Keeps the several hundred entries of the recursion out of the shared journal.
    m_relay.m_journal = &ignored;
    m_relay.m_action = [&] {
        ++depth;
        sendText("again", m_relay.m_id);
    };
    const int used = X_MessageRegistry::find("T_Text")->allocator->getUsedCount();
    try {
        sendText("again", m_relay.m_id);
        ADD_FAILURE() << "no limit";
    } catch (X_MessageException* e) {
        EXPECT_NE(std::string(e->getErrorMessage()).find("256 deep"), std::string::npos) << e->getErrorMessage();
    }
    // depth counts handler runs: kMaxSendDepth of them take place, and the send made by the last
    // one is refused.
    EXPECT_EQ(depth, X_MessageQueue::kMaxSendDepth);
    // Copies still in use when the exception unwinds have to return to the allocator as well.
    EXPECT_EQ(X_MessageRegistry::find("T_Text")->allocator->getUsedCount(), used) << "every message went back";
}

// The receiver is looked up again at delivery, so an object destroyed between posting and flush
// leads to a warning and not to a call. If it is already gone at posting, a second warning comes
// first, and the message is queued all the same.
TEST_F(XMessageQueueTest, aReceiverThatIsGoneAtPostingOrDeliveryNeverSeesItsMessage)
{
    auto doomed = std::make_unique<MessageTestReceiver>();
    doomed->m_journal = &m_journal;
    Parsed line(address(doomed->getObjectID()) + "->T_Ping(1);");
    // Has to be read now, because doomed is null after the reset below.
    const std::string id = address(doomed->getObjectID());
    {
        X_MessageLock lock;
        X_MessageQueue::send(line.message, X_ObjectID());
        doomed.reset();
    }
    EXPECT_EQ(m_warnings.joined(), "Tried to send message to invalid receiver " + id + "\n");

    m_warnings.m_texts.clear();
    X_MessageQueue::send(line.message, X_ObjectID());
    EXPECT_EQ(m_warnings.joined(), "Message posted to invalid receiver " + id +
                                       "\nTried to send message to invalid "
                                       "receiver " +
                                       id + "\n");
    EXPECT_TRUE(m_journal.empty());
}

// The message remembers the name it was addressed by. At send time that name is looked up in the
// second table, so the ping goes to second instead of placeholder; first is bound nowhere and has
// to stay untouched.
TEST_F(XMessageQueueTest, namesBoundAtParseTimeReachWhatTheSendTimeTableBindsNow)
{
    MessageTestReceiver placeholder, first, second;
    MessageTestOtherReceiver otherClass;
    first.m_journal = &m_journal;
    second.m_journal = &m_journal;
    X_MessageNameTable parseNames;
    parseNames.bind(placeholder.getObjectID(), "Activator");
    Parsed line("activator->T_Ping(4);", &parseNames);

    X_MessageNameTable sendNames;
    sendNames.bind(second.getObjectID(), "activator");
    X_MessageQueue::send(line.message, X_ObjectID(), &parseNames, &sendNames);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"T_Ping(4)"}));
    EXPECT_TRUE(placeholder.m_log.empty());
    EXPECT_TRUE(first.m_log.empty());

    // Binding the name again replaces the earlier object.
    sendNames.bind(otherClass.getObjectID(), "activator");
    X_MessageQueue::send(line.message, X_ObjectID(), &parseNames, &sendNames);
    EXPECT_EQ(otherClass.m_pings, (std::vector<int>{4})) << "an object of another class gets its own class's record";

    // A name absent from the send-time table has no fallback to the object bound at parse time:
    // the message is dropped with a warning.
    X_MessageNameTable empty;
    X_MessageQueue::send(line.message, X_ObjectID(), &parseNames, &empty);
    EXPECT_EQ(m_journal.size(), 1u);
    EXPECT_NE(m_warnings.joined().find("Tried to send message to invalid receiver"), std::string::npos);
}

TEST_F(XMessageQueueTest, readdressingToAnotherClassTakesThatClasssRecord)
{
    MessageTestOtherReceiver other;
    MessageTestPing ping;
    ping.setReceiver(m_gate.getObjectID());
    ping.setReceiver(other.getObjectID());
    X_MessageQueue::send(&ping, X_ObjectID());
    // 7 is the value a MessageTestPing has when none is set. The last setReceiver wins, and the
    // handler is the one recorded for that class.
    EXPECT_EQ(other.m_pings, (std::vector<int>{7}));
    EXPECT_TRUE(m_journal.empty());
}

// MessageTestOtherReceiver has no record for T_Quiet. setReceiver therefore warns instead of
// checking, and send then treats the message as a broadcast that nobody receives.
TEST_F(XMessageQueueTest, aClassWithoutARecordIsWarnedAboutAndNothingIsChecked)
{
    MessageTestOtherReceiver other;
    MessageTestQuiet quiet;
    quiet.setReceiver(other.getObjectID());
    EXPECT_EQ(m_warnings.joined(), "Message syntax check tried on invalid type " + address(other.getObjectID()) + "\n");
    m_warnings.m_texts.clear();
    X_MessageQueue::send(&quiet, X_ObjectID());
    EXPECT_EQ(m_warnings.joined(), "Message \"T_Quiet\" broadcast doesn't have any broadcast receivers\n");

    MessageTestPing never; // never addressed: dropped without a word
    m_warnings.m_texts.clear();
    X_MessageQueue::send(&never, X_ObjectID());
    EXPECT_TRUE(m_warnings.m_texts.empty());
}

// With class 12, object 3 as receiver and 14:1 as sender the line would be "sent
// 'Gate'=12:3->T_Ping(5) from 14:1". Filters go by the sender's class, not by the receiver.
TEST_F(XMessageQueueTest, sentTracesNameReceiverArgumentsAndSenderUnlessTheSenderIsFiltered)
{
    MessageTestSink traces;
    X_MessageQueue::setSentTraceSink(&traces);
    MessageTestOtherReceiver sender;
    MessageTestPing ping;
    ping.setValue(5);
    ping.setReceiver(m_gate.getObjectID());
    X_MessageQueue::send(&ping, sender.getObjectID());
    EXPECT_EQ(traces.joined(), "sent '" + std::string("Gate'=") + address(m_gate.getObjectID()) + "->T_Ping(5) from " +
                                   address(sender.getObjectID()) + "\n");

    traces.m_texts.clear();
    X_MessageQueue::addVerboseFilter(sender.getObjectID().getClassID());
    // Adding the class twice is harmless, and a single clear removes it.
    X_MessageQueue::addVerboseFilter(sender.getObjectID().getClassID());
    X_MessageQueue::send(&ping, sender.getObjectID());
    EXPECT_TRUE(traces.m_texts.empty());
    X_MessageQueue::clearVerboseFilters();
    EXPECT_FALSE(X_MessageQueue::isVerboseFiltered(sender.getObjectID().getClassID()));
}

TEST_F(XMessageQueueTest, sentTracesRepeatTheReceiversNameAndTheArgumentsEscaped)
{
    MessageTestSink traces;
    X_MessageQueue::setSentTraceSink(&traces);
    // The raw escape character sits in the receiver's name and in the argument, and the trace has
    // to print both as the text \x1b.
    MessageTestReceiver named("Bad\x1b[2J");
    sendText("\"x\x1b[2J\"", named.getObjectID());
    const std::string text = traces.joined();
    EXPECT_EQ(text.rfind("sent 'Bad\\x1b[2J'=" + address(named.getObjectID()) + "->T_Text(", 0), 0u) << text;
    EXPECT_NE(text.find("x\\x1b[2J"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
}

// The handler gets the queue's copy, so reading 0.25 there shows that the lag is copied too.
TEST_F(XMessageQueueTest, theQueueCopiesTheLagWithTheMessage)
{
    MessageTestLagged lagged;
    lagged.setLag(X_TimeUpdate(0.25f, 10.0f, 1.0f));
    lagged.setReceiver(m_gate.getObjectID());
    X_MessageQueue::send(&lagged, X_ObjectID());
    EXPECT_FLOAT_EQ(m_gate.m_lastLag, 0.25f);
}

TEST_F(XMessageQueueTest, theRegistryDumpListsMessagesAndReceivers)
{
    MessageTestSink dump;
    X_MessageQueue::dumpRegisteredMessages(); // no sink: nothing
    X_MessageQueue::setMapDumpSink(&dump);
    X_MessageQueue::dumpRegisteredMessages();
    X_MessageQueue::clearMapDumpSink();
    const std::string text = dump.joined();
    EXPECT_EQ(text.rfind("\nRegistered Messages\n===================\n\n", 0), 0u) << text;
    EXPECT_NE(text.find("  T_Ping(%d) - direct\n"), std::string::npos);
    EXPECT_NE(text.find("\nReceivers\n=========\n\n"), std::string::npos);
    // The text stops at "R=0x" because the digits behind it are not fixed.
    const std::string receiver =
        "  \"MessageTestReceiver\" (CID=" + std::to_string(m_gate.getObjectID().getClassID()) + ", R=0x";
    const std::size_t at = text.find(receiver);
    // The search below starts at this position, so an entry listed under an earlier class doesn't
    // count.
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find("    T_Ping\n", at), std::string::npos);
    EXPECT_EQ(text.find("Broadcasts"), std::string::npos) << "no class is broadcast";
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
}

// first sets a position kept by the queue and next moves it on, so two walks can't be interleaved.
// The messages remain the registry's and are not released here.
TEST_F(XMessageQueueTest, theRegistryWalkGivesEveryPrototypeInNameOrder)
{
    std::vector<std::string> names;
    for (X_Message* m = X_MessageQueue::firstRegisteredMessage(); m; m = X_MessageQueue::nextRegistryEntry()) {
        names.push_back(m->getName());
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "T_Mixed"), names.end());
    // Compares without regard to case, so neighbouring names may differ in capitals without
    // breaking the order.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return _stricmp(a.c_str(), b.c_str()) < 0;
    }));
    EXPECT_EQ(X_MessageQueue::nextRegistryEntry(), nullptr) << "stays at the end";
}

// Sanitizer runtimes bring their own operator new, which takes precedence over the base library's counters.
bool messageQueueCountersAreOurs()
{
    // Calls the operators directly because a compiler may remove an unused new expression. If the
    // count doesn't move, another operator new is in place and the counters say nothing.
    const auto before = O_Memory::getNewCount();
    ::operator delete(::operator new(4));
    return O_Memory::getNewCount() != before;
}

TEST_F(XMessageQueueTest, parsingSendingAndReleasingAllocateNothingOnceWarm)
{
    MessageTestReceiver quiet("QuietGate");
    const auto cycle = [] {
        X_Message* m = X_Message::parseText("QuietGate->T_Quiet();");
        X_MessageQueue::send(m, X_ObjectID());
        X_Message::release(m);
    };
    // Each delivery adds to the log, 101 in total; growing the vector during the loop would be
    // counted as an allocation.
    quiet.m_log.reserve(200);
    // The first round may allocate, for example to fill the message's allocator, so it runs before
    // counting starts.
    cycle();
    if (!messageQueueCountersAreOurs()) {
        GTEST_SKIP() << "allocation functions replaced by a sanitizer runtime";
    }
    const auto news = O_Memory::getNewCount();
    for (int i = 0; i < 100; ++i) {
        cycle();
    }
    // Stored before the checks so that allocations made by gtest itself are not included.
    const auto newCount = O_Memory::getNewCount() - news;
    EXPECT_EQ(newCount, 0);
    EXPECT_EQ(quiet.m_log.size(), 101u);
}
} // namespace
