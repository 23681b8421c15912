// The character's script messages as script lines give them: every class parses, prints and copies. A test
// receiver takes all of them, so each line goes through the parser as a level script's would; the lines the
// sample content sends reach X_Character itself.

#include "characters/X_CharacterMessage.h"

#include "characters/X_Character.h"
#include "messages/X_MessageException.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_MessageRegistration.h"
#include "messages/X_ObjectIDImplementation.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBAnimationSet.h"
#include "shareddb/X_SharedDBCameraPath.h"
#include "shareddb/X_SharedDBLevelItem.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"
#include "shareddb/X_SharedDBWeapon.h"
#include "tests/scripting/ScriptTestReceiver.h"

#include "O_File.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {
// The body is empty because the tests look only at the parsed message, never at its delivery. As a
// template it yields a separate function for each message class, which the registration below
// needs as a template argument.
template <class M> void ignoreMessage(ScriptTestReceiver&, const M&)
{}

// Each entry of the class list becomes one namespace-scope registration object, so it is
// constructed during static initialisation, before a test parses its first line. The variadic part
// swallows whatever else the list passes for a class.
#define REGISTER_PROBE(name, ...)                                                                                      \
    const X_MessageReceiverRegistration<ScriptTestReceiver, X_CharacterMessage_##name,                                 \
                                        &ignoreMessage<X_CharacterMessage_##name>>                                     \
        s_probe##name;
// The same list also fills kDeclaredNames, so a class added to it is registered and expected by
// the tests without an edit here; only its row in kLines and the expected count have to be added
// by hand.
X_CHARACTER_MESSAGE_CLASSES(REGISTER_PROBE)
#undef REGISTER_PROBE

#define SCRIPT_NAME(name, ...) "C_" #name,
constexpr const char* kDeclaredNames[] = {X_CHARACTER_MESSAGE_CLASSES(SCRIPT_NAME)};
#undef SCRIPT_NAME

// Builds a whole script line, for example CharacterMessageProbe->C_Kill(2); from "C_Kill" and "2".
// The receiver name has to stay the one the fixture gives m_probe. Arguments go in verbatim, so
// quotes and commas are up to the caller. A refused line leaves as a thrown O_Exception pointer.
X_MessagePointer parseLine(const std::string& name, const std::string& arguments)
{
    const std::string line = "CharacterMessageProbe->" + name + "(" + arguments + ");";
    return X_MessagePointer(X_Message::parseText(line.c_str()));
}

std::string printed(const X_Message& message)
{
    // Large enough for the longest output the name limit tested below allows: three patrol names
    // of 259 characters, three separators of two and a speed such as 1.500000 make 777 + 6 + 8 =
    // 791, plus the terminator. Returning it builds a std::string, so nothing refers to the local
    // array afterwards.
    char buffer[800];
    message.printArguments(buffer, sizeof buffer);
    return buffer;
}

// The message must not be null. A message of another class makes the reference cast throw
// std::bad_cast, which fails the test. The result refers into the message, so it is valid only
// while the pointer passed in keeps that message alive.
template <class M> const M& as(const X_MessagePointer& message)
{
    return dynamic_cast<const M&>(*message);
}

struct LineCase
{
    const char* name;
    // Placed between the parentheses as it stands, so any quotes belong to the script text.
    const char* arguments;
    // Kept apart from the arguments because printing normalises them: quotes disappear, floats get
    // six decimals, and a flag given as 5 comes back as 1.
    const char* printed;
};

