// The whole command chain with the real pieces: keys and the mouse read by the input system, the player input
// evaluated from them, the local input's evaluator choosing both body halves' states, and the character input
// turning those into animations once per sub-step, as a character's frame drives it.

#include "characters/X_AnimationPairTable.h"
#include "characters/X_CharacterInput.h"
#include "characters/X_CharacterProperties.h"
#include "control/X_InputSystem.h"
#include "messages/X_TimeUpdate.h"
#include "player/Duskfall_LocalCharacterInput.h"
#include "player/Duskfall_PlayerInput.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/player/EvaluatorTestContent.h"
#include "tests/support/ScratchDir.h"
#include "tests/weapons/WeaponTestContent.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponFactory.h"
#include "weapons/X_WeaponInventoryEntry.h"

#include <dinputtest.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int kChainForwardKey = 17;  // W
constexpr int kChainSlot2Key = 4;     // 3, the third weapon slot
constexpr int kChainRunForward = 2;   // the lower half's run forward
constexpr int kChainIdle = 12;        // stand / idle
constexpr int kChainFirstShoot = 300; // the first shoot index of the weapon ranges
constexpr int kChainHolster = 46;
constexpr int kChainDraw = 45;

class LocalInputChainTest : public ::testing::Test
{
protected:
    LocalInputChainTest()
    {
        DInput_Test::reset();
        DInput_Test::setFocus(true);
        X_InputSystem::enableAll();
        m_devices.activate();

        evaluatortest::armWithGun3(m_arsenal, m_properties);
        m_properties.setSelectedWeaponID(3);
        m_properties.setNextWeaponID(3);
        m_properties.setShootingFrequencyMultiplier(1.0f);

        const std::string priority =
            m_dir
                .write("Priority.txt", "[BestWeapons]\n{\n[Weapon]\n{\nID = 3\n}\n}\n[CycleWeapons]\n{\n[Weapon]\n{\n"
                                       "ID = 3\n}\n[Weapon]\n{\nID = 2\n}\n}\n")
                .string();
        m_player.init(&m_devices, priority);
        m_player.onWeaponChanged(3);
        // As a character hands over its input object: the character input polls it, and it is attached to the
        // character's properties and arsenal.
        m_local.bind(&m_player, 0.3f);
        m_character.attach(&m_properties, &m_arsenal);
        m_character.setInputObject(&m_local);
        m_local.attach(&m_properties, &m_arsenal);
    }
    ~LocalInputChainTest() override
    {
        m_character.detach();
        m_local.unbind();
        m_player.release();
        DInput_Test::reset();
    }

    // One frame of one sub-step: the devices read, then the character's input updated.
    void frame(float dt = 0.02f)
    {
        X_InputSystem::update(dt);
        m_character.update(X_TimeUpdate(dt, m_time, 1.0f));
        m_time += dt;
    }
    void key(int scanCode, bool down) { DInput_Test::key(scanCode, down, m_stamp += 1000); }
    void shootButton(bool down) { DInput_Test::mouseButton(0, down, m_stamp += 1000); }
    // The character's animation of the upper half came to its end within the last sub-step.
    void finishUpperAnimation() { m_character.setUpperBodyAnimationEnded(true); }

    ScratchDir m_dir;
    const evaluatortest::WeaponRanges m_ranges{10};
    RecordingEngine m_engine;
    // Weapon 3 in slot 0 (in hand), weapon 2 in slot 2.
    weapontest::WeaponContent m_content{evaluatortest::twoGuns()};
    X_WeaponFactory m_factory{m_content.weapons(), nullptr};
    X_WeaponArsenal m_arsenal{&m_factory, nullptr, nullptr, nullptr, 3};
    X_CharacterProperties m_properties;
    X_InputSystem m_devices{nullptr, nullptr};
    Duskfall_PlayerInput m_player;
    Duskfall_LocalCharacterInput m_local;
    X_CharacterInput m_character;
    float m_time = 0.0f;
    DWORD m_stamp = 0;
};

TEST_F(LocalInputChainTest, wHeldRunsTheLowerHalfForwardAndLettingGoStandsItStill)
{
    frame();
    EXPECT_EQ(m_character.getLowerBodyState(), kChainIdle);
    const int idleAnimation = m_character.getLowerBodyAnimation();

    key(kChainForwardKey, true);
    frame();
    EXPECT_EQ(m_local.getLowerBodyAnimationState(), kChainRunForward);
    EXPECT_EQ(m_character.getLowerBodyState(), kChainRunForward);
    EXPECT_EQ(m_character.getLowerBodyAnimation(), m_character.resolveAnimation(kChainRunForward));
    EXPECT_NE(m_character.getLowerBodyAnimation(), idleAnimation);
    EXPECT_TRUE(m_character.getLowerBodyRequest().isStartRequested()) << "the animator is asked to start the run";
    frame();
    EXPECT_EQ(m_character.getLowerBodyState(), kChainRunForward);
    EXPECT_FALSE(m_character.getLowerBodyRequest().isStartRequested()) << "once";

    key(kChainForwardKey, false);
    frame();
    frame();
    EXPECT_EQ(m_character.getLowerBodyState(), kChainIdle);
    EXPECT_EQ(m_character.getLowerBodyAnimation(), idleAnimation);
}

