#pragma once

// The level's artificial intelligence: its movement network and the enemies' shared state. The game mode makes
// one per running level. No network is read or calculated yet: the object keeps what it was set up with, counts
// its frames, and the enemies' inputs bound to it hold their character and target without moving them. The
// picture its loading screen shows while it calculates a network is set by the mode-switch build from the
// loading-screen settings. Main thread only.

#include "O_String.h"

class Duskfall_Level;
class X_DifficultyLevelContainer;
class X_Character;
class X_InputSystem;
class X_SharedDBLevel;
class X_TimeUpdate;

class X_GlobalAIObject
{
public:
    X_GlobalAIObject();
    ~X_GlobalAIObject();
    X_GlobalAIObject(const X_GlobalAIObject&) = delete;
    X_GlobalAIObject& operator=(const X_GlobalAIObject&) = delete;

    // The running level and its entry, the input the debug view reads (all observed), the capsule of the
    // characters the network is made for (bottom, top, radius), whether the level's enemies think at all and
    // whether the network is calculated instead of loaded.
    void init(Duskfall_Level* level, const X_SharedDBLevel* levelRecord, const X_InputSystem* debugHandle,
              float capsuleBottom, float capsuleTop, float capsuleRadius, bool aiEnabled, bool calculate);
    bool isInitialised() const { return m_initialised; }
    Duskfall_Level* getLevel() const { return m_level; }
    const X_SharedDBLevel* getLevelRecord() const { return m_levelRecord; }
    float getCapsuleBottom() const { return m_capsuleBottom; }
    float getCapsuleTop() const { return m_capsuleTop; }
    float getCapsuleRadius() const { return m_capsuleRadius; }
    bool isAIEnabled() const { return m_aiEnabled; }
    bool isCalculating() const { return m_calculate; }

    // The frame's AI step, and the debug view of the network drawn with it.
    void update() { ++m_updateCount; }
    void drawDebug(const X_TimeUpdate& timeUpdate);
    int getUpdateCount() const { return m_updateCount; }
    int getDrawDebugCount() const { return m_drawDebugCount; }

    // The enemies' state shared across levels is forgotten when a level ends.
    static void staticReset();
    static int getStaticResetCount();
    // Objects alive now.
    static int getLiveCount();

    // A file name relative to the data directory; "" for none.
    static void setCalculationPicture(const char* fileName);
    static const std::os& getCalculationPicture(); // "" until set

    // The level's movement network file (its name with ".ai" in place of the level file's extension, relative to
    // the current directory) exists and is one this game reads: it starts with the stream's mark 123.
    static bool hasCompatibleNetworkFile(const std::os& levelFile);

private:
    bool m_initialised = false;
    Duskfall_Level* m_level = nullptr;
    const X_SharedDBLevel* m_levelRecord = nullptr;
    const X_InputSystem* m_debugHandle = nullptr;
    float m_capsuleBottom = 0.0f;
    float m_capsuleTop = 0.0f;
    float m_capsuleRadius = 0.0f;
    bool m_aiEnabled = false;
    bool m_calculate = false;
    int m_updateCount = 0;
    int m_drawDebugCount = 0;
};

// The input of an enemy character: what the AI decides it does. It stands still until the behaviours come; it
// holds the character it drives and the player it is after (both observed).
class Duskfall_ArtificialPlayerInput
{
public:
    // Both observed; they outlive the input.
    Duskfall_ArtificialPlayerInput(X_GlobalAIObject* globalAI, const X_DifficultyLevelContainer* difficultyLevels);
    ~Duskfall_ArtificialPlayerInput();
    Duskfall_ArtificialPlayerInput(const Duskfall_ArtificialPlayerInput&) = delete;
    Duskfall_ArtificialPlayerInput& operator=(const Duskfall_ArtificialPlayerInput&) = delete;

    void bind(X_Character* character) { m_character = character; }
    void unbind() { m_character = nullptr; }
    X_Character* getCharacter() const { return m_character; }
    void setTarget(X_Character* player) { m_target = player; }
    X_Character* getTarget() const { return m_target; }
    X_GlobalAIObject* getGlobalAI() const { return m_globalAI; }
    const X_DifficultyLevelContainer* getDifficultyLevels() const { return m_difficultyLevels; }

    // Inputs alive now.
    static int getLiveCount();

private:
    X_GlobalAIObject* m_globalAI;
    const X_DifficultyLevelContainer* m_difficultyLevels;
    X_Character* m_character = nullptr;
    X_Character* m_target = nullptr;
};