// One row per class: a line's arguments and how they print back.
constexpr LineCase kLines[] = {
    {"C_Kill", "2", "2"},
    {"C_PickupWeapon", "Pistol", "Pistol"},
    {"C_RemoveAllWeapons", "\"Shotgun\"", "Shotgun"},
    {"C_PickupAmmo", "\"Pistol\", 24", "Pistol, 24"},
    {"C_SetInfiniteAmmo", "Pistol, 5", "Pistol, 1"},
    {"C_SetWoundedAnimations", "1", "1"},
    {"C_SetInputVisualization", "0", "0"},
    {"C_Jump", "4.5", "4.500000"},
    {"C_SetAnimationDumping", "on", "1"},
    {"C_DisplayCrosshair", "1", "1"},
    {"C_SetHealth", "0.5", "0.500000"},
    {"C_AddHealth", "50.0", "50.000000"},
    {"C_CauseDamage", "12", "12.000000"},
    {"C_ForceUpdate", "2", "2.000000"},
    {"C_SetTargetCharacter", "Guard", "Guard"},
    {"C_SetStateMachine", "Patrolling", "Patrolling"},
    {"C_RequestStateMachineChange", "Alert", "Alert"},
    {"C_SetImmortal", "true", "1"},
    {"C_SetDodgeImmortal", "off", "0"},
    {"C_SetInvulnerable", "1", "1"},
    {"C_Teleport", "\"Dock Gate\"", "Dock Gate"},
    {"C_GoTo", "Crane, 2.5", "Crane, 2.500000"},
    {"C_GoToAndShoot", "Crane, 3", "Crane, 3.000000"},
    {"C_GoToPlayer", "1.5", "1.500000"},
    {"C_EnableProjectileCollisions", "0", "0"},
    {"C_EnableDOCollisions", "2", "2"},
    {"C_Patrol", "a, b, c, 1.5", "a, b, c, 1.500000"},
    {"C_KeepOrientationToPlayer", "1", "1"},
    {"C_SetIdle", "3, 1", "3, 1"},
    {"C_Dump", "", ""},
    {"C_Reload", "", ""},
    {"C_AnimateTexture", "2,5,1.5", "2,5,1.500000"},
    {"C_Use", "", ""},
    {"C_SendSpecial", "", ""},
};

class XCharacterMessageTest : public ::testing::Test
{
protected:
    // Being a fixture member, the receiver exists before each test body runs and goes away after
    // it.
    ScriptTestReceiver m_probe{"CharacterMessageProbe"};
};

TEST_F(XCharacterMessageTest, everyClassParsesPrintsAndCopiesItsLine)
{
    // Works as a checklist: each row strikes its name off, and whatever is left at the end has no
    // row.
    std::set<std::string> declared(std::begin(kDeclaredNames), std::end(kDeclaredNames));
    // A set merges equal names, so the count drops if a class is removed and also if two share a
    // name.
    EXPECT_EQ(declared.size(), 34u);
    for (const LineCase& row : kLines) {
        SCOPED_TRACE(row.name);
        // erase returns 0 both for a name that is not in the class list and for one an earlier row
        // already struck off.
        EXPECT_EQ(declared.erase(row.name), 1u) << "a class of that name, and only one row for it";
        const X_MessagePointer message = parseLine(row.name, row.arguments);
        // Fatal, unlike the checks after it, because they dereference the message.
        ASSERT_TRUE(message);
        EXPECT_STREQ(message->getName(), row.name);
        EXPECT_NE(dynamic_cast<X_CharacterMessage*>(message.get()), nullptr) << "lagged, of the character's family";
        EXPECT_FALSE(message->isBroadcastable()) << "a line always names its character";
        EXPECT_TRUE(message->isDirectlySendable());
        EXPECT_EQ(printed(*message), row.printed);

        const X_MessagePointer copy(message->clone());
        EXPECT_EQ(printed(*copy), row.printed) << "a queued copy carries the arguments";
        // Source and target are the same object here, so a copy that cleared its target before
        // reading the source would lose the arguments.
        copy->copy(*copy);
        EXPECT_EQ(printed(*copy), row.printed) << "a copy onto itself keeps them";
    }
    EXPECT_TRUE(declared.empty()) << "no class without a row";
}