TEST_F(LocalInputChainTest, theShootButtonPlaysTheFirstShootAnimationAndTimesItsShotByTheWeapon)
{
    frame();
    shootButton(true);
    frame();
    frame();
    EXPECT_EQ(m_character.getUpperBodyState(), kChainFirstShoot);
    EXPECT_EQ(m_character.getUpperBodyAnimation(), m_character.resolveAnimation(kChainFirstShoot));
    EXPECT_EQ(m_character.getLowerBodyState(), kChainFirstShoot) << "standing still, the whole body shoots";
    // MaximumShootingFrequency 6, multiplier 1.
    EXPECT_FLOAT_EQ(m_local.getShotEventTime(), 1.0f / 6.0f);
    const float crossfade = X_CharacterInput::getPairTable()->getCrossfadeTime(m_character.getUpperBodyAnimation());
    EXPECT_FLOAT_EQ(m_character.getEventTime(), crossfade + 1.0f / 6.0f);
    // The shot's activation request reached the character input, which turned it into the weapon's group.
    EXPECT_FALSE(m_properties.isWeaponActivationRequested());
    EXPECT_TRUE(m_properties.isActivationGroup1());
}

TEST_F(LocalInputChainTest, aWeaponSlotKeyHolstersChangesAndDrawsTheChosenWeapon)
{
    frame();
    // The slot's key chooses its weapon, the shoot button takes it.
    key(kChainSlot2Key, true);
    frame();
    key(kChainSlot2Key, false);
    frame();
    shootButton(true);
    frame();
    shootButton(false);
    frame();
    EXPECT_EQ(m_character.getUpperBodyState(), kChainHolster);
    EXPECT_EQ(m_properties.getCurrentWeaponID(), 3) << "the weapon in hand stays till the holster ends";

    finishUpperAnimation();
    frame();
    EXPECT_EQ(m_properties.getCurrentWeaponID(), 2);
    EXPECT_EQ(m_properties.getSelectedWeaponID(), 2);
    frame();
    EXPECT_EQ(m_character.getUpperBodyState(), kChainDraw);

    finishUpperAnimation();
    frame();
    EXPECT_EQ(m_character.getUpperBodyState(), kChainIdle);
    EXPECT_EQ(m_properties.getCurrentWeaponID(), 2);
}

TEST_F(LocalInputChainTest, withEmptyHandsTheChosenWeaponIsTakenAtOnceAndDrawnWithoutAHolster)
{
    // A second character's pockets: both guns owned and loaded, nothing in hand.
    X_WeaponArsenal arsenal{&m_factory, nullptr, nullptr, nullptr, 3};
    for (const int id : {2, 3}) {
        arsenal.getInventoryEntry(id)->addWeapon(id, true);
        arsenal.getInventoryEntry(id)->addAmmo(12, 0);
    }
    m_character.detach();
    m_character.attach(&m_properties, &arsenal);
    m_character.setInputObject(&m_local);
    m_local.attach(&m_properties, &arsenal);
    m_player.onWeaponChanged(3);
    ASSERT_FALSE(arsenal.hasActiveWeapon());

    frame();
    key(kChainSlot2Key, true);
    frame();
    key(kChainSlot2Key, false);
    frame();
    shootButton(true);
    frame();
    shootButton(false);
    frame();
    EXPECT_NE(m_character.getUpperBodyState(), kChainHolster) << "there is nothing to put away";
    EXPECT_EQ(m_properties.getCurrentWeaponID(), 2) << "taken without waiting for an animation's end";
    EXPECT_EQ(m_properties.getSelectedWeaponID(), 2);
    EXPECT_TRUE(m_properties.hasWeaponChanged()) << "the character puts it in hand";
    EXPECT_EQ(m_character.getUpperBodyState(), kChainDraw);
    EXPECT_FALSE(m_local.isWeaponChangeReady());

    finishUpperAnimation();
    frame();
    EXPECT_EQ(m_character.getUpperBodyState(), kChainIdle);
    EXPECT_EQ(m_properties.getCurrentWeaponID(), 2);
}
} // namespace
