#include "ai/behaviour/Duskfall_ArtificialPlayerInput.h"

#include "ai/behaviour/Duskfall_AIStateMachine.h"
#include "ai/behaviour/Duskfall_AIStateMachineRegistry.h"
#include "control/player/Duskfall_LocalCharacterInput.h"
#include "tests/ai/behaviour/AIBehaviourTestSupport.h"
#include "tests/support/DumpCapture.h"

#include "M_Matrix3Template.h"
#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

int idleCount()
{
    return Duskfall_AIStateMachineRegistry::getMap().at("idle").count;
}

TEST(Duskfall_ArtificialPlayerInputTest, AnEnemyStartsIdleAndTakesAFreshCloneByName)
{
    const int before = idleCount();
    Duskfall_ArtificialPlayerInput input(nullptr, nullptr);
    EXPECT_EQ(input.getStateMachineName(), "Idle");
    ASSERT_NE(input.getStateMachine(), nullptr);
    EXPECT_EQ(input.getStateMachine()->getName(), "Idle");
    EXPECT_EQ(idleCount(), before + 1);

    BehaviourTestReceiver enemy;
    ASSERT_TRUE(input.setStateMachine("retreat", enemy.names()));
    EXPECT_EQ(input.getStateMachineName(), "retreat");
    EXPECT_EQ(idleCount(), before);
    // Its lists were parsed for this enemy and go to it.
    input.getStateMachine()->getState(1).getOnEntry().send();
    EXPECT_EQ(enemy.received, (std::vector<std::string>{"C_KeepOrientationToPlayer(1)"}));
    EXPECT_EQ(input.getStateMachine()->getState(1).getOnEntry().getSender(), enemy.getID());
}

TEST(Duskfall_ArtificialPlayerInputTest, AnUnknownNameLeavesTheBehaviour)
{
    Duskfall_ArtificialPlayerInput input(nullptr, nullptr);
    BehaviourTestReceiver enemy;
    ASSERT_TRUE(input.setStateMachine("Crouch", enemy.names()));
    EXPECT_FALSE(input.setStateMachine("MercCombat", enemy.names()));
    EXPECT_EQ(input.getStateMachineName(), "Crouch");
    EXPECT_EQ(input.getStateMachine()->getName(), "Crouch");
}

TEST(Duskfall_ArtificialPlayerInputTest, TheDumpShowsTheBehaviourThenTheMovementTarget)
{
    Duskfall_ArtificialPlayerInput input(nullptr, nullptr);
    BehaviourTestReceiver enemy;
    ASSERT_TRUE(input.setStateMachine("Crouch", enemy.names()));
    DumpCapture dump;
    input.getAIMovementTarget().dump();
    const std::string movementTarget = dump.take();
    ASSERT_EQ(movementTarget.rfind("Movement target\n", 0), 0u);
    input.dump();
    EXPECT_EQ(dump.take(), "State machine: Crouch\n  Current state:  not selected\n\n" + movementTarget);
    ScriptedLeaves leaves;
    RecordingOutput output;
    input.getStateMachine()->execute(behaviourFrame(0.1f), output, leaves);
    input.dump();
    EXPECT_EQ(dump.take(), "State machine: Crouch\n  Current state:  0\n  Action codes: 10\n\n" + movementTarget);
}

// Until it runs its behaviour an enemy's input answers as an idle player: nothing held, nothing moved; orders are
// kept, the behaviour change made; its chunk is empty and refuses another version.
TEST(Duskfall_ArtificialPlayerInputTest, AnEnemyInputIsAnIdleArtificialPlayerThatKeepsItsOrders)
{
    Duskfall_ArtificialPlayerInput input(nullptr, nullptr);
    X_PlayerInputInterface& player = input;
    EXPECT_TRUE(player.isArtificial());
    EXPECT_EQ(player.getForwardAxis(), 0.0f);
    EXPECT_FALSE(player.isShootDown());
    int weapon = 7;
    EXPECT_FALSE(player.getWeaponToSelect(weapon));
    EXPECT_EQ(player.getMovementVector().x, 0.0f);
    player.onWeaponChanged(3);
    EXPECT_EQ(player.getPreferredWeapon(), 3) << "it wants the weapon it holds";

    player.goTo(nullptr, X_PlayerInputInterface::Vector(1.0f, 0.0f, 0.0f), X_PlayerInputInterface::Orientation(), 2.0f);
    EXPECT_EQ(input.getLastOrder(), "goTo");
    BehaviourTestReceiver enemy;
    const X_MessageNameTable table = enemy.names();
    player.setStateMachine("Crouch", &table, 0);
    EXPECT_EQ(input.getLastOrder(), "setStateMachine");
    EXPECT_EQ(input.getStateMachineName(), "Crouch");

    O_MemoryFile out;
    player.save(out);
    out << 42;
    O_MemoryFile in(out.getData(), out.getSize());
    player.load(in, nullptr);
    int sentinel = 0;
    in >> sentinel;
    EXPECT_EQ(sentinel, 42);
    O_MemoryFile newer;
    newer.createChunk(0, 2);
    newer.closeChunk();
    O_MemoryFile readNewer(newer.getData(), newer.getSize());
    EXPECT_THROW(player.load(readNewer, nullptr), O_MemoryFileException_WrongChunk*);
}

// A character's input object answers the level's C_SetStateMachine checks from the behaviours registered.
TEST(Duskfall_ArtificialPlayerInputTest, TheLocalInputKnowsTheRegisteredBehavioursLetterCaseAside)
{
    Duskfall_LocalCharacterInput local;
    for (const char* name : {"goto", "GOTO", "Crouch", "idleuntilhit"}) {
        EXPECT_TRUE(local.isStateMachineDefined(name)) << name;
    }
    for (const char* name : {"MercCombat", "", "Goto "}) {
        EXPECT_FALSE(local.isStateMachineDefined(name)) << name;
    }
    const std::vector<std::string> names = local.getStateMachineNames();
    ASSERT_FALSE(names.empty());
    // Ordered by the lower-cased name, each spelt as defined.
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(at("Crouch"), at("Delay1s"));
    EXPECT_LT(at("Goto"), at("GotoPlayer"));
    EXPECT_LT(at("IdleUntilEnemySeen"), at("IdleUntilHit"));
    EXPECT_LT(at("StandAndIdle"), static_cast<std::ptrdiff_t>(names.size()));
}

} // namespace
