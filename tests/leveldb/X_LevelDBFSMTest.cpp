/*
 * Checks that a state machine definition is read, dumped and written back as the file has it. Each
 * test writes a description into a memory file, reads it into an X_LevelDBFSM and then looks at
 * the tables, the captured dump or the bytes written back. Handler tables are sorted by key and
 * keep one entry per key, while state names keep the file's order.
 */
#include "leveldb/X_LevelDBFSM.h"
#include "tests/leveldb/LevelTestSupport.h"
#include "tools/levelwriter/LevelWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {
using namespace leveltest;
namespace lw = levelwriter;

TEST(XLevelDBFSMTest, anEmptyDefinitionWritesBackTheSameBytesAndDumpsSectionHeadsOnly)
{
    // The empty description has no name, no states and no handlers, so the dump has to be the bare
    // headings.
    NamedFile file("empty.fsm", [](O_MemoryFile& f) { lw::writeFSM(f, {}); });
    X_LevelDBFSM fsm;
    fsm.read(file.file());
    O_MemoryFile out;
    fsm.write(out);
    EXPECT_EQ(bytesOf(out), file.bytes());

    VerboseCapture verbose;
    fsm.dump();
    EXPECT_EQ(verbose.str(), "X_LevelDBFSM ('')\n------------\nDefault state: \n\nStates:\n"
                             "\nOnInit messages\n"
                             "\nFSM_Switch message handlers:\n"
                             "\nFSM_Send message handlers:\n"
                             "\nOther message handlers:\n"
                             "\n");
}

TEST(XLevelDBFSMTest, aKeyReadTwiceKeepsTheFirstEntryAndTablesFollowKeyOrder)
{
    lw::FSMDesc desc;
    desc.stateNames = {"Open", "Closed"};
    desc.defaultState = "Open";
    desc.onInit = {{"first();"}, {{"Open", {"hidden();"}}}, {"last();"}};
    // Keys sort by character code: 'B' (66) before 'a' (97) before 'b' (98). That is also the
    // order in which the dump lists them, not the file's b, B, a.
    lw::FSMHandlerDesc toOpen{{"creak();"}, {{"b", {"on b();"}}, {"B", {"on B();"}}, {"a", {"on a();"}}}, {"done();"}};
    // 'Open' comes twice: three entries are written, two remain, and the later 'ignored();' is
    // dropped.
    desc.switchHandlers = {{"Open", toOpen}, {"Closed", {{"slam();"}, {}, {}}}, {"Open", {{"ignored();"}, {}, {}}}};
    NamedFile file("door.fsm", [&](O_MemoryFile& f) { lw::writeFSM(f, desc); });
    X_LevelDBFSM fsm;
    fsm.read(file.file());

    const X_LevelDBFSMHandlerTable& switches = fsm.getSwitchHandlers();
    ASSERT_EQ(switches.size(), 2u);
    EXPECT_EQ(switches.at("Open").alwaysBefore, X_LevelDBMessageList{"creak();"}) << "the first handler stays";
    EXPECT_EQ(switches.begin()->first, "Closed");
    EXPECT_EQ(fsm.getStateNames(), (X_LevelDBMessageList{"Open", "Closed"})) << "state names keep file order";

    VerboseCapture verbose;
    fsm.dump();
    const std::string& text = verbose.str();
    // The texts hidden(); and last(); are in the file but not in this section of the dump: the
    // next heading follows first(); directly.
    EXPECT_NE(text.find("\nOnInit messages\n  first();\n\nFSM_Switch message handlers:\n"), std::string::npos)
        << "only the OnInit handler's always-before texts are listed\n"
        << text;
    EXPECT_NE(text.find("  To state 'Closed':\n    Always before\n      slam();\n    Always after\n"
                        "  To state 'Open':\n    Always before\n      creak();\n"
                        "    On state 'B'\n      on B();\n    On state 'a'\n      on a();\n"
                        "    On state 'b'\n      on b();\n    Always after\n      done();\n"),
              std::string::npos)
        << "per-state entries in the table's key order (upper case first)\n"
        << text;
}

TEST(XLevelDBFSMTest, readingAgainLeavesOnlyWhatWasRead)
{
    lw::FSMDesc full;
    full.object.name = "Gate";
    full.stateNames = {"Up", "Down"};
    full.sendHandlers = {{"Go", {{"go();"}, {{"Up", {"x();"}}}, {}}}};
    full.otherHandlers = {{"T_Activate", {}}};
    lw::FSMDesc small;
    small.object.name = "Gate";
    small.stateNames = {"Only"};
    NamedFile first("first.fsm", [&](O_MemoryFile& f) { lw::writeFSM(f, full); });
    NamedFile second("second.fsm", [&](O_MemoryFile& f) { lw::writeFSM(f, small); });
    X_LevelDBFSM fsm;
    fsm.read(first.file());
    // The second file has neither send nor other handlers, so entries left from the first would
    // show in the getters and in the bytes written below.
    fsm.read(second.file());
    EXPECT_EQ(fsm.getStateNames(), X_LevelDBMessageList{"Only"});
    EXPECT_TRUE(fsm.getSendHandlers().empty());
    EXPECT_TRUE(fsm.getOtherHandlers().empty());
    O_MemoryFile out;
    fsm.write(out);
    EXPECT_EQ(bytesOf(out), second.bytes());
}
} // namespace
