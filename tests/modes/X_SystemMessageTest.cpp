/*
 * Checks the text messages that control the mode switch, from parsing a line to its effect. A line
 * is parsed into a message, sent through X_MessageQueue, and what it caused is compared with the
 * journal the fixture keeps or with the current mode. Syntax checks run while parsing and throw,
 * so a refused line never becomes a message. Parsed owns a message for the length of a scope, and
 * send and refusal are built on it.
 */
#include "modes/X_SystemMessage.h"

#include "messages/X_MessageQueue.h"
#include "tests/modes/ModeSwitchFixture.h"
#include "tests/modes/TestReceivers.h"
#include "tests/support/ScratchDir.h"

#include "O_File.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Events = std::vector<std::string>;

// Counts the calls in place of ending the program, so a test can tell that a quit message arrived
// and how often.
class QuitRecorder final : public X_ModeSwitch::QuitHandler
{
public:
    void quit() override { ++count; }
    int count = 0;
};

// Owns a parsed message.
struct Parsed
{
    // When parseText throws, the constructor does not finish and the destructor does not run, so
    // there is nothing to release.
    explicit Parsed(const std::string& line) : message(X_Message::parseText(line.c_str())) {}
    ~Parsed() { X_Message::release(message); }
    // A copy would release the same message a second time.
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    X_Message* message;
};

class XSystemMessageTest : public ModeSwitchFixture
{
protected:
    // Delivery has to happen within this call, because the tests look at its effect right after it
    // and Parsed releases the message on return. A line that fails its check throws from here
    // before anything is sent.
    void send(const std::string& line)
    {
        Parsed parsed(line);
        X_MessageQueue::send(parsed.message, X_ObjectID());
    }

    // The text of the syntax-check failure of a line, or "" when it parses.
    std::string refusal(const std::string& line)
    {
        // An exception of another type passes through and fails the test, so "" does mean that the
        // line parsed.
        try {
            Parsed parsed(line);
        } catch (X_MessageCheckSyntax_ModeSwitchException* e) {
            return e->getErrorMessage();
        }
        return "";
    }
};

TEST_F(XSystemMessageTest, everySystemMessageReachesWhatItAsksFor)
{
    struct Row
    {
        const char* line;
        const char* event;
    };
    // The name of a save file arrives in lower case, while the image name of an autosave keeps the
    // case it was written in.
    const Row rows[] = {
        {"X_ModeSwitch->S_LoadGame( 4 );", "loadGame 4"},
        {"X_ModeSwitch->S_SaveGame( 3 );", "saveGame 3"},
        {"X_ModeSwitch->S_LoadGameFromFile( \"Saves/Slot.DFS\" );", "loadGameFromFile saves/slot.dfs"},
        {"X_ModeSwitch->S_AutoSaveGame( \"Shot.TGA\" );", "autoSaveGame Shot.TGA"},
        {"X_ModeSwitch->S_LoadLastSavedGame( );", "loadLastSavedGame"},
        {"Duskfall_ModeSwitch->DFS_ConsoleModeToggle( );", "console toggle"},
        {"Duskfall_ModeSwitch->DFS_StatisticsModeToggle( );", "statistics toggle"},
        {"Duskfall_ModeSwitch->DFS_SaveScreenShot( );", "screenshot"},
    };
    // The autosave line is refused unless its image exists, and its name is relative, so the test
    // works from inside the folder. The directory change is declared second and therefore undone
    // before the folder goes.
    const ScratchDir folder{"Shot.TGA"};
    const O_FileDirectoryChange inFolder(folder.path().c_str());
    // Entered in lower case because the parsed name is looked up that way.
    m_switch->validSaveFiles.insert("saves/slot.dfs");
    DfsTestReceiver owner(m_journal);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // Each row is compared with the whole journal, so an event left from the row before, or a
        // second one from the same line, would fail it.
        m_journal.clear();
        send(row.line);
        EXPECT_EQ(m_journal, Events{row.event});
    }
}

TEST_F(XSystemMessageTest, modeSwitchMessagesSwitchModesAndGoBack)
{
    send("X_ModeSwitch->S_ModeSwitch( Menu );");
    EXPECT_EQ(m_switch->getCurrentMode(), m_menu.get()) << "the name is lower-cased when parsed";
    settleOn("menu");
    send("X_ModeSwitch->S_ModeSwitch( console );");
    EXPECT_EQ(m_switch->getCurrentModeName(), "menu") << "an overlay name passes the check and is ignored";
    EXPECT_EQ(m_journal, Events{});

    settleOn("game");
    send("X_ModeSwitch->S_ModeSwitchToPreviousMode( );");
    EXPECT_EQ(m_switch->getCurrentModeName(), "menu");
    settleOn("menu");
    send("X_ModeSwitch->S_ModeSwitchToPreviousMode( );");
    EXPECT_EQ(m_switch->getCurrentModeName(), "game") << "twice in a row goes back and forth";

    settleOn("game");
    // The game mode now refuses to be left. The switch to graphicnovel takes place all the same,
    // but game is not remembered as the mode to go back to.
    m_game->m_leaveAnswer = false;
    settleOn("graphicnovel");
    send("X_ModeSwitch->S_ModeSwitchToPreviousMode( );");
    EXPECT_EQ(m_switch->getCurrentModeName(), "graphicnovel") << "no previous mode after a refused leave";
}

