#pragma once

// A dynamic object: a movable piece of level geometry (a door, a lift, a breakable prop) built from a dynamic-mesh
// record. It is a level state machine with a rendered engine object and a collision tree of its own; it plays the
// record's path animations (pause, reverse, stop, resume) and sends their lists, refuses moves into a character
// (the whole hierarchy goes back), has hitpoints, can be hidden, and can stop blocking characters or projectiles.
// Scripts reach it with the DO_ messages under its record's name ("Door.DO"); its state-machine part answers to
// the short name ("Door"). Main thread only.

#include "scripting/X_LevelRuntimeFSM.h"

#include "camerainterface/X_CameraReceiver.h"

#include "O_Exception.h"
#include "O_String.h"

#include <map>
#include <memory>
#include <set>

class P_VirtualObject;
class X_CameraMessage_AttachToDO;
class X_LevelDBDynamicMeshAnimation;
class X_LevelDBImportDynamicMesh;
class X_LevelRuntimeCharacterLink;
class X_LevelRuntimeDynamicObjectMessage_Animate;
class X_LevelRuntimeDynamicObjectMessage_EnableCollisions;
class X_LevelRuntimeDynamicObjectMessage_EnableContinuousUpdate;
class X_LevelRuntimeDynamicObjectMessage_Hide;
class X_LevelRuntimeDynamicObjectMessage_InvertAnimation;
class X_LevelRuntimeDynamicObjectMessage_PauseAnimation;
class X_LevelRuntimeDynamicObjectMessage_ResumeAnimation;
class X_LevelRuntimeDynamicObjectMessage_SetHitpoints;
class X_LevelRuntimeDynamicObjectMessage_StopAnimation;

class X_LevelRuntimeDynamicObjectException : public O_Exception
{
};
class X_LevelRuntimeDynamicObjectException_AnimationNotFound final : public X_LevelRuntimeDynamicObjectException
{
};

// One path animation of the object: its record (observed) and the three lists parsed from it.
class X_LevelRuntimeDynamicObjectAnimation
{
public:
    explicit X_LevelRuntimeDynamicObjectAnimation(const X_LevelDBDynamicMeshAnimation* record);
    virtual ~X_LevelRuntimeDynamicObjectAnimation();
    X_LevelRuntimeDynamicObjectAnimation(const X_LevelRuntimeDynamicObjectAnimation&) = delete;
    X_LevelRuntimeDynamicObjectAnimation& operator=(const X_LevelRuntimeDynamicObjectAnimation&) = delete;

    // Parses the start, back-at-start and end texts; "this" stands for the object registered as ownerName. A
    // line that does not parse throws X_MessageException_General naming the line and the owner.
    virtual void buildMessageLists(const char* ownerName);
    void release();

    const X_LevelDBDynamicMeshAnimation* getDatabaseAnimation() const { return m_record; }
    const X_MessageList& getStartMessages() const { return m_startMessages; }
    const X_MessageList& getBackAtStartMessages() const { return m_backAtStartMessages; }
    const X_MessageList& getEndMessages() const { return m_endMessages; }

private:
    bool m_built = false;
    const X_LevelDBDynamicMeshAnimation* m_record = nullptr;
    X_MessageList m_startMessages;
    X_MessageList m_backAtStartMessages;
    X_MessageList m_endMessages;
};

class X_LevelRuntimeDynamicObject final : public X_LevelRuntimeFSM, public X_CameraReceiver
{
public:
    static constexpr unsigned kChunk = 0;
    // Version 2 adds the held animation's name; version 1 is still read.
    static constexpr unsigned kChunkVersion = 2;
    static constexpr int kFlags = kNoCollisionClasses;
    static constexpr const char* kMovedToInvalidPosition = "DO_MovedToInvalidPosition";
    static constexpr const char* kBulletCollides = "DO_BulletCollides";
    static constexpr const char* kCharacterCollides = "DO_CharacterCollides";
    static constexpr const char* kOnDeath = "DO_OnDeath";

    explicit X_LevelRuntimeDynamicObject(const O_Clock* clock = nullptr);
    ~X_LevelRuntimeDynamicObject() override;

    // Builds the object from its record (a mesh of the import kind, named "<name>.DO", with its state machine)
    // in the room; the services and the camera service are observed. Errors pass on with the object released:
    // X_LevelRuntimeDynamicObjectException naming the record for a record that is not one of the level's
    // dynamic objects.
    void init(std::os name, X_LevelDBDynamicMesh* mesh, X_LevelRuntimeRoom* room, X_AudioImplementation* audio,
              X_ParticleSystemImplementation* particles, X_ProjectileInterface* projectiles, X_CameraInterface* camera,
              float minimumImpactSpeed);
    // Safe on an object that is not built.
    void release();

    const std::os& getName() const { return m_name; }
    bool blocksCharacters() const { return m_blocksCharacters; }
    bool blocksProjectiles() const { return m_blocksProjectiles; }
    // A character touching the object at speed (its velocity into the contact); true when DO_CharacterCollides
    // ran.
    bool onCharacterImpact(X_LevelRuntimeCharacterLink* character, float speed);
    void takeDamage(float damage);
    // Whether the object survived the damage.
    bool applyDamage(float damage);
    // The first character standing in the object's way, or null.
    X_LevelRuntimeCharacterLink* findBlockingCharacter();
    void updateDebugColour();

