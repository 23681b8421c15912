// The console as the player uses it: lines typed into it are split into statements and sent from the console, its
// CM_ commands act on the window and the message queue, and it is the text sink of the program's diagnostics.

#include "audio/X_AudioImplementation.h"
#include "control/X_InputDeviceKeyboard.h"
#include "control/X_InputSystem.h"
#include "menus/Duskfall_ConsoleMode.h"
#include "menus/X_ScrollingTextWindow.h"
#include "messages/X_Dump.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "tests/menus/ConsoleTestFiles.h"

#include "O_File.h"
#include "O_System.h"
#include "S_Test.h"

#include <dinputtest.h>
#include <gtest/gtest.h>
#include <win32test.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// Outside the anonymous namespace: the receiver class is registered by its name.
class ConsoleTestMessage : public X_MessageFamily<X_Message>
{
};

// A message with one string argument: the "%s" in its format is read into m_text, the member named
// to X_MESSAGE_ARGUMENTS.
class ConsoleTestMessage_Record final
    : public X_MessageTemplate<ConsoleTestMessage_Record, ConsoleTestMessage, "CTR_Record", "%s">
{
public:
    const std::os& getText() const { return m_text; }
    X_MESSAGE_ARGUMENTS(&ConsoleTestMessage_Record::m_text)

private:
    std::os m_text;
};

// Records what it receives, under the object name "ConsoleTestReceiver".
class ConsoleTestReceiver
{
public:
    ConsoleTestReceiver()
    {
        // The ID comes first because the name is attached to its object number. From then on typed
        // text can address this object as ConsoleTestReceiver.
        auto& pool = X_ObjectIDImplementation<ConsoleTestReceiver>::instance();
        m_id = pool.allocateID(this);
        pool.setName(m_id.getObjectNumber(), "ConsoleTestReceiver");
    }
    // Gives the ID back, so that the pool does not go on handing out a destroyed object under that
    // name.
    ~ConsoleTestReceiver() { X_ObjectIDImplementation<ConsoleTestReceiver>::instance().freeID(m_id); }
    // A copy would hold the same ID and free it a second time.
    ConsoleTestReceiver(const ConsoleTestReceiver&) = delete;
    ConsoleTestReceiver& operator=(const ConsoleTestReceiver&) = delete;

    void onRecord(const ConsoleTestMessage_Record& message) { records.push_back(message.getText()); }

    std::vector<std::string> records;

private:
    X_ObjectID m_id;
};

// Binds the message class to onRecord: ConsoleTestReceiver->CTR_Record( "a" ) typed into the
// console ends as "a" in records.
X_REGISTER_MESSAGE_RECEIVER(ConsoleTestReceiver, ConsoleTestMessage_Record, &ConsoleTestReceiver::onRecord, nullptr);

