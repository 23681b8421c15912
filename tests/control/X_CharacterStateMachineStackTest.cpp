/*
 * Checks the stack of state machine names that a character runs: how names are sorted into kinds,
 * how the operations reorder entries, how the stack is listed, and what a load accepts. The tests
 * read a stack through entriesOf, which lists it bottom first, so expected values read in the
 * order of pushing. Loading takes isDefined as the judge of which names exist. A refused load must
 * throw and leave the earlier entries in place, while a loaded stack that lacks a behaviour at its
 * bottom is completed with Idle.
 */
#include "control/X_CharacterStateMachineStack.h"

#include "tests/support/DumpCapture.h"
#include "tests/support/ScratchDir.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_String.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Stack = X_CharacterStateMachineStack;

// The entries from the bottom to the top.
std::vector<std::string> entriesOf(Stack& stack)
{
    std::vector<std::string> entries;
    // entryFromTop counts down from the top at 0, so the highest index is the bottom: for A, B, C,
    // index 2 gives A first.
    for (int n = stack.getEntryCount() - 1; n >= 0; --n) {
        entries.push_back(stack.entryFromTop(n));
    }
    return entries;
}

// The machines the game of these tests defines, letter case aside as the registry has them.
bool isDefined(std::string_view name)
{
    // Names that a load test expects to be accepted must be in this list, or load refuses the
    // whole stack.
    for (const char* machine : {"Idle", "Patrol", "Retreat", "GoTo", "SingleJump", "IdleUntilHit", "Nonreactive"}) {
        if (o_striequal(name, machine)) {
            return true;
        }
    }
    return false;
}

// A stack holding the names, the first at the bottom.
void fill(Stack& stack, const std::vector<std::string>& names)
{
    // resetTo drops whatever the stack held, so the result does not depend on its earlier entries.
    // The list must hold at least one name, since front is undefined on an empty vector.
    stack.resetTo(names.front());
    for (std::size_t i = 1; i < names.size(); ++i) {
        stack.push(names[i]);
    }
}

TEST(XCharacterStateMachineStackTest, classifyNameSortsNamesByTheBuiltInMachinesWhateverTheCase)
{
    struct Row
    {
        const char* name;
        int kind;
    };
    // SINGLE counts as a single action but the shorter Sing does not. The trailing space in the
    // last row stops it from being the GoTo order, and IdleUntilHit is not an idle behaviour
    // despite its first letters.
    constexpr Row kRows[] = {
        {"SingleJump", Stack::kKindSingleAction},
        {"SINGLE", Stack::kKindSingleAction},
        {"sInGlEjUmP", Stack::kKindSingleAction},
        {"Sing", Stack::kKindOtherBehaviour},
        {"Retreat", Stack::kKindOrder},
        {"goto", Stack::kKindOrder},
        {"GOTOPLAYER", Stack::kKindOrder},
        {"IDLE", Stack::kKindIdleBehaviour},
        {"Nonreactive", Stack::kKindIdleBehaviour},
        {"NONREACTIVE", Stack::kKindIdleBehaviour},
        {"idleuntilenemyseen", Stack::kKindIdleBehaviour},
        {"IdleUntilHit", Stack::kKindOtherBehaviour},
        {"", Stack::kKindOtherBehaviour},
        {"Patrol", Stack::kKindOtherBehaviour},
        {"GoTo ", Stack::kKindOtherBehaviour},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Stack::classifyName(row.name), row.kind);
    }
}

TEST(XCharacterStateMachineStackTest, theNameGettersGiveTheBuiltInNames)
{
    // These comparisons are case-sensitive, unlike the classification, so they fix the exact
    // spelling.
    EXPECT_EQ(Stack::retreatName(), "Retreat");
    EXPECT_EQ(Stack::goToName(), "GoTo");
    EXPECT_EQ(Stack::goToPlayerName(), "GoToPlayer");
    EXPECT_EQ(Stack::idleName(), "Idle");
    EXPECT_EQ(Stack::nonreactiveName(), "Nonreactive");
    EXPECT_EQ(Stack::idleUntilEnemySeenName(), "IdleUntilEnemySeen");
    EXPECT_EQ(Stack::idleUntilHitName(), "IdleUntilHit");
}