    // ---- the DO_ handlers
    void checkAnimate(const X_LevelRuntimeDynamicObjectMessage_Animate& message);
    void onAnimate(const X_LevelRuntimeDynamicObjectMessage_Animate& message);
    void onPauseAnimation(const X_LevelRuntimeDynamicObjectMessage_PauseAnimation& message);
    void onStopAnimation(const X_LevelRuntimeDynamicObjectMessage_StopAnimation& message);
    void onResumeAnimation(const X_LevelRuntimeDynamicObjectMessage_ResumeAnimation& message);
    void onInvertAnimation(const X_LevelRuntimeDynamicObjectMessage_InvertAnimation& message);
    void onHide(const X_LevelRuntimeDynamicObjectMessage_Hide& message);
    void onEnableCollisions(const X_LevelRuntimeDynamicObjectMessage_EnableCollisions& message);
    void onEnableContinuousUpdate(const X_LevelRuntimeDynamicObjectMessage_EnableContinuousUpdate& message);
    // The camera rides the object; without continuous update its moves may lag, so the level's author is warned.
    void onAttachCamera(const X_CameraMessage_AttachToDO& message);
    void onSetHitpoints(const X_LevelRuntimeDynamicObjectMessage_SetHitpoints& message);

    // ---- the state machine's slots
    void buildMessageLists(const X_MessageNameTable* names) override;
    void advance(const X_TimeUpdate& update) override;
    bool isPlacementValid() override;
    void commitPlacement() override;
    void restorePlacement() override;
    bool isAnimating() override { return m_currentAnimation != nullptr; }
    bool isContinuouslyUpdated() override { return m_continuousUpdate; }

    // ---- the runtime object's slots
    // Chunk 0, version 2: the state machine's chunk, then the animation state, hitpoints and switches. load
    // refuses other versions, broken chunks and values no running game writes (not a number, beyond any level, a
    // negative animation time, a flag other than 0 or 1: naming its byte) with O_MemoryFileException_* naming the
    // file and the object, an unknown animation with AnimationNotFound; the object then stays as it was.
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms) override;
    void save(O_MemoryFile& file) override;
    // Null while hidden; else the engine object placed where the object stands in its room.
    P_BaseObject* getEngineObject(bool lastUse) override;
    bool hasCollisionGeometry() override { return true; }
    X_LevelDBImportBSP* getCollisionGeometry() override;
    // Refused while hidden.
    bool addMovementListener(X_LevelRuntimeObjectBase* object) override;
    bool isShown() override { return !m_hidden; }
    P_BaseObject* getShownEngineObject() override;
    X_ObjectID* getObjectID() override { return &m_objectID; }
    int getClassID() const override;
    // An area hit: the factor is the damage.
    void onProjectileHit(X_ObjectID* attacker, float factor, const M43& contactTransform, X_LevelRuntimeRoom* room,
                         const V3& centre, X_AreaHitDescription description) override;

    // ---- state, for the level and its tests
    bool isBuilt() const { return m_initialised; }
    const X_LevelDBDynamicMesh* getDatabaseMesh() const { return m_databaseMesh; }
    const std::os& getCurrentAnimationName() const { return m_currentAnimationName; }
    const X_LevelRuntimeDynamicObjectAnimation* getCurrentAnimation() const { return m_currentAnimation; }
    const X_LevelRuntimeDynamicObjectAnimation* getStoppedAnimation() const { return m_stoppedAnimation; }
    const X_LevelRuntimeDynamicObjectAnimation* findAnimation(const std::os& name) const;
    int getAnimationCount() const { return static_cast<int>(m_animations.size()); }
    float getTime() const { return m_time; }
    float getStoppedTime() const { return m_stoppedTime; }
    float getPauseRemaining() const { return m_pauseRemaining; }
    bool isInverted() const { return m_inverted; }
    bool isHidden() const { return m_hidden; }
    float getHitpoints() const { return m_hitpoints; }
    float getMinimumImpactSpeed() const { return m_minimumImpactSpeed; }

private:
    using AnimationMap = std::map<std::os, std::unique_ptr<X_LevelRuntimeDynamicObjectAnimation>, o_stril>;

    void buildFromDatabase(const std::os& name, X_LevelDBDynamicMesh* mesh, X_LevelRuntimeRoom* room,
                           float minimumImpactSpeed);
    void buildEngineObject();
    void clear();
    void releaseDynamicPart();
    // Runs the event's handler of the state machine; a handler the machine lacks runs nothing.
    void runEvent(const char* event, const X_ObjectID* activator);
    X_LevelRuntimeDynamicObjectAnimation* lookUp(const std::os& name) const;
    [[noreturn]] void raiseAnimationNotFound(const std::os& name) const;
    bool isHierarchyAnimating() const;
    void setContactFlags();

    bool m_initialised = false;
    X_ObjectID m_objectID;
    X_LevelDBDynamicMesh* m_databaseMesh = nullptr;
    X_LevelDBImportDynamicMesh* m_importMesh = nullptr;
    std::os m_name;
    X_LevelRuntimeDynamicObjectAnimation* m_currentAnimation = nullptr;
    X_LevelRuntimeDynamicObjectAnimation* m_stoppedAnimation = nullptr;
    std::os m_currentAnimationName;
    float m_time = 0.0f;
    float m_stoppedTime = 0.0f;
    float m_pauseRemaining = 0.0f;
    bool m_inverted = false;
    bool m_hidden = false;
    float m_hitpoints = 0.0f;
    bool m_blocksProjectiles = false;
    bool m_blocksCharacters = false;
    bool m_continuousUpdate = false;
    P_VirtualObject* m_engineObject = nullptr; // built by the record's mesh, handed back to it
    X_LevelRuntimeRoom* m_room = nullptr;
    AnimationMap m_animations;
    float m_committedTime = 0.0f;
    float m_minimumImpactSpeed = 0.0f;
    // Events reported once as missing from the state machine.
    std::set<std::os> m_missingEvents;
};
