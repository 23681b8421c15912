/*
 * Runs script messages through tables of cases: a factory in each row makes a message, the message
 * parses an argument text, and both its member and its printed form are compared with what the row
 * expects. Factories and accessors are stored type-erased, so one loop can serve classes whose
 * accessors differ in name and type. Further tests check the family base classes, the longest name
 * a message takes before it throws, and copying between messages. Messages are made inside the
 * tests, so no case depends on an earlier one.
 */
#include "scripting/X_LevelItemMessage.h"
#include "scripting/X_LevelRuntimeDynamicObjectMessage.h"
#include "scripting/X_LevelRuntimeFSMMessage.h"
#include "scripting/X_LevelRuntimeTriggerMessage.h"

#include "messages/X_MessageException.h"
#include "messages/X_TimeUpdate.h"

#include "O_Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {
using Make = std::function<std::unique_ptr<X_Message>()>;
using Members = std::function<std::string(const X_Message&)>;

// One case of the parse-and-print test. `make` and `read` must belong to the same class, because
// `read` casts the base reference down again; row() guarantees that by deriving both from M.
struct MessageRow
{
    std::string name;
    Make make;
    const char* scriptName;
    const char* format;
    const char* arguments; // null: the message is printed as constructed
    std::string members;   // what the accessors give after parsing, streamed
    const char* printed;
    Members read;
};

// Erases M from the case. The accessor's result is streamed, while `printed` is the message's own
// text, so the two expectations may differ for one value: T_Enable(yes) reads as "true" but prints
// as "1", and 50% reads as "0.5" but prints as "0.500000".
template <class M, class Get>
MessageRow row(std::string name, const char* arguments, std::string members, const char* printed, Get get)
{
    return {std::move(name),
            [] { return std::make_unique<M>(); },
            M::kScriptName,
            M::kFormat,
            arguments,
            std::move(members),
            printed,
            [get](const X_Message& m) {
                std::ostringstream out;
                // The reference form of dynamic_cast throws std::bad_cast on a message of another
                // class, so a mismatched row cannot pass unnoticed.
                out << std::boolalpha << get(dynamic_cast<const M&>(m));
                return out.str();
            }};
}

// A case for a message without a value: the accessor yields an empty string, so only the script
// name, the format, the base classes and an empty printout are really checked.
template <class M> MessageRow bare(const char* arguments)
{
    return row<M>(std::string(M::kScriptName) + "()", arguments, "", "", [](const M&) { return ""; });
}

std::string printed(const X_Message& m)
{
    // Must hold the longest name of the limit test, 259 characters plus the terminator.
    char text[400];
    m.printArguments(text, sizeof text);
    return text;
}

using Send = X_LevelRuntimeFSMMessage_Send;
using Switch = X_LevelRuntimeFSMMessage_Switch;
using Enable = X_LevelRuntimeTriggerMessage_Enable;
using ActivateItem = X_LevelItemMessage_ActivateLevelItem;
using CreateItem = X_LevelItemMessage_CreateLevelItem;
using Animate = X_LevelRuntimeDynamicObjectMessage_Animate;
using Pause = X_LevelRuntimeDynamicObjectMessage_PauseAnimation;
using Hide = X_LevelRuntimeDynamicObjectMessage_Hide;
using Collisions = X_LevelRuntimeDynamicObjectMessage_EnableCollisions;
using Continuous = X_LevelRuntimeDynamicObjectMessage_EnableContinuousUpdate;
using Hitpoints = X_LevelRuntimeDynamicObjectMessage_SetHitpoints;

std::vector<MessageRow> messageRows()
{
    // The vector copies its rows out of the initialiser list. That works because a row holds a
    // factory; a std::unique_ptr to a finished message could not be copied.
    return {
        row<Send>("FSM_Send(Open)", "Open", "Open", "Open", [](const Send& m) { return m.getCommandName(); }),
        row<Switch>("FSM_Switch with a quoted name", "\"Half open\"", "Half open", "Half open",
                    [](const Switch& m) { return m.getStateName(); }),
        bare<X_LevelRuntimeFSMMessage_Randomize>(""),
        row<Enable>("T_Enable(2)", "2", "true", "1", [](const Enable& m) { return m.getEnable(); }),
        row<Enable>("T_Enable(yes)", "yes", "true", "1", [](const Enable& m) { return m.getEnable(); }),
        row<Enable>("T_Enable(0)", "0", "false", "0", [](const Enable& m) { return m.getEnable(); }),
        bare<X_LevelRuntimeTriggerMessage_Activate>(" "),
        row<ActivateItem>("LI_ActivateLevelItem(off)", "off", "false", "0",
                          [](const ActivateItem& m) { return m.getEnable(); }),
        bare<X_LevelItemMessage_RemoveLevelItem>(""),
        row<CreateItem>("LI_CreateLevelItem(Medkit)", "Medkit", "Medkit", "Medkit",
                        [](const CreateItem& m) { return m.getLevelItemName(); }),
        row<Animate>("DO_Animate(LiftUp)", "LiftUp", "LiftUp", "LiftUp",
                     [](const Animate& m) { return m.getAnimationName(); }),
        row<Animate>("DO_Animate never parsed", nullptr, "", "", [](const Animate& m) { return m.getAnimationName(); }),
        row<Pause>("DO_PauseAnimation(-1)", "-1", "-1", "-1.000000", [](const Pause& m) { return m.getPauseTime(); }),
        row<Pause>("DO_PauseAnimation(50%)", "50%", "0.5", "0.500000", [](const Pause& m) { return m.getPauseTime(); }),
        bare<X_LevelRuntimeDynamicObjectMessage_StopAnimation>(""),
        bare<X_LevelRuntimeDynamicObjectMessage_ResumeAnimation>(""),
        bare<X_LevelRuntimeDynamicObjectMessage_InvertAnimation>(""),
        row<Hide>("DO_Hide(yes)", "yes", "true", "1", [](const Hide& m) { return m.getHide(); }),
        row<Hide>("DO_Hide(1)", "1", "true", "1", [](const Hide& m) { return m.getHide(); }),
        row<Collisions>("DO_EnableCollisions(off)", "off", "false", "0",
                        [](const Collisions& m) { return m.getEnable(); }),
        row<Continuous>("DO_EnableContinuousUpdate(on)", "on", "true", "1",
                        [](const Continuous& m) { return m.getEnable(); }),
        row<Hitpoints>("DO_SetHitpoints(12.5)", "12.5", "12.5", "12.500000",
                       [](const Hitpoints& m) { return m.getHitpoints(); }),
    };
}

