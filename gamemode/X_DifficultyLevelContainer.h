#pragma once

// The four difficulty levels of the game (normal, nightmare, hell, timedmode: ids 1 to 4), read once from the
// difficulty script when the game mode builds its world services. Each level has a table of steps between its
// minimum, default and maximum multipliers; the performance evaluation moves the current step after each level
// played, and characters, items and bullet time read the multipliers of the current step. Each level also
// carries two message lists, parsed at every level start with the player's local names. Main thread only.

#include "characters/X_DifficultyLevelInterface.h"
#include "settings/Duskfall_ConfigMessageList.h"

#include "O_Exception.h"
#include "O_String.h"

#include <array>
#include <vector>

class O_Script;
class X_MessageNameTable;

class X_DifficultyLevelContainerException : public O_Exception
{
};
// A level id outside 1 to 4 (a save game's, or a caller's that did not check findLevelId).
class X_DifficultyLevelContainerException_UnknownLevel final : public X_DifficultyLevelContainerException
{
};

class X_DifficultyLevelContainer final : public X_DifficultyLevelInterface
{
public:
    static constexpr int kLevelCount = 4;
    // Bounds the step table: a script that asks for more is refused, not allocated.
    static constexpr int kMaxIntermediateLevels = 1000;
    // The longest step table a script may ask for (2 x intermediate levels + 3): no step lies at or beyond it.
    static constexpr int kMaxStepCount = 2 * kMaxIntermediateLevels + 3;
    // The most an ammunition pick-up may be multiplied by; the product still has to fit the rounds a pocket
    // counts in.
    static constexpr float kMaxAmmoFoundMultiplier = 100.0f;

    // The values one step applies; the script's minimum, default and maximum records and the blends between.
    struct Multipliers
    {
        float enemyHealth = 1.0f;
        float ammoFound = 1.0f;
        float playerHealth = 1.0f;
        float autoAimCapsuleHeight = 1.0f; // at least 1
        float autoAimCapsuleRadius = 1.0f; // at least 1
        float healthRegenerate = 1.0f;
        float healthGainedImmediately = 1.0f;
        float bulletTimeGainedPerKill = 1.0f;
    };

    class Settings
    {
    public:
        Settings() = default;
        virtual ~Settings() = default;
        Settings(const Settings&) = delete;
        Settings& operator=(const Settings&) = delete;

        // Reads the level block the script is locked on. Throws O_ScriptException_* naming the script, the block
        // path and the key; what was read before a failure stays until reset.
        void load(O_Script& script);
        void reset();

        int saveGameLimit = 0; // saves per game level, 0 = no limit
        int intermediateLevels = 0;
        float healthGainedFromPainkiller = 0.0f;
        float deathFrequency = 0.0f; // seconds
        int frequentDeaths = 0;
        int stepCount = 0;   // 2 x intermediateLevels + 3 once loaded
        int defaultStep = 0; // intermediateLevels + 1 once loaded
        std::vector<Multipliers> steps;
        Duskfall_ConfigMessageList frequentDeathMessages;
        Duskfall_ConfigMessageList endOfGameMessages;
    };

    // Loads the script at once (load); the file name is found as O_File finds it ("Scripts\Difficulty.txt").
    explicit X_DifficultyLevelContainer(const std::os& scriptName);
    virtual ~X_DifficultyLevelContainer() = default;
    X_DifficultyLevelContainer(const X_DifficultyLevelContainer&) = delete;
    X_DifficultyLevelContainer& operator=(const X_DifficultyLevelContainer&) = delete;

    // Replaces everything by the script's four levels; the current level becomes normal at its default step.
    // Throws the file layer's and the script reader's exceptions, each naming the script (and the block and
    // key); after a failure the container is reset.
    void load(const std::os& scriptName);
    void reset();
    bool isLoaded() const { return m_loaded; }

    int getCurrentLevelId() const override { return m_levelId; }
    // Also moves to the level's default step. Throws X_DifficultyLevelContainerException_UnknownLevel for an id
    // outside 1 to 4, changing nothing.
    void setCurrentLevelId(int id);
    // 1 to 4 regardless of letter case; 0 for any other name.
    static int findLevelId(const std::os& name);
    // "unknown" outside 1 to 4.
    static const char* getLevelName(int id);
    static const char* getValidLevelNames() { return "normal, nightmare, hell, timedmode"; }

    // Steps of the current level; stepUp and stepDown stop at the ends.
    void stepUp();
    void stepDown();
    // Kept within the current level's table, so a save game written against another script stays usable.
    void setStep(int step);
    int getStep() const { return m_step; }
    int getStepCount() const { return current().stepCount; }

    // Of the current step; all 1 while nothing is loaded.
    float getEnemyHealthMultiplier() const override { return currentStep().enemyHealth; }
    float getAmmoFoundMultiplier() const override { return currentStep().ammoFound; }
    float getPlayerHealthMultiplier() const override { return currentStep().playerHealth; }
    float getAutoAimCapsuleRadiusMultiplier() const override { return currentStep().autoAimCapsuleRadius; }
    float getAutoAimCapsuleHeightMultiplier() const override { return currentStep().autoAimCapsuleHeight; }
    float getHealthRegenerateMultiplier() const override { return currentStep().healthRegenerate; }
    float getHealthGainedImmediately() const override { return currentStep().healthGainedImmediately; }
    float getBulletTimeGainedPerKillMultiplier() const { return currentStep().bulletTimeGainedPerKill; }

    // Of the current level.
    int getSaveGameLimit() const { return current().saveGameLimit; }
    float getHealthGainedFromPainkiller() const override { return current().healthGainedFromPainkiller; }
    float getDeathFrequency() const override { return current().deathFrequency; }
    int getFrequentDeaths() const override { return current().frequentDeaths; }

    // The timed-mode values of the game level being played (seconds).
    void setLevelPlayTime(float seconds) { m_levelPlayTime = seconds; }
    float getLevelPlayTime() const override { return m_levelPlayTime; }
    void setLevelEnemyTimeBonus(float seconds) { m_levelEnemyTimeBonus = seconds; }
    float getLevelEnemyTimeBonus() const override { return m_levelEnemyTimeBonus; }

    // Re-parses the message texts of all four levels with the names (the player's local receivers). Throws
    // X_MessageException_General naming the line, the script and the list; the lines before it stay parsed.
    void parseMessageLists(const X_MessageNameTable& names);
    // Send the parsed messages of the current level in list order without a sender; a list never parsed sends
    // nothing.
    void sendFrequentDeathMessages() const override;
    void sendEndOfGameMessages() const;

private:
    const Settings& current() const { return m_settings[static_cast<std::size_t>(m_levelId - 1)]; }
    const Multipliers& currentStep() const;

    bool m_loaded = false;
    std::array<Settings, kLevelCount> m_settings; // normal, nightmare, hell, timedmode
    int m_step = 0;
    int m_levelId = 1;
    float m_levelPlayTime = 0.0f;
    float m_levelEnemyTimeBonus = 0.0f;
};
