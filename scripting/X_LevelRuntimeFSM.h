#pragma once

// The level state machine. Script side: the parsed message lists of its handlers and how they are sent when a
// command arrives (FSM_Send), the state changes (FSM_Switch, FSM_Randomize), the level starts (OnInit) or a
// trigger or dynamic object raises an event. Object side: a sphere in a room of the level that may ride on a
// dynamic object (its parent), wakes while it is seen, heard or moved and sleeps after an idle time-out, and
// moves a whole hierarchy all or nothing each frame. Its definition is a state-machine record of the level
// database, which outlives it. Triggers and dynamic objects derive from it. Main thread only, and re-entrant: a
// message of a list may reach the same machine again before the list ends.

#include "audio/X_Receiver3DSound.h"
#include "effects/X_ParticleSystemReceiver.h"
#include "messages/X_Message.h"
#include "messages/X_ObjectID.h"
#include "runtime/X_LevelRuntimeShapes.h"
#include "runtime/X_ObjectChild.h"
#include "weapons/X_ProjectileReceiver.h"

#include "G_Color.h"
#include "O_Exception.h"
#include "O_String.h"
#include "O_Timer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

class O_Clock;
class O_MemoryFile;
class X_AudioImplementation;
class X_LevelDBDynamicMesh;
class X_LevelDBFSM;
class X_LevelRuntimeRoomContainer;
class X_ParticleSystemImplementation;
class X_ProjectileInterface;
class X_TimeUpdate;
class X_LevelRuntimeFSMMessage_Randomize;
class X_LevelRuntimeFSMMessage_Send;
class X_LevelRuntimeFSMMessage_Switch;
class X_LevelRuntimeRoom;
class X_MessageNameTable;
struct X_LevelDBFSMHandler;

using X_MessageList = std::vector<X_MessagePointer>;

// One handler: the list sent always first, the lists sent only in one state (keyed by the lower-cased state
// name), and the list sent always last.
struct X_LevelRuntimeFSMHandler
{
    X_MessageList alwaysBefore;
    std::map<std::os, X_MessageList, o_stril> onState;
    X_MessageList alwaysAfter;

    // Releases every message, each list from its last message to its first.
    void clear();
};

class X_LevelRuntimeFSMException : public O_Exception
{
};
class X_LevelRuntimeFSMException_StateNotFound final : public X_LevelRuntimeFSMException
{
};
class X_LevelRuntimeFSMException_CommandNotFound final : public X_LevelRuntimeFSMException
{
};
class X_LevelRuntimeFSMException_HandlerNotFound final : public X_LevelRuntimeFSMException
{
};
class X_LevelRuntimeFSMException_TooManySwitchRecursions final : public X_LevelRuntimeFSMException
{
};

