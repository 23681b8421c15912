/*
 * Tests drive a level state machine through script lines and direct calls, then compare what
 * reached the receivers. A definition is built in memory, written by the level writer, read back
 * by the level database and turned into message lists; each handler that runs sends its lines to
 * named receivers, which log them in one shared journal. Taking the journal empties it, so every
 * comparison covers just the deliveries since the previous one. Receivers are created before the
 * machines whose lines address them, and so outlive them.
 */
#include "scripting/X_LevelRuntimeFSM.h"

#include "leveldb/X_LevelDBFSM.h"
#include "messages/X_MessageAllocator.h"
#include "messages/X_MessageException.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageRegistration.h"
#include "messages/X_ObjectIDImplementation.h"
#include "scripting/X_LevelRuntimeFSMMessage.h"
#include "tests/scripting/ScriptTestReceiver.h"
#include "tools/levelwriter/LevelWriter.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_Random.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {
namespace lw = levelwriter;
using Journal = std::vector<ScriptTestDelivery>;

// A state machine on a definition that the level writer wrote and the level database read back.
class Machine
{
public:
    // Init comes before the lists are built, so the machine already carries its name when its own
    // lines are parsed; the chain test needs this, as its handlers address "Chain" itself. The
    // names table is for lines that use a bound word such as "activator". A bad line makes the
    // constructor throw, after both members exist, so both are still destroyed.
    Machine(const char* name, const lw::FSMDesc& desc, const X_MessageNameTable* names = nullptr)
    {
        O_MemoryFile out;
        lw::writeFSM(out, desc);
        O_MemoryFile in(out.getData(), out.getSize());
        m_definition.read(in);
        m_fsm.init(name, nullptr, &m_definition);
        m_fsm.buildMessageLists(names);
    }

    X_LevelRuntimeFSM& operator*() { return m_fsm; }
    X_LevelRuntimeFSM* operator->() { return &m_fsm; }

private:
    // The machine is given the address of this definition. Declaration order makes the definition
    // exist first and be destroyed last, so keep it above m_fsm.
    X_LevelDBFSM m_definition;
    X_LevelRuntimeFSM m_fsm;
};

// Parses the line as a level script would and sends it; the text of whatever is thrown, else nothing.
std::optional<std::string> fsmSendLine(const char* line, const X_MessageNameTable* names = nullptr, float lag = 0.0f)
{
    // Starts null because parsing itself may throw; the catch block then passes null to release
    // instead of an indeterminate pointer.
    X_Message* message = nullptr;
    try {
        X_MessageNameTable none;
        message = X_Message::parseWithNames(line, names ? *names : none);
        // Only lagged message types can hold a lag; for others the cast gives null and the lag
        // argument has no effect.
        if (auto* lagged = dynamic_cast<X_LaggedMessage*>(message)) {
            lagged->setLag(X_TimeUpdate(lag, 0.0f, 1.0f));
        }
        X_MessageQueue::send(message, X_ObjectID());
    } catch (O_Exception* e) {
        X_Message::release(message);
        return std::string(e->getErrorMessage());
    }
    X_Message::release(message);
    return std::nullopt;
}

// Swapping with an empty journal both returns the deliveries and clears the shared one, so a test
// that skips this call would see old entries in its next comparison.
Journal fsmDeliveries()
{
    Journal taken;
    taken.swap(ScriptTestReceiver::journal());
    return taken;
}

// Builds the expected record for a line made by laggedTexts: to("Player", 30) matches the delivery
// of "Player->ST_Lagged(30);" sent without lag.
ScriptTestDelivery to(const char* receiver, int value, float lag = 0.0f)
{
    return {receiver, "ST_Lagged(" + std::to_string(value) + ")", lag};
}

// Exceptions are thrown as pointers here, hence the catch by pointer. If the action succeeds, the
// returned placeholder differs from the expected message, so the comparison fails with readable
// text.
std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (O_Exception* e) {
        return e->getErrorMessage();
    }
    return "(nothing thrown)";
}