// Complements the round trip above, which would still pass if a class mixed up two arguments in
// the same way when parsing and printing. Distinct values such as 2, 5 and 1.5 show which getter
// returns which argument.
TEST_F(XCharacterMessageTest, argumentsAreReadBackAsTheLineGaveThem)
{
    const X_MessagePointer texture = parseLine("C_AnimateTexture", "2,5,1.5");
    EXPECT_EQ(as<X_CharacterMessage_AnimateTexture>(texture).getGroup(), 2);
    EXPECT_EQ(as<X_CharacterMessage_AnimateTexture>(texture).getFrame(), 5);
    EXPECT_FLOAT_EQ(as<X_CharacterMessage_AnimateTexture>(texture).getDuration(), 1.5f);

    const X_MessagePointer ammo = parseLine("C_PickupAmmo", "\"Pistol\", 24");
    EXPECT_EQ(as<X_CharacterMessage_PickupAmmo>(ammo).getWeaponName(), "Pistol");
    EXPECT_EQ(as<X_CharacterMessage_PickupAmmo>(ammo).getAmount(), 24);

    const X_MessagePointer patrol = parseLine("C_Patrol", "a, b, c, 1.5");
    const auto& p = as<X_CharacterMessage_Patrol>(patrol);
    EXPECT_EQ(p.getWaypointName1(), "a");
    EXPECT_EQ(p.getWaypointName2(), "b");
    EXPECT_EQ(p.getWaypointName3(), "c");
    EXPECT_FLOAT_EQ(p.getSpeed(), 1.5f);

    // Flags read as integers, nonzero meaning on; the two collision switches keep the integer itself.
    struct Flag
    {
        const char* argument;
        bool on;
    };
    for (const Flag& flag : {Flag{"true", true}, Flag{"1", true}, Flag{"on", true}, Flag{"0", false},
                             Flag{"off", false}, Flag{"false", false}}) {
        SCOPED_TRACE(flag.argument);
        // The parsed message is a temporary that lives until the end of the full expression, so
        // the flag is read before it is destroyed.
        EXPECT_EQ(as<X_CharacterMessage_SetImmortal>(parseLine("C_SetImmortal", flag.argument)).isEnabled(), flag.on);
    }
    // The value 2 tells a kept integer from a flag, which would come back as 1.
    EXPECT_EQ(as<X_CharacterMessage_EnableDOCollisions>(parseLine("C_EnableDOCollisions", "2")).getEnabled(), 2);

    // The 7 shows that any nonzero number, not just 1, turns the second argument on.
    const X_MessagePointer idle = parseLine("C_SetIdle", "3, 7");
    EXPECT_EQ(as<X_CharacterMessage_SetIdle>(idle).getIdleAnimation(), 3);
    EXPECT_TRUE(as<X_CharacterMessage_SetIdle>(idle).isCustomIdle());

    // Constructed directly, without the parser, yet it must print and answer like a parsed one.
    const X_CharacterMessage_Kill built(1);
    EXPECT_EQ(printed(built), "1") << "the kill the character's own update sends";
    EXPECT_EQ(built.getDeathAnimation(), 1);
}