TEST(ScriptMessagesTest, eachClassParsesItsArgumentsIntoItsMembersAndPrintsThemBack)
{
    // The rows are temporaries of this call, and the range-for keeps the vector alive until the
    // loop ends.
    for (const MessageRow& r : messageRows()) {
        SCOPED_TRACE(r.name);
        const std::unique_ptr<X_Message> m = r.make();
        EXPECT_STREQ(m->getName(), r.scriptName);
        EXPECT_STREQ(m->getFormat(), r.format);
        EXPECT_NE(dynamic_cast<X_LaggedMessage*>(m.get()), nullptr) << "every scripting message carries a lag";
        EXPECT_FALSE(m->isBroadcastable());
        EXPECT_TRUE(m->isDirectlySendable());
        // Skipping the parse leaves the member at its constructed value, which for DO_Animate has
        // to read and print as an empty name.
        if (r.arguments) {
            m->parseArguments(r.arguments);
        }
        EXPECT_EQ(r.read(*m), r.members);
        EXPECT_EQ(printed(*m), r.printed);
    }
}

TEST(ScriptMessagesTest, eachClassBelongsToItsFamily)
{
    // Going through const X_Message& first makes each dynamic_cast a real run-time check; cast
    // from the concrete type, it would be an upcast settled at compile time. The temporary message
    // lives until the end of the full expression, so its address stays valid for the comparison.
    EXPECT_NE(dynamic_cast<const X_LevelRuntimeFSMMessage*>(&static_cast<const X_Message&>(Send())), nullptr);
    EXPECT_NE(dynamic_cast<const X_LevelRuntimeTriggerMessage*>(&static_cast<const X_Message&>(Enable())), nullptr);
    EXPECT_NE(dynamic_cast<const X_LevelItemMessage*>(&static_cast<const X_Message&>(CreateItem())), nullptr);
    EXPECT_NE(dynamic_cast<const X_LevelRuntimeDynamicObjectMessage*>(&static_cast<const X_Message&>(Hide())), nullptr);
}

struct LimitRow
{
    const char* name;
    Make make;
    // Counted without the terminator: for FSM_Send 259 characters pass and 260 are refused.
    std::size_t longestAccepted;
};

TEST(ScriptMessagesTest, aNameLongerThanItsScanBufferIsRefusedNamingTheParameterAndNothingIsCut)
{
    const LimitRow rows[] = {
        {"FSM_Send", [] { return std::make_unique<Send>(); }, 259},
        {"FSM_Switch", [] { return std::make_unique<Switch>(); }, 259},
        {"DO_Animate", [] { return std::make_unique<Animate>(); }, 259},
        {"LI_CreateLevelItem", [] { return std::make_unique<CreateItem>(); }, 255},
    };
    for (const LimitRow& r : rows) {
        SCOPED_TRACE(r.name);
        const std::unique_ptr<X_Message> m = r.make();
        const std::string longest(r.longestAccepted, 'a');
        // Gives the member a known value, against which the check after the refused parse is made.
        m->parseArguments(longest.c_str());
        EXPECT_EQ(printed(*m), longest);
        try {
            m->parseArguments((longest + "b").c_str());
            ADD_FAILURE() << "one character more was taken";
        } catch (X_MessageParsingException* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find("parameter 1"), std::string::npos) << e->getErrorMessage();
        }
        EXPECT_EQ(printed(*m), longest) << "a refused argument leaves the member as it was";
    }
}

TEST(ScriptMessagesTest, copyTakesLagAndValueLeavesItselfAloneAndRefusesAnotherClass)
{
    Hitpoints source;
    source.parseArguments("75");
    // 75 and 0.25 are exact in binary floating point, which is why the checks below can use plain
    // equality.
    source.setLag(X_TimeUpdate(0.25f, 0.0f, 1.0f));
    Hitpoints target;
    target.copy(source);
    EXPECT_EQ(target.getHitpoints(), 75.0f);
    EXPECT_EQ(target.getTimeUpdate().getDelta(), 0.25f);
    // The target never parsed anything itself, so the mark that it has an argument must have come
    // with the copy.
    EXPECT_TRUE(target.isArgumentPresent());

    // Copying onto itself must not reset the value or the lag before they are read.
    target.copy(target);
    EXPECT_EQ(target.getHitpoints(), 75.0f);
    EXPECT_EQ(target.getTimeUpdate().getDelta(), 0.25f);
    EXPECT_TRUE(target.isInitialised());

    // Pause also carries a single number, so the refusal rests on the class and not on the kind of
    // value.
    Pause other;
    EXPECT_THROW(target.copy(other), X_MessageException*);
}
} // namespace
