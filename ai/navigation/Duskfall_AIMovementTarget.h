#pragma once

// Where one enemy is going and what it knows of its target: its movement order (a place, a chase of the target
// character or a patrol over three points), the paths it follows there leg by leg, whether it sees and still
// remembers its target, whether its line of fire is free, and which way it faces. The enemy's input owns one and
// drives it every frame. Main thread only: the probes' collision records are shared by every movement target.

#include "ai/navigation/X_GlobalAIObject.h"

#include "runtime/X_LevelRuntimeRecords.h"
#include "runtime/X_LevelRuntimeShapes.h"

#include "M_Matrix3Template.h"
#include "M_Vector3Template.h"
#include "O_String.h"

#include <vector>

class O_MemoryFile;
class X_Character;
class X_LevelDBExit;
class X_LevelRuntimeRoom;
class X_LevelRuntimeRoomContainer;
class X_MovementNode;
class X_TimeUpdate;

// The character a chunk names by its object name, read at the file's position: null for "". A name no character of
// the level has is refused (O_MemoryFileException_WrongChunk naming the file, the chunk, what the name stood for,
// the name's byte and the name).
X_Character* readChunkCharacter(O_MemoryFile& file, const char* chunk, const char* what);

// A probe's contact list copied for a walk whose steps may change the list, into storage the probe keeps between
// frames so that the copy allocates nothing once grown. A walk begun inside another finds the storage taken and
// copies into its own.
class Duskfall_AIContactCopy
{
public:
    Duskfall_AIContactCopy(std::vector<X_LevelRuntimeContact>& kept, const std::vector<X_LevelRuntimeContact>& from)
        : m_kept(kept)
    {
        m_list.swap(kept);
        m_list.assign(from.begin(), from.end());
    }
    ~Duskfall_AIContactCopy()
    {
        m_list.clear();
        if (m_list.capacity() >= m_kept.capacity()) {
            m_kept.swap(m_list);
        }
    }
    Duskfall_AIContactCopy(const Duskfall_AIContactCopy&) = delete;
    Duskfall_AIContactCopy& operator=(const Duskfall_AIContactCopy&) = delete;
    const std::vector<X_LevelRuntimeContact>& list() const { return m_list; }

private:
    std::vector<X_LevelRuntimeContact>& m_kept;
    std::vector<X_LevelRuntimeContact> m_list;
};

// The vector (0, 0, 0), one instance for every caller.
const M_Vector3Template<float>& zeroVector();

class Duskfall_AIMovementTarget
{
public:
    using V3 = M_Vector3Template<float>;
    using M3 = M_Matrix3Template<float>;
    using M43 = M_Matrix4x3Template<float>;

    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 1;
    static constexpr float kLargest = 3.4028235e38f;

    // The sight probe: a point that stops at walls of collision class 2 and at dynamic objects.
    class LineOfSightTestPoint final : public X_LevelRuntimePointObjectBase
    {
    public:
        LineOfSightTestPoint() : X_LevelRuntimePointObjectBase(0) {}
        int getClassID() const override;
        void onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int mode) override;
        // The point's collision step against the object at F (its placement in the move's frame).
        void move(const M43& T, V3& motion, X_LevelRuntimeObjectBase& object, const M43& F,
                  X_LevelRuntimeCollisionInfo& record);
        using X_LevelRuntimePointObjectBase::move;

