// The program's whole set of behaviours as start-up registers them: every name, found whatever its letter case,
// listed once in the order of its lower-cased key with the case of its definition. Start-up builds every
// definition before main: a definition the parser refused would have stopped this program before its first test.

#include "aiengine/Duskfall_AIStateMachine.h"
#include "aiengine/Duskfall_AIStateMachineRegistry.h"

#include "O_String.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::vector<std::string>& everyBehaviour()
{
    static const std::vector<std::string> names = {
        // Stance, orders, waiting and idling.
        "Crouch", "CrouchAndShoot", "CrouchAndShootStatic", "CrouchWaitAndShoot", "CrouchWaitAndShootStatic",
        "Delay1s", "Delay2s", "Delay500ms", "Goto", "GotoPlayer", "Idle", "IdleUntilEnemySeen", "IdleUntilHit",
        "Nonreactive", "Retreat", "StandAndIdle", "Test",
        // The combat test and its bands.
        "CombatTest", "CombatTest_CloseCombat", "CombatTest_sub1", "CombatTest_sub2", "CombatTest_sub3",
        // Dodges and jumps.
        "DodgeLeft", "DodgeRight", "DodgeForward", "DodgeBackward", "SingleJump", "SingleDodgeLeft",
        "SingleDodgeRight", "SingleDodgeForward", "SingleDodgeBackward", "SingleShootDodgeLeft",
        "SingleShootDodgeRight", "SingleShootDodgeForward", "SingleShootDodgeBackward", "ShootDodgeLeft",
        "ShootDodgeRight", "ShootDodgeForward", "ShootDodgeBackward",
        // Melee and the mercenaries.
        "MeleeCombat", "MercCombat", "MercCombat_CloseCombat", "MercCombat_CloseCombat_Move",
        "MercCombat_CloseCombat_CrouchAndDodge", "MercCombat_MidCombat", "MercCombat_FarCombat",
        "MercCombat_MaximumCombatDistance", "MercCombat_ApproachEnemy", "MercCombat_TurnToEnemy",
        "MercCombatDefensive", "MercCombatDefensive_CloseCombat", "MercCombatDefensive_CloseCombat_Move",
        "MercCombatDefensive_CloseCombat_CrouchAndDodge", "MercCombatDefensive_MaximumCombatDistance",
        "MercCombatDefensive_FarCombat", "MercCombatDefensive_MidCombat", "MercCombatDefensive_TurnToEnemy",
        // The mobsters.
        "MobsterCombat", "MobsterCombat_BackAway", "MobsterCombat_CloseCombat", "MobsterCombat_MaximumCombatDistance",
        "MobsterCombat_MidCombat", "MobsterCombat_TurnToEnemy", "MobsterCombat_ApproachEnemy",
        "MobsterCombatDefensive", "MobsterCombatDefensive_CloseCombat", "MobsterCombatDefensive_MaximumCombatDistance",
        "MobsterCombatDefensive_MidCombat", "MobsterCombatDefensive_TurnToEnemy",
        // Shooting.
        "StandAndShootStatic", "StandAndShoot", "WalkAndShoot", "WalkStopAndShoot", "RunWalkAndShoot",
        "SingleShootAccurately",
    };
    return names;
}

std::string upper(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

TEST(DuskfallAllBehavioursRegistryTest, everyBehaviourIsFoundWhateverItsLetterCase)
{
    ASSERT_EQ(everyBehaviour().size(), 75u);
    for (const std::string& name : everyBehaviour()) {
        for (const std::string& asked : {name, std::string(o_strlower(name.c_str()).c_str()), upper(name)}) {
            EXPECT_TRUE(Duskfall_AIStateMachineRegistry::exists(asked.c_str())) << asked;
            const std::unique_ptr<Duskfall_AIStateMachine> machine =
                Duskfall_AIStateMachineRegistry::createByName(asked.c_str());
            ASSERT_NE(machine, nullptr) << asked;
            EXPECT_EQ(std::string(machine->getName().c_str()), name) << "the case of the definition";
        }
    }
}

TEST(DuskfallAllBehavioursRegistryTest, theNamesAreListedOnceInTheOrderOfTheirLowerCasedKeys)
{
    std::vector<std::string> expected = everyBehaviour();
    const auto key = [](const std::string& name) { return std::string(o_strlower(name.c_str()).c_str()); };
    std::sort(expected.begin(), expected.end(),
              [&key](const std::string& a, const std::string& b) { return key(a) < key(b); });
    std::vector<std::string> listed;
    for (const auto& [name, entry] : Duskfall_AIStateMachineRegistry::getMap()) {
        EXPECT_EQ(entry.count, 1) << name << ": the prototype alone";
        listed.push_back(entry.prototype->getName().c_str());
    }
    EXPECT_EQ(listed, expected);
    // The underscore sorts before the letters: a family's head comes before its members, and "MercCombat_..."
    // before "MercCombatDefensive".
    const auto at = [&listed](const char* name) {
        return std::find(listed.begin(), listed.end(), name) - listed.begin();
    };
    EXPECT_LT(at("MercCombat"), at("MercCombat_ApproachEnemy"));
    EXPECT_LT(at("MercCombat_TurnToEnemy"), at("MercCombatDefensive"));
}

} // namespace