// Sums the messages in use over the allocators of all registered message types, so a leak of any
// type shows as a difference between two calls.
int usedMessages()
{
    int used = 0;
    for (X_MessageRegistration* r = X_MessageRegistry::first(); r; r = X_MessageRegistry::next(*r)) {
        used += r->allocator->getUsedCount();
    }
    return used;
}

lw::Texts laggedTexts(std::initializer_list<int> values)
{
    lw::Texts texts;
    for (int v : values) {
        texts.push_back("Player->ST_Lagged(" + std::to_string(v) + ");");
    }
    return texts;
}

// Closed by default; "Open" and "Closed" have switch handlers, "Locked" has none. The per-state list under "Open"
// is not the lower-cased spelling of a state, so it is never built.
lw::FSMDesc doorDesc()
{
    lw::FSMDesc d;
    d.stateNames = {"Open", "Closed", "Locked"};
    d.defaultState = "Closed";
    // Each handler has three parts that run in order: its main list, the list for one state, and a
    // closing list. The numbers are unique, so a delivered value tells which list ran; 98 and 99
    // belong to lists that must stay silent.
    d.switchHandlers = {
        {"Closed", {laggedTexts({30}), {{"open", laggedTexts({31})}}, {}}},
        {"Open",
         {laggedTexts({1}),
          {{"open", laggedTexts({2})}, {"closed", laggedTexts({3})}, {"Open", laggedTexts({99})}},
          laggedTexts({4})}},
    };
    d.sendHandlers = {
        {"KNOCK", {laggedTexts({9}), {}, {}}},
        {"Knock", {laggedTexts({10}), {{"closed", laggedTexts({11})}, {"open", laggedTexts({12})}}, {}}},
        {"Peek", {laggedTexts({20}), {{"Closed", laggedTexts({98})}}, {}}},
    };
    return d;
}

TEST(XLevelRuntimeFSMTest, setUpTakesANamedIDOfItsPoolAndTheLowerCasedDefaultStateAndReleaseGivesThemBack)
{
    ScriptTestReceiver player("Player");
    Machine door("Door", doorDesc());
    const X_ObjectID id = *door->getObjectID();
    auto& pool = X_ObjectIDImplementation<X_LevelRuntimeFSM>::instance();
    EXPECT_EQ(id.getClassID(), door->getClassID());
    EXPECT_EQ(pool.getObject(id.getObjectNumber()), &*door);
    // The lookup ignores letter case, so "DOOR" finds the object named "Door", while getName keeps
    // the original spelling.
    X_ObjectID named;
    ASSERT_TRUE(X_ObjectIDImplementationBase::getObjectID("DOOR", named));
    EXPECT_EQ(named, id);
    EXPECT_EQ(door->getName(), "Door");
    EXPECT_EQ(door->getCurrentState(), "closed");
    ASSERT_EQ(door->getStateCount(), 3);
    EXPECT_EQ(door->getStateName(2), "Locked");
    // "Locked" is in the state names, yet the search fails: findState succeeds only for states
    // that have a switch handler.
    EXPECT_THROW(door->findState("Locked"), X_LevelRuntimeFSMException_StateNotFound*);
    EXPECT_THROW(door->findCommand("Ring"), X_LevelRuntimeFSMException_CommandNotFound*);
    EXPECT_THROW(door->findHandler("T_Activate"), X_LevelRuntimeFSMException_HandlerNotFound*);

    door->release();
    EXPECT_FALSE(pool.isAlive(id));
    EXPECT_FALSE(X_ObjectIDImplementationBase::getObjectID("Door", named));
    EXPECT_FALSE(door->getObjectID()->isValid());
    EXPECT_EQ(door->getCurrentState(), "");
    // A second release of an already released machine must pass without throwing.
    door->release();
}

struct DoorCase
{
    const char* name;
    const char* line;
    Journal expected;
    const char* state; // the machine's state afterwards
    // Null when the line must succeed; otherwise the exact error text.
    const char* failure;
};

