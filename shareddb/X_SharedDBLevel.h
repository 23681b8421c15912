#pragma once

// Level definitions: where a level's file lies and how the level is set up (gravity, ambient colour, fog, world
// sphere, the player's skin and starting place, loading screen, AI, debris limits, the difficulty thresholds
// and the timed-mode values). The top-level blocks of "Levels.txt" in "Levels"; the game mode finds a level by
// its block name. The container checks every world sphere and player skin a level names.

#include "shareddb/X_SharedDBException.h"
#include "shareddb/X_SharedDBTemplate.h"

#include "M_Vector3Template.h"
#include "O_String.h"

#include <cstdint>

class O_Script;
class X_SharedDBSkinContainer;
class X_SharedDBWorldSphereContainer;

class X_SharedDBException_LevelFileDoesNotExist final : public X_SharedDBException
{
};
class X_SharedDBException_UnknownWorldSphere final : public X_SharedDBException
{
};
class X_SharedDBException_UnknownSkin final : public X_SharedDBException
{
};
// A level whose "Gravity" is the zero vector: it has no up direction.
class X_SharedDBException_ZeroGravity final : public X_SharedDBException
{
};

class X_SharedDBLevel
{
public:
    // script: locked on the level's block; directory: the container's absolute directory.
    X_SharedDBLevel(O_Script& script, const std::os& directory);

    const std::os& getName() const { return m_name; }
    const std::os& getLevelName() const { return m_levelName; }
    // Absolute: the container's directory, "/", then "Directory". The game mode loads the level file from here.
    const std::os& getDirectory() const { return m_directory; }
    const std::os& getLevelFile() const { return m_levelFile; }
    const M_Vector3Template<float>& getGravity() const { return m_gravity; }
    // The negated gravity of length 1.
    const M_Vector3Template<float>& getUpDirection() const { return m_upDirection; }
    const M_Vector3Template<float>& getAmbientColor() const { return m_ambientColor; }
    const std::os& getWorldSphere() const { return m_worldSphere; } // "": none
    const std::os& getPlayerStartingPlace() const { return m_playerStartingPlace; }
    std::uint32_t getDebrisProjectileCountInLevel() const { return m_debrisProjectileCountInLevel; }
    std::uint32_t getDebrisProjectileCountPerRoom() const { return m_debrisProjectileCountPerRoom; }
    const std::os& getPlayerSkinName() const { return m_playerSkinName; }
    const std::os& getLoadingScreen() const { return m_loadingScreen; }
    bool isAIEnabled() const { return m_enableAI; }
    bool isFogging() const { return m_fogging; }
    const M_Vector3Template<float>& getFogColor() const { return m_fogColor; }
    float getFogStart() const { return m_fogStart; }
    float getFogEnd() const { return m_fogEnd; }
    bool isStartupLevel() const { return m_startupLevel; }
    bool isExitLevel() const { return m_exitLevel; }
    float getAINodeCastHeight() const { return m_aiNodeCastHeight; }
    float getMaximumHealth() const { return m_maximumHealth; }
    float getMinimumHealth() const { return m_minimumHealth; }
    int getMinimumDeaths() const { return m_minimumDeaths; }
    int getMaximumDeaths() const { return m_maximumDeaths; }
    float getMinimumTime() const { return m_minimumTime; }
    float getMaximumTime() const { return m_maximumTime; }
    float getHardcoreHealth() const { return m_hardcoreHealth; }
    int getHardcoreDeaths() const { return m_hardcoreDeaths; }
    float getHardcoreTime() const { return m_hardcoreTime; }
    float getPlayTime() const { return m_playTime; }
    float getEnemyTimeBonus() const { return m_enemyTimeBonus; }

private:
    void readProperties(O_Script& script, const std::os& containerDirectory);
    void readThresholds(O_Script& script); // "Difficulty" and "Timedmode"

    std::os m_name;
    std::os m_levelName;
    std::os m_directory;
    std::os m_levelFile;
    M_Vector3Template<float> m_gravity;
    M_Vector3Template<float> m_upDirection;
    M_Vector3Template<float> m_ambientColor;
    std::os m_worldSphere;
    std::os m_playerStartingPlace;
    std::uint32_t m_debrisProjectileCountInLevel = 0;
    std::uint32_t m_debrisProjectileCountPerRoom = 0;
    std::os m_playerSkinName;
    std::os m_loadingScreen;
    bool m_enableAI = false;
    bool m_fogging = false;
    M_Vector3Template<float> m_fogColor;
    float m_fogStart = 0;
    float m_fogEnd = 0;
    bool m_startupLevel = false;
    bool m_exitLevel = false;
    float m_aiNodeCastHeight = 0;
    float m_maximumHealth = 0;
    float m_minimumHealth = 0;
    int m_minimumDeaths = 0;
    int m_maximumDeaths = 0;
    float m_minimumTime = 0;
    float m_maximumTime = 0;
    float m_hardcoreHealth = 0;
    int m_hardcoreDeaths = 0;
    float m_hardcoreTime = 0;
    float m_playTime = 0;
    float m_enemyTimeBonus = 0;
};

class X_SharedDBLevelContainer final : public X_SharedDBTemplate<X_SharedDBLevel>
{
public:
    // Reads directory/scriptFile ("Levels", "Levels.txt"), then checks every level's world sphere (all levels
    // first) and player skin.
    X_SharedDBLevelContainer(const std::os& directory, const std::os& scriptFile,
                             const X_SharedDBWorldSphereContainer& worldSpheres, const X_SharedDBSkinContainer& skins);

    void unload();
    bool isResolved() const { return m_resolved; }

private:
    void check(const X_SharedDBWorldSphereContainer& worldSpheres, const X_SharedDBSkinContainer& skins,
               const std::os& file);

    bool m_resolved = false;
};
