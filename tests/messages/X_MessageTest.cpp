/*
 * Exercises message classes from registration to delivery, along with pooled cloning, copying,
 * resetting, text parsing and a table that pairs names with object IDs. The registry and its pools
 * are state shared by the tests, so a test that adds receiver pairs takes them out again, and
 * counts are compared with readings taken earlier in the same test. Clones are borrowed from the
 * pool of their registration and have to be released, while messages built on the stack stay
 * outside it. Errors arrive as exceptions thrown by pointer, whose text is then searched for the
 * class or script name concerned.
 */
#include "messages/X_Message.h"

#include "messages/X_MessageAllocator.h"
#include "messages/X_MessageException.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_MessageRegistration.h"
#include "tests/messages/MessageTestClasses.h"

#include "O_Compat.h"
#include "O_Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
// Runs the action and returns the text of the E it throws. The handlers are tried in order, so the
// specific E* has to stand before the general O_Exception*. Another exception or none at all
// records a failure and yields an empty string, so a caller's search for a name in it fails as
// well. E cannot be deduced and is named at each call.
template <class E> std::string expectThrow(auto&& action)
{
    try {
        action();
    } catch (E* e) {
        return e->getErrorMessage();
    } catch (O_Exception* e) {
        ADD_FAILURE() << "another exception: " << e->getErrorMessage();
        return {};
    }
    ADD_FAILURE() << "nothing thrown";
    return {};
}

// Sanitizer runtimes bring their own operator new, which takes precedence over the base library's counters.
bool messageCountersAreOurs()
{
    // The operators are called directly because a compiler may leave out the allocation of a
    // matched new and delete expression. If the count stays put, another operator new is in place
    // and the allocation figures mean nothing.
    const auto before = O_Memory::getNewCount();
    ::operator delete(::operator new(4));
    return O_Memory::getNewCount() != before;
}

// Puts a message's arguments into one string, so that a single comparison covers all that are
// printed. Text that would pass 256 bytes is cut by printArguments.
std::string printed(const X_Message& message)
{
    char text[256];
    message.printArguments(text, sizeof text);
    return text;
}

TEST(XMessageRegistryTest, staticRegistrationsBindReceiverClassesToMessageClasses)
{
    X_MessageRegistration* ping = X_MessageRegistry::find("t_PING");
    ASSERT_NE(ping, nullptr) << "script names match regardless of letter case";
    EXPECT_STREQ(ping->getScriptName(), "T_Ping");
    EXPECT_EQ(ping->className, "MessageTestPing");
    EXPECT_EQ(ping->records.size(), 2u) << "two receiver classes, one registration";

    // A registration keeps one record for each receiver class, found by the class ID of that
    // receiver. This one was registered with a check function and the other receiver's without,
    // and the record points back to the registration that holds it.
    X_MessageReceiverRecord* record = ping->findRecord(X_ObjectIDImplementation<MessageTestReceiver>::getClassID());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->receiverClassName, "MessageTestReceiver");
    EXPECT_NE(record->check, nullptr);
    EXPECT_EQ(record->registration, ping);
    EXPECT_EQ(ping->findRecord(X_ObjectIDImplementation<MessageTestOtherReceiver>::getClassID())->check, nullptr);

    // No symbol of that file is used, so a linker that picks objects from a static library on
    // demand would drop it together with its registrar. A null here points to the way the tests
    // are linked.
    EXPECT_NE(X_MessageRegistry::find("T_Unreferenced"), nullptr) << "a registrar from an unreferenced file";
}

TEST(XMessageRegistryTest, lookingUpAnUnknownNameInsertsNothing)
{
    const int pairs = X_MessageRegistry::getPairCount();
    MessageTestOrphan orphan;
    // A lookup that inserted on a miss, as operator[] of a std::map does, would raise the pair
    // count and leave a registration without a prototype for the walk below to meet.
    orphan.findRegistration();
    EXPECT_EQ(orphan.getRegistration(), nullptr);
    EXPECT_EQ(X_MessageRegistry::find("T_Orphan"), nullptr);
    EXPECT_EQ(X_MessageRegistry::getPairCount(), pairs);
    for (X_MessageRegistration* r = X_MessageRegistry::first(); r; r = X_MessageRegistry::next(*r)) {
        EXPECT_NE(r->prototype, nullptr) << "every registration the walk sees has a prototype";
    }
}