TEST_F(XCharacterMessageTest, aTextThatDoesNotFitTheWorkBufferRefusesTheLine)
{
    // Pins the limit from both sides: 259 characters come back whole, and one more is refused.
    const std::string fits(259, 'w');
    for (const char* name : {"C_Teleport", "C_PickupWeapon", "C_SetStateMachine"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(printed(*parseLine(name, fits)), fits);
        // The exception is thrown as a pointer, so the expected type must be the pointer type as
        // well.
        EXPECT_THROW(parseLine(name, fits + "w"), O_Exception*) << "never cut into another name";
    }
    // Here the long name is the middle argument, so the limit is shown to hold beyond the first
    // one.
    EXPECT_THROW(parseLine("C_Patrol", "a, " + fits + "w, c, 1"), O_Exception*);
    EXPECT_THROW(parseLine("C_GoTo", fits + "w, 1"), O_Exception*);
}

// Flattens the message texts of all animations in a set into one list, in animation order; skins,
// skeletons and weapons share it. An animation without messages must still return an object with a
// count of 0, since the result is dereferenced.
std::vector<std::os> messagesOf(const X_SharedDBAnimationSet& set)
{
    std::vector<std::os> lines;
    for (int i = 0; i < set.getAnimationCount(); ++i) {
        const X_SharedDBAnimationMessages& messages = *set.getAnimation(i)->getMessages();
        for (int m = 0; m < messages.getCount(); ++m) {
            lines.push_back(messages.getText(m));
        }
    }
    return lines;
}

// The shared database's records keep their lines as texts until their objects send them; each C_ line must parse
// and reach the character.
TEST(XCharacterMessageContentTest, everyCharacterLineOfTheSampleContentParsesAndReachesTheCharacter)
{
    // Declared before the database so that it is in force while the database is built, and, as
    // locals are destroyed in reverse order, until after the database is gone.
    const O_FileDirectoryChange data(DF_CONTENT_DIR "/data");
    const X_SharedDB db("SharedDB");
    std::vector<std::os> lines;
    // Takes a count and an accessor by index, so differently named getter pairs share one loop.
    // The accessors capture their record by reference, which holds because they are called before
    // add returns.
    const auto add = [&lines](int count, auto line) {
        for (int m = 0; m < count; ++m) {
            lines.push_back(line(m));
        }
    };
    for (int i = 0; i < db.getLevelItems()->getCount(); ++i) {
        const X_SharedDBLevelItem& item = *db.getLevelItems()->getItem(i);
        add(item.getOnPickupMessageCount(), [&](int m) { return item.getOnPickupMessage(m); });
        add(item.getOnFirstPickupMessageCount(), [&](int m) { return item.getOnFirstPickupMessage(m); });
        add(item.getOnCantPickupMessageCount(), [&](int m) { return item.getOnCantPickupMessage(m); });
    }
    for (int i = 0; i < db.getSkins()->getCount(); ++i) {
        const X_SharedDBSkin& skin = *db.getSkins()->getItem(i);
        add(skin.getOnInitMessageCount(), [&](int m) { return skin.getOnInitMessage(m); });
        add(skin.getOnDeathMessageCount(), [&](int m) { return skin.getOnDeathMessage(m); });
        for (const std::os& line : messagesOf(*skin.getAnimationSet())) {
            lines.push_back(line);
        }
    }
    for (int i = 0; i < db.getSkeletons()->getCount(); ++i) {
        for (const std::os& line : messagesOf(*db.getSkeletons()->getItem(i)->getAnimationSet())) {
            lines.push_back(line);
        }
    }
    for (int i = 0; i < db.getWeapons()->getCount(); ++i) {
        for (const std::os& line : messagesOf(*db.getWeapons()->getItem(i)->getAnimationSet())) {
            lines.push_back(line);
        }
    }
    for (int i = 0; i < db.getCameraPaths()->getCount(); ++i) {
        const X_SharedDBCameraPath& path = *db.getCameraPaths()->getItem(i);
        add(path.getExitMessageCount(), [&](int m) { return path.getExitMessage(m); });
    }

    // Counts the lines really tested; without it the loop would pass on content that yields no
    // character line at all.
    int checked = 0;
    const std::int32_t character = X_ObjectIDImplementation<X_Character>::getClassID();
    for (const std::os& text : lines) {
        const std::string line = text.c_str();
        // Lines without a C_ command address something else and are skipped.
        const std::size_t arrow = line.find("->C_");
        if (arrow == std::string::npos) {
            continue;
        }
        SCOPED_TRACE(line);
        ++checked;
        const std::size_t end = line.rfind(';');
        ASSERT_NE(end, std::string::npos);
        X_MessagePointer message;
        try {
            // Cuts out the command between arrow and semicolon. In Player->C_AddHealth(50.0); the
            // arrow is at 6 and the semicolon at 25, so 17 characters from position 8 give
            // C_AddHealth(50.0). With the receiver name dropped, no such object has to exist.
            message.reset(X_Message::createFromCommand(line.substr(arrow + 2, end - arrow - 2).c_str()));
        } catch (O_Exception* e) {
            // Records the failure and moves on, so one bad line does not hide later ones and the
            // empty pointer is not dereferenced below.
            ADD_FAILURE() << e->getErrorMessage();
            continue;
        }
        EXPECT_NE(dynamic_cast<X_CharacterMessage*>(message.get()), nullptr);
        X_MessageRegistration* registration = X_MessageRegistry::find(message->getName());
        ASSERT_NE(registration, nullptr);
        // Looks up the handler record by class ID, so no X_Character is created and no handler
        // runs.
        EXPECT_NE(registration->findRecord(character), nullptr) << "X_Character receives it";
    }
    EXPECT_GE(checked, 2) << "the medical kit's and the pistol ammunition's";
}
} // namespace