namespace {
using Strings = std::vector<std::string>;

constexpr int kEnter = 13;

// Drives a real console through its keyboard path: type() and enter() queue keys, the input system
// reads them, and the console takes them in its own update. Tests then look at two ends, the texts
// that reached m_receiver and the lines stored in the window. Call start() before any helper that
// uses m_console, which is null until then.
class XConsoleModeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The last argument 0 leaves a driver alone that the environment already names.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }

    XConsoleModeTest() { S_Test::useManualMixing(2, 8000); }
    ~XConsoleModeTest() override
    {
        // This body runs before the members are destroyed, so the sink is detached while the
        // console behind it still exists. The other calls reset state shared by the whole process,
        // which would otherwise reach the next test.
        X_Dump::setSink(nullptr);
        X_MessageQueue::clearVerboseFilters();
        X_InputDeviceKeyboard::flushTypedKeys();
        DInput_Test::reset();
    }

    // The console as the mode switch makes it with "developer": the dump printer's sink; then it takes the input.
    Duskfall_ConsoleMode& start(const std::string& script = ConsoleTestFiles::general("prompt = \"> \"\n"))
    {
        // The script has to be in place first, because the console reads it while it is
        // constructed; a bad script therefore throws out of make_unique and the two calls after it
        // do not run.
        m_files.writeScript(script);
        m_console = std::make_unique<Duskfall_ConsoleMode>(nullptr, &m_audio, nullptr, nullptr, &m_owner);
        X_Dump::setSink(m_console->getVerboseInterface());
        m_console->acquireInput();
        return *m_console;
    }
    X_ScrollingTextWindow& window() { return *m_console->getWindow(); }

    // Keys typed into the game, read by the console at its next frames.
    void type(const std::string& text)
    {
        for (std::size_t i = 0; i < text.size(); ++i) {
            // The key code is the same for each character, as only the character matters for text.
            // The cast keeps bytes above 127 from turning negative.
            X_InputSystem::typeKey('A', static_cast<unsigned char>(text[i]));
            // The keyboard keeps the newest 31 typed keys between two reads.
            constexpr std::size_t kKept = X_InputDeviceKeyboard::kTypedKeyRingSize - 1;
            // True after each 31 characters, at i = 30, 61 and so on, so the ring is emptied
            // before it drops a key. A text of 70 characters is read after the 31st and the 62nd,
            // and the closing update below reads the last 8.
            if (i % kKept == kKept - 1) {
                X_InputSystem::update(0.02f);
                m_console->update(0.02f);
            }
        }
        // The input system goes first: it collects the keys that the console's update then takes.
        X_InputSystem::update(0.02f);
        m_console->update(0.02f);
    }
    void enter(const std::string& line)
    {
        // type() ends with an update, so Enter arrives in a frame of its own, after the whole line
        // is in the input line.
        type(line);
        X_InputSystem::typeKey(kEnter, '\r');
        X_InputSystem::update(0.02f);
        m_console->update(0.02f);
    }
    // The stored lines, oldest first.
    Strings lines()
    {
        Strings all;
        // Index 0 is the newest stored line, hence the walk from the highest index down.
        for (int i = window().getStoredLineCount() - 1; i >= 0; --i) {
            all.push_back(window().getStoredLine(i));
        }
        return all;
    }
    // Stored lines carry their newline, so plain joining restores the output; the text after the
    // last newline is not a stored line and is added from the window's partial line.
    std::string text()
    {
        std::string all;
        for (const std::string& line : lines()) {
            all += line;
        }
        return all + window().getPartialLine();
    }
    // Counts lines, not occurrences: a line holding the fragment twice adds 1. The partial line is
    // not searched.
    int count(const std::string& fragment)
    {
        int found = 0;
        for (const std::string& line : lines()) {
            found += line.find(fragment) != std::string::npos ? 1 : 0;
        }
        return found;
    }

    // The order of these members matters. m_root needs the path of m_files, so it follows it, and
    // m_console comes last so that it is destroyed first, while the audio, the owner ID and the
    // receiver it works with still exist.
    ConsoleTestFiles m_files;
    const O_FileDirectoryChange m_root{m_files.root().c_str()};
    X_AudioImplementation m_audio{nullptr, nullptr};
    const X_ObjectID m_owner;
    ConsoleTestReceiver m_receiver;
    std::unique_ptr<Duskfall_ConsoleMode> m_console;
};

