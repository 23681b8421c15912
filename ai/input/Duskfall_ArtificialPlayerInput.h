#pragma once

// The input of an enemy character: it is driven exactly as the player's character is, through the same player
// input slots, but what it answers comes from its behaviour. Every frame (evaluate) it perceives its target
// through its movement target, runs its behaviour (a clone of a registered machine, "Idle" from creation), lets
// the behaviour's actions press its virtual controls, follows paths toward its orders and turns toward its target
// or its path. The behaviour's conditions ask it their leaves. It carries out the character's orders, wakes the
// enemies around it and is saved with the game. Main thread only.

#include "ai/navigation/Duskfall_AIMovementTarget.h"
#include "aiengine/Duskfall_AIAction.h"
#include "aiengine/Duskfall_AICondition.h"
#include "control/X_PlayerInputInterface.h"

#include "runtime/X_LevelRuntimeShapes.h"

#include "M_Matrix3Template.h"
#include "M_Vector3Template.h"
#include "O_String.h"

#include <memory>
#include <string_view>
#include <vector>

class Duskfall_AIStateMachine;
class X_Character;
class X_GlobalAIObject;
class X_MessageNameTable;

// The dodge-space probe: a sphere moved from the character to where a dodge would end, then down to find the
// floor. Only dynamic objects besides the rooms stop it. Built on the stack for one test.
class DodgeTestSphere final : public X_LevelRuntimeSphereObjectBase
{
public:
    DodgeTestSphere(float radius, X_LevelRuntimeRoom* room, const V3& position);
    ~DodgeTestSphere() override;
    DodgeTestSphere(const DodgeTestSphere&) = delete;
    DodgeTestSphere& operator=(const DodgeTestSphere&) = delete;

    float getBoundingRadius() override;
    int getClassID() const override;
    void onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int mode) override;
    // The sphere's step against one dynamic object it touched on the way.
    void move(const M43& T, V3& motion, X_LevelRuntimeObjectBase& object, const M43& F,
              X_LevelRuntimeCollisionInfo& record);
    using X_LevelRuntimeSphereObjectBase::move;

    // Whether a character in room at position has room to dodge by offset: nothing in the way there, and floor
    // within 2 below where it lands. A sphere that cannot be built answers false.
    static bool test(float radius, X_LevelRuntimeRoom* room, const V3& position, const V3& offset);

private:
    std::vector<X_LevelRuntimeContact> m_contacts; // storage for the walk's copy of the contacts
};

// What an enemy's input keeps in a save game beside its movement target and its behaviour's own chunk, in the
// order of the chunk. The input derives from it privately: a load reads a whole record and then assigns it in one
// step, so a refused chunk leaves every value as it was.
struct Duskfall_ArtificialPlayerInputSavedState
{
    X_Character* m_orderedTarget = nullptr;
    bool m_orderedTargetFlag = false;
    float m_randomCountdown = 0.0f;
    int m_randomCounter = 0;
    float m_aiClock = 0.0f;
    bool m_passive = true;
    bool m_nonreactive = false;
    bool m_idleUntilEnemySeen = false;
    bool m_changePending = false;
    std::os m_pendingName;
    bool m_wasFalling = false;
    bool m_keepOrientationToPlayer = false;
    bool m_randomizedShootingTimeElapsed = false;
    float m_randomizedShootingTime = 0.0f;
    std::os m_stateMachineName;

    // movement and timing
    int m_pathProgressStamp = 0;
    float m_reEvaluatePathTime = 0.0f;
    bool m_turningInPlace = false;
    float m_speed = 0.0f;
    float m_orderSpeed = 0.0f;

    // outputs
    float m_yawStep = 0.0f;
    float m_pitchStep = 0.0f;
    M_Vector3Template<float> m_movementVector{0.0f, 0.0f, 0.0f};
    float m_forward = 0.0f;
    float m_turn = 0.0f;
    float m_pitch = 0.0f;
    bool m_fire = false;
    bool m_reload = false;
    bool m_crouch = false;
    float m_strafe = 0.0f;
    bool m_jumpLeft = false;
    bool m_jumpRight = false;
    bool m_jumpForward = false;
    bool m_jumpBackward = false;
    bool m_dodgeLeft = false;
    bool m_dodgeRight = false;
    bool m_dodgeForward = false;
    bool m_dodgeBackward = false;
    bool m_jump = false;
    bool m_goToPlayer = false;
    bool m_goToWaypoint = false;

