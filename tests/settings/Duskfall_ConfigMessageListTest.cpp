/*
 * Checks the settings records that hold message texts: how the texts are kept, parsed into
 * messages, sent and released. Small functions compose script text, a record is constructed from
 * an O_Script over it, parseMessages turns its texts into messages, and the send methods give them
 * to the queue, which calls a receiver that logs what arrived. Order matters: a receiver needs its
 * name before a line that addresses it is parsed, and nothing is sent before parsing. The fixture
 * supplies a receiver named Probe and a sink for the queue's traces.
 */
#include "settings/Duskfall_ConfigMessageList.h"

#include "settings/Duskfall_CameraConfig.h"
#include "settings/Duskfall_GameModeConfig.h"
#include "settings/Duskfall_GlobalModeSettingsConfig.h"
#include "settings/Duskfall_PainkillerConfig.h"
#include "settings/Duskfall_SlowMotionConfig.h"

#include "messages/X_MessageAllocator.h"
#include "messages/X_MessageException.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_MessageRegistration.h"
#include "messages/X_MessageTemplate.h"
#include "messages/X_ObjectIDImplementation.h"

#include "O_Script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Stand-ins for the receivers the game's settings address (the HUD, the game mode): they log what reaches
// them. At global scope, so that their run-time names are plain.

// "CT_Note": logs its text.
class ConfigTestNote final : public X_MessageTemplate<ConfigTestNote, X_Message, "CT_Note", "%s">
{
public:
    std::os m_text;
    X_MESSAGE_ARGUMENTS(&ConfigTestNote::m_text)
};

// "CT_Relay": logs its text, then sends a note with it from inside the handler.
class ConfigTestRelay final : public X_MessageTemplate<ConfigTestRelay, X_Message, "CT_Relay", "%s">
{
public:
    std::os m_text;
    X_MESSAGE_ARGUMENTS(&ConfigTestRelay::m_text)
};

// Takes an object ID from its type's pool when built and gives it back when destroyed. The pool is
// handed this object's address, and a copy would share the ID and free it a second time, so
// copying is deleted.
class ConfigTestReceiver
{
public:
    explicit ConfigTestReceiver(const char* name = nullptr)
    {
        auto& pool = X_ObjectIDImplementation<ConfigTestReceiver>::instance();
        m_id = pool.allocateID(this);
        if (name) {
            pool.setName(m_id.getObjectNumber(), name);
        }
    }
    ~ConfigTestReceiver() { X_ObjectIDImplementation<ConfigTestReceiver>::instance().freeID(m_id); }
    ConfigTestReceiver(const ConfigTestReceiver&) = delete;
    ConfigTestReceiver& operator=(const ConfigTestReceiver&) = delete;

    X_ObjectID getObjectID() const { return m_id; }

    void onNote(const ConfigTestNote& message) { m_log.push_back("note:" + message.m_text); }
    // Sends a second message while the first is still being handled, which lets a test see where a
    // nested message lands in the order. The note goes out with this receiver's own ID as sender,
    // unlike the messages the records send.
    void onRelay(const ConfigTestRelay& message)
    {
        m_log.push_back("relay:" + message.m_text);
        ConfigTestNote note;
        note.m_text = message.m_text;
        note.setReceiver(m_id);
        X_MessageQueue::send(&note, m_id);
    }

    std::vector<std::string> m_log;

private:
    X_ObjectID m_id;
};

X_REGISTER_MESSAGE_RECEIVER(ConfigTestReceiver, ConfigTestNote, &ConfigTestReceiver::onNote, nullptr);
X_REGISTER_MESSAGE_RECEIVER(ConfigTestReceiver, ConfigTestRelay, &ConfigTestReceiver::onRelay, nullptr);