TEST_F(XConsoleModeTest, aTypedLineIsSplitIntoStatementsEachEchoedAndSentFromTheConsole)
{
    const std::string record = "ConsoleTestReceiver->CTR_Record";
    // The rows separate three outcomes of a statement: it is echoed, it reaches the receiver, it
    // reports an error. In the failing row "Nobody" costs one error but does not stop the
    // statement behind it. In the last row the second statement lacks its semicolon, so it is
    // echoed and tried, yet yields an error and no record.
    const struct
    {
        const char* name;
        std::string line;
        Strings records;
        Strings echoes;
        int errors;
    } rows[] = {
        {"two statements",
         record + "( \"a\" );  " + record + "( \"b\" );",
         {"a", "b"},
         {"> " + record + "( \"a\" );\n", "> " + record + "( \"b\" );\n"},
         0},
        {"blanks only", "   ", {}, {}, 0},
        {"a failing statement, then a good one",
         "Nobody->CTR_Record( \"a\" ); " + record + "( \"b\" );",
         {"b"},
         {"> Nobody->CTR_Record( \"a\" );\n", "> " + record + "( \"b\" );\n"},
         1},
        {"a semicolon inside a string", record + "( \"a;b\" );", {"a;b"}, {"> " + record + "( \"a;b\" );\n"}, 0},
        {"an unterminated last statement still runs",
         record + "( \"a\" ); " + record + "( \"b\" )",
         {"a"},
         {"> " + record + "( \"a\" );\n", "> " + record + "( \"b\" )\n"},
         1},
    };
    start();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Records and window are emptied for each row, so the counts below belong to that row
        // alone.
        m_receiver.records.clear();
        window().clear();
        enter(row.line);
        EXPECT_EQ(m_receiver.records, row.records);
        Strings echoes;
        for (const std::string& line : lines()) {
            // The prompt at the start of a line marks an echo; error lines are left out here and
            // counted separately.
            if (line.rfind("> ", 0) == 0) {
                echoes.push_back(line);
            }
        }
        EXPECT_EQ(echoes, row.echoes);
        EXPECT_EQ(count("Error: "), row.errors) << text();
        EXPECT_EQ(window().getInputLine().getText(), "") << "the line was taken";
    }
}

TEST_F(XConsoleModeTest, anAliasTypedTwiceSendsItTwiceAndALoneSemicolonIsAnError)
{
    // The alias text brings its own semicolon, so "x x" becomes two complete statements.
    start(ConsoleTestFiles::general("prompt = \"> \"\n") +
          "[aliases]\n{\n    x = ConsoleTestReceiver->CTR_Record( \"x\" );\n}\n");
    enter("x x");
    EXPECT_EQ(m_receiver.records, (Strings{"x", "x"}));
    EXPECT_EQ(count("Error: "), 0) << text();
    enter("x ; x");
    // The window and the records are not cleared in between: 2 records from the first line and 2
    // from the second make 4. The second line expands to three statements, and the middle one, a
    // bare semicolon, is echoed and gives the only error.
    EXPECT_EQ(m_receiver.records.size(), 4u);
    EXPECT_EQ(count("> ;\n"), 1) << text();
    EXPECT_EQ(count("Error: "), 1) << "the lone semicolon does not parse";
}

TEST_F(XConsoleModeTest, theEchoIsPrintedAsTypedEvenWithPercentSigns)
{
    start();
    // Were the echo used as a format string, "%s" and "%d" would ask for arguments that nobody
    // passed.
    enter("%s %d");
    // Stops the test here if a line is absent, since both are indexed below.
    ASSERT_GE(lines().size(), 2u);
    EXPECT_EQ(lines()[0], "> %s %d\n");
    EXPECT_EQ(lines()[1].rfind("Error: ", 0), 0u) << lines()[1];
}

TEST_F(XConsoleModeTest, enterWithAltHeldKeepsTheTypedLine)
{
    start();
    X_InputSystem::enableAll();
    // Takes the waiting window messages off the queue without dispatching them. It follows each
    // change of the Alt key, so the change is processed before the next input update.
    const auto pump = [] {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    };
    DInput_Test::setFocus(true); // the keyboard is read while the program has the focus
    type("ConsoleTestReceiver->CTR_Record( \"a\" );");
    Win32_Test::pushKey(nullptr, VK_MENU, true);
    pump();
    X_InputSystem::typeKey(kEnter, '\r');
    X_InputSystem::update(0.02f);
    m_console->update(0.02f);
    Win32_Test::pushKey(nullptr, VK_MENU, false);
    pump();
    // With Alt down, Enter neither sends nor echoes: the text stays in the input line and the
    // window stores nothing.
    EXPECT_EQ(window().getInputLine().getText(), "ConsoleTestReceiver->CTR_Record( \"a\" );");
    EXPECT_TRUE(m_receiver.records.empty());
    EXPECT_EQ(window().getStoredLineCount(), 0);

    // The same key with Alt released runs the text kept from before; nothing is typed again.
    X_InputSystem::typeKey(kEnter, '\r');
    X_InputSystem::update(0.02f);
    m_console->update(0.02f);
    EXPECT_EQ(m_receiver.records, (Strings{"a"})) << "without Alt it runs";
}

