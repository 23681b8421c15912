#pragma once

// The input of an enemy character: what the AI decides it does. It holds the character it drives, the player it
// is after (both observed), its movement target (which perceives the player every frame) and its behaviour: a
// clone of a registered machine, "Idle" from creation. It does not run the behaviour yet: it answers as an idle
// player would (no control held, no axis moved) and keeps the last order it was given, so the enemy stands still.
// Main thread only.

#include "ai/navigation/Duskfall_AIMovementTarget.h"
#include "control/X_PlayerInputInterface.h"

#include "M_Vector3Template.h"
#include "O_String.h"

#include <memory>
#include <string_view>

class Duskfall_AIStateMachine;
class X_Character;
class X_DifficultyLevelContainer;
class X_GlobalAIObject;
class X_MessageNameTable;

class Duskfall_ArtificialPlayerInput final : public X_PlayerInputInterface
{
public:
    // Both observed; they outlive the input.
    Duskfall_ArtificialPlayerInput(X_GlobalAIObject* globalAI, const X_DifficultyLevelContainer* difficultyLevels);
    ~Duskfall_ArtificialPlayerInput() override;
    Duskfall_ArtificialPlayerInput(const Duskfall_ArtificialPlayerInput&) = delete;
    Duskfall_ArtificialPlayerInput& operator=(const Duskfall_ArtificialPlayerInput&) = delete;

    void bind(X_Character* character);
    void unbind() { m_character = nullptr; }
    X_Character* getCharacter() const { return m_character; }
    void setTarget(X_Character* player);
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

    Duskfall_AIMovementTarget& getAIMovementTarget() { return m_movementTarget; }

    // The behaviour's dump, or "State machine not set", then the movement target's.
    void dump() override;

    // An idle player's controls.
    float getForwardAxis() const override { return 0.0f; }
    float getStrafeAxis() const override { return 0.0f; }
    bool isShootDown() const override { return false; }
    bool isShootPressed() const override { return false; }
    bool getWeaponToSelect(int&) override { return false; }
    void setSelectedWeapon(int weaponID) override { m_selectedWeapon = weaponID; }
    int getSelectedWeapon() const { return m_selectedWeapon; }
    bool isReloadDown() const override { return false; }
    bool isJumpPressed() const override { return false; }
    bool isCrouchDown() const override { return false; }
    bool isJumpLeft() const override { return false; }
    bool isJumpRight() const override { return false; }
    bool isJumpForward() const override { return false; }
    bool isJumpBackward() const override { return false; }
    bool isDodgeModifierDown() const override { return false; }
    bool isDodgeLeft() const override { return false; }
    bool isDodgeRight() const override { return false; }
    bool isDodgeForward() const override { return false; }
    bool isDodgeBackward() const override { return false; }
    float getAimUpDownAxis() const override { return 0.0f; }
    float getAimLeftRightAxis() const override { return 0.0f; }
    bool isUseDown() const override { return false; }
    bool isUsePressed() const override { return false; }
    // The weapon it holds: it wants no other.
    int getPreferredWeapon() const override { return m_selectedWeapon; }
    float getTurnAngle() const override { return 0.0f; }
    float getPitchAngle() const override { return 0.0f; }
    const Vector& getMovementVector() const override { return m_movement; }
    void onWeaponChanged(int weaponID) override { m_selectedWeapon = weaponID; }
    void onWeaponPickedUp(int) override {}
    void attach(X_CharacterProperties*, X_WeaponArsenal*) override {}
    void detach() override {}
    void resetAngles() override {}
    // The movement target's frame: line of fire and perception.
    void evaluate(const X_TimeUpdate& timeUpdate) override;

    // The orders: the last one given is kept by name ("goTo", "patrol", ...), the behaviour change is made.
    void setKeepOrientationToPlayer(bool) override { m_lastOrder = "setKeepOrientationToPlayer"; }
    void patrol(X_LevelRuntimeRoom*, const Vector&, X_LevelRuntimeRoom*, const Vector&, X_LevelRuntimeRoom*,
                const Vector&, float) override
    {
        m_lastOrder = "patrol";
    }
    void goTo(X_LevelRuntimeRoom*, const Vector&, const Orientation&, float) override { m_lastOrder = "goTo"; }
    void moveTo(X_LevelRuntimeRoom*, const Vector&, const Orientation&, float) override { m_lastOrder = "moveTo"; }
    void goToPlayer(float) override { m_lastOrder = "goToPlayer"; }
    // Without a name table the behaviour's messages could not be bound: only the order is kept.
    void setStateMachine(const std::os& name, const X_MessageNameTable* names, int keepAlert) override;
    void restartStateMachine(int) override { m_lastOrder = "restartStateMachine"; }
    void requestStateMachineChange(const std::os&) override { m_lastOrder = "requestStateMachineChange"; }
    void onTeleported() override { m_lastOrder = "onTeleported"; }
    void onHitBy(X_Character*) override { m_lastOrder = "onHitBy"; }
    void setTargetCharacter(X_Character* target) override
    {
        setTarget(target);
        m_lastOrder = "setTargetCharacter";
    }
    void becomeAware(X_Character*) override { m_lastOrder = "becomeAware"; }
    void onAlerted() override { m_lastOrder = "onAlerted"; }
    bool isArtificial() const override { return true; }
    const std::os& getLastOrder() const { return m_lastOrder; }

    // Chunk 0, version 1, holding the movement target's chunk so far; another version is refused with
    // O_MemoryFileException_WrongChunk naming the file and the byte.
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms) override;
    void save(O_MemoryFile& file) override;

    // Inputs alive now.
    static int getLiveCount();

private:
    X_GlobalAIObject* m_globalAI;
    const X_DifficultyLevelContainer* m_difficultyLevels;
    X_Character* m_character = nullptr;
    X_Character* m_target = nullptr;
    Duskfall_AIMovementTarget m_movementTarget;
    std::unique_ptr<Duskfall_AIStateMachine> m_stateMachine;
    std::os m_stateMachineName = "Idle";
    std::os m_lastOrder;
    int m_selectedWeapon = -1;
    Vector m_movement{0.0f, 0.0f, 0.0f};
};
