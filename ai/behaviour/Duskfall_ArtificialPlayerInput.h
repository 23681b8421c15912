#pragma once

// The input of an enemy character: what the AI decides it does. It stands still until the behaviours come; it
// holds the character it drives and the player it is after (both observed). Main thread only.

class X_Character;
class X_DifficultyLevelContainer;
class X_GlobalAIObject;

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
