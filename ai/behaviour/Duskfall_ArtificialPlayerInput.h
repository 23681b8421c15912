#pragma once

// The input of an enemy character: what the AI decides it does. It holds the character it drives, the player it
// is after (both observed) and its behaviour: a clone of a registered machine, "Idle" from creation. It does not
// run the behaviour yet, so the enemy stands still. Main thread only.

#include "O_String.h"

#include <memory>
#include <string_view>

class Duskfall_AIStateMachine;
class X_Character;
class X_DifficultyLevelContainer;
class X_GlobalAIObject;
class X_MessageNameTable;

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

    // A fresh clone of the named behaviour replaces the current one; its message lists are parsed with the
    // character's table and sent with the character bound to "this" as sender. The name is kept as given. A name
    // no behaviour registered changes nothing and answers false: callers check first. A line of the lists that
    // does not parse throws X_MessageException_General, the old behaviour kept.
    bool setStateMachine(std::string_view name, const X_MessageNameTable& names);
    Duskfall_AIStateMachine* getStateMachine() const { return m_stateMachine.get(); }
    const std::os& getStateMachineName() const { return m_stateMachineName; }

    // The behaviour's dump, or "State machine not set".
    void dump() const;

    // Inputs alive now.
    static int getLiveCount();

private:
    X_GlobalAIObject* m_globalAI;
    const X_DifficultyLevelContainer* m_difficultyLevels;
    X_Character* m_character = nullptr;
    X_Character* m_target = nullptr;
    std::unique_ptr<Duskfall_AIStateMachine> m_stateMachine;
    std::os m_stateMachineName = "Idle";
};