    // orders, perception and shooting
    bool m_goToPlayerOrder = false;
    float m_enemyLastSeenTime = 3.0f;
    bool m_pathToEnemyCalculated = false;
    int m_burstCounter = 0;
    int m_burstWeaponID = 0;
    int m_shotsSum = 0;
    bool m_idling = false;
    float m_reactionTime = 0.0f;
    bool m_waypointReached = false;
};

class Duskfall_ArtificialPlayerInput final : public X_PlayerInputInterface,
                                             public Duskfall_AIConditionEvaluationInterface,
                                             public Duskfall_AIOutputInterface,
                                             private Duskfall_ArtificialPlayerInputSavedState
{
public:
    using V3 = M_Vector3Template<float>;
    using M3 = M_Matrix3Template<float>;
    using M43 = M_Matrix4x3Template<float>;

    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 1;
    static constexpr float kLargest = 3.4028235e38f;
    // The seconds a dodge-space leaf keeps its answer.
    static constexpr float kDodgeCacheTime = 0.35f;
    // The seconds a path may keep its length before the path-blocked probe runs.
    static constexpr float kStuckTime = 1.5f;
    // The seconds of a blocked path after which the AI no longer walks forward.
    static constexpr float kBlockedForwardTime = 1.0f;

    // The path-blocked probe: a capsule of the character's size moved half a unit toward the next path node; only
    // dynamic objects (a closed door) can block it, never the rooms nor the character itself. Once blocked it
    // stays so for the rest of the run.
    class PathBlockedTestPoint final : public X_LevelRuntimeCapsuleObjectBase
    {
    public:
        PathBlockedTestPoint();
        ~PathBlockedTestPoint() override;
        PathBlockedTestPoint(const PathBlockedTestPoint&) = delete;
        PathBlockedTestPoint& operator=(const PathBlockedTestPoint&) = delete;

        int getClassID() const override;
        void onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int mode) override;
        // One dynamic object the move touched: blocked when the capsule's sweep against it hits.
        void testDynamicObject(const M43& T, V3& motion, X_LevelRuntimeObjectBase& object, const M43& F,
                               X_LevelRuntimeCollisionInfo& record);

        bool blocked = false;
        X_LevelRuntimeObjectBase* ignored = nullptr;

    private:
        std::vector<X_LevelRuntimeContact> m_contacts; // storage for the walk's copy, kept between frames
    };

    // The level's AI object, observed; it outlives the input.
    explicit Duskfall_ArtificialPlayerInput(X_GlobalAIObject* globalAI);
    ~Duskfall_ArtificialPlayerInput() override;
    Duskfall_ArtificialPlayerInput(const Duskfall_ArtificialPlayerInput&) = delete;
    Duskfall_ArtificialPlayerInput& operator=(const Duskfall_ArtificialPlayerInput&) = delete;

    // The character it drives, observed; the probe takes its size.
    void attachCharacter(X_Character* character);
    X_Character* getCharacter() const { return m_character; }
    X_Character* getTarget() const { return m_movementTarget.getTargetCharacter(); }
    X_Character* getOrderedTarget() const { return m_orderedTarget; }
    bool hasOrderedTarget() const { return m_orderedTargetFlag; }
    X_GlobalAIObject* getGlobalAI() const { return m_movementTarget.getGlobalAIObject(); }
    Duskfall_AIMovementTarget& getAIMovementTarget() { return m_movementTarget; }
    const Duskfall_AIMovementTarget& getAIMovementTarget() const { return m_movementTarget; }
    PathBlockedTestPoint& getPathBlockedProbe() { return m_probe; }
    // A character that left the level: the input lets go of it wherever it holds it (its own character included).
    void forgetCharacter(const X_Character* character);

    // A fresh clone of the named behaviour with its lists parsed for names; false and nothing changed for a name no
    // behaviour registered. While the current behaviour runs, the change waits until it has returned.
    bool setStateMachine(std::string_view name, const X_MessageNameTable& names, bool keepAlert = false);
    Duskfall_AIStateMachine* getStateMachine() const { return m_stateMachine.get(); }
    const std::os& getStateMachineName() const { return m_stateMachineName; }
    bool isChangePending() const { return m_changePending; }
    const std::os& getPendingStateMachineName() const { return m_pendingName; }

    // ---- player input slots
    float getForwardAxis() const override { return m_forward; }
    float getStrafeAxis() const override { return m_strafe; }
    bool isShootDown() const override { return m_fire; }
    // One new shot each time the randomized shooting interval ends.
    bool isShootPressed() const override { return m_fire && m_randomizedShootingTimeElapsed; }
    // A better weapon it can select: the highest WeaponID above the active one.
    bool getWeaponToSelect(int& weaponID) override;
    void setSelectedWeapon(int) override {}
    bool isReloadDown() const override { return m_reload; }
    bool isJumpPressed() const override { return m_jump; }
    bool isCrouchDown() const override { return m_crouch; }
    bool isJumpLeft() const override { return m_jumpLeft; }
    bool isJumpRight() const override { return m_jumpRight; }
    bool isJumpForward() const override { return m_jumpForward; }
    bool isJumpBackward() const override { return m_jumpBackward; }
    bool isDodgeModifierDown() const override { return false; }
    bool isDodgeLeft() const override { return m_dodgeLeft; }
    bool isDodgeRight() const override { return m_dodgeRight; }
    bool isDodgeForward() const override { return m_dodgeForward; }
    bool isDodgeBackward() const override { return m_dodgeBackward; }
    float getAimUpDownAxis() const override { return m_pitch; }
    float getAimLeftRightAxis() const override { return m_turn; }
    bool isUseDown() const override { return false; }
    bool isUsePressed() const override { return false; }
    // The highest WeaponID it owns and can select; 0 for none.
    int getPreferredWeapon() const override;
    float getTurnAngle() const override { return m_yawStep; }
    float getPitchAngle() const override { return m_pitchStep; }
    const Vector& getMovementVector() const override { return m_movementVector; }
    void onWeaponChanged(int) override {}
    void onWeaponPickedUp(int) override {}
    void attach(X_CharacterProperties* properties, X_WeaponArsenal* arsenal) override;
    void detach() override;
    // Every output cleared: axes, buttons, jumps and dodges, the movement requests, both steps.
    void resetAngles() override;
    void dump() override;
    // The frame's update.
    void evaluate(const X_TimeUpdate& timeUpdate) override;

    // ---- orders; speeds are clamped to 0..1 and take effect at once
    void setKeepOrientationToPlayer(bool keep) override { m_keepOrientationToPlayer = keep; }
    void patrol(X_LevelRuntimeRoom* room1, const Vector& position1, X_LevelRuntimeRoom* room2, const Vector& position2,
                X_LevelRuntimeRoom* room3, const Vector& position3, float speed) override;
    // A waypoint order: obeyed whatever the AI is doing.
    void goTo(X_LevelRuntimeRoom* room, const Vector& position, const Orientation& orientation, float speed) override;
    // A place to go to: ignored by an alerted AI that is not passive and follows no waypoint order.
    void moveTo(X_LevelRuntimeRoom* room, const Vector& position, const Orientation& orientation,
                float speed) override;
    void goToPlayer(float speed) override;
    // Without a name table the behaviour's messages could not be bound: nothing changes.
    void setStateMachine(const std::os& name, const X_MessageNameTable* names, int keepAlert) override;
    // The passive, nonreactive and idle-until-enemy-seen flags from the character's behaviour-name stack.
    void restartStateMachine(int keepAlert) override;
    void requestStateMachineChange(const std::os& name) override;
    void onTeleported() override;
    void onHitBy(X_Character* attacker) override;
    void setTargetCharacter(X_Character* target) override;
    // The chain by which one enemy wakes the others around it.
    void becomeAware(X_Character* alerter) override;
    void onAlerted() override;
    bool isArtificial() const override { return true; }

    // Chunk 0, version 1. load refuses a version below 1 or above 1, a short chunk, a behaviour no one registered,
    // an ordered target the level does not have and a value no running game writes, naming the file (and the name,
    // or the value's byte and the value); nothing changes then.
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms) override;
    void save(O_MemoryFile& file) override;

    // ---- the behaviour's leaves
    bool evaluateTwoArguments(const X_TimeUpdate& behaviourTimer, const X_TimeUpdate& stateTimer, std::int32_t code,
                              float a, float b) override;
    bool evaluateOneArgument(const X_TimeUpdate& behaviourTimer, const X_TimeUpdate& stateTimer, std::int32_t code,
                             float a) override;
    bool evaluateNoArgument(const X_TimeUpdate& behaviourTimer, const X_TimeUpdate& stateTimer,
                            std::int32_t code) override;

    // ---- the behaviour's outputs; all but the last three act only once the reaction delay is over
    void setForwardAxis(float value) override;
    void setStrafeAxis(float value) override;
    void setTurnAxis(float value) override;
    void setPitchAxis(float value) override;
    void setFire(bool value, bool shortWindow) override;
    void reservedOutput6(bool) override {}
    void setReload(bool value) override;
    void setCrouch(bool value) override;
    void setJumpLeft(bool value) override;
    void setJumpRight(bool value) override;
    void setJumpForward(bool value) override;
    void setJumpBackward(bool value) override;
    void setDodgeLeft(bool value) override;
    void setDodgeRight(bool value) override;
    void setDodgeForward(bool value) override;
    void setDodgeBackward(bool value) override;
    void setJump(bool value) override;
    void setChase(bool value) override { m_goToPlayer = value; }
    void setFollowOrder(bool value) override;
    void acquireOrderedTarget(bool) override;

    // ---- state the update keeps, for tests and the debug dump
    bool isPassive() const { return m_passive; }
    bool isNonreactive() const { return m_nonreactive; }
    bool isIdleUntilEnemySeen() const { return m_idleUntilEnemySeen; }
    bool isGoToPlayerOrder() const { return m_goToPlayerOrder; }
    bool isGoToPlayer() const { return m_goToPlayer; }
    bool isGoToWaypoint() const { return m_goToWaypoint; }
    bool isWaypointReached() const { return m_waypointReached; }
    bool isKeepOrientationToPlayer() const { return m_keepOrientationToPlayer; }
    bool isTurningInPlace() const { return m_turningInPlace; }
    bool isIdling() const { return m_idling; }
    bool isRandomizedShootingTimeElapsed() const { return m_randomizedShootingTimeElapsed; }
    float getSpeed() const { return m_speed; }
    float getOrderSpeed() const { return m_orderSpeed; }
    float getReactionTime() const { return m_reactionTime; }
    void setReactionTime(float seconds) { m_reactionTime = seconds; }
    float getReEvaluatePathTime() const { return m_reEvaluatePathTime; }
    float getPathBlockedTime() const { return m_pathBlockedTime; }
    float getEnemyLastSeenTime() const { return m_enemyLastSeenTime; }
    void setEnemyLastSeenTime(float seconds) { m_enemyLastSeenTime = seconds; }
    float getRandomizedShootingTime() const { return m_randomizedShootingTime; }
    float getAIClock() const { return m_aiClock; }
    int getRandomCounter() const { return m_randomCounter; }
    int getBurstCounter() const { return m_burstCounter; }
    void setBurstCounter(int shots) { m_burstCounter = shots; }
    int getPathProgressStamp() const { return m_pathProgressStamp; }
    // How often the path-blocked probe ran and a dodge-space sweep was made, since creation.
    int getPathProbeRuns() const { return m_pathProbeRuns; }
    int getDodgeSweeps() const { return m_dodgeSweeps; }
    bool isLoading() const { return m_loading; }

    // Inputs alive now.
    static int getLiveCount();