TEST(XMessageRegistryTest, registrationsWalkInCaseInsensitiveNameOrder)
{
    // The empty string sorts before any other name, so the first comparison needs no special case.
    // The strict comparison also rules out two registrations whose names differ in case alone.
    std::string previous;
    int count = 0;
    for (X_MessageRegistration* r = X_MessageRegistry::first(); r; r = X_MessageRegistry::next(*r)) {
        const std::string name = r->getScriptName();
        EXPECT_LT(_stricmp(previous.c_str(), name.c_str()), 0) << previous << " before " << name;
        previous = name;
        ++count;
    }
    // A lower bound leaves room for further test messages, yet fails if the walk is empty and the
    // loop has compared nothing.
    EXPECT_GE(count, 5);
}

TEST(XMessageRegistryTest, unregisteringOneReceiverClassLeavesTheOtherAndTheLastTakesTheRegistration)
{
    const int pairs = X_MessageRegistry::getPairCount();
    ASSERT_EQ(X_MessageRegistry::find("T_Loose"), nullptr);
    // A pair is one receiver class with one message class. The first call creates the registration
    // and the second adds a record to it, so the name is found once while the pair count rises by
    // two.
    registerMessageReceiver<MessageTestOtherReceiver, MessageTestLoose>(
        [](MessageTestOtherReceiver& r, MessageTestLoose& m) { r.onLoose(m); }, nullptr);
    registerMessageReceiver<MessageTestReceiver, MessageTestLoose>([](MessageTestReceiver&, MessageTestLoose&) {},
                                                                   nullptr);
    X_MessageRegistration* loose = X_MessageRegistry::find("T_Loose");
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->records.size(), 2u);
    EXPECT_EQ(X_MessageRegistry::getPairCount(), pairs + 2);

    unregisterMessageReceiver<MessageTestReceiver, MessageTestLoose>();
    // The same pointer has to come back: a registration stays in place as long as it has a record
    // left.
    ASSERT_EQ(X_MessageRegistry::find("T_Loose"), loose);
    MessageTestOtherReceiver receiver;
    MessageTestLoose message;
    X_MessageReceiverRecord* record = loose->findRecord(receiver.getObjectID().getClassID());
    ASSERT_NE(record, nullptr);
    // Delivers by hand: the record's adaptor turns the object number into a live receiver and
    // passes it and the message to the handler.
    record->receiver->invoke(receiver.getObjectID().getObjectNumber(), record->handler, message);
    EXPECT_EQ(receiver.m_loose, 1) << "the remaining pair still delivers";

    // Removing the last record removes the registration too, which brings the registry back to the
    // state the test began with.
    unregisterMessageReceiver<MessageTestOtherReceiver, MessageTestLoose>();
    EXPECT_EQ(X_MessageRegistry::find("T_Loose"), nullptr);
    EXPECT_EQ(X_MessageRegistry::getPairCount(), pairs);
}

TEST(XMessageRegistryTest, anAdaptorCallsNothingForADeadNumberAndRefusesAForeignClass)
{
    X_MessageRegistration* ping = X_MessageRegistry::find("T_Ping");
    X_MessageReceiverRecord* record = ping->findRecord(X_ObjectIDImplementation<MessageTestReceiver>::getClassID());
    int number;
    {
        // The inner block ends the receiver's life while its number is kept, which gives the
        // checks below a number that once was live.
        MessageTestReceiver receiver;
        number = receiver.getObjectID().getObjectNumber();
        EXPECT_TRUE(record->receiver->isLiveReceiver(number));
    }
    EXPECT_FALSE(record->receiver->isLiveReceiver(number));
    MessageTestPing message;
    record->receiver->invoke(number, record->handler, message); // nobody there: nothing happens

    MessageTestReceiver receiver;
    // The twin shares the script name of MessageTestPing regardless of case but is another C++
    // class, so a match by name alone would hand the handler a message of the wrong type.
    MessageTestPingTwin twin;
    const std::string text = expectThrow<X_MessageException>(
        [&] { record->receiver->invoke(receiver.getObjectID().getObjectNumber(), record->handler, twin); });
    EXPECT_NE(text.find("MessageTestPingTwin"), std::string::npos) << text;
    // The colon matters: "MessageTestPing" is also the beginning of "MessageTestPingTwin", so
    // without it the search would succeed on the twin's name and prove nothing about the expected
    // class.
    EXPECT_NE(text.find("class MessageTestPing:"), std::string::npos) << text;
    // An empty log shows that the refusal came before the handler ran.
    EXPECT_TRUE(receiver.m_log.empty());
}