TEST(XLevelRuntimeFSMTest, commandsAndSwitchesRunTheirHandlersWithThePerStateListOfTheRightState)
{
    ScriptTestReceiver player("Player");
    const DoorCase cases[] = {
        {"a state in other letter case",
         "Door->FSM_Switch(OPEN);",
         {to("Player", 1), to("Player", 2), to("Player", 4)},
         "OPEN",
         nullptr},
        {"a command in other letter case; of two names equal but for case the later handler counts",
         "Door->FSM_Send(knock);",
         {to("Player", 10), to("Player", 11)},
         "closed",
         nullptr},
        {"a per-state list under a key that is no lower-cased state name",
         "Door->FSM_Send(Peek);",
         {to("Player", 20)},
         "closed",
         nullptr},
        {"an unknown command", "Door->FSM_Send(Ring);", {}, "closed", "FSM \"Door\"' does not have command \"Ring\""},
        {"an unknown state, refused when the line is parsed",
         "Door->FSM_Switch(Ajar);",
         {},
         "closed",
         "FSM \"Door\"' does not have state \"Ajar\""},
        {"a listed state without a switch handler: the state is taken, then the handler is missed",
         "Door->FSM_Switch(Locked);",
         {},
         "Locked",
         "FSM \"Door\"' does not have state \"Locked\""},
        {"an unknown command of unprintable bytes, repeated escaped",
         "Door->FSM_Send(\"Ri\x1b[2Jng\");",
         {},
         "closed",
         "FSM \"Door\"' does not have command \"Ri\\x1b[2Jng\""},
        {"an unknown state of unprintable bytes, repeated escaped",
         "Door->FSM_Switch(\"Aj\x1b[2Jar\");",
         {},
         "closed",
         "FSM \"Door\"' does not have state \"Aj\\x1b[2Jar\""},
    };
    // Each case gets its own machine, so a state taken in one case cannot affect the next. The
    // state is compared as spelled in the line: after "OPEN" it stays "OPEN", although the
    // per-state list is found under "open". From "closed" that switch delivers 1, 2 and 4, so the
    // list used is that of the new state.
    for (const DoorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Machine door("Door", doorDesc());
        EXPECT_EQ(door->getCurrentState(), "closed") << "the default state, lower-cased";
        const std::optional<std::string> failure = fsmSendLine(c.line);
        EXPECT_EQ(failure.value_or(""), c.failure ? c.failure : "");
        EXPECT_EQ(fsmDeliveries(), c.expected);
        EXPECT_EQ(door->getCurrentState(), c.state);
    }
}

TEST(XLevelRuntimeFSMTest, thirtyTwoNestedSwitchesSucceedAndTheThirtyThirdFailsWithoutBlockingLaterSwitches)
{
    ScriptTestReceiver player("Player");
    for (const int depth : {32, 33}) {
        SCOPED_TRACE(depth);
        // s1 switches to s2, and so on; the last state's handler only reports.
        lw::FSMDesc chain;
        for (int i = 1; i <= depth; ++i) {
            chain.stateNames.push_back("s" + std::to_string(i));
            lw::Texts texts = laggedTexts({i});
            // The last state gets no switch line, which ends the chain; a chain of 33 states
            // therefore asks for exactly 33 nested switches.
            if (i < depth) {
                texts.push_back("Chain->FSM_Switch(s" + std::to_string(i + 1) + ");");
            }
            chain.switchHandlers.push_back({"s" + std::to_string(i), {texts, {}, {}}});
        }
        chain.defaultState = "s1";
        Machine machine("Chain", chain);
        // The switch to s1 sent here counts as the first level, so s32 is the 32nd and still runs,
        // while s33 is refused before its handler reports. That is why both depths deliver 32
        // messages.
        const std::optional<std::string> failure = fsmSendLine("Chain->FSM_Switch(s1);");
        if (depth == 32) {
            EXPECT_FALSE(failure.has_value()) << *failure;
            EXPECT_EQ(fsmDeliveries().size(), 32u);
        } else {
            EXPECT_EQ(failure.value_or(""),
                      "FSM \"Chain\"' is recursively switching to state \"s33\" (this causes an infinite loop)");
            EXPECT_EQ(fsmDeliveries().size(), 32u);
            // Starts a fresh chain of two levels, s32 then s33. If the failed run had left its
            // depth behind, this would be refused too.
            EXPECT_FALSE(fsmSendLine("Chain->FSM_Switch(s32);").has_value());
            EXPECT_EQ(fsmDeliveries(), (Journal{to("Player", 32), to("Player", 33)}))
                << "the depth came back down after the failure";
        }
        // Neither a completed chain nor one broken off by an exception may leave messages waiting
        // in the queue.
        EXPECT_EQ(X_MessageQueue::getPendingCount(), 0);
    }
}

