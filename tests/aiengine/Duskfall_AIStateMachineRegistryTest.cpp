/*
 * Checks the registry that finds behaviours by name, clones them and counts their machines.
 * Building a named behaviour enters it under its lower-cased name, createByName() hands out a
 * clone that the caller owns, and the entry's count follows each machine of that name as it is
 * made and destroyed. The map is shared by the whole test program, so these tests keep their
 * machines in local owners and rely on them being gone at the end of a scope. One machine left
 * alive elsewhere would upset the exact counts expected here.
 */
#include "aiengine/Duskfall_AIStateMachineRegistry.h"

#include "aiengine/Duskfall_AIBehaviourDefinition.h"
#include "aiengine/Duskfall_AIStateMachine.h"

#include "O_String.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Lower-cases the name first because the map's keys are lower case, so "Idle" and "idle" give the
// same count. A name that is not listed gives 0 and not a failure.
int countOf(const char* name)
{
    const auto& map = Duskfall_AIStateMachineRegistry::getMap();
    const auto it = map.find(o_strlower(name));
    return it == map.end() ? 0 : it->second.count;
}

TEST(DuskfallAIStateMachineRegistryTest, namesAreFoundWhateverTheirLetterCase)
{
    // "GoToPlayer" and "gotoplayer" share one key, and "Goto" must not be taken for the start of
    // "GotoPlayer": the whole name has to match.
    for (const char* name : {"Goto", "goto", "GOTO", "GoTo", "gotoplayer", "GoToPlayer", "IDLE"}) {
        EXPECT_TRUE(Duskfall_AIStateMachineRegistry::exists(name)) << name;
        const std::unique_ptr<Duskfall_AIStateMachine> machine = Duskfall_AIStateMachineRegistry::createByName(name);
        ASSERT_NE(machine, nullptr) << name;
        // Both sides are lower-cased since the machine keeps the spelling of its definition, not
        // the one it was asked for by. The check after the loop pins that spelling for one name.
        EXPECT_EQ(o_strlower(machine->getName()), o_strlower(name)) << name;
    }
    EXPECT_EQ(Duskfall_AIStateMachineRegistry::createByName("goto")->getName(), "Goto");
}

TEST(DuskfallAIStateMachineRegistryTest, anUnknownNameGivesNone)
{
    // An unknown name is an ordinary result, reported as false or a null pointer and not by an
    // exception, so callers have to test the pointer before they use it.
    EXPECT_FALSE(Duskfall_AIStateMachineRegistry::exists("NoSuchBehaviour"));
    EXPECT_EQ(Duskfall_AIStateMachineRegistry::createByName("NoSuchBehaviour"), nullptr);
    EXPECT_EQ(Duskfall_AIStateMachineRegistry::createByName(""), nullptr);
}

TEST(DuskfallAIStateMachineRegistryTest, theCountIsThePrototypeAndEveryLiveClone)
{
    // The one machine counted here is the prototype. The test needs every earlier clone of this
    // behaviour to be destroyed by now.
    EXPECT_EQ(countOf("Idle"), 1);
    {
        std::vector<std::unique_ptr<Duskfall_AIStateMachine>> enemies;
        for (int i = 0; i < 3; ++i) {
            enemies.push_back(Duskfall_AIStateMachineRegistry::createByName("idle"));
        }
        EXPECT_EQ(countOf("Idle"), 4);
        // A clone taken straight from another clone, without createByName(), is counted too: 1
        // prototype + 3 enemies + 1 = 5. The count thus belongs to the machines and not to the way
        // they were asked for.
        const std::unique_ptr<Duskfall_AIStateMachine> again = enemies.front()->cloneMachine();
        EXPECT_EQ(countOf("Idle"), 5);
    }
    EXPECT_EQ(countOf("Idle"), 1);
}

TEST(DuskfallAIStateMachineRegistryTest, aBehaviourLeavesWhenItsLastMachineGoes)
{
    {
        // The built machine is itself the prototype, and this pointer is its only owner. The inner
        // scope ends before the last check so that the clone and then the definition are destroyed
        // first, taking the count from 2 to 0 and the entry out of the map.
        const std::unique_ptr<Duskfall_AIStateMachine> definition =
            Duskfall_AIBehaviourText::build({"ShortLived", {{"always", "none", "always"}}});
        EXPECT_EQ(countOf("shortlived"), 1);
        const std::unique_ptr<Duskfall_AIStateMachine> clone =
            Duskfall_AIStateMachineRegistry::createByName("ShortLived");
        EXPECT_EQ(countOf("shortlived"), 2);
    }
    EXPECT_FALSE(Duskfall_AIStateMachineRegistry::exists("ShortLived"));
}