    private:
        std::vector<X_LevelRuntimeContact> m_contacts; // storage for the walk's copy, kept between frames
    };

    // The line-of-fire probe: swept along the aim, it remembers the character nearest to the shooter whose body
    // the line passes, and whether that is someone other than the target.
    class CanShootTestPoint final : public X_LevelRuntimePointObjectBase
    {
    public:
        CanShootTestPoint() : X_LevelRuntimePointObjectBase(0) {}
        int getClassID() const override;
        void onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int mode) override;
        // T and motion: this step of the probe; F: the character's room frame in the move's frame.
        void onCharacterContact(const M43& T, const V3& motion, X_Character& character, const M43& F);

        float nearestDistanceSquared = kLargest;
        bool blockedByOther = false;
        X_Character* owner = nullptr;
        X_Character* designatedTarget = nullptr;
        X_Character* nearestCharacter = nullptr;

    private:
        std::vector<X_LevelRuntimeContact> m_contacts; // storage for the walk's copy, kept between frames
    };

    Duskfall_AIMovementTarget();
    virtual ~Duskfall_AIMovementTarget();
    Duskfall_AIMovementTarget(const Duskfall_AIMovementTarget&) = delete;
    Duskfall_AIMovementTarget& operator=(const Duskfall_AIMovementTarget&) = delete;

    // Chunk 0 version 1. load refuses another version, a short chunk, a room the level does not have, a character
    // nobody is named and a value no running game writes (O_MemoryFileException_* naming the file, and a value's
    // byte), all before anything changes; a chase and an unfinished walk are planned anew. Both write the
    // characters' object names, "" for none.
    virtual void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms);
    virtual void save(O_MemoryFile& file);

    // ---- lifecycle and wiring
    void reset();
    void setGlobalAIObject(X_GlobalAIObject* object) { m_globalAI = object; }
    X_GlobalAIObject* getGlobalAIObject() const { return m_globalAI; }
    // Builds the direction table from the character's movement animations.
    void setCharacter(X_Character* character);
    void setTargetCharacter(X_Character* character);
    X_Character* getCharacter() const { return m_character; }
    X_Character* getTargetCharacter() const { return m_targetCharacter; }
    bool isMovementTargetSet() const { return m_movementTargetSet; }
    bool isOrientingCharacter() const { return m_orienting; }
    bool isTargetingCharacter() const { return m_targetingCharacter; }
    bool isPatrolling() const { return m_patrolling; }
    int getPatrolIndex() const { return m_patrolIndex; }
    const M3& getTargetOrientation() const { return m_targetOrientation; }
    X_LevelRuntimeRoom* getTargetRoom() const { return m_targetRoom; }
    const V3& getTargetPosition() const { return m_targetPosition; }
    X_MovementNode* getNextNode() const { return m_nextNode; }
    float getReachRadius() const { return m_reachRadius; }
    const V3& getMovementDirection() const { return m_movementDirection; }
    const V3& getMoveVector() const { return m_moveVector; }
    const X_MovementPath& getHighLevelPath() const { return m_highLevelPath; }
    const X_MovementPath& getLowLevelPath() const { return m_lowLevelPath; }
    float getReplanTimer() const { return m_replanTimer; }
    float getVisualScanTime() const { return m_visualScanTime; }
    float getEnemyInterestTime() const { return m_enemyInterestTime; }
    const V3& getSightTargetPoint() const { return m_sightTargetPoint; }
    const V3& getLineOfFireEnd() const { return m_lineOfFireEnd; }

    // ---- orders (ignored, with one log line per level, while the level's AI is disabled)
    void setMovementTarget(X_LevelRuntimeRoom* room, const V3& position, const M3& orientation, float speed);
    void setMovementTargetCharacter(float frameTime);
    // The route is kept even while AI is disabled.
    void setPatrol(X_LevelRuntimeRoom* room1, const V3& position1, X_LevelRuntimeRoom* room2, const V3& position2,
                   X_LevelRuntimeRoom* room3, const V3& position3, float speed);
    void clearMovementTarget();
    void replanMovementTarget();
    void dump();

    // ---- paths and following
    void requestPath(X_LevelRuntimeRoom* room, const V3& position, const M3& orientation, float speed);
    void smoothPath();
    bool canSkipCorner(X_MovementNode* a, X_MovementNode* b, X_MovementNode* c) const;
    void followPath();
    void updateMovement();
    // The node's position seen from the position in the room, in level axes; false when the rooms are not
    // connected.
    bool getVectorToNode(X_LevelRuntimeRoom* room, const V3& position, const X_MovementNode* node, V3& out) const;
    bool getVectorToNextNode(V3& out) const;
    float getDistanceToNextNode() const;
    int getPathLength() const;

    // ---- perception and line tests
    void update(const X_TimeUpdate& timeUpdate);
    void updateLineOfFire(const X_TimeUpdate& timeUpdate);
    void updatePerception(const X_TimeUpdate& timeUpdate);
    void updateInterest(bool perceived, float dt);
    bool isLineOfFireBlocked() const { return m_lineOfFireBlocked; }
    bool isEnemySeen() const { return m_enemySeen; }
    bool isEnemyPerceived() const { return m_enemyPerceived; }
    bool wasGettingDamage() const { return m_wasGettingDamage; }
    void clearVisualScanTime() { m_visualScanTime = 0.0f; }
    void clearPerception();
    void forgetEnemy() { m_enemyPerceived = false; }
    void resetActivationTimeout(bool fromSkin);
    bool isActivationTimeoutOver() const { return m_activationTimeout <= 0.0f; }
    bool getVectorToTarget(V3& out) const;
    float getDistanceToTarget() const;
    bool isTargetInSameRoom() const;
    bool isTargetNear() const;
    float getTargetHealth() const;
    bool isTargetPerceivableThroughExits() const;

    // ---- orientation and direction choice (a: an offset turning the character's axes, radians)
    void getMovementDirectionInRoom(V3& out) const;
    bool isTargetOnLeft(float a) const;
    bool isTargetOnRight(float a) const;
    bool isTargetOnLeftCoarse() const;
    bool isTargetOnRightCoarse() const;
    bool isTargetBehind(float a) const;
    bool isFacingTarget(float tolerance, float a) const;
    bool needsNegativePitch(float h) const;
    bool needsPositivePitch(float h) const;
    bool isMovementDirectionOnLeft(float a) const;
    bool isMovementDirectionOnRight(float a) const;
    bool isMovementDirectionBehind(float a) const;
    bool isFacingMovementDirection(float tolerance, float a) const;
    float getDirectionAngle(int i) const { return m_directionTable[i]; }
    // One of the eight direction codes: which way b runs against a, the diagonals by the measured table.
    int chooseDirection(const V3& a, const V3& b, int first) const;