TEST_F(XConsoleModeTest, messageVerbosingTogglesWithItsReportAndTheTracesFollow)
{
    start();
    const std::string record = "ConsoleTestReceiver->CTR_Record( \"a\" );";
    enter("X_ConsoleMode->CM_MessageVerboseToggle();");
    EXPECT_EQ(count("Debug message verbosing is now on\n"), 1) << text();
    EXPECT_TRUE(m_console->isMessageVerbose());
    enter(record);
    EXPECT_EQ(count("sent "), 1) << text();

    enter("X_ConsoleMode->CM_MessageVerboseToggle();");
    EXPECT_EQ(count("Debug message verbosing is now off\n"), 1) << text();
    EXPECT_FALSE(m_console->isMessageVerbose());
    // The earlier trace is still stored in the window, so the count is compared with this starting
    // value and not with 0.
    const int traces = count("sent ");
    enter(record);
    EXPECT_EQ(count("sent "), traces) << "no traces once it is off";
}

TEST_F(XConsoleModeTest, theTraceFilterTakesKnownClassesOnlyAndIsEmptiedAgain)
{
    start();
    std::int32_t consoleClass = -1;
    // Asserted, because with the -1 left in place the filter checks below would ask about no real
    // class.
    ASSERT_TRUE(X_ObjectIDImplementationBase::getClassID("X_ConsoleMode", consoleClass));
    enter("X_ConsoleMode->CM_AddMessageVerboseFilter( \"X_ConsoleMode\" );");
    EXPECT_TRUE(X_MessageQueue::isVerboseFiltered(consoleClass));

    // A name that is no registered class gives one error and leaves the filter as it was.
    enter("X_ConsoleMode->CM_AddMessageVerboseFilter( \"Nobody\" );");
    EXPECT_EQ(count("Error: "), 1) << text();
    EXPECT_EQ(count("Object class \"Nobody\" does not exist"), 1) << text();
    EXPECT_TRUE(X_MessageQueue::isVerboseFiltered(consoleClass)) << "the filter is unchanged";

    enter("X_ConsoleMode->CM_MessageVerboseToggle();");
    enter("ConsoleTestReceiver->CTR_Record( \"a\" );");
    // The receiver's class is not in the filter; the message is held back from the traces because
    // the console's class, which sends it, is.
    EXPECT_EQ(count("sent "), 0) << "the console's own messages are filtered";
    enter("X_ConsoleMode->CM_RemoveAllMessageVerboseFilters();");
    EXPECT_FALSE(X_MessageQueue::isVerboseFiltered(consoleClass));
    enter("ConsoleTestReceiver->CTR_Record( \"a\" );");
    EXPECT_GE(count("sent "), 1) << text();
}

// The verbose callback installed before the report sees none of it and is back afterwards.
std::vector<std::string>& recordedVerbose()
{
    static std::vector<std::string> texts;
    return texts;
}
// The callback gets nothing but the text, with no pointer for context, so the texts are collected
// in the static vector behind recordedVerbose().
void recordVerbose(const char* text)
{
    recordedVerbose().emplace_back(text);
}

