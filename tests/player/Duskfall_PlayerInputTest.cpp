/*
 * Exercises the player input and the local character input bound to it, from plain queries to
 * dumps and save chunks. The player input answers from a state the test injects, or else from
 * keys, which DInput_Test feeds to the input system and X_InputSystem::update delivers. The local
 * input holds a pointer to a player input and a turning threshold, and must answer with no input
 * while nothing drives it. The save tests write both objects to memory, read them back in the same
 * order, then feed forged chunks that have to be refused. Key state and the enabling of input are
 * global, so the key test resets the devices at both ends.
 */
#include "player/Duskfall_PlayerInput.h"
#include "control/X_InputSystem.h"
#include "messages/X_TimeUpdate.h"
#include "player/Duskfall_LocalCharacterInput.h"
#include "tests/support/DumpCapture.h"
#include "tests/support/ForgedNumbers.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <dinputtest.h>
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace {

// Sets the state before init and reads it after init and again after release, which shows that the
// override and the binding live independently of each other. Only clearState takes the override
// away.
TEST(DuskfallPlayerInputTest, theStateOverridesTheBindingsUntilCleared)
{
    X_InputSystem input(nullptr, nullptr);
    Duskfall_PlayerInput player;
    EXPECT_FALSE(player.isBound());

    Duskfall_PlayerInput::State state;
    state.forwardAxis = 1.0f;
    state.strafeAxis = -0.5f;
    // A single direction is enough for isAnyDodgeDown to answer true below, while isDodgeLeft must
    // stay false.
    state.dodgeBackward = true;
    state.useDown = true;
    state.usePressed = true;
    state.bulletTimeDown = true;
    state.currentWeapon = 3;
    state.committed = true;
    player.setState(state);
    player.init(&input, "weaponpriority.txt");

    EXPECT_TRUE(player.isBound());
    EXPECT_EQ(player.getInputSystem(), &input);
    EXPECT_EQ(player.getWeaponPriorityScriptName(), std::os("weaponpriority.txt"));
    // Reads through the base interface, the way a caller that knows only X_PlayerInputInterface
    // does, so the override has to reach the virtual getters too.
    const X_PlayerInputInterface& asInterface = player;
    EXPECT_EQ(asInterface.getForwardAxis(), 1.0f);
    EXPECT_EQ(asInterface.getStrafeAxis(), -0.5f);
    EXPECT_TRUE(asInterface.isDodgeBackward());
    EXPECT_FALSE(asInterface.isDodgeLeft());
    EXPECT_TRUE(asInterface.isUseDown());
    EXPECT_TRUE(asInterface.isUsePressed());
    EXPECT_FALSE(asInterface.isArtificial());
    EXPECT_TRUE(player.isAnyDodgeDown());
    EXPECT_TRUE(player.isBulletTimeDown());
    EXPECT_FALSE(player.isSlowMotionPressed());
    EXPECT_EQ(player.getCurrentWeapon(), 3);
    EXPECT_TRUE(player.isCommitted());
    EXPECT_FALSE(player.isSelecting());

    player.release();
    EXPECT_FALSE(player.isBound());
    EXPECT_TRUE(player.getWeaponPriorityScriptName().empty());
    EXPECT_TRUE(player.isBulletTimeDown()) << "releasing leaves the override as it was";

    // The player is already released here, so with the state gone there are no bindings to fall
    // back on and every query below gives its idle answer, -1 being that of the current weapon.
    player.clearState();
    EXPECT_EQ(player.getForwardAxis(), 0.0f);
    EXPECT_FALSE(player.isAnyDodgeDown());
    EXPECT_FALSE(player.isCommitted());
    EXPECT_EQ(player.getCurrentWeapon(), -1);
}

// Each row presses one key and expects exactly one control to answer, so a key that leaked into
// another control would fail its row. The same key then goes through a second frame, a loss of
// focus and its release.
TEST(DuskfallPlayerInputTest, theControlsReadTheBoundKeysWhileTheGameHasTheFocus)
{
    DInput_Test::reset();
    DInput_Test::setFocus(true);
    X_InputSystem::enableAll();
    {
        // The inner scope destroys the player and the input system before the last reset of the
        // devices.
        X_InputSystem input(nullptr, nullptr);
        input.activate();
        Duskfall_PlayerInput player;
        player.init(&input, "weaponpriority.txt");
        ASSERT_TRUE(player.isBound());

        // W forward, A left, P the pause, Tab the painkiller, E use: their default keys.
        const struct
        {
            // The signs follow from the rows: 17 gives forward 1 and 31 gives -1, while 30, the
            // left key, gives strafe +1, so left is the positive side.
            int scanCode;
            float forward;
            float strafe;
            bool pause;
            bool painkiller;
            bool use;
        } rows[] = {
            {17, 1.0f, 0.0f, false, false, false}, {31, -1.0f, 0.0f, false, false, false},
            {30, 0.0f, 1.0f, false, false, false}, {25, 0.0f, 0.0f, true, false, false},
            {15, 0.0f, 0.0f, false, true, false},  {18, 0.0f, 0.0f, false, false, true},
        };
        // Every key event gets a later time stamp than the one before. The first row presses at
        // 1000 and releases at 2000, the second presses at 3000, and after six rows the count
        // stands at 12000.
        DWORD stamp = 0;
        for (const auto& row : rows) {
            SCOPED_TRACE(row.scanCode);
            DInput_Test::key(row.scanCode, true, stamp += 1000);
            // The key event reaches the controls through this update, so it has to come between
            // the event and the queries.
            X_InputSystem::update(0.02f);
            EXPECT_FLOAT_EQ(player.getForwardAxis(), row.forward);
            EXPECT_FLOAT_EQ(player.getStrafeAxis(), row.strafe);
            EXPECT_EQ(player.isPausePressed(), row.pause);
            EXPECT_EQ(player.isPainkillerPressed(), row.painkiller);
            EXPECT_EQ(player.isUseDown(), row.use);
            EXPECT_EQ(player.isUsePressed(), row.use);
            // No new key event precedes this update, so the key is still held and only the press
            // itself has to be gone.
            X_InputSystem::update(0.02f);
            EXPECT_FALSE(player.isPausePressed()) << "a press counts in one frame";
            // The key is still held at this point, and no update follows before the queries, so
            // the zero comes from the lost focus alone.
            input.deactivate();
            EXPECT_EQ(player.getForwardAxis(), 0.0f) << "idle without the input focus";
            EXPECT_FALSE(player.isUseDown());
            // The input is activated again before the key goes up and the update runs, so that the
            // next row starts with nothing held. A W left down would otherwise spoil the S row's
            // forward axis.
            input.activate();
            DInput_Test::key(row.scanCode, false, stamp += 1000);
            X_InputSystem::update(0.02f);
        }

        player.release();
        // The input system is still active and still updated here. Only the player has let go of
        // it, so W held at stamp 13000 must not move the axis.
        DInput_Test::key(17, true, stamp += 1000);
        X_InputSystem::update(0.02f);
        EXPECT_EQ(player.getForwardAxis(), 0.0f) << "released, nothing is read";
    }
    DInput_Test::reset();
}

TEST(DuskfallLocalCharacterInputTest, setPlayerInputKeepsTheThresholdAndUnbindDropsBoth)
{
    Duskfall_PlayerInput player;
    Duskfall_LocalCharacterInput local;
    EXPECT_EQ(local.getPlayerInput(), nullptr);

    // 0.25 is exact in binary, so the threshold can be compared with EXPECT_EQ rather than with a
    // tolerance.
    local.bind(&player, 0.25f);
    EXPECT_EQ(local.getPlayerInput(), &player);
    EXPECT_EQ(local.getTurningThreshold(), 0.25f);

    local.setPlayerInput(nullptr);
    EXPECT_EQ(local.getPlayerInput(), nullptr);
    EXPECT_EQ(local.getTurningThreshold(), 0.25f) << "a pause takes the input away, not the character's set-up";
    local.setPlayerInput(&player);
    EXPECT_EQ(local.getPlayerInput(), &player);

    local.unbind();
    EXPECT_EQ(local.getPlayerInput(), nullptr);
    EXPECT_EQ(local.getTurningThreshold(), 0.0f);
}

// The character polls its input every sub-step from the moment it is handed over, bound or not.
TEST(DuskfallLocalCharacterInputTest, withoutControlsEveryQueryAnswersNoInput)
{
    // This player is never given an input system, so the local input below counts as bound while
    // the player behind it has no controls to read.
    Duskfall_PlayerInput player;
    Duskfall_LocalCharacterInput local;
    EXPECT_FALSE(local.isBound());
    EXPECT_FALSE(local.isInitialised());
    local.bind(&player, 0.25f);
    EXPECT_TRUE(local.isBound());
    EXPECT_TRUE(local.isInitialised());

    X_CharacterInputBase& input = local;
    // The update and the shot event come before the queries on purpose: neither may leave a trace,
    // so the shot phase is still 0 after event 2.
    input.update(X_TimeUpdate(0.1f, 1.0f, 1.0f));
    input.onShotEvent(2);
    EXPECT_EQ(input.getTurnAngle(), 0.0f);
    EXPECT_EQ(input.getPitchAngle(), 0.0f);
    EXPECT_EQ(input.getMovementVector().x, 0.0f);
    EXPECT_EQ(input.getMovementVector().y, 0.0f);
    EXPECT_EQ(input.getMovementVector().z, 0.0f);
    EXPECT_EQ(input.getShotPhase(), 0);
    EXPECT_EQ(input.getShotEventTime(), 0.0f);
    EXPECT_FALSE(input.isShotRestartPending());
    EXPECT_FALSE(input.wantsRepeatedShot());
    EXPECT_FALSE(input.isWeaponChangeReady());
    EXPECT_EQ(input.getUpperBodyAnimationState(), X_InputStateEvaluator::kNoAnimationState) << "not attached";
    EXPECT_EQ(input.getLowerBodyAnimationState(), X_InputStateEvaluator::kNoAnimationState);
    EXPECT_FALSE(input.isArtificial()) << "the human's controls";
    EXPECT_FALSE(input.isStateMachineDefined("Idle"));
    EXPECT_TRUE(input.getStateMachineNames().empty());

    local.unbind();
    EXPECT_FALSE(local.isBound());
    EXPECT_FALSE(local.isInitialised());
}

TEST(DuskfallLocalCharacterInputTest, dumpSaysWhenNoPlayerInputIsSet)
{
    Duskfall_PlayerInput player;
    Duskfall_LocalCharacterInput local;
    DumpCapture dump;
    local.dump();
    // Taking the text here has to empty the capture as well, or the search after the second dump
    // would find this first dump's last line.
    const std::string unbound = dump.take();
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(unbound.rfind("Duskfall_LocalCharacterInput\n====================\nLower Body State Evaluator:\n", 0), 0u)
        << unbound;
    const std::string last = "No X_PlayerInputInterface set\n";
    // Guards the subtraction below: with a shorter dump the unsigned difference would wrap and
    // substr would throw.
    ASSERT_GE(unbound.size(), last.size());
    EXPECT_EQ(unbound.substr(unbound.size() - last.size()), last);
    local.bind(&player, 0.25f);
    local.dump();
    EXPECT_EQ(dump.take().find("No X_PlayerInputInterface set"), std::string::npos);
}

// Each input object writes a chunk of its own, so that a save game's characters record has its final shape;
// the readers stop exactly at its end and refuse what they cannot read.
TEST(DuskfallPlayerInputTest, bothInputsSaveAChunkOfTheirOwnAndRefuseOtherVersions)
{
    Duskfall_PlayerInput player;
    Duskfall_LocalCharacterInput local;
    O_MemoryFile out;
    local.save(out);
    player.save(out);
    // A marker behind both chunks: a reader that took too few or too many bytes would leave the
    // stream elsewhere and the marker would not read as 42.
    out << 42;

    O_MemoryFile in(out.getData(), out.getSize());
    // Peeking must leave the chunk unread, since the local input loads it next. The loads follow
    // the order of the saves.
    EXPECT_EQ(in.peekChunk().getID(), 0u);
    local.load(in, nullptr);
    player.load(in, nullptr);
    int marker = 0;
    in >> marker;
    EXPECT_EQ(marker, 42) << "both readers stop at their chunk's end";

    struct Case
    {
        const char* name;
        unsigned id;
        unsigned version;
        const char* fragment; // empty: any WrongChunk error will do
    };
    // The readable versions are 1 to 4, so 5 and 0 lie just outside either end, and the third case
    // has a valid version under a foreign id.
    const Case cases[] = {
        {"a newer version", 0, 5, "Duskfall_PlayerInput chunk at byte 0 has version 5"},
        {"version 0", 0, 0, "has version 0, this game reads versions 1 to 4"},
        {"another chunk", 7, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        O_MemoryFile bad;
        bad.createChunk(c.id, c.version);
        bad << 1.0f;
        bad.closeChunk();
        O_MemoryFile read(bad.getData(), bad.getSize());
        try {
            player.load(read, nullptr);
            // Reached only if load did not throw. The failure is not fatal, so the remaining cases
            // still run.
            ADD_FAILURE() << "loaded";
        } catch (O_MemoryFileException_WrongChunk* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find(c.fragment), std::string::npos) << e->getErrorMessage();
        }
    }
}

// The aim direction a save holds steers the player: one that is not a number or beyond any level is refused naming its
// byte, and the input keeps aiming as it did.
TEST(DuskfallPlayerInputTest, anAimDirectionNoGameWritesIsRefusedNamingItsByte)
{
    Duskfall_PlayerInput player;
    LoggedSave chunk = saveLoggingFloats([&](O_MemoryFile& f) { player.save(f); });
    // The loop below expects a refusal for every logged float, so the chunk may hold no floats but
    // the three of the direction.
    ASSERT_EQ(chunk.floats.size(), 3u);
    ASSERT_EQ(chunk.bytes[13], 0) << "the aim flag, after the slot table's";
    // The saved player had no aim direction, yet its three floats were written. Raising the flag
    // makes the chunk claim to hold one.
    chunk.bytes[13] = 1;
    // Three positions with two bad values each make six loads, all into the same player.
    for (const unsigned at : chunk.floats) {
        for (const float value : {std::numeric_limits<float>::quiet_NaN(), -2.0e6f}) {
            SCOPED_TRACE(std::to_string(at) + " " + std::to_string(value));
            const std::optional<std::string> refusal = refusalOf<O_MemoryFileException_WrongChunk>(
                forgedAt(chunk.bytes, at, value), [&](O_MemoryFile& f) { player.load(f, nullptr); });
            // Has to stop the test when the load succeeded, because the next line dereferences the
            // optional.
            ASSERT_TRUE(refusal.has_value()) << "loaded";
            EXPECT_NE(refusal->find(namedAt("aim direction", at)), std::string::npos) << *refusal;
            EXPECT_FALSE(player.isAimDirectionSet());
        }
    }
}

} // namespace