private:
    struct PatrolPoint
    {
        X_LevelRuntimeRoom* room = nullptr;
        V3 position{0.0f, 0.0f, 0.0f};
    };

    bool ordersIgnored(const char* order);
    void logNoPath(const char* what, X_LevelRuntimeRoom* room, const V3& position) const;
    void faceTargetCharacter();
    void steerTowards(const X_MovementNode* node);
    void buildDirectionTable();
    // -1 needs a negative pitch, 1 a positive one, 0 neither.
    int pitchSign(float h) const;
    V3 desiredTravelDirection() const;
    // The wanted travel direction, horizontal and of unit length, against the x axis turned by a.
    float movementDirectionSide(float a) const;
    // The position in room from, seen in room into; false when the two are not connected.
    static bool positionInRoom(X_LevelRuntimeRoom* from, const V3& position, X_LevelRuntimeRoom* into, V3& out);
    void scanSight();

    LineOfSightTestPoint m_lineOfSightProbe;
    CanShootTestPoint m_canShootProbe;
    float m_lineOfFireTimer = 0.0f;
    bool m_lineOfFireBlocked = false;
    V3 m_lineOfFireStart{0.0f, 0.0f, 0.0f};
    V3 m_lineOfFireEnd{0.0f, 0.0f, 0.0f};
    float m_nearDistance = 2.0f;
    X_LevelRuntimeRoom* m_targetRoom = nullptr;
    V3 m_targetPosition{0.0f, 0.0f, 0.0f};
    M3 m_targetOrientation;
    X_LevelRuntimeRoom* m_lastChaseRoom = nullptr;
    V3 m_lastChasePosition{0.0f, 0.0f, 0.0f};
    bool m_patrolling = false;
    int m_patrolIndex = 0;
    PatrolPoint m_patrol[3];
    float m_directionTable[32] = {};
    bool m_targetingCharacter = false;
    V3 m_moveVector{0.0f, 0.0f, 0.0f};
    V3 m_movementDirection{0.0f, 0.0f, 0.0f};
    bool m_movementTargetSet = false;
    X_MovementNode* m_nextNode = nullptr;
    float m_reachRadius = 2.0f;
    bool m_orienting = false;
    bool m_lineOfSightClear = false;
    bool m_enemySeen = false;
    bool m_wasGettingDamage = false;
    bool m_enemyPerceived = false;
    float m_enemyInterestTime = 0.0f;
    float m_activationTimeout = 0.0f;
    float m_visualScanTime = 0.0f;
    float m_replanTimer = 0.0f;
    V3 m_eyePoint{0.0f, 0.0f, 0.0f};
    V3 m_sightTargetPoint{0.0f, 0.0f, 0.0f};
    X_Character* m_targetCharacter = nullptr;
    X_Character* m_character = nullptr;
    X_MovementPath m_highLevelPath;
    X_MovementPath m_lowLevelPath;
    X_GlobalAIObject* m_globalAI = nullptr;
    // Asked by every enemy each frame: the exits towards the target keep their storage between questions.
    mutable std::vector<X_LevelDBExit*> m_exitChain;
};