TEST(XLevelRuntimeFSMTest, randomizeDoesNothingWithoutStatesAndWithOneStateRunsItWithThePreviousStatesList)
{
    ScriptTestReceiver player("Player");
    O_Random::seed(7);
    Machine empty("Empty", {});
    EXPECT_FALSE(fsmSendLine("Empty->FSM_Randomize();").has_value());
    EXPECT_EQ(empty->getCurrentState(), "");

    // The machine starts in a state outside its list, so its first change leaves a state without lists.
    lw::FSMDesc single;
    single.stateNames = {"Only"};
    single.defaultState = "Idle";
    single.switchHandlers = {{"Only", {laggedTexts({1}), {{"only", laggedTexts({2})}}, laggedTexts({3})}}};
    Machine one("One", single);
    // Round one leaves the initial state and delivers 1 and 3. Rounds two and three leave "only",
    // so they deliver 1, 2 and 3 each, eight in all. Unlike FSM_Switch, which uses the new state's
    // list, this picks the list of the state being left.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(fsmSendLine("One->FSM_Randomize();").has_value());
        EXPECT_EQ(one->getCurrentState(), "only");
    }
    EXPECT_EQ(fsmDeliveries(), (Journal{to("Player", 1), to("Player", 3), to("Player", 1), to("Player", 2),
                                        to("Player", 3), to("Player", 1), to("Player", 2), to("Player", 3)}))
        << "the first change runs the list of the state it leaves, which has none";
}

TEST(XLevelRuntimeFSMTest, activatorMessagesReachTheActivatorOfTheirOwnRunEvenAroundANestedRun)
{
    ScriptTestReceiver player("Player");
    ScriptTestReceiver a("A");
    ScriptTestReceiver b("B");
    ScriptTestReceiver relay("Relay");
    X_MessageNameTable level;
    // This binding lets "activator" be parsed in the handlers and is the fallback receiver when a
    // run has no activator of its own.
    level.bind(player.getObjectID(), "activator");

    lw::FSMDesc outer;
    outer.otherHandlers = {
        {"T_Activate", {{"activator->ST_Lagged(1);", "Relay->ST_Lagged(2);", "activator->ST_Lagged(3);"}, {}, {}}}};
    lw::FSMDesc inner;
    inner.otherHandlers = {{"T_Activate", {{"activator->ST_Lagged(20);"}, {}, {}}}};
    Machine first("First", outer, &level);
    Machine second("Second", inner, &level);

    first->executeHandler(first->findHandler("t_activate"), first->getCurrentState(), 0.0f, nullptr);
    EXPECT_EQ(fsmDeliveries(), (Journal{to("Player", 1), to("Relay", 2), to("Player", 3)}))
        << "without an activator, the object that the level bound";

    const X_ObjectID bID = b.getObjectID();
    relay.m_hook = [&](const X_Message&) {
        second->executeHandler(second->findHandler("T_ACTIVATE"), second->getCurrentState(), 0.0f, &bID);
    };
    const X_ObjectID aID = a.getObjectID();
    first->executeHandler(first->findHandler("T_Activate"), first->getCurrentState(), 0.0f, &aID);
    // Relay's own record comes before B's because the receiver logs a message before calling its
    // hook. The last entry goes to A, which shows that the nested run with B restored the outer
    // activator.
    EXPECT_EQ(fsmDeliveries(), (Journal{to("A", 1), to("Relay", 2), to("B", 20), to("A", 3)}));

    EXPECT_EQ(std::string(failureOf([&] { first->findHandler("T_Touch"); })),
              "FSM \"First\"' does not have handler \"T_Touch\"");
}