TEST(DuskfallAIStateMachineRegistryTest, nestedMachinesAreNeverListed)
{
    // Taken before the build, so that the check depends on the difference alone and not on how
    // many behaviours happen to be listed.
    const std::size_t before = Duskfall_AIStateMachineRegistry::getMap().size();
    // The outer definition only points to this one, so it has to exist while the outer behaviour
    // is built.
    const Duskfall_AIBehaviourDefinition inner{"", {{"always", "Crouch", "always"}}};
    const std::unique_ptr<Duskfall_AIStateMachine> outer =
        Duskfall_AIBehaviourText::build({"WithNested", {{"always", "", "always", {}, {}, &inner}}});
    // Cloning the outer machine brings a second nested one into being. The map still grows by just
    // 1: the outer name is one entry however many clones it has, and the nested machines add none.
    const std::unique_ptr<Duskfall_AIStateMachine> clone = outer->cloneMachine();
    EXPECT_EQ(Duskfall_AIStateMachineRegistry::getMap().size(), before + 1);
    EXPECT_FALSE(Duskfall_AIStateMachineRegistry::exists(""));
}

TEST(DuskfallAIStateMachineRegistryTest, everyBehaviourIsListedOnceInLowerCasedOrderWithItsDefinedCase)
{
    // A start-up with these behaviours built, and none other of these names.
    std::vector<std::string> listed;
    // Walks the map in key order and gathers the names as defined. A count of 1 for each entry
    // means that no clone is alive, which also catches a test or a start-up step that keeps one.
    for (const auto& [key, entry] : Duskfall_AIStateMachineRegistry::getMap()) {
        EXPECT_EQ(key, o_strlower(entry.prototype->getName()));
        EXPECT_EQ(entry.count, 1) << key;
        listed.push_back(entry.prototype->getName());
    }
    // Names are spelled as defined but ordered by their lower-cased keys, which matters where an
    // underscore meets a letter. '_' sorts before 'd' but after 'D', so "MercCombat_TurnToEnemy"
    // comes before "MercCombatDefensive"; ordering by the defined spelling would swap them. A new
    // behaviour has to be added at the place its lower-cased name gives it, and a shorter name
    // goes before a longer one that starts with it, as with "Goto" and "GotoPlayer".
    EXPECT_EQ(listed, (std::vector<std::string>{"CombatTest",
                                                "CombatTest_CloseCombat",
                                                "CombatTest_sub1",
                                                "CombatTest_sub2",
                                                "CombatTest_sub3",
                                                "Crouch",
                                                "CrouchAndShoot",
                                                "CrouchAndShootStatic",
                                                "CrouchWaitAndShoot",
                                                "CrouchWaitAndShootStatic",
                                                "Delay1s",
                                                "Delay2s",
                                                "Delay500ms",
                                                "DodgeBackward",
                                                "DodgeForward",
                                                "DodgeLeft",
                                                "DodgeRight",
                                                "Goto",
                                                "GotoPlayer",
                                                "Idle",
                                                "IdleUntilEnemySeen",
                                                "IdleUntilHit",
                                                "MeleeCombat",
                                                "MercCombat",
                                                "MercCombat_ApproachEnemy",
                                                "MercCombat_CloseCombat",
                                                "MercCombat_CloseCombat_CrouchAndDodge",
                                                "MercCombat_CloseCombat_Move",
                                                "MercCombat_FarCombat",
                                                "MercCombat_MaximumCombatDistance",
                                                "MercCombat_MidCombat",
                                                "MercCombat_TurnToEnemy",
                                                "MercCombatDefensive",
                                                "MercCombatDefensive_CloseCombat",
                                                "MercCombatDefensive_CloseCombat_CrouchAndDodge",
                                                "MercCombatDefensive_CloseCombat_Move",
                                                "MercCombatDefensive_FarCombat",
                                                "MercCombatDefensive_MaximumCombatDistance",
                                                "MercCombatDefensive_MidCombat",
                                                "MercCombatDefensive_TurnToEnemy",
                                                "MobsterCombat",
                                                "MobsterCombat_ApproachEnemy",
                                                "MobsterCombat_BackAway",
                                                "MobsterCombat_CloseCombat",
                                                "MobsterCombat_MaximumCombatDistance",
                                                "MobsterCombat_MidCombat",
                                                "MobsterCombat_TurnToEnemy",
                                                "MobsterCombatDefensive",
                                                "MobsterCombatDefensive_CloseCombat",
                                                "MobsterCombatDefensive_MaximumCombatDistance",
                                                "MobsterCombatDefensive_MidCombat",
                                                "MobsterCombatDefensive_TurnToEnemy",
                                                "Nonreactive",
                                                "Retreat",
                                                "RunWalkAndShoot",
                                                "ShootDodgeBackward",
                                                "ShootDodgeForward",
                                                "ShootDodgeLeft",
                                                "ShootDodgeRight",
                                                "SingleDodgeBackward",
                                                "SingleDodgeForward",
                                                "SingleDodgeLeft",
                                                "SingleDodgeRight",
                                                "SingleJump",
                                                "SingleShootAccurately",
                                                "SingleShootDodgeBackward",
                                                "SingleShootDodgeForward",
                                                "SingleShootDodgeLeft",
                                                "SingleShootDodgeRight",
                                                "StandAndIdle",
                                                "StandAndShoot",
                                                "StandAndShootStatic",
                                                "Test",
                                                "WalkAndShoot",
                                                "WalkStopAndShoot"}));
}

} // namespace