namespace {
constexpr const char* kConfigMessageListFile = "globalconfig.txt";

// note("beat") gives "Probe->CT_Note( beat );", the form in which a settings file writes a
// message.
std::string note(const std::string& text, const char* receiver = "Probe")
{
    return std::string(receiver) + "->CT_Note( " + text + " );";
}

// A list block of "Message" sub-blocks, one per line.
std::string list(const char* name, const std::vector<std::string>& lines)
{
    // With no lines the block is still written, just without a [Message] in it. That is how the
    // tests spell an empty list, as opposed to a missing one.
    std::string text = std::string("[") + name + "]\n{\n";
    for (const std::string& line : lines) {
        text += "[Message]\n{\nString = " + line + "\n}\n";
    }
    return text + "}\n";
}

// Writes a complete block, including keys no test here looks at, because a record can refuse to
// load when a key or a list block is missing.
std::string slowMotion(const std::vector<std::string>& start, const std::vector<std::string>& end,
                       const std::string& heartbeat = note("beat"))
{
    return "[slowmotion]\n{\n[General]\n{\nSlowMotionTime = 10\nRegenerationTime = 40\nThreshold = 0.1\n"
           "TurnOffPenalty = 0\nShootDodgePenalty = 0\nShootDodgeThreshold = 0.2\nMusicVolume = 0.4\n"
           "MusicVolumeFadeTime = 0.5\nHeartbeatSoundMessage = " +
           heartbeat + "\nHeartbeatSoundInterval = 1\n}\n" + list("StartMessages", start) + list("EndMessages", end) +
           list("CantSwitchOnMessages", {}) + "}\n";
}

// The beep is a CT_Note as well, so a block with three list lines yields four notes once parsed.
// The tests that count notes rely on this.
std::string gameMode(const std::vector<std::string>& onInit)
{
    return "[GameMode]\n{\n[General]\n{\nFadeInTimeFromGraphicNovelMode = 0.5\nFadeOutTimeToGraphicNovelMode = 0.5\n"
           "ShowShootDodgeTipIfUsedLessThan = 3\nShowBulletTimeTipIfUsedLessThan = 3\nQuickLoadQueryText = q\n}\n" +
           list("LevelOnInitMessages", onInit) +
           "[TimedMode]\n{\nBeepTime = 10\nBeepInterval = 1\nBeepMessage = " + note("beep") + "\n}\n}\n";
}

// Only the second of the three keys can be chosen, so a bad line there has a good message before
// it and another after it.
std::string globalModeSettings(const std::string& menuKey)
{
    return "[globalmodesettings]\n{\nGameModeKeyPressMessage = " + note("game-key") +
           "\nMenuModeKeyPressMessage = " + menuKey + "\nGraphicNovelModeKeyPressMessage = " + note("novel-key") +
           "\n}\n";
}

// Counts the notes the allocator has given out at this moment. Notes from elsewhere would count
// too, so the tests compare with a number taken beforehand instead of with zero.
int notesInUse()
{
    return X_MessageRegistry::find("CT_Note")->allocator->getUsedCount();
}

// Collects the queue's "sent" traces.
class TraceSink final : public X_MessageQueueVerbose
{
public:
    void print(const char* text) override { m_lines.emplace_back(text); }
    std::vector<std::string> m_lines;
};

class DuskfallConfigMessageListTest : public ::testing::Test
{
protected:
    void SetUp() override { X_MessageQueue::setSentTraceSink(&m_trace); }
    // Runs before the members are destroyed, so the queue does not keep a pointer to a sink that
    // is gone.
    void TearDown() override { X_MessageQueue::clearSentTraceSink(); }