TEST(XMessagePoolTest, cloneAndReleaseRecycleNodesAndAllocateNothingOnceWarm)
{
    // The source lives on the stack and takes no node, so the pool figures count clones.
    MessageTestPing source;
    source.setValue(11);
    X_MessageAllocatorBase& pool = *X_MessageRegistry::find("T_Ping")->allocator;
    // Warm up: the pool holds at least two nodes afterwards.
    X_Message* warm = source.clone();
    // This clone is made while the first is still out, which forces a second node into existence.
    // Each pass of the loop below also has two clones out at a time, so the pool need not grow
    // there.
    X_Message::release(source.clone());
    X_Message::release(warm);
    const int freeNodes = pool.getFreeCount();
    const int used = pool.getUsedCount();

    // Has to run before the two readings that follow, since it allocates and frees memory itself.
    const bool counted = messageCountersAreOurs();
    const auto news = O_Memory::getNewCount();
    const auto deletes = O_Memory::getDeleteCount();
    for (int i = 0; i < 100; ++i) {
        X_Message* a = source.clone();
        X_Message* b = a->clone();
        X_Message::release(a);
        X_Message::release(b);
    }
    // Both differences are taken before the first expectation, as the test macros may allocate
    // memory of their own.
    const auto newCount = O_Memory::getNewCount() - news;
    const auto deleteCount = O_Memory::getDeleteCount() - deletes;
    if (counted) {
        EXPECT_EQ(newCount, 0);
        EXPECT_EQ(deleteCount, 0);
    }
    EXPECT_EQ(pool.getUsedCount(), used) << "every clone went back";
    EXPECT_EQ(pool.getFreeCount(), freeNodes);

    X_Message* first = source.clone();
    X_Message* second = source.clone();
    X_Message::release(first);
    EXPECT_EQ(source.clone(), first) << "the most recently freed node is reused first";
    // The pointer now stands for the new clone that took over the slot, so this is that clone's
    // first release and not a second one of the old.
    X_Message::release(first);
    X_Message::release(second);
}

TEST(XMessagePoolTest, aCloneHasTheSourcesRegistrationReceiverAndArguments)
{
    MessageTestMixed source;
    source.m_int = 42;
    source.m_string = "copied";
    std::strcpy(source.m_buffer, "abc");
    X_Message* clone = source.clone();
    ASSERT_NE(dynamic_cast<MessageTestMixed*>(clone), nullptr);
    EXPECT_EQ(clone->getRegistration(), X_MessageRegistry::find("T_Mixed"));
    // Comparing the printed text covers the default arguments as well as the three that were
    // changed.
    EXPECT_EQ(printed(*clone), printed(source));
    EXPECT_EQ(clone->getReceiverObjectNumber(), -1);
    X_Message::release(clone);
}

TEST(XMessagePoolTest, cloningOrReleasingWithoutAPoolIsAClearError)
{
    // An orphan has no registration and therefore no pool to clone from. The error has to carry
    // the script name, which tells a reader which message is concerned.
    MessageTestOrphan orphan;
    EXPECT_NE(expectThrow<X_MessageException_NoneDefined>([&] { (void)orphan.clone(); }).find("T_Orphan"),
              std::string::npos);
    MessageTestPing gameMade;
    // A message built on the stack did not come from a pool. Release has to refuse it, although
    // its script name does have a registration with a pool.
    EXPECT_NE(expectThrow<X_MessageException_NoneDefined>([&] { X_Message::release(&gameMade); }).find("T_Ping"),
              std::string::npos);
    // Null is accepted quietly; an exception here would leave the test body and fail it.
    X_Message::release(nullptr);
}

