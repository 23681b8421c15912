#pragma once

// What a character reads of the difficulty the player chose: the multipliers of its health, its healing and
// deaths, the timed mode's seconds and the messages for frequent deaths. The game mode's difficulty levels answer it;
// characters hold it only through this interface, so they need nothing above them. None is owned and no one deletes
// through it.

class X_DifficultyLevelInterface
{
public:
    virtual float getEnemyHealthMultiplier() const = 0;
    virtual float getPlayerHealthMultiplier() const = 0;
    // The seconds the timed mode gives for the level being played.
    virtual float getLevelPlayTime() const = 0;
    // Healing: the share of the maximum given at once (the rest regenerates), the share of the maximum a
    // painkiller gives, and the share regenerated per second.
    virtual float getHealthGainedImmediately() const = 0;
    virtual float getHealthGainedFromPainkiller() const = 0;
    virtual float getHealthRegenerateMultiplier() const = 0;
    // The player dies "frequently" after FrequentDeaths deaths within DeathFrequency seconds of play.
    virtual float getDeathFrequency() const = 0;
    virtual int getFrequentDeaths() const = 0;
    // 4 is the timed mode; a kill there earns the level's enemy time bonus.
    virtual int getCurrentLevelId() const = 0;
    virtual float getLevelEnemyTimeBonus() const = 0;
    // The share of a found ammunition pick-up's rounds the character gets.
    virtual float getAmmoFoundMultiplier() const = 0;
    // How much wider and taller a crosshair finds an auto-aim target's capsule.
    virtual float getAutoAimCapsuleRadiusMultiplier() const = 0;
    virtual float getAutoAimCapsuleHeightMultiplier() const = 0;
    // Sends the chosen difficulty's messages for a player who dies often, in their order.
    virtual void sendFrequentDeathMessages() const = 0;

protected:
    X_DifficultyLevelInterface() = default;
    X_DifficultyLevelInterface(const X_DifficultyLevelInterface&) = default;
    X_DifficultyLevelInterface& operator=(const X_DifficultyLevelInterface&) = default;
    ~X_DifficultyLevelInterface() = default;
};
