#pragma once

// A character set up from the sample thug, with the factories and services the set-up needs, over a copy of the
// sample characters; a HUD stand-in that takes the skins' print lines and records the damage flashes; and a
// difficulty whose values a test may change and which counts its frequent-death sends. Shared by the tests of the
// set-up, health, death angle, save and scene.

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

#include <vector>

namespace charactertest {

class FixedDifficulty final : public X_DifficultyLevelInterface
{
public:
    float enemyHealth = 2.0f;
    float playerHealth = 0.5f;
    float healthGainedImmediately = 1.0f;
    float healthGainedFromPainkiller = 0.5f;
    float healthRegenerate = 0.1f;
    float deathFrequency = 60.0f;
    int frequentDeaths = 3;
    int levelId = 1;
    float enemyTimeBonus = 0.0f;
    float ammoFound = 1.0f;
    float autoAimRadius = 2.0f;
    float autoAimHeight = 1.5f;

    float getEnemyHealthMultiplier() const override { return enemyHealth; }
    float getPlayerHealthMultiplier() const override { return playerHealth; }
    float getLevelPlayTime() const override { return 90.0f; }
    float getHealthGainedImmediately() const override { return healthGainedImmediately; }
    float getHealthGainedFromPainkiller() const override { return healthGainedFromPainkiller; }
    float getHealthRegenerateMultiplier() const override { return healthRegenerate; }
    float getDeathFrequency() const override { return deathFrequency; }
    int getFrequentDeaths() const override { return frequentDeaths; }
    int getCurrentLevelId() const override { return levelId; }
    float getLevelEnemyTimeBonus() const override { return enemyTimeBonus; }
    float getAmmoFoundMultiplier() const override { return ammoFound; }
    float getAutoAimCapsuleRadiusMultiplier() const override { return autoAimRadius; }
    float getAutoAimCapsuleHeightMultiplier() const override { return autoAimHeight; }
    void sendFrequentDeathMessages() const override { ++frequentDeathSends; }

    mutable int frequentDeathSends = 0;
};

// The sample settings' character block, with a capsule the thug fits exactly.
X_CharacterConfig thugConfig();

// The thug's factories and services over a copy of the sample characters, changed by the edit first.
class ThugSetUp
{
public:
    explicit ThugSetUp(const CharacterContent::Edit& edit = {});
    ~ThugSetUp();
    ThugSetUp(const ThugSetUp&) = delete;
    ThugSetUp& operator=(const ThugSetUp&) = delete;

    void initThug(X_Character& character, bool player = false, const X_CharacterConfig& config = thugConfig(),
                  const char* painkiller = "Shotgun", X_CharacterInputBase* input = nullptr);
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