TEST(XMessagePoolTest, cloningThroughARegistrationOfAnotherClassIsRefused)
{
    MessageTestPingTwin twin; // "t_ping" finds the registration of MessageTestPing
    // Read before the attempt, so that a node taken for the clone and not returned on the refusal
    // shows as a difference.
    const int used = X_MessageRegistry::find("T_Ping")->allocator->getUsedCount();
    const std::string text = expectThrow<X_MessageException>([&] { (void)twin.clone(); });
    EXPECT_NE(text.find("MessageTestPingTwin"), std::string::npos) << text;
    EXPECT_EQ(X_MessageRegistry::find("T_Ping")->allocator->getUsedCount(), used) << "the half-made clone went back";
}

TEST(XMessagePoolTest, releasingTwiceIsRefusedInEveryBuildAndChangesNothing)
{
    MessageTestPing source;
    X_Message* clone = source.clone();
    X_Message::release(clone);
    const X_MessageAllocatorBase* pool = X_MessageRegistry::find("T_Ping")->allocator.get();
    const int used = pool->getUsedCount();
    const int free = pool->getFreeCount();
    // The pointer is kept past its release on purpose. The refusal has to name the class although
    // the message has already gone back.
    const std::string text = expectThrow<X_MessageException>([&] { X_Message::release(clone); });
    EXPECT_NE(text.find("MessageTestPing"), std::string::npos) << text;
    EXPECT_EQ(pool->getUsedCount(), used);
    EXPECT_EQ(pool->getFreeCount(), free) << "the slot is not freed twice, so it cannot be handed out twice";
    // A slot entered twice in the free list would serve both of these calls, and two owners would
    // then write to one message.
    X_Message* a = source.clone();
    X_Message* b = source.clone();
    EXPECT_NE(a, b);
    X_Message::release(a);
    X_Message::release(b);
}

TEST(XMessageTemplateTest, copyTakesEveryLevelAndFlagAndIgnoresItself)
{
    MessageTestPing a;
    a.setValue(3);
    a.copy(a);
    EXPECT_EQ(a.getValue(), 3);
    EXPECT_TRUE(a.isArgumentPresent());

    MessageTestPing reset;
    reset.reset(); // every level cleared
    EXPECT_EQ(reset.getValue(), 0);
    EXPECT_FALSE(reset.isInitialised());
    // Each level of the class hierarchy keeps its own flag, and the qualified calls read them one
    // by one: the message itself, its family and the base.
    EXPECT_FALSE(reset.MessageTestFamily::isInitialised());
    EXPECT_FALSE(reset.X_Message::isInitialised());

    MessageTestPing b;
    // Here b starts out initialised and the source is not, so a copy that left the flags alone
    // would show up in the checks that follow.
    b.copy(reset);
    EXPECT_EQ(b.getValue(), 0);
    EXPECT_FALSE(b.isInitialised()) << "the level's flag comes from the source";
    EXPECT_FALSE(b.MessageTestFamily::isInitialised());
    EXPECT_TRUE(b.X_Message::isInitialised()) << "the base level sets its own";
    EXPECT_FALSE(b.isArgumentPresent());

    b.copy(a);
    EXPECT_EQ(b.getValue(), 3);
    EXPECT_TRUE(b.isInitialised());
    EXPECT_TRUE(b.isArgumentPresent());
}

TEST(XMessageTemplateTest, resetClearsOnlyItsLevelAndBelow)
{
    MessageTestMixed m;
    m.reset();
    EXPECT_EQ(m.m_float, 0.0f);
    EXPECT_EQ(m.m_int, 0);
    EXPECT_FALSE(m.m_flag);
    EXPECT_EQ(m.m_string, "");
    EXPECT_STREQ(m.m_buffer, "");
    m.m_int = 9;
    // Reset clears a level while its flag is set and drops the flag. The first call dropped it, so
    // this one finds nothing to do and the 9 stays.
    m.reset();
    EXPECT_EQ(m.m_int, 9) << "a cleared level is not reset again";
}

