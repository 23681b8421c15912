#pragma once

// A character of the sample thug's skin with its factories and services, over a copy of the sample characters
// changed by an edit first; shared by the tests of the set-up, the save and the scene.

#include "characters/X_AnimationPairTable.h"
#include "characters/X_Character.h"
#include "characters/X_CharacterFactory.h"
#include "characters/X_DifficultyLevelInterface.h"
#include "characters/X_SkinItemFactory.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBWeapon.h"
#include "tests/characters/CharacterTestContent.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/SampleHud.h"
#include "tests/support/TestWorlds.h"
#include "weapons/X_WeaponFactory.h"

namespace charactertest {

class FixedDifficulty final : public X_DifficultyLevelInterface
{
public:
    float getEnemyHealthMultiplier() const override { return 2.0f; }
    float getPlayerHealthMultiplier() const override { return 0.5f; }
    float getLevelPlayTime() const override { return 90.0f; }
    void sendFrequentDeathMessages() const override { ++frequentDeathSends; }

    mutable int frequentDeathSends = 0;
};

// The sample settings' character block, with a capsule the thug fits exactly.
X_CharacterConfig thugConfig();

class ThugSetUp
{
public:
    explicit ThugSetUp(const CharacterContent::Edit& edit = {}) : m_content(edit)
    {
        X_AnimationPairTable::setObligatoryIndices(m_content.skins()->getObligatoryIndices());
        X_AnimationPairTable::setWeaponCount(testworld::sampleSharedDB()->getWeapons()->getCount());
        m_services.characterFactory = &m_factory;
        m_services.weaponFactory = &m_weapons;
        m_services.skinItemFactory = &m_skinItems;
        m_services.difficultyLevels = &m_difficulty;
    }
    ~ThugSetUp()
    {
        X_AnimationPairTable::setObligatoryIndices(nullptr);
        X_AnimationPairTable::setWeaponCount(0);
    }

    ThugSetUp(const ThugSetUp&) = delete;
    ThugSetUp& operator=(const ThugSetUp&) = delete;

    void initThug(X_Character& character, bool player = false, const X_CharacterConfig& config = thugConfig(),
                  const char* painkiller = "Shotgun")
    {
        character.init(m_thugIndex, m_services, X_Character::V3(0.0f, -9.81f, 0.0f), config, player, nullptr,
                       painkiller, false);
    }
    int lentMeshes() const { return m_factory.getCounts(m_thugIndex).inUse; }

    RecordingEngine m_engine;
    SampleHud m_hud; // the skins' death lines print on the HUD, which the characters' tests lack
    CharacterContent m_content;
    X_CharacterFactory m_factory{m_content.skeletons(), m_content.skins()};
    X_WeaponFactory m_weapons{testworld::sampleSharedDB()->getWeapons(), nullptr};
    X_SkinItemFactory m_skinItems{m_content.skinItems(), nullptr, nullptr};
    FixedDifficulty m_difficulty;
    X_Character::Services m_services;
    const int m_thugIndex = m_content.skinIndex("Thug");
};

} // namespace charactertest
