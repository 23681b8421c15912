// The game mode's script messages as script lines give them: every class parses, prints and copies; the
// shapes keep their members and defaults. A probe object receives all of them, so each line goes through the
// parser as a level script's would.

#include "gamemode/Duskfall_GameModeMessage.h"

#include "messages/X_MessageException.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"

#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <string>

// At global scope, so that its run-time class name is plain.
class GameModeMessageProbe
{
public:
    // The pool learns the address first, because the number that setName needs comes out of the ID
    // that allocateID returns. The name has to match the receiver text that parseLine puts before
    // the arrow.
    GameModeMessageProbe()
    {
        auto& pool = X_ObjectIDImplementation<GameModeMessageProbe>::instance();
        m_id = pool.allocateID(this);
        pool.setName(m_id.getObjectNumber(), "GameModeMessageProbe");
    }
    // The pool was handed this object's address, so the entry has to go when the object does. It
    // also lets the next test's probe register under the same name.
    ~GameModeMessageProbe() { X_ObjectIDImplementation<GameModeMessageProbe>::instance().freeID(m_id); }
    // A copy would hold the same ID, and both destructors would then free it.
    GameModeMessageProbe(const GameModeMessageProbe&) = delete;
    GameModeMessageProbe& operator=(const GameModeMessageProbe&) = delete;

private:
    X_ObjectID m_id;
};