TEST_F(XConsoleModeTest, theMemoryReportListsTheMapsAndTheAllocationsAtTheLevelAsked)
{
    start();
    // More is not printed as the level grows. A negative level lists only the maps, 0 is the
    // fullest report with the bytes of each scope, 1 gives totals only, and 2 gives totals and
    // scopes without bytes. 7 prints the same as 2.
    const struct
    {
        const char* level;
        bool counts;     // the base library's totals
        bool scopes;     // a line per memory scope
        bool scopeBytes; // with its bytes
    } rows[] = {
        {"-1", false, false, false}, {"0", true, true, true},  {"1", true, false, false},
        {"2", true, true, false},    {"7", true, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.level);
        window().clear();
        recordedVerbose().clear();
        // Installed just before the command, so a text that leaks out of the report lands in
        // recordedVerbose() and fails the check below.
        const O_System::VerboseCallback previous = Sys.setVerboseCallback(&recordVerbose);
        enter(std::string("X_ConsoleMode->CM_MemoryDump( ") + row.level + " );");
        // The setter returns the callback it replaces, so this one call both checks that the
        // report put recordVerbose back and reinstates the callback from before the test.
        EXPECT_EQ(Sys.setVerboseCallback(previous), &recordVerbose) << "the callback is restored";
        // front() is evaluated only if the check fails, that is, when there is an element.
        EXPECT_TRUE(recordedVerbose().empty()) << recordedVerbose().front();

        const Strings all = lines();
        ASSERT_GE(all.size(), 2u);
        EXPECT_EQ(all[1], "Memory dump of Kiln maps:\n") << "after the echo";
        EXPECT_EQ(count("Total 0 maps = 0.000MB\n"), 1) << "the console's own maps are not on the device";
        // The font is listed with "n/a" in place of a size, and the total stays at 0 maps.
        EXPECT_EQ(count("      n/a = Font: font.tga\n"), 1) << text();
        EXPECT_EQ(count("Memory: "), row.counts ? 1 : 0) << text();
        EXPECT_EQ(count("  X_ScrollingTextWindow "), row.scopes ? 1 : 0) << text();
        EXPECT_EQ(count(" bytes\n") > 0, row.scopeBytes) << text();
    }
}