class X_LevelRuntimeFSM : public X_Receiver3DSound,
                          public X_LevelRuntimeSphereObjectBase,
                          public X_ParticleSystemReceiver,
                          public X_ProjectileReceiver,
                          public X_ObjectChild<X_LevelRuntimeFSM, X_LevelRuntimeFSM>
{
public:
    using M43 = X_LevelRuntimeObjectBase::M43;
    using M3 = X_LevelRuntimeObjectBase::M3;
    using V3 = X_LevelRuntimeObjectBase::V3;

    // State changes nest at most this deep; the next one throws TooManySwitchRecursions.
    static constexpr int kMaxSwitchDepth = 32;
    // What the level sets every plain state machine up with: no collision classes, and the camera does not
    // follow its room memberships.
    static constexpr float kPlainRadius = 0.1f;
    static constexpr int kPlainFlags = kNoCollisionClasses | kKeepsOverlapsOut;
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 1;

    // clock: the idle timer's time source (observed); null takes the monotonic clock.
    explicit X_LevelRuntimeFSM(const O_Clock* clock = nullptr);
    ~X_LevelRuntimeFSM() override;
    X_LevelRuntimeFSM(const X_LevelRuntimeFSM&) = delete;
    X_LevelRuntimeFSM& operator=(const X_LevelRuntimeFSM&) = delete;

    // ---- set-up and tear-down
    // Releases, then builds the sphere at the definition's transform in the room and runs init. The services are
    // observed. Errors pass on with the object released.
    void initialize(const std::os& name, float radius, X_LevelRuntimeRoom* room, const X_LevelDBFSM* definition,
                    X_AudioImplementation* audio, X_ParticleSystemImplementation* particles,
                    X_ProjectileInterface* projectiles, int flags);
    // The FSM part of set-up: takes an object number from the X_LevelRuntimeFSM pool, registers a non-empty
    // name as its object name, keeps the room and the definition (observed; both outlive the machine), starts in
    // the lower-cased default state with no lists built, and takes the definition's transform and parent key.
    void init(const std::os& name, X_LevelRuntimeRoom* room, const X_LevelDBFSM* definition);
    // Gives back the lists, the number and every part; safe on a released object.
    void release();
    void reset();

    // ---- the hierarchy, linked by the level once every object exists
    // Enters this object at the front of its parent's child list; false (with a warning through the dump) when
    // the parent key names no registered dynamic object: the level then keeps the object as a root.
    bool linkToParent();
    void unlinkChildren();
    // True only when the parent key names a registered dynamic object.
    bool hasParentKey() const;
    X_LevelRuntimeFSM* getParent() const { return m_parent; }
    const X_LevelDBDynamicMesh* getParentKey() const { return m_parentKey; }
    // Triggers and dynamic objects take their parent from their own record rather than from their state machine's.
    void setParentKey(const X_LevelDBDynamicMesh* key) { m_parentKey = key; }
    X_LevelRuntimeFSM* getRoot() const { return m_root; }
    // Records the root, finds the parent and the room path's transform from the parent's initial room, then
    // the same for every child.
    void computeRelativeFrames(X_LevelRuntimeFSM* root);
    X_LevelRuntimeFSM* getFirstChild() const { return m_children.getFirstChild(); }
    std::int32_t getChildCount() const { return m_children.getChildCount(); }

    // ---- the per-frame slots, overridden by triggers and dynamic objects
    virtual void updateActivity(const X_TimeUpdate& update);
    virtual void update(const X_TimeUpdate& update);
    virtual void advance(const X_TimeUpdate& update);
    virtual bool isPlacementValid();
    virtual void commitPlacement();
    virtual void restorePlacement();
    virtual bool isAnimating();
    virtual bool isContinuouslyUpdated();
    virtual void getPlacement(X_LevelRuntimeRoom*& room, M43& transform);

    // What the receiver parts ask: no attachment points but the object itself.
    bool hasAttachmentPoint(const char* name) override;
    void getReceiverPlacement(X_LevelRuntimeRoom*& room, M43& transform) override;
    M43 getAttachmentTransform(const char* name) override;

    // ---- the runtime object
    // Chunk 0, version 1: the object base's chunk, the local and accumulated transforms, awake, active, the
    // current state, the idle timer's age, the particle and 3D-sound parts. load refuses another version, and a
    // value no running game writes (not a number, beyond any level, a negative age, a flag other than 0 or 1, a
    // state the machine lacks) naming its byte, with O_MemoryFileException_* naming the file and the object; the
    // object then stays as it was.
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms) override;
    // Out of the level only when the level gave it no room to start in: nothing takes a machine out afterwards.
    bool mayBeOutOfTheLevel() const override { return m_initialRoom == nullptr; }
    void save(O_MemoryFile& file) override;
    const V3& getMotionVector() override { return m_localCentre; }
    void transformBy(const M43& transform) override;
    X_ObjectID* getObjectID() override { return &m_id; }
    int getClassID() const override;

    // Queues the spheres of the hierarchy from this object in their rooms; continuously updated objects pulse.
    void drawDebugSpheres();
    void touch() { m_touched = true; }

    // ---- class-wide settings of the game mode
    static void setIdleTimeout(float seconds);
    static float getIdleTimeout();
    static void setDebugDisplay(bool on);
    static bool getDebugDisplay();
    // The step count at which the awake objects are listed through the dump.
    static void listActiveAtFrame(std::int32_t step);

    bool isAwake() const { return m_awake; }
    bool isActive() const { return m_active; }
    bool isMoving() const { return m_moving; }
    bool isTouched() const { return m_touched; }
    bool isFSMInitialised() const { return m_initialised; }
    float getPulse() const { return m_pulse; }
    G_Color getDebugColour() const { return m_debugColour; }
    void setDebugColour(G_Color colour) { m_debugColour = colour; }
    const M43& getLocalTransform() const { return m_localTransform; }
    void setLocalTransform(const M43& transform) { m_localTransform = transform; }
    const M43& getComposedTransform() const { return m_composedTransform; }
    const M43& getAccumulatedTransform() const { return m_accumulatedTransform; }
    const M43& getRelativeFrame() const { return m_relativeFrame; }
    const V3& getLastPosition() const { return m_lastPosition; }
    float getIdleAge() const { return m_idleTimer.getAge(); }
    // Dynamic objects place their mesh centre, not their origin; zero for the others.
    const V3& getLocalCentre() const { return m_localCentre; }
    void setLocalCentre(const V3& centre) { m_localCentre = centre; }

    // (Re)parses every handler of the definition with the name table (observed, may be null), replacing what
    // was built. A line that does not parse throws X_MessageException_General naming the line and the machine;
    // the handler being built then stays partly filled.
    virtual void buildMessageLists(const X_MessageNameTable* names);
    void clearMessageLists();

    // Sends the OnInit handler: current state, no lag, no activator.
    void runOnInit();
    // Sends the handler's always-before list, the list of stateKey (letter case ignored), then the always-after
    // list; lagged messages get the lag (seconds). With an activator, messages whose receiver resolved to the
    // object that the name table binds to "activator" go to that activator instead, for this call only.
    void executeHandler(const X_LevelRuntimeFSMHandler& handler, std::os stateKey, float lag,
                        const X_ObjectID* activator);
    // Sends each message of the list in order, from this machine. The tables are used only when both are given.
    void sendMessageList(const X_MessageList& list, float lag, const X_MessageNameTable* names,
                         const X_MessageNameTable* activatorNames);

    // The handler of the command, state or event, letter case ignored; throws CommandNotFound, StateNotFound or
    // HandlerNotFound naming this machine.
    const X_LevelRuntimeFSMHandler& findCommand(std::string_view name) const;
    const X_LevelRuntimeFSMHandler& findState(std::string_view name) const;
    const X_LevelRuntimeFSMHandler& findHandler(std::string_view name) const;

    int getStateCount() const;
    const std::os& getStateName(int index) const; // 0 <= index < getStateCount()
    // Whether the machine can be in the state: its default state or a listed one, letter case ignored; a machine
    // without a definition is in no state.
    bool hasState(std::string_view name) const;
    const std::os& getName() const { return m_name; }
    const std::os& getCurrentState() const { return m_currentState; }
    X_LevelRuntimeRoom* getInitialRoom() const { return m_initialRoom; }
    const X_LevelDBFSM* getDefinition() const { return m_definition; }

    // The FSM_ handlers; the check runs when a line is addressed to this machine, the others on delivery.
    void onSend(const X_LevelRuntimeFSMMessage_Send& message);
    void checkSwitch(const X_LevelRuntimeFSMMessage_Switch& message);
    void onSwitch(const X_LevelRuntimeFSMMessage_Switch& message);
    void onRandomize(const X_LevelRuntimeFSMMessage_Randomize& message);