private:
    struct DodgeCache
    {
        bool result = false;
        float stamp = -kLargest;
    };

    void resetMembers();
    bool ready() const { return m_reactionTime == 0.0f; }
    bool alerted() const { return m_movementTarget.isEnemyPerceived(); }
    bool chasing() const { return (m_goToPlayerOrder && m_passive) || m_goToPlayer; }
    bool dead() const;
    void clampAndStoreSpeed(float speed);
    void applyStateMachine(std::string_view name, bool keepAlert);
    void resetDodgeCaches();
    bool dodgeSpace(const X_TimeUpdate& behaviourTimer, int which);
    bool combatBehaviourBelowOrders() const;
    float shootingInterval(float frequency) const;
    void updateBurstCounter();
    void updateMovement(float dt);
    void steerAlongPath();
    void moveInSector(int sector, float speed);
    void runPathBlockedProbe(float dt);
    void limitYawStep(bool moving);
    void updatePitch(float dt);
    bool targetAimHeight(float& height) const;
    void activateOthers(float radius);

    X_CharacterProperties* m_properties = nullptr;
    X_WeaponArsenal* m_arsenal = nullptr;
    X_Character* m_character = nullptr;
    PathBlockedTestPoint m_probe;
    Duskfall_AIMovementTarget m_movementTarget;
    std::unique_ptr<Duskfall_AIStateMachine> m_stateMachine;
    bool m_executing = false;
    bool m_pendingKeepAlert = true;
    bool m_loading = false;
    DodgeCache m_dodgeCaches[4];
    float m_pathBlockedTime = 0.0f;
    float m_steeringOffset = 0.0f;
    int m_pathProbeRuns = 0;
    int m_dodgeSweeps = 0;
};