TEST(XCharacterStateMachineStackTest, theOperationsChangeTheStackABC)
{
    struct Row
    {
        const char* name;
        std::function<void(Stack&)> operation;
        std::vector<std::string> expected;
    };
    // C is the current machine at the start. insertBelowTop leaves it current and places X beneath
    // it, whereas push puts X above it and replaceTop loses it.
    const Row rows[] = {
        {"replaceTop", [](Stack& s) { s.replaceTop("X"); }, {"A", "B", "X"}},
        {"push", [](Stack& s) { s.push("X"); }, {"A", "B", "C", "X"}},
        {"insertBelowTop", [](Stack& s) { s.insertBelowTop("X"); }, {"A", "B", "X", "C"}},
        {"pop", [](Stack& s) { s.pop(); }, {"A", "B"}},
        {"resetTo", [](Stack& s) { s.resetTo("X"); }, {"X"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own stack, so one operation cannot affect the next.
        Stack stack("A");
        fill(stack, {"A", "B", "C"});
        EXPECT_EQ(stack.entryFromTop(0), "C");
        EXPECT_EQ(stack.entryFromTop(1), "B");
        EXPECT_EQ(stack.entryFromTop(2), "A");
        row.operation(stack);
        EXPECT_EQ(entriesOf(stack), row.expected);
    }
}

TEST(XCharacterStateMachineStackTest, aOneEntryStackKeepsItsTopAndNeverEmpties)
{
    Stack stack("X");
    // With a single entry, the place below the top is the bottom, so Y goes under X and X stays
    // current.
    stack.insertBelowTop("Y");
    EXPECT_EQ(entriesOf(stack), (std::vector<std::string>{"Y", "X"}));

    stack.resetTo("Idle");
    // The capture must exist before the pop, since the report is written during that call.
    DumpCapture dump;
    stack.pop();
    EXPECT_EQ(entriesOf(stack), std::vector<std::string>{"Idle"});
    EXPECT_NE(dump.take().find("Idle"), std::string::npos) << "the ignored pop is reported";
}

TEST(XCharacterStateMachineStackTest, dumpMarksTheTopAsCurrent)
{
    Stack stack("Idle");
    DumpCapture dump;
    stack.dump();
    EXPECT_EQ(dump.take(), "  Idle (current)\n");
    stack.push("GoTo");
    stack.dump();
    // Only the second listing is expected, so take must have emptied the capture after the first.
    EXPECT_EQ(dump.take(), "  Idle\n  GoTo (current)\n");
    // A name from a script or a save is listed with its unprintable bytes escaped.
    stack.push("Run\x1b[2J\xff");
    stack.dump();
    // Only the bytes 1b and ff turn into escape text; the printable characters between them stay
    // as they are.
    EXPECT_EQ(dump.take(), "  Idle\n  GoTo\n  Run\\x1b[2J\\xff (current)\n");
}

TEST(XCharacterStateMachineStackTest, aSavedStackLoadsBackInItsOrderAfterWhatWasWrittenBeforeIt)
{
    Stack saved("Idle");
    fill(saved, {"Idle", "Retreat", "SingleJump"});
    O_MemoryFile file;
    // The 7 before and the 9 after the stack show that load starts where the file stands and reads
    // exactly what save wrote, no more and no less.
    file << 7;
    saved.save(file);
    file << 9;

    Stack loaded("Patrol");
    file.seek(0, O_MemoryFile::kSeekBegin);
    int before = 0;
    int after = 0;
    file >> before;
    loaded.load(file, isDefined);
    file >> after;
    EXPECT_EQ(entriesOf(loaded), (std::vector<std::string>{"Idle", "Retreat", "SingleJump"}));
    EXPECT_EQ(before, 7);
    EXPECT_EQ(after, 9);
}

// A save whose bottom is an order or a single action would leave the AI's walk down the stack without an end.
TEST(XCharacterStateMachineStackTest, aLoadedStackWithoutABehaviourAtTheBottomGetsIdleBeneathIt)
{
    struct Row
    {
        std::vector<std::string> saved;
        std::vector<std::string> loaded;
    };
    // In the second row the bottom, SingleJump, is a single action, so Idle goes beneath it and
    // the other two keep their order. IdleUntilHit and Nonreactive are behaviours already, so
    // nothing is added under them.
    const Row rows[] = {
        {{"Retreat"}, {"Idle", "Retreat"}},
        {{"SingleJump", "GoTo"}, {"Idle", "SingleJump", "GoTo"}},
        {{"IdleUntilHit", "GoTo"}, {"IdleUntilHit", "GoTo"}},
        {{"Nonreactive"}, {"Nonreactive"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.saved.front());
        O_MemoryFile file;
        // Writing the list of names directly allows a bottom entry of any kind, without going
        // through the stack's own save.
        file << std::ov<std::os>(row.saved.begin(), row.saved.end());
        file.seek(0, O_MemoryFile::kSeekBegin);
        Stack stack("Patrol");
        stack.load(file, isDefined);
        EXPECT_EQ(entriesOf(stack), row.loaded);
    }
}

TEST(XCharacterStateMachineStackTest, aBrokenSavedStackIsRefusedAndTheStackStaysAsItWas)
{
    struct Row
    {
        const char* name;
        std::function<void(O_MemoryFile&)> write;
        const char* text;
    };
    const Row rows[] = {
        {"no entries", [](O_MemoryFile& f) { f << std::ov<std::os>(); }, "no entries"},
        {"a count beyond the bytes left",
         [](O_MemoryFile& f) {
             // The count promises far more entries than the one that follows, so reading must fail
             // at the end of the data.
             f.writeTag(O_MemoryFile::kTagList);
             f << 0x40000000 << std::os("Idle");
         },
         "short read"},
        {"another tag",
         [](O_MemoryFile& f) {
             // The rest is a well-formed list of one name, so only the tag is at fault.
             f.writeTag(O_MemoryFile::kTagTable);
             f << 1 << std::os("Idle");
         },
         "stack.sav"},
        // Each later save would write the name back, and the AI would find no machine once it came to the top.
        {"an entry no behaviour has",
         [](O_MemoryFile& f) { f << std::ov<std::os>{"Idle", "Xdle"}; },
         "stack.sav: state machine stack: entry at byte 16 names \"Xdle\", which no behaviour has"},
        {"an entry of ten thousand letters",
         [](O_MemoryFile& f) { f << std::ov<std::os>{"Idle", std::os(10000, 'G')}; },
         "entry at byte 16 names \"GGGG"},
        {"a name cut short",
         [](O_MemoryFile& f) {
             f.writeTag(O_MemoryFile::kTagList);
             // Two entries are announced, but after Idle there is only the number 40 and no
             // letters for the second name.
             f << 2 << std::os("Idle") << 40;
         },
         "stack.sav"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        O_MemoryFile written;
        row.write(written);
        const ScratchDir dir;
        // The data goes through a real file so that the error message has a file name to give,
        // which is checked for each row.
        const std::string path = (dir.path() / "stack.sav").string();
        ASSERT_EQ(written.save(path.c_str()), 1);
        O_MemoryFile file(path.c_str());
        Stack stack("Idle");
        // GoTo on top appears in none of the broken saves, so a stack that was partly overwritten
        // could not pass the comparison at the end.
        stack.push("GoTo");
        try {
            stack.load(file, isDefined);
            // This failure does not end the test, so the entries are still compared when a broken
            // save is wrongly accepted.
            ADD_FAILURE() << "accepted";
        } catch (O_MemoryFileException* e) {
            const std::string text = e->getErrorMessage();
            EXPECT_NE(text.find(row.text), std::string::npos) << text;
            EXPECT_NE(text.find("stack.sav"), std::string::npos) << text;
        }
        EXPECT_EQ(entriesOf(stack), (std::vector<std::string>{"Idle", "GoTo"}));
    }
}

} // namespace