TEST(XLevelRuntimeFSMTest, aHandlersLaggedMessagesCarryTheLagOfTheMessageThatStartedIt)
{
    ScriptTestReceiver player("Player");
    lw::FSMDesc desc;
    desc.onInit = {{"Player->ST_Lagged(1);"}, {}, {}};
    desc.sendHandlers = {{"Go",
                          {{"Player->ST_Lagged(2);", "Player->ST_Plain(3);", "Player->T_Enable(2);"},
                           {},
                           {"Player->LI_RemoveLevelItem();"}}}};
    Machine machine("Lagger", desc);

    EXPECT_FALSE(fsmSendLine("Lagger->FSM_Send(Go);", nullptr, 0.3f).has_value());
    // The lag of 0.3 given to FSM_Send reaches the lagged messages of both the main and the
    // closing list. ST_Plain has no lag and is logged with -1, and T_Enable(2) arrives as
    // T_Enable(1).
    EXPECT_EQ(fsmDeliveries(), (Journal{to("Player", 2, 0.3f),
                                        {"Player", "ST_Plain(3)", -1.0f},
                                        {"Player", "T_Enable(1)", 0.3f},
                                        {"Player", "LI_RemoveLevelItem()", 0.3f}}));
    // Init handlers run with lag 0, even right after a run that used 0.3.
    machine->runOnInit();
    EXPECT_EQ(fsmDeliveries(), Journal{to("Player", 1, 0.0f)});
    EXPECT_FALSE(fsmSendLine("Lagger->FSM_Send(Go);").has_value());
    EXPECT_EQ(fsmDeliveries().front(), to("Player", 2, 0.0f)) << "no lag is left over from the earlier run";
}

TEST(XLevelRuntimeFSMTest, buildingNamesTheBadLineAndTheMachineARebuildReplacesEverythingAndReleaseGivesAllBack)
{
    ScriptTestReceiver player("Player");
    // Counted before any machine exists, as the baseline that must be reached again once the block
    // below has ended.
    const int before = usedMessages();
    lw::FSMDesc desc = doorDesc();
    desc.onInit = {{"Player->ST_Lagged(5);"}, {{"closed", laggedTexts({6})}}, {}};
    {
        Machine door("Door", desc);
        // The constructor has already built the lists. This second build must replace them; if it
        // appended, running the init handler would deliver 5 and 6 twice.
        door->buildMessageLists(nullptr);
        door->runOnInit();
        EXPECT_EQ(fsmDeliveries(), (Journal{to("Player", 5), to("Player", 6)})) << "built once, sent once";
        EXPECT_GT(usedMessages(), before);

        // Changes only the description; the door already running was read from its own written
        // copy. Building the next machine fails at this line after parsing others, and those
        // messages must be given back too.
        desc.sendHandlers.push_back({"Jam", {{"Player->ST_Lagged(oops);"}, {}, {}}});
        try {
            Machine bad("Gate2", desc);
            ADD_FAILURE() << "the bad line was taken";
        } catch (X_MessageException_General* e) {
            const std::string text = e->getErrorMessage();
            // The error must quote the script line and name the machine, so that a level author
            // can find the place.
            EXPECT_NE(text.find("Parsing message \"Player->ST_Lagged(oops);\"\nby \"Gate2\""), std::string::npos)
                << text;
        }
    }
    EXPECT_EQ(usedMessages(), before) << "every parsed message went back to its pool";
    X_ObjectID id;
    EXPECT_FALSE(X_ObjectIDImplementationBase::getObjectID("Door", id)) << "the name went with the machine";
}

} // namespace