TEST_F(XSystemMessageTest, quitCallsTheQuitHandlerWhenThereIsOne)
{
    // With no handler set the message must pass without effect. It is not in the count of 1 below.
    send("X_ModeSwitch->S_Quit( );");
    QuitRecorder recorder;
    m_quitHandler = &recorder;
    // The fixture was set up before the handler was known, so it is set up again with it.
    SetUp();
    send("X_ModeSwitch->S_Quit( );");
    EXPECT_EQ(recorder.count, 1);
}

TEST_F(XSystemMessageTest, syntaxChecksRefuseWhatTheModeSwitchCannotDo)
{
    // notes.txt exists but is no image and absent.tga does not exist at all; both give the same
    // error.
    const ScratchDir folder{"picture.tga", "notes.txt"};
    const O_FileDirectoryChange inFolder(folder.path().c_str());
    m_switch->validSaveFiles.insert("good.dfs");
    struct Row
    {
        const char* line;
        const char* text;
    };
    // An empty text means the line is accepted. Mode names are reported in lower case, and the
    // list in the message leaves out console although the check lets it through. The lowest int is
    // among the slots to show that a negative number is read and printed whole.
    const Row rows[] = {
        {"X_ModeSwitch->S_ModeSwitch( HUD );",
         "Invalid mode name: 'hud'. Legal mode names are: game, menu, graphicnovel."},
        {"X_ModeSwitch->S_ModeSwitch( graphicnovel );", ""},
        {"X_ModeSwitch->S_LoadGameFromFile( missing.dfs );",
         "Unable to load save game \"missing.dfs\".  File does not exist or it is not a valid savegame file."},
        {"X_ModeSwitch->S_LoadGameFromFile( GOOD.dfs );", ""},
        {"X_ModeSwitch->S_AutoSaveGame( notes.txt );", "Invalid image file: 'notes.txt'."},
        {"X_ModeSwitch->S_AutoSaveGame( absent.tga );", "Invalid image file: 'absent.tga'."},
        {"X_ModeSwitch->S_AutoSaveGame( picture.tga );", ""},
        {"X_ModeSwitch->S_SaveGame( 999999 );", "Invalid save slot: 999999. The slots are 0, 1, 2, 3."},
        {"X_ModeSwitch->S_SaveGame( -2147483648 );", "Invalid save slot: -2147483648. The slots are 0, 1, 2, 3."},
        {"X_ModeSwitch->S_SaveGame( -1 );", "Invalid save slot: -1. The slots are 0, 1, 2, 3."},
        {"X_ModeSwitch->S_SaveGame( 1 );", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(refusal(row.line), row.text);
    }
}

TEST_F(XSystemMessageTest, argumentsPrintParseAndCopyAsWritten)
{
    char text[64];
    X_SystemMessage_SaveGame save(3);
    save.printArguments(text, sizeof text);
    EXPECT_STREQ(text, "3");
    // The buffer still holds "3", so a message without arguments has to write an empty string and
    // not leave the buffer alone.
    X_SystemMessage_Quit quit;
    quit.printArguments(text, sizeof text);
    EXPECT_STREQ(text, "");

    const ScratchDir folder{"data/shots/mixed case.tga"};
    const O_FileDirectoryChange inFolder(folder.path().c_str());
    // The file on disk is in lower case with forward slashes. The check must find it from the
    // mixed-case name with backslashes, and the message must still keep the name as written.
    Parsed parsed("X_ModeSwitch->S_AutoSaveGame( \"Data\\Shots\\Mixed Case.TGA\" );");
    // The static_cast below is valid only for this type, so the test stops here otherwise.
    ASSERT_NE(dynamic_cast<X_SystemMessage_AutoSaveGame*>(parsed.message), nullptr);
    EXPECT_EQ(static_cast<X_SystemMessage_AutoSaveGame*>(parsed.message)->getImageFileName(),
              "Data\\Shots\\Mixed Case.TGA");

    X_SystemMessage_ModeSwitch menu("menu");
    X_SystemMessage_ModeSwitch copy;
    copy.copy(menu);
    EXPECT_EQ(copy.getModeName(), "menu");
    // Copying a message onto itself must keep the name, which clearing the target before reading
    // the source would lose.
    copy.copy(copy);
    EXPECT_EQ(copy.getModeName(), "menu");

    X_SystemMessage_LoadGameFromFile load;
    load.setFileName("Saves/Quick.DFS");
    EXPECT_EQ(load.getFileName(), "Saves/Quick.DFS") << "a name set by code keeps its case";
    EXPECT_TRUE(load.isInitialised());
}

TEST_F(XSystemMessageTest, aNameLongerThanTheArgumentLimitIsRefusedBeforeItIsChecked)
{
    // Neither name belongs to a file, so both must be refused, and the type of the exception tells
    // by whom. 259 characters get through the scanner to the image check, and 260 do not.
    const std::string longest(259, 'a');
    for (const std::string& name : {longest, longest + "a"}) {
        SCOPED_TRACE(name.size());
        try {
            Parsed parsed("X_ModeSwitch->S_AutoSaveGame( " + name + " );");
            ADD_FAILURE() << "a name of no image file was taken";
        } catch (X_MessageCheckSyntax_ModeSwitchException_InvalidImageFile*) {
            EXPECT_EQ(name.size(), 259u) << "within the limit, the check sees it";
        } catch (X_MessageParsingException*) {
            EXPECT_EQ(name.size(), 260u) << "beyond the limit, the scanner refuses it";
        }
    }
}

} // namespace