TEST(XMessageTemplateTest, printAndParseUseTheFormatAndEveryArgumentType)
{
    MessageTestMixed m;
    EXPECT_EQ(printed(m), "1.500000, -2, 3, 0xab, 1, q, str, buf");
    // The values stand in the order in which they are printed. 25% becomes 0.25, 4000000000 is
    // beyond a signed 32-bit int and needs the unsigned path, and the quotes keep the comma of "a,
    // b" from ending the argument.
    m.parseArguments("25%, -7, 4000000000, 0x1f, off, Z, \"a, b\", xyz");
    EXPECT_FLOAT_EQ(m.m_float, 0.25f);
    EXPECT_EQ(m.m_int, -7);
    EXPECT_EQ(m.m_unsigned, 4000000000u);
    EXPECT_EQ(m.m_hex, 0x1fu);
    EXPECT_FALSE(m.m_flag);
    EXPECT_EQ(m.m_char, 'Z');
    EXPECT_EQ(m.m_string, "a, b");
    EXPECT_STREQ(m.m_buffer, "xyz");
    EXPECT_TRUE(m.isArgumentPresent());

    char small[12];
    m.printArguments(small, sizeof small);
    // Twelve bytes hold eleven characters and the terminator: eight for 0.250000, two for the
    // separator and one for the minus sign of -7.
    EXPECT_STREQ(small, "0.250000, -") << "cut to the buffer, terminated";
    EXPECT_EQ(printed(MessageTestQuiet()), "");
}

TEST(XMessageTemplateTest, anOverlongStringIsRefusedAndNothingIsStored)
{
    MessageTestMixed m;
    expectThrow<X_MessageParsingException_Generic>([&] { m.parseArguments("1, 2, 3, 0x4, 1, c, s, 12345678"); });
    EXPECT_STREQ(m.m_buffer, "buf") << "8 characters do not fit 8 bytes with the terminator";
    MessageTestText t;
    // Fifteen characters are the longest text this message takes. The sixteenth brings a refusal
    // below, and the earlier text is kept.
    t.parseArguments("fifteen_chars__");
    EXPECT_EQ(t.getText(), "fifteen_chars__");
    expectThrow<X_MessageParsingException_Generic>([&] { t.parseArguments("sixteen_chars___"); });
    EXPECT_EQ(t.getText(), "fifteen_chars__");
}

TEST(XMessageNameTableTest, namesMatchRegardlessOfCaseAndRebindingKeepsTheOldReverseEntry)
{
    X_MessageNameTable table;
    table.bind(X_ObjectID(1, 2), "Activator");
    X_ObjectID id;
    ASSERT_TRUE(table.find("ACTIVATOR", id));
    EXPECT_EQ(id, X_ObjectID(1, 2));
    std::string name;
    ASSERT_TRUE(table.findName(X_ObjectID(1, 2), name));
    // Names are stored in lower case, so the reverse lookup returns that form and not the spelling
    // used in bind.
    EXPECT_EQ(name, "activator");

    // The two directions are kept apart: the name now leads to 1:3, while the entry from 1:2 to
    // the name remains.
    table.bind(X_ObjectID(1, 3), "activator");
    ASSERT_TRUE(table.find("activator", id));
    EXPECT_EQ(id, X_ObjectID(1, 3));
    EXPECT_TRUE(table.findName(X_ObjectID(1, 2), name)) << "the first ID keeps its name";

    // With 100 letters in the other case, the match succeeds if neither storing nor comparing
    // stops early.
    const std::string longName(100, 'N');
    table.bind(X_ObjectID(4, 4), longName);
    EXPECT_TRUE(table.find(std::string(100, 'n'), id));

    X_MessageNameTable copy;
    copy = table;
    // The copy has to hold entries of its own, since emptying the source must not reach it.
    table.removeAll();
    EXPECT_FALSE(table.find("activator", id));
    EXPECT_TRUE(copy.find("Activator", id));
}
} // namespace