private:
    using HandlerTable = std::map<std::os, std::unique_ptr<X_LevelRuntimeFSMHandler>, o_stril>;

    void buildTable(HandlerTable& table, const std::map<std::os, X_LevelDBFSMHandler>& texts);
    void buildHandler(X_LevelRuntimeFSMHandler& handler, const X_LevelDBFSMHandler& texts);
    void parseList(X_MessageList& list, const std::vector<std::os>& texts, const char* senderName);
    void enterSwitch(const std::os& stateName);
    void releaseFSMPart();
    X_LevelRuntimeFSM* hierarchyRoot();
    void placeForUpdate(const X_TimeUpdate& update);
    void listActivity(const X_TimeUpdate& update, bool drawn, bool particles, bool sound);
    void settle(bool accepted);
    void takeCommitted();
    bool isDrawnLastFrame() const;

    G_Color m_debugColour;
    const X_LevelDBDynamicMesh* m_parentKey = nullptr;
    X_LevelRuntimeFSM* m_parent = nullptr;
    M43 m_relativeFrame;
    M43 m_committedComposed;
    M43 m_committedAccumulated;
    X_LevelRuntimeRoom* m_committedRoom = nullptr;
    V3 m_committedPosition{};
    M3 m_committedOrientation;
    M43 m_localTransform;
    M43 m_composedTransform;
    M43 m_accumulatedTransform;
    M43 m_inverseAccumulated;
    V3 m_localCentre{};
    V3 m_rotatedCentre{};
    V3 m_lastPosition{};
    float m_roomMargin = 0.1f;
    bool m_awake = false;
    bool m_moveAccepted = false;
    float m_pulse = 0.0f;
    bool m_touched = true;
    X_ObjectParent<X_LevelRuntimeFSM, X_LevelRuntimeFSM> m_children;
    M43 m_parentTransform;
    bool m_moving = false;
    bool m_active = false;
    O_Timer m_idleTimer;
    X_LevelRuntimeFSM* m_root = nullptr;

    bool m_initialised = false;
    std::os m_name;
    X_ObjectID m_id;
    const X_LevelDBFSM* m_definition = nullptr;
    X_LevelRuntimeRoom* m_initialRoom = nullptr;
    std::os m_currentState;
    const X_MessageNameTable* m_nameTable = nullptr;
    X_LevelRuntimeFSMHandler m_onInit;
    HandlerTable m_commands;
    HandlerTable m_states;
    HandlerTable m_eventHandlers;
    int m_switchDepth = 0;

    // Class-wide, set by the game mode: the idle time-out (seconds), the debug display, and the step whose awake
    // objects are listed with the step the last listing was headed at.
    static inline float sm_idleTimeout = 0.0f;
    static inline bool sm_debugDisplay = false;
    static inline std::int32_t sm_listingStep = -1;
    static inline std::int32_t sm_lastListedStep = -1;
};