// The help lists every message class with its format, in the registry's order, then the aliases.
TEST_F(XConsoleModeTest, helpListsTheMessagesAndTheAliases)
{
    // The expected text comes from the registry itself, so new message classes need no change
    // here. nextRegistryEntry() takes no argument, so the position is kept by the queue; the walk
    // is finished before CM_Help is entered.
    std::string messages = "Messages:\n";
    for (const X_Message* message = X_MessageQueue::firstRegisteredMessage(); message;
         message = X_MessageQueue::nextRegistryEntry()) {
        messages += std::string(message->getName()) + "( " + message->getFormat() + " );\n";
    }
    // Pins two neighbours, so that an empty or reordered registry cannot pass by matching itself.
    // An empty format leaves two blanks between the parentheses.
    ASSERT_NE(messages.find("CM_Help(  );\nCM_MemoryDump( %d );\n"), std::string::npos) << messages;
    const struct
    {
        const char* name;
        std::string aliases;
        // Aliases are listed by name in lower case and in alphabetical order, so Zap, defined
        // first, comes second as zap. Their texts are shown as written: "zap zip" is not expanded.
        std::string listed;
    } rows[] = {
        {"no aliases", "", "\nAliases:\n\n"},
        {"two aliases", "[aliases]\n{\n    Zap = X_ConsoleMode->CM_Clear();\n    all = zap zip\n    zip = z\n}\n",
         "\nAliases:\nall : zap zip\n\nzap : X_ConsoleMode->CM_Clear();\n\nzip : z\n\n\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this, start() would build the new console before the assignment destroys the old
        // one, and two would be alive under one name.
        m_console.reset();
        start(ConsoleTestFiles::general("prompt = \"> \"\n") + row.aliases);
        enter("X_ConsoleMode->CM_Help();");
        EXPECT_EQ(text(), "> X_ConsoleMode->CM_Help();\n" + messages + row.listed);
    }
}

TEST_F(XConsoleModeTest, clearEmptiesTheWindow)
{
    start();
    m_console->printf("%d lines\n", 2);
    // No newline, so this stays a partial line; the clear has to remove it as well as the stored
    // lines.
    m_console->print("half");
    enter("X_ConsoleMode->CM_Clear();");
    // Even the echo of the clear command is gone, since it is printed before the command runs.
    EXPECT_EQ(window().getStoredLineCount(), 0);
    EXPECT_EQ(window().getPartialLine(), "");
}

TEST_F(XConsoleModeTest, dumpToFileWritesTheLinesBelowTheCurrentFolderAndRefusesOthers)
{
    start();
    m_console->print("kept\n");
    enter("X_ConsoleMode->CM_DumpToFile( \"console.log\" );");
    std::ifstream in(m_files.root() / "console.log");
    // The file ends with the echo of the dump command itself: the echo is in the window before the
    // command writes it out.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "kept\n> X_ConsoleMode->CM_DumpToFile( \"console.log\" );\n");
    // A path that climbs out of the current folder is refused, with a line in the window.
    enter("X_ConsoleMode->CM_DumpToFile( \"../console.log\" );");
    EXPECT_EQ(count("refused to write"), 1) << text();
}

TEST_F(XConsoleModeTest, aWordOfTheScriptThatIsAMessageNameStopsTheStartNamingTheFileAndTheWord)
{
    try {
        // The clash is between CM_Help as a completion word of the script and the message class of
        // that name, which is a known word already.
        start(ConsoleTestFiles::general() + "[commandcomplete]\n{\n    string = CM_Help\n}\n");
        // Reached only if nothing was thrown, which would otherwise pass unnoticed.
        ADD_FAILURE() << "started";
    } catch (X_ScrollingTextWindowException_KnownWordAlreadyDefined* e) {
        // The exception is thrown as a pointer, so only a handler for the pointer type catches it.
        const std::string message = e->getErrorMessage();
        EXPECT_NE(message.find("console.txt"), std::string::npos) << message;
        EXPECT_NE(message.find("'CM_Help'"), std::string::npos) << message;
    }
    // m_console is still empty after the throw, so no later reset can tidy up; the object name,
    // the warning sink and the current directory must already be undone here.
    X_ObjectID id;
    EXPECT_FALSE(X_ObjectIDImplementationBase::getObjectID("X_ConsoleMode", id)) << "the console is gone again";
    EXPECT_FALSE(X_MessageQueue::hasWarningSink());
    // Compares the folders themselves, so two spellings of one path count as equal.
    EXPECT_TRUE(std::filesystem::equivalent(File.getCurrentDirectory().c_str(), m_files.root()))
        << "the current directory is back";
}

TEST_F(XConsoleModeTest, theConsoleTakesTheQueuesWarningsWhileItLivesAndKeepsItsLatestLines)
{
    start(ConsoleTestFiles::general("maxLines = 200\n"));
    EXPECT_TRUE(X_MessageQueue::hasWarningSink());
    X_MessageQueue::warn("a receiver is gone");
    EXPECT_EQ(text(), "a receiver is gone\n");
    for (int i = 0; i < 205; ++i) {
        m_console->print("line\n");
    }
    m_console->print("open");
    // The warning and 205 lines make 206, so the oldest 6 are dropped to keep to maxLines = 200.
    // The open text is not a stored line and does not count towards the limit.
    EXPECT_EQ(window().getStoredLineCount(), 200);
    EXPECT_EQ(window().getPartialLine(), "open");

    // Detached first, because the sink belongs to the console destroyed next.
    X_Dump::setSink(nullptr);
    m_console.reset();
    EXPECT_FALSE(X_MessageQueue::hasWarningSink()) << "the sinks go with the console";
}

TEST_F(XConsoleModeTest, aMemoryDumpLevelAboveTwoIsReadAsTwo)
{
    start();
    // The message is parsed but not sent, so the cap shows in getLevel() itself and not only in
    // the report printed for it.
    const X_MessagePointer dump(X_Message::parseText("X_ConsoleMode->CM_MemoryDump( 7 );"));
    EXPECT_EQ(static_cast<X_ConsoleModeMessage_MemoryDump*>(dump.get())->getLevel(), 2);
}
} // namespace
