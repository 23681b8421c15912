/*
 * Checks how an action turns its list of codes into presses on an output, and what it writes when
 * dumped or saved. The presses go to a RecordingOutput, whose joined text is compared with the
 * expected calls, so both order and values count. The save tests write a chunk to a memory file
 * and must seek back to the start before reading it.
 */
#include "aiengine/Duskfall_AIAction.h"

#include "tests/aiengine/AIBehaviourTestSupport.h"
#include "tests/support/DumpCapture.h"

#include "messages/X_TimeUpdate.h"

#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using C = Duskfall_AIActionCode;

// One code and the joined presses it must cause; an empty string means the code presses nothing.
struct PressCase
{
    std::int32_t code;
    const char* calls;
};

TEST(DuskfallAIActionTest, eachCodePressesItsControlsInOrder)
{
    const PressCase cases[] = {
        {0, ""},
        {1, "setForwardAxis(1)"},
        {2, "setForwardAxis(0.5)"},
        {3, "setForwardAxis(-1)"},
        {4, "setForwardAxis(1) setStrafeAxis(1)"},
        {5, "setForwardAxis(-1) setStrafeAxis(1)"},
        {6, "setStrafeAxis(1)"},
        {7, "setForwardAxis(1) setStrafeAxis(-1)"},
        {8, "setForwardAxis(-1) setStrafeAxis(-1)"},
        {9, "setStrafeAxis(-1)"},
        {10, "setCrouch(true)"},
        {11, "setTurnAxis(-1)"},
        {12, "setTurnAxis(1)"},
        {13, "setFire(true, false)"},
        {14, "setFire(true, true)"},
        {15, "reservedOutput6(false)"},
        {16, "setReload(true)"},
        {17, "setJump(true)"},
        {18, ""},
        {19, ""},
        {20, "setJumpLeft(true)"},
        {21, "setJumpRight(true)"},
        {22, "setJumpForward(true)"},
        {23, "setJumpBackward(true)"},
        {24, "setDodgeLeft(true)"},
        {25, "setDodgeRight(true)"},
        {26, "setDodgeForward(true)"},
        {27, "setDodgeBackward(true)"},
        {28, "setChase(true)"},
        {29, "setFollowOrder(true)"},
        {30, "acquireOrderedTarget(true)"},
        {31, ""},
        {-1, ""},
    };
    ScriptedLeaves leaves;
    const X_TimeUpdate timer;
    // The table runs from 0 to 30, with 31 and -1 just outside it; those two must press nothing
    // rather than fail.
    for (const PressCase& c : cases) {
        RecordingOutput output;
        Duskfall_AIAction action{static_cast<C>(c.code)};
        action.execute(timer, output, leaves);
        EXPECT_EQ(output.joined(), c.calls) << "code " << c.code;
    }
}

TEST(DuskfallAIActionTest, aListRunsItsCodesInTheGivenOrderEveryTime)
{
    ScriptedLeaves leaves;
    const X_TimeUpdate timer;
    RecordingOutput output;
    Duskfall_AIAction action{C::TurnLeft, C::Shoot, C::Crouch};
    // Action and clone write to the same output, so the expected text is the three presses twice
    // over.
    const auto copy = action.clone();
    action.execute(timer, output, leaves);
    copy->execute(timer, output, leaves);
    EXPECT_EQ(output.joined(), "setTurnAxis(-1) setFire(true, false) setCrouch(true) setTurnAxis(-1) "
                               "setFire(true, false) setCrouch(true)");
}

TEST(DuskfallAIActionTest, theDumpListsTheCodes)
{
    DumpCapture dump;
    // The argument is put in front of the line as its indent, and the codes keep the given order:
    // 13 before 10.
    Duskfall_AIAction{C::Shoot, C::Crouch}.dump("  ");
    EXPECT_EQ(dump.take(), "  Action codes: 13 10\n");
}

TEST(DuskfallAIActionTest, theChunkIsEmptyAndReadsBack)
{
    O_MemoryFile file;
    const Duskfall_AIAction action{C::Shoot};
    action.save(file);
    // identifier, version, size: nothing after the header
    ASSERT_EQ(file.getSize(), 12u);
    file.seek(0, O_MemoryFile::kSeekBegin);
    EXPECT_EQ(file.openChunk(0), 1u);
    EXPECT_EQ(file.getBytesLeft(), 0u);

    file.seek(0, O_MemoryFile::kSeekBegin);
    // Built with a different code from the saved one: since Crouch is still there after loading,
    // the codes are not part of the chunk.
    Duskfall_AIAction loaded{C::Crouch};
    loaded.load(file);
    EXPECT_EQ(file.getPosition(), file.getSize());
    EXPECT_EQ(loaded.getCodes(), std::vector<C>{C::Crouch});
}

TEST(DuskfallAIActionTest, aChunkOfAnotherVersionIsRefusedNamingTheClass)
{
    // Version 1 is the one that save writes, so these are its neighbours on both sides.
    for (const unsigned version : {0u, 2u}) {
        SCOPED_TRACE(version);
        O_MemoryFile file;
        file.createChunk(0, version);
        file.closeChunk();
        file.seek(0, O_MemoryFile::kSeekBegin);
        Duskfall_AIAction action{C::Crouch};
        try {
            action.load(file);
            ADD_FAILURE() << "accepted";
        } catch (O_MemoryFileException_WrongChunk* e) {
            const std::string expected = "Duskfall_AIAction chunk at byte 0 has version " + std::to_string(version);
            EXPECT_NE(std::string(e->getErrorMessage()).find(expected), std::string::npos) << e->getErrorMessage();
        }
    }
}

} // namespace