    // Members are built before SetUp and the test body, so the name "Probe" exists by the time a
    // test parses its lines.
    ConfigTestReceiver m_probe{"Probe"};
    TraceSink m_trace;
};

TEST_F(DuskfallConfigMessageListTest, listsAreSentInFileOrderWithoutSenderEachDeliveredBeforeTheNext)
{
    // The relay stands first because its handler sends a note of its own. If that note were queued
    // behind the list, the log would read relay:first, note:second, note:first.
    O_Script script(kConfigMessageListFile, slowMotion({"Probe->CT_Relay( first );", note("second")}, {note("end")}));
    Duskfall_SlowMotionConfig settings(script);
    settings.parseMessages();

    settings.sendMessageList(Duskfall_SlowMotionConfig::MessageList::StartMessages);
    EXPECT_EQ(m_probe.m_log, (std::vector<std::string>{"relay:first", "note:first", "note:second"}))
        << "the relay's own note arrives before the list's second message is sent";
    // This list has no entries, so the log goes straight from "note:second" to "note:end".
    settings.sendMessageList(Duskfall_SlowMotionConfig::MessageList::CantSwitchOnMessages);
    settings.sendMessageList(Duskfall_SlowMotionConfig::MessageList::EndMessages);
    settings.sendHeartbeatMessage();
    settings.sendHeartbeatMessage();
    EXPECT_EQ(m_probe.m_log, (std::vector<std::string>{"relay:first", "note:first", "note:second", "note:end",
                                                       "note:beat", "note:beat"}))
        << "a parsed message is sent as often as asked";

    // The relay's nested note is the one trace line allowed to name a sender. rfind with position
    // 0 matches only at the start of the line, so it works as a prefix test; the remaining lines
    // must not contain " from " at all.
    const std::string relayed = "sent " + m_probe.getObjectID().describe() + "->CT_Note(first) from ";
    for (const std::string& line : m_trace.m_lines) {
        if (line.rfind(relayed, 0) != 0) {
            EXPECT_EQ(line.find(" from "), std::string::npos) << "the settings send without sender: " << line;
        }
    }
}

TEST_F(DuskfallConfigMessageListTest, textsStayTextsUntilTheGameAsksForMessages)
{
    const std::string lines[] = {note("a"), note("b", "NotYetThere")};
    O_Script script(kConfigMessageListFile,
                    "[camera]\n{\n[General]\n{\nFrontPlaneDistance = 0.1\nMinimumBackPlaneDistance = 100\n"
                    "SphereRadius = 0.2\nCollisionPredictionSphereRadius = 0.3\nMaximumPredictionIterations = 2\n"
                    "InitialBackwardsSpeed = 1\nBackwardsAcceleration = 1\nUpFollowDistance = (0, 1, -2)\n"
                    "MiddleFollowDistance = (0, 0, -2)\nDownFollowDistance = (0, -1, -2)\n"
                    "SniperOffset = (0, 0, 0)\nSniperZoomInSpeed = 1\nLookAtMinDistance = 1\n"
                    "LookAtMaxDistance = 50\nDefaultFOV = 75\nPauseCameraPathName = Pause\n"
                    "NoPauseCameraPathText = PAUSED\n}\n" +
                        list("DOExitMessages", {lines[0], lines[1]}) + "}\n" + slowMotion({note("s")}, {}));
    const Duskfall_CameraConfig camera(script);
    ASSERT_EQ(camera.getDOExitMessages().getCount(), 2) << "a line for a receiver that does not exist yet is read";
    EXPECT_EQ(camera.getDOExitMessages().getTexts()[0], lines[0]);
    EXPECT_EQ(camera.getDOExitMessages().getTexts()[1], lines[1]);
    // Construction fills in the texts alone; the message pointer stays null until parseMessages
    // has run.
    EXPECT_EQ(camera.getDOExitMessages().getMessage(0), nullptr);

    // parseMessages is not called on this record, so both sends below meet null messages and have
    // to pass over them.
    Duskfall_SlowMotionConfig slow(script);
    slow.sendMessageList(Duskfall_SlowMotionConfig::MessageList::StartMessages);
    slow.sendHeartbeatMessage();
    EXPECT_TRUE(m_probe.m_log.empty()) << "nothing is sent before it is parsed";
}

TEST_F(DuskfallConfigMessageListTest, anEmptyListHoldsNothingAndSendsNothing)
{
    O_Script script(kConfigMessageListFile, slowMotion({}, {}));
    Duskfall_SlowMotionConfig settings(script);
    settings.parseMessages();
    EXPECT_EQ(settings.getStartMessages().getCount(), 0);
    EXPECT_TRUE(settings.getStartMessages().getTexts().empty());
    // Index 0 already lies past the end of an empty list, and the answer expected is null.
    EXPECT_EQ(settings.getStartMessages().getMessage(0), nullptr);
    settings.sendMessageList(Duskfall_SlowMotionConfig::MessageList::StartMessages);
    EXPECT_TRUE(m_probe.m_log.empty());
}

TEST_F(DuskfallConfigMessageListTest, theRecordOwnsItsMessagesAndParsingAgainReplacesThem)
{
    const int before = notesInUse();
    {
        O_Script script(kConfigMessageListFile, gameMode({note("1"), note("2"), note("3")}));
        Duskfall_GameModeConfig settings(script);
        settings.parseMessages();
        EXPECT_EQ(notesInUse(), before + 4) << "three list messages and the beep";
        X_Message* firstBeep = settings.getBeepMessage().getMessage();
        ASSERT_NE(firstBeep, nullptr);
        // Parsing a second time has to release the first set: if it were kept, the count would be
        // before + 8.
        settings.parseMessages();
        EXPECT_EQ(notesInUse(), before + 4) << "the first set went back to its pool";
        settings.sendLevelOnInitMessages();
        EXPECT_EQ(m_probe.m_log, (std::vector<std::string>{"note:1", "note:2", "note:3"}));
        settings.clear();
        EXPECT_EQ(notesInUse(), before);
        EXPECT_EQ(settings.getLevelOnInitMessages().getCount(), 0);
        settings.sendLevelOnInitMessages();
        EXPECT_EQ(m_probe.m_log.size(), 3u);

        O_Script again(kConfigMessageListFile, gameMode({note("x")}));
        Duskfall_GameModeConfig other(again);
        other.parseMessages();
        // One list note and the beep make two. This record is not cleared, so its destructor has
        // to give both back at the closing brace.
        EXPECT_EQ(notesInUse(), before + 2);
    }
    EXPECT_EQ(notesInUse(), before) << "the destructor releases what is left";
}

TEST_F(DuskfallConfigMessageListTest, aBadLineNamesTheLineAndItsPlaceAndKeepsTheMessagesBeforeIt)
{
    // The bad line is the second of three. The error counts from one and says "message 2", while
    // getMessage counts from zero: index 0 is parsed, index 1 fails and index 2 is never reached.
    const std::string bad = note("2", "Nobody");
    O_Script script(kConfigMessageListFile,
                    gameMode({note("1"), bad, note("3")}) + globalModeSettings(note("menu-key", "Nobody")));
    Duskfall_GameModeConfig settings(script);
    // Exceptions are thrown as pointers here, so the handler must name the pointer type; a catch
    // by reference would let them through.
    try {
        settings.parseMessages();
        FAIL() << "no exception";
    } catch (X_MessageException_General* e) {
        const std::string text = e->getErrorMessage();
        EXPECT_NE(text.find(bad), std::string::npos) << text;
        EXPECT_NE(text.find("globalconfig.txt, block [GameMode][LevelOnInitMessages], message 2"), std::string::npos)
            << text;
        EXPECT_NE(text.find("Nobody"), std::string::npos) << "the parser's own error follows: " << text;
    }
    EXPECT_NE(settings.getLevelOnInitMessages().getMessage(0), nullptr);
    EXPECT_EQ(settings.getLevelOnInitMessages().getMessage(1), nullptr);
    EXPECT_EQ(settings.getLevelOnInitMessages().getMessage(2), nullptr);
    settings.sendLevelOnInitMessages();
    EXPECT_EQ(m_probe.m_log, std::vector<std::string>{"note:1"}) << "entries left null are skipped";

    Duskfall_GlobalModeSettingsConfig keys(script);
    try {
        keys.parseMessages();
        FAIL() << "no exception";
    } catch (X_MessageException_General* e) {
        const std::string text = e->getErrorMessage();
        EXPECT_NE(text.find("globalconfig.txt, key \"MenuModeKeyPressMessage\" in block [globalmodesettings]"),
                  std::string::npos)
            << text;
    }
    // The keys are parsed in the order in which the block lists them, so the game key's message
    // was ready when the menu key's line failed.
    keys.sendGameModeKeyPressMessage();
    EXPECT_EQ(m_probe.m_log.back(), "note:game-key") << "the message parsed before the bad one is usable";
    EXPECT_EQ(keys.getMenuModeKeyPressMessage().getMessage(), nullptr);
}

TEST_F(DuskfallConfigMessageListTest, painkillerMessagesAreAddressedThroughTheLevelsLocalNames)
{
    O_Script script(kConfigMessageListFile, "[painkiller]\n{\n[General]\n{\nPainkillerWeaponName = Painkiller\n}\n" +
                                                list("Messages", {note("pain", "player")}) + "}\n");
    Duskfall_PainkillerConfig settings(script);
    X_MessageNameTable level;
    // The line says "player" and the table "Player", so local names match whatever their case. No
    // receiver was given that name globally, which leaves this table as the only way to resolve
    // it.
    level.bind(m_probe.getObjectID(), "Player");
    settings.parseMessages(level);
    settings.sendMessages();
    EXPECT_EQ(m_probe.m_log, std::vector<std::string>{"note:pain"});

    const X_MessageNameTable otherLevel;
    EXPECT_THROW(settings.parseMessages(otherLevel), X_MessageException_General*)
        << "without the local name the line names no receiver";
    // The failed parse has also dropped the message made for the first level, so this send adds
    // nothing to the log.
    settings.sendMessages();
    EXPECT_EQ(m_probe.m_log.size(), 1u);
}

TEST_F(DuskfallConfigMessageListTest, keyPressAndBeepMessagesAreParsedForTheModesThatSendThem)
{
    O_Script script(kConfigMessageListFile, gameMode({}) + globalModeSettings(note("menu-key")));
    Duskfall_GlobalModeSettingsConfig keys(script);
    Duskfall_GameModeConfig settings(script);
    EXPECT_EQ(keys.getMenuModeKeyPressMessage().getMessage(), nullptr);
    keys.parseMessages();
    settings.parseMessages();
    // These three are sent by the test itself, with an empty ID for "no sender". The game key's
    // message goes through the record's own send method afterwards, which is why it comes last in
    // the log.
    for (const Duskfall_ConfigMessage* message :
         {&keys.getMenuModeKeyPressMessage(), &keys.getGraphicNovelModeKeyPressMessage(), &settings.getBeepMessage()}) {
        ASSERT_NE(message->getMessage(), nullptr) << message->getText();
        X_MessageQueue::send(message->getMessage(), X_ObjectID());
    }
    keys.sendGameModeKeyPressMessage();
    EXPECT_EQ(m_probe.m_log,
              (std::vector<std::string>{"note:menu-key", "note:novel-key", "note:beep", "note:game-key"}));
}
} // namespace