namespace {
// The handler is empty because the tests look at the parsed message itself, not at its delivery.
// It is a template because each registration takes the address of a handler for its own message
// class.
template <class M> void ignoreMessage(GameModeMessageProbe&, const M&)
{}

// Only the first of the four list columns is used here. An entry such as DrawBSP becomes a
// constant s_probeDrawBSP, whose construction at namespace scope makes the registration before a
// test body runs.
#define REGISTER_PROBE(name, root, shape, format)                                                                      \
    const X_MessageReceiverRegistration<GameModeMessageProbe, Duskfall_GameModeMessage_##name,                         \
                                        &ignoreMessage<Duskfall_GameModeMessage_##name>>                               \
        s_probe##name;
// The names below come from the same list, so a class added there gets its registration and its
// expected name together.
DUSKFALL_GAMEMODE_MESSAGES(REGISTER_PROBE)
#undef REGISTER_PROBE

#define SCRIPT_NAME(name, root, shape, format) "GM_" #name,
constexpr const char* kDeclaredNames[] = {DUSKFALL_GAMEMODE_MESSAGES(SCRIPT_NAME)};
#undef SCRIPT_NAME

// Builds a whole script line, for example GameModeMessageProbe->GM_DrawExits(2); and hands the
// parsed message to the caller as its owner. Arguments go in as written, so a text with a blank
// must bring its own quotes. A line that the parser refuses leaves here as a thrown exception
// pointer.
X_MessagePointer parseLine(const std::string& name, const std::string& arguments)
{
    const std::string line = "GameModeMessageProbe->" + name + "(" + arguments + ");";
    return X_MessagePointer(X_Message::parseText(line.c_str()));
}

// Returns the arguments alone, without the message name. The buffer has room for two texts of the
// greatest length with their separator: 259 + 2 + 259 is 520 characters.
std::string printed(const X_Message& message)
{
    char buffer[600];
    message.printArguments(buffer, sizeof buffer);
    return buffer;
}

struct LineCase
{
    const char* name;
    // True when the class must derive from X_LaggedMessage, false when it must not.
    bool lagged;
    const char* arguments;
    // This differs from the input where parsing normalises: floats get six decimals, quotes are
    // dropped, and a flag prints as 0 or 1, so 2, -1 and true all come back as 1.
    const char* printed;
};

// One row per class: the root it was declared with, a line's arguments and how they print back.
constexpr LineCase kLines[] = {
    {"GM_ChangeControlledGameSpeed", true, "0.5, 2", "0.500000, 2.000000"},
    {"GM_ChangeFog", true, "0xff8000, 10, 50, 0", "0xff8000, 10.000000, 50.000000, 0.000000"},
    {"GM_ChangeFOV", true, "1.5, 0.25", "1.500000, 0.250000"},
    {"GM_ChangeGameSpeed", true, "0.2, 0", "0.200000, 0.000000"},
    {"GM_ChangeGlobalGameSpeed", true, "3, 1", "3.000000, 1.000000"},
    {"GM_Draw3DSounds", false, "1", "1"},
    {"GM_DrawBSP", false, "0", "0"},
    {"GM_DrawContacts", false, "1", "1"},
    {"GM_DrawExits", false, "2", "1"},
    {"GM_DrawExplosions", false, "true", "1"},
    {"GM_DrawFSM", false, "1", "1"},
    {"GM_DrawInvalidCollisions", false, "0", "0"},
    {"GM_DrawLights", false, "1", "1"},
    {"GM_DrawOrigin", false, "1", "1"},
    {"GM_DrawOutlines", false, "1", "1"},
    {"GM_DrawOverdraw", false, "1", "1"},
    {"GM_DrawParticles", false, "-1", "1"},
    {"GM_DrawPrimitives", false, "1", "1"},
    {"GM_DrawQuadtree", false, "1", "1"},
    {"GM_DrawStartpoints", false, "1", "1"},
    {"GM_DrawTarget", false, "1", "1"},
    {"GM_Dump", false, "", ""},
    {"GM_DumpActiveObjects", true, "", ""},
    {"GM_DumpFactories", false, "", ""},
    {"GM_DumpPerformanceMeasurements", false, "", ""},
    {"GM_DumpRenderedObjects", false, "1", "1"},
    {"GM_EnableBulletTime", true, "1", "1"},
    {"GM_EnableBulletTimeBlock", true, "0", "0"},
    {"GM_EnableExit", false, "Exit_Door, 1", "Exit_Door, 1"},
    {"GM_EnableExitAIActivation", false, "\"Exit Hall\", 0", "Exit Hall, 0"},
    {"GM_EnableGameLevel", true, "\"\", nightmare", ", nightmare"},
    {"GM_EnableWideScreen", true, "1, 2.5", "1, 2.500000"},
    {"GM_Init", false, "\"Level 1\"", "Level 1"},
    {"GM_InitAndCalcAI", false, "Level_2", "Level_2"},
    {"GM_PrintScene", false, "3", "3"},
    {"GM_ResetLevelItems", true, "", ""},
    {"GM_ResetPerformanceMeasurements", false, "", ""},
    {"GM_ResetShootDodgeBulletTimeCounters", true, "", ""},
    {"GM_SendEndOfGameMessages", true, "", ""},
    {"GM_SetCameraCollisions", false, "0", "0"},
    {"GM_SetGameLevel", false, "hell", "hell"},
    {"GM_SetPlayerControlledSlowMotion", true, "0.25", "0.250000"},
    {"GM_SetPlayerControls", true, "1", "1"},
    {"GM_TransferPlayerWeaponTo", false, "Boss", "Boss"},
};

// Googletest makes a new fixture for each test, so the probe is registered before the body runs
// and freed after it. Without a live probe the lines would have no receiver of that name.
class DuskfallGameModeMessageTest : public ::testing::Test
{
protected:
    GameModeMessageProbe m_probe;
};

// Works as a two-way comparison between the declared list and the table: each row strikes its name
// from a set, and the set has to be empty at the end.
TEST_F(DuskfallGameModeMessageTest, everyClassParsesPrintsAndCopiesItsLine)
{
    std::set<std::string> declared(std::begin(kDeclaredNames), std::end(kDeclaredNames));
    // A name declared twice would collapse in the set and lower this count. Adding a message class
    // means raising the number and adding a row to the table.
    EXPECT_EQ(declared.size(), 44u);
    for (const LineCase& row : kLines) {
        SCOPED_TRACE(row.name);
        // The erase gives 1 the first time and 0 for a name that is unknown or already struck off,
        // so one check covers both a misspelt and a repeated row.
        EXPECT_EQ(declared.erase(row.name), 1u) << "a class of that name, and only one row for it";
        const X_MessagePointer message = parseLine(row.name, row.arguments);
        // This one is an ASSERT because the following lines dereference the message. A failure
        // ends the test, and the rows after it are not checked.
        ASSERT_TRUE(message);
        EXPECT_STREQ(message->getName(), row.name);
        // The cast gives null for a message of the other root, so the comparison checks both
        // directions: lagged rows must convert and the rest must not.
        EXPECT_EQ(dynamic_cast<X_LaggedMessage*>(message.get()) != nullptr, row.lagged);
        EXPECT_FALSE(message->isBroadcastable());
        EXPECT_TRUE(message->isDirectlySendable());
        EXPECT_EQ(printed(*message), row.printed);

        const X_MessagePointer copy(message->clone());
        EXPECT_EQ(printed(*copy), row.printed) << "a queued copy carries the arguments";
    }
    EXPECT_TRUE(declared.empty()) << "no class without a row";
}

// Takes one class for each of several argument shapes and reads the values through its getters,
// where the table test sees only printed text. The casts are to references, so a message of the
// wrong class throws std::bad_cast and fails the test.
TEST_F(DuskfallGameModeMessageTest, shapesKeepWhatTheLineGave)
{
    // Any non-zero number counts as set: the 2 is kept as true, not as a number.
    const X_MessagePointer exits = parseLine("GM_DrawExits", "2");
    EXPECT_TRUE(dynamic_cast<const Duskfall_GameModeMessage_DrawExits&>(*exits).getFlag());

    const X_MessagePointer exit = parseLine("GM_EnableExit", "Exit_Door, 1");
    const auto& typedExit = dynamic_cast<const Duskfall_GameModeMessage_EnableExit&>(*exit);
    EXPECT_EQ(typedExit.getExitName(), "Exit_Door");
    EXPECT_TRUE(typedExit.getFlag());

    const X_MessagePointer unlock = parseLine("GM_EnableGameLevel", "normal, nightmare");
    const auto& typedUnlock = dynamic_cast<const Duskfall_GameModeMessage_EnableGameLevel&>(*unlock);
    // The first argument is the condition and the second the level it applies to; two different
    // names would expose a swap.
    EXPECT_EQ(typedUnlock.getConditionLevel(), "normal");
    EXPECT_EQ(typedUnlock.getGameLevel(), "nightmare");

    const X_MessagePointer wide = parseLine("GM_EnableWideScreen", "1, 2.5");
    const auto& typedWide = dynamic_cast<const Duskfall_GameModeMessage_EnableWideScreen&>(*wide);
    EXPECT_TRUE(typedWide.getFlag());
    EXPECT_FLOAT_EQ(typedWide.getTime(), 2.5f);

    const X_MessagePointer fov = parseLine("GM_ChangeFOV", "1.5, 0.25");
    const auto& typedFov = dynamic_cast<const Duskfall_GameModeMessage_ChangeFOV&>(*fov);
    EXPECT_FLOAT_EQ(typedFov.getMultiplier(), 1.5f);
    EXPECT_FLOAT_EQ(typedFov.getFadeTime(), 0.25f);
}

TEST_F(DuskfallGameModeMessageTest, printSceneWithoutArgumentAsksForOneFrame)
{
    // A message built in code holds 0, so the 1 expected below can only come from parsing a line
    // without an argument.
    EXPECT_EQ(Duskfall_GameModeMessage_PrintScene().getFrameCount(), 0);
    // A single blank between the parentheses counts as no argument, just like nothing at all.
    for (const auto& [arguments, frames] : {std::pair{"", 1}, std::pair{" ", 1}, std::pair{"3", 3}}) {
        SCOPED_TRACE(arguments);
        const X_MessagePointer message = parseLine("GM_PrintScene", arguments);
        const auto& typed = dynamic_cast<const Duskfall_GameModeMessage_PrintScene&>(*message);
        EXPECT_EQ(typed.getFrameCount(), frames);
        // Holds for the two empty lines as well: once the default is filled in, the message
        // reports an argument and prints it as 1.
        EXPECT_TRUE(typed.isArgumentPresent());
        EXPECT_EQ(printed(typed), std::to_string(frames));
    }
}

TEST_F(DuskfallGameModeMessageTest, fogColourBecomesTargetColourAndIsReadInLowerCaseOnly)
{
    // The fourth component starts at 255 here but is 0 after the parse below, so parsing replaces
    // all four values and not just the first three.
    const Duskfall_GameModeMessage_ChangeFog fresh;
    EXPECT_EQ(fresh.getTargetColour(), (Duskfall_GameModeMessage_ChangeFog::Colour{0.0f, 0.0f, 0.0f, 255.0f}));

    const X_MessagePointer message = parseLine("GM_ChangeFog", "0xff8000, 10, 50, 0");
    const auto& fog = dynamic_cast<const Duskfall_GameModeMessage_ChangeFog&>(*message);
    EXPECT_EQ(fog.getColour(), 0xff8000u);
    // The bytes of 0xff8000 are taken from the top down: ff gives 255, 80 gives 128 and 00 gives
    // 0.
    EXPECT_EQ(fog.getTargetColour(), (Duskfall_GameModeMessage_ChangeFog::Colour{255.0f, 128.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(fog.getFogStart(), 10.0f);
    EXPECT_FLOAT_EQ(fog.getFogEnd(), 50.0f);

    const X_MessagePointer copy(message->clone());
    EXPECT_EQ(dynamic_cast<const Duskfall_GameModeMessage_ChangeFog&>(*copy).getTargetColour(), fog.getTargetColour())
        << "the target colour is made when parsing; a copy must carry it";

    // The same number with capital digits is refused, not read as another colour. The exceptions
    // are thrown as pointers, hence the star in the expected type.
    EXPECT_THROW(parseLine("GM_ChangeFog", "0xFF8000, 10, 50, 0"), X_MessageParsingException*);
}

// Checks both sides of the limit: 259 characters arrive complete, and one more is an error instead
// of a shortened text.
TEST_F(DuskfallGameModeMessageTest, textsHoldAtMost259Characters)
{
    const std::string longest(259, 'a');
    const X_MessagePointer message = parseLine("GM_Init", longest);
    EXPECT_EQ(dynamic_cast<const Duskfall_GameModeMessage_Init&>(*message).getText(), longest);

    // A plain try block stands in for EXPECT_THROW because the text of the error is examined too.
    try {
        (void)parseLine("GM_EnableExit", std::string(260, 'a') + ", 1");
        FAIL() << "a 260-character name was taken";
    } catch (X_MessageParsingException* error) {
        // The error has to point at the name, the first parameter, and not at the valid flag
        // behind it.
        EXPECT_NE(std::string(error->getErrorMessage()).find("parameter 1"), std::string::npos)
            << error->getErrorMessage();
    }
}

TEST_F(DuskfallGameModeMessageTest, copyingAnotherClassThrowsAndLeavesTheTargetAlone)
{
    Duskfall_GameModeMessage_ChangeGameSpeed ramp;
    ramp.setSpeedAndTime(0.5f, 2.0f);
    const X_MessagePointer other = parseLine("GM_ChangeGlobalGameSpeed", "3, 1");
    // Both classes are speed ramps with the same members, yet the copy is refused. The speed must
    // still be 0.5 afterwards, not the other message's 3, so the class check has to come before
    // any assignment.
    EXPECT_THROW(ramp.copy(*other), X_MessageException*);
    EXPECT_FLOAT_EQ(ramp.getSpeed(), 0.5f);
    const X_MessagePointer flag = parseLine("GM_DrawBSP", "1");
    Duskfall_GameModeMessage_DrawExits exits;
    EXPECT_THROW(exits.copy(*flag), X_MessageException*) << "same shape, another class";
}

// A template, because the three ramp classes are separate types that must share the same defaults.
// The remaining time of a ramp that has not begun is -1, which keeps it apart from one that has
// run down to 0.
template <class Ramp> void expectFreshRamp()
{
    const Ramp ramp;
    EXPECT_FLOAT_EQ(ramp.getSpeed(), 1.0f);
    EXPECT_FLOAT_EQ(ramp.getTime(), 0.0f);
    EXPECT_FLOAT_EQ(ramp.getRemaining(), -1.0f);
    EXPECT_FLOAT_EQ(ramp.getStart(), 0.0f);
}

TEST_F(DuskfallGameModeMessageTest, speedRampsStartAtFullSpeedWithNoTimeLeft)
{
    expectFreshRamp<Duskfall_GameModeMessage_ChangeGameSpeed>();
    expectFreshRamp<Duskfall_GameModeMessage_ChangeControlledGameSpeed>();
    expectFreshRamp<Duskfall_GameModeMessage_ChangeGlobalGameSpeed>();
}

struct RampCase
{
    const char* name;
    float speed;
    // Length of the whole ramp in seconds, while frameTime is how much of it each advance uses up.
    float time;
    float frameTime;
    float expected[3]; // after one, two and three frames
};

// Ramps begun at speed 1.0 and advanced towards their own speed, as the frame update does.
constexpr RampCase kRamps[] = {
    {"half speed over 2 s", 0.5f, 2.0f, 1.0f, {0.75f, 0.5f, 0.5f}},
    {"time 0 takes effect at once", 0.2f, 0.0f, 0.016f, {0.2f, 0.2f, 0.2f}},
    {"faster than normal", 2.0f, 4.0f, 1.0f, {1.25f, 1.5f, 1.75f}},
    {"a frame longer than the ramp", 0.5f, 0.5f, 1.0f, {0.5f, 0.5f, 0.5f}},
};

// In the first row the speed falls by 0.5 over 2 s, so a frame of 1 s gives 0.75, the next 0.5,
// and the third stays there. In the last row the frame is twice as long as the ramp and must stop
// at 0.5 instead of running on to 0.
TEST_F(DuskfallGameModeMessageTest, aRampMovesLinearlyToItsSpeedAndStaysThere)
{
    for (const RampCase& row : kRamps) {
        SCOPED_TRACE(row.name);
        Duskfall_GameModeMessage_ChangeGameSpeed ramp;
        // The target and duration go in before begin, which is given only the speed to start from.
        ramp.setSpeedAndTime(row.speed, row.time);
        ramp.begin(1.0f);
        EXPECT_FLOAT_EQ(ramp.getStart(), 1.0f);
        for (float expected : row.expected) {
            // The target is passed in on every call; these rows pass the message's own speed.
            EXPECT_NEAR(ramp.advance(row.frameTime, ramp.getSpeed()), expected, 1e-6f);
        }
    }
}

TEST_F(DuskfallGameModeMessageTest, beginWithTheLargestFloatKeepsTheMessagesOwnSpeedAndTime)
{
    Duskfall_GameModeMessage_ChangeGlobalGameSpeed ramp;
    ramp.setSpeedAndTime(0.25f, 3.0f);
    // FLT_MAX in the second and third arguments stands for "not given", so the speed of 0.25 and
    // the 3 s stay in force. The first argument is taken as the start speed.
    ramp.beginWith(0.8f, FLT_MAX, FLT_MAX);
    EXPECT_FLOAT_EQ(ramp.getSpeed(), 0.25f);
    EXPECT_FLOAT_EQ(ramp.getRemaining(), 3.0f);
    EXPECT_FLOAT_EQ(ramp.getStart(), 0.8f);

    // Real values replace the target speed and the time left but not the duration, so this ramp
    // carries on with 1 s of its 3 s to go.
    ramp.beginWith(0.5f, 2.0f, 1.0f);
    EXPECT_FLOAT_EQ(ramp.getSpeed(), 2.0f);
    EXPECT_FLOAT_EQ(ramp.getRemaining(), 1.0f);
    EXPECT_FLOAT_EQ(ramp.getTime(), 3.0f) << "the duration is the message's";
}

// Advancing first makes the four values differ: the time left is 1.5 - 0.5 = 1.0, no longer equal
// to the duration. The speed that is kept is the target of 0.3, not the momentary 0.7.
TEST_F(DuskfallGameModeMessageTest, aRampWrittenAndReadBackIsTheSameRampAndCopiesCarryItsState)
{
    Duskfall_GameModeMessage_ChangeControlledGameSpeed ramp;
    ramp.setSpeedAndTime(0.3f, 1.5f);
    ramp.begin(0.9f);
    (void)ramp.advance(0.5f, ramp.getSpeed());

    O_MemoryFile file;
    ramp.write(file);
    EXPECT_EQ(file.getSize(), 16u) << "four floats, no chunk";
    // Writing leaves the position at the end, so reading needs this step back.
    file.seek(0, O_MemoryFile::kSeekBegin);
    Duskfall_GameModeMessage_ChangeControlledGameSpeed back;
    back.read(file);

    Duskfall_GameModeMessage_ChangeControlledGameSpeed copy;
    copy.copy(ramp);
    for (const auto* other : {&back, &copy}) {
        EXPECT_FLOAT_EQ(other->getSpeed(), 0.3f);
        EXPECT_FLOAT_EQ(other->getTime(), 1.5f);
        EXPECT_FLOAT_EQ(other->getRemaining(), 1.0f);
        EXPECT_FLOAT_EQ(other->getStart(), 0.9f);
    }
}

TEST_F(DuskfallGameModeMessageTest, aShortRampRecordIsRefusedAndChangesNothing)
{
    O_MemoryFile file;
    // Only two of the four floats are there, and both differ from a new ramp's values. If read
    // assigned members as it went, the speed would be 0.5 after the exception instead of 1.0.
    file << 0.5f << 2.0f;
    file.seek(0, O_MemoryFile::kSeekBegin);
    Duskfall_GameModeMessage_ChangeGameSpeed ramp;
    EXPECT_THROW(ramp.read(file), O_Exception*);
    EXPECT_FLOAT_EQ(ramp.getSpeed(), 1.0f);
    EXPECT_FLOAT_EQ(ramp.getRemaining(), -1.0f);
}
} // namespace
