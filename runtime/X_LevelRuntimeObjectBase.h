#pragma once

// The base of every object in the rooms of a loaded level: its place (a room and a transform in that room's
// frame), its collision settings, its name, the rooms its shape overlaps, the planes it touches, and the links
// to the objects it rides on (sources) and that ride on it (listeners). Shape classes derive from it and supply
// the geometric tests. Main thread only.

#include "runtime/X_LevelRuntimeCollisionInfo.h"
#include "runtime/X_LevelRuntimeRecords.h"

#include "levelimport/X_CollisionPrimitives.h"

#include "leveldb/X_CollisionMask.h"

#include "G_Color.h"
#include "M_Matrix3Template.h"
#include "M_Matrix4x3Template.h"
#include "M_Vector3Template.h"
#include "O_Exception.h"
#include "O_String.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <vector>

class O_MemoryFile;
class P_BaseObject;
class X_LevelDBExit;
class X_LevelDBImportBSP;
class X_LevelRuntimeRoom;
class X_LevelRuntimeRoomContainer;
class X_ObjectID;
class X_SharedDBProjectile;

// What an area hit (an explosion) hands every object it reaches, after the weight by distance: the centre, the
// radii and the values at them, the options of the projectile that burst and its description (null when none).
struct X_AreaHitDescription
{
    const M_Vector3Template<float>* centre = nullptr;
    float innerRadius = 0.0f;
    float outerRadius = 0.0f;
    float innerValue = 0.0f;
    float outerValue = 0.0f;
    bool explosionDeath = false;
    bool directional = false;
    bool sparesAttacker = false;
    bool ignoresDodgeImmortality = false;
    const X_SharedDBProjectile* projectile = nullptr;
};

class X_LevelRuntimeObjectBase_Exception : public O_Exception
{
};

class X_LevelRuntimeObjectBase_Exception_InitialPositionCollides final : public X_LevelRuntimeObjectBase_Exception
{
};

class X_LevelRuntimeObjectBase_Exception_UnnamedMovementSource final : public X_LevelRuntimeObjectBase_Exception
{
};
// A saved placement, motion, flag or name that no running game could have written: not a number, infinite or beyond
// any level, a flag other than 0 or 1, a room or movement source the level lacks, no room for an object that is
// always in the level, or a collision mask the object never has.
class X_LevelRuntimeObjectBase_Exception_BadPlacement final : public X_LevelRuntimeObjectBase_Exception
{
};

class X_LevelRuntimeObjectBase
{
public:
    using V3 = M_Vector3Template<float>;
    using M3 = M_Matrix3Template<float>;
    using M43 = M_Matrix4x3Template<float>;
    using ListenerSet = std::set<X_LevelRuntimeObjectBase*>;

    // Construction flags.
    static constexpr int kListedPerRoom = 1;
    static constexpr int kNoCollisionClasses = 2;
    static constexpr int kJoinsNeighbourScenes = 4;
    static constexpr int kKeepsOverlapsOut = 8;

    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 3;

    X_LevelRuntimeObjectBase();
    explicit X_LevelRuntimeObjectBase(int flags);
    // Placed at once.
    X_LevelRuntimeObjectBase(X_LevelRuntimeRoom* room, const V3& position, const M3& rotation, int flags);
    // A copy starts without links and memberships: the riders and sources do not know it, and would leave it
    // dangling once they go.
    X_LevelRuntimeObjectBase(const X_LevelRuntimeObjectBase& other);
    X_LevelRuntimeObjectBase& operator=(const X_LevelRuntimeObjectBase& other);
    virtual ~X_LevelRuntimeObjectBase();

    // ---- virtual operations, in slot order
    // The base chunk (id 0, version 3). load reads the whole chunk before it changes anything: a short chunk,
    // another version or more source names than the chunk holds throws O_MemoryFileException_*; a transform or
    // pending motion that is not a number or beyond any level, a flag other than 0 or 1, a room (unless
    // isPlacedByItsOwner) or movement source that the rooms lack, no room where mayBeOutOfTheLevel says no, or a
    // collision mask holdsCollisionMask refuses, throws X_LevelRuntimeObjectBase_Exception_BadPlacement naming the
    // file, the chunk's byte, the value's byte and the value; the object is left as it was. Rooms without any room
    // (no level loaded) look no name up, and the object is out of the level.
    virtual void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms);
    // Throws X_LevelRuntimeObjectBase_Exception_UnnamedMovementSource at the first source without a name.
    virtual void save(O_MemoryFile& file);
    virtual P_BaseObject* getEngineObject(bool lastUse);
    virtual void onRoomChanged(X_LevelRuntimeRoom* previousRoom);
    virtual void transformBy(const M43& transform);
    virtual void reservedHook(void* data);
    virtual bool testContactWith(X_LevelRuntimeObjectBase& other);
    virtual float getBoundingRadius();
    virtual bool hasCollisionGeometry();
    virtual X_LevelDBImportBSP* getCollisionGeometry();
    // Links the object as a listener; true, also when the link existed.
    virtual bool addMovementListener(X_LevelRuntimeObjectBase* object);
    virtual std::os describe() const = 0;
    virtual bool isShown();
    virtual P_BaseObject* getShownEngineObject();
    virtual const V3& getMotionVector();
    virtual void releaseEngineObject();
    virtual X_ObjectID* getObjectID();
    virtual int getClassID() const = 0;
    virtual void onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int mode);
    virtual void drawDebugShape(X_LevelRuntimeRoom* room, const M43& place, G_Color colour);
    virtual bool isInSameRoom(const M43& transform, X_LevelRuntimeObjectBase& other);
    // 0 no hit, 1 hit, 2 the start is already inside geometry.
    virtual int sweepAgainstRoom(X_LevelDBImportBSP& tree, const V3& start, const V3& end, X_CollisionHit& hit) = 0;
    // 1 when the shape moving from start to end touches the exit's portal.
    virtual int sweepThroughExit(X_LevelDBImportBSP& tree, X_LevelDBExit& exit, const V3& start, const V3& end) = 0;
    virtual void collectTouchingPlanes(X_LevelDBImportBSP& tree, const V3& position,
                                       std::vector<X_LevelRuntimeContactPlane>& planes) = 0;
    // The base empties the list and returns 0.
    virtual int reduceContactPlanes(X_LevelDBImportBSP& tree, const V3& position,
                                    std::vector<X_LevelRuntimeContactPlane>& planes);
    virtual void onMovementSourceDetached(X_LevelRuntimeObjectBase* source);
    // delta is in this object's room frame.
    virtual void onMovementSourceMoved(X_LevelRuntimeObjectBase* source, const V3& delta);
    virtual void onMovementSourceRotated(X_LevelRuntimeObjectBase* source);
    // An area hit reached the object: factor is its weight by distance, contactTransform carries the object's room
    // frame into the room of the centre.
    virtual void onProjectileHit(X_ObjectID* attacker, float factor, const M43& contactTransform,
                                 X_LevelRuntimeRoom* room, const V3& centre, X_AreaHitDescription description);
    virtual void onAlert();

    // ---- what a save of the object may hold
    // Whether the game ever has the object out of the level while it keeps it (an item picked up, a sound that
    // ended): its save then names no room. One the game always keeps in a room is refused without one.
    virtual bool mayBeOutOfTheLevel() const { return true; }
    // Whether the object ever has the collision mask. Most take what a level or a script gives them; one that keeps
    // a single mask all its life is refused any other, which would take it out of the game's reach.
    virtual bool holdsCollisionMask(X_CollisionMask) const { return true; }
    // Whether the object's owner places it after a load, having found by a name of its own what it belongs to (marks
    // riding an object): a saved room the level lacks then leaves it out of the level for the owner to place.
    virtual bool isPlacedByItsOwner() const { return false; }

    // ---- construction and placement
    // release, then as the matching constructor; a failed step releases again and passes on.
    void reinitialise(int flags);
    void reinitialise(X_LevelRuntimeRoom* room, const V3& position, const M3& rotation, int flags);
    void reset();
    // Unlinks both link sets and the room lists, then resets; only for an initialised object.
    void release();

    // Stores the place without a test; marks moved and tells the listeners the object rotated.
    void place(X_LevelRuntimeRoom* room, const V3& position, const M3& rotation);
    bool isValidPlace(X_LevelRuntimeRoom* room, const V3& position, const M3& rotation);
    bool isCurrentPlaceValid();
    // Checks, places, updates the memberships, and calls onRoomChanged when the room changed. Throws
    // X_LevelRuntimeObjectBase_Exception_InitialPositionCollides and leaves the object where it was.
    void setInitialPosition(X_LevelRuntimeRoom* room, const V3& position, const M3& rotation);
    void setOrientation(const M3& rotation);
    // Faces the point, its y axis as near to up as the facing allows; straight above or below, the current
    // y axis (else the level axis least parallel to the facing) takes up's place.
    void setOrientationFromDirection(const V3& targetPoint, const V3& up);
    void removeFromLevel();

    // The rooms the shape overlaps: the current room, then every room reached through an exit whose portal the
    // shape at its position touches, each with the transform from the current room's frame into it. Recomputed
    // only when the room or the position changed since the last time (a rotation alone does not count).
    void updateRoomMemberships();
    void clearRoomMemberships();
    // Takes over other's entries when both are in the same room; otherwise recomputes.
    void copyRoomMemberships(const X_LevelRuntimeObjectBase& other);
    void addRoomMembership(X_LevelRuntimeRoom* room, const M43& transform);

    // ---- sweeps and teleports
    // The sweep hit and the portal scratch are class-wide: sweeps never nest. Handlers reached from a move run
    // after its sweep has ended.
    //
    // Sweeps the shape from the position to target through the room and on through the exits it reaches;
    // true on a hit or a start inside geometry. The object does not move. The caller fills the record first
    // (resetRecordToCurrentPlace).
    bool sweep(const V3& target, X_LevelRuntimeCollisionInfo& record);
    // What a sweep found; the values are sweepAgainstRoom's codes.
    enum class SweepResult
    {
        Clear = 0,
        Hit = 1,
        StartsInside = 2, // the start lies inside geometry
    };
    // One room of the sweep: s and e in sweptRoom's frame, M from it into resultRoom's frame, T from resultRoom's
    // frame into the start room's.
    SweepResult sweepRoom(X_LevelRuntimeRoom* sweptRoom, X_LevelRuntimeRoom* resultRoom, const V3& start, const V3& end,
                          const M43& T, const M43& M, X_LevelRuntimeCollisionInfo& record);
    // The centre's path only, through the exits it crosses; no geometry is tested.
    void walkPath(X_LevelRuntimeRoom* sweptRoom, X_LevelRuntimeRoom* resultRoom, const V3& start, const V3& end,
                  const M43& T, const M43& M, X_LevelRuntimeCollisionInfo& record);
    // Whether the path from -> to passes from the front of the exit's portal through it; 0.015 of slack on
    // both sides of the plane. Never for an exit a walk cannot follow.
    static bool crossesExit(const V3& from, const V3& to, const X_LevelDBExit& exit);
    // Places the object at the record's result; false when there was nothing to do.
    bool applySweepResult(const X_LevelRuntimeCollisionInfo& record);
    void reportSweepProblems(const V3& target, const X_LevelRuntimeCollisionInfo& record, SweepResult result);
    void clearVisitedRooms();
    // A no-hit result at the current position in the current room, identity transforms.
    void resetRecordToCurrentPlace(X_LevelRuntimeCollisionInfo& record);
    // Runs onCollision for an object that senses contacts and moved; a handler that changes the motion
    // redirects the result along the new motion's centre path. Clears the moved mark.
    void dispatchCollision(X_LevelRuntimeCollisionInfo& record, int mode);
    // Teleport along the straight line through exits, without any geometry test.
    void setPosition(const V3& target, X_LevelRuntimeCollisionInfo& record, bool dispatch);
    void setPositionAndUpdate(const V3& target, X_LevelRuntimeCollisionInfo& record, bool dispatch);
    // ---- moves and contact planes
    // Every move fills the caller's record and answers whether it holds a hit. The record may name a hit even
    // when a handler redirected the object past it.
    //
    // Sweeps, lets onCollision see (and change) the motion, hands the motion to the riders while the object is
    // still at its old place, applies the result and pushes the object out of what it penetrates. With
    // followPath the result room is the one the centre's path reaches.
    bool move(const V3& target, X_LevelRuntimeCollisionInfo& record, bool followPath);
    bool moveTo(const V3& target, X_LevelRuntimeCollisionInfo& record);
    // A test move: the record is filled and onCollision sees mode 1, but the object stays and the riders hear
    // nothing.
    bool moveToward(const V3& target, X_LevelRuntimeCollisionInfo& record);
    // The motion clipped against the contact planes first, so the object slides along what it touches.
    bool slideTo(const V3& target, X_LevelRuntimeCollisionInfo& record, bool followPath);
    bool moveAlong(const V3& target, X_LevelRuntimeCollisionInfo& record, bool followPath);
    // A move with collisions off for its duration: swept, dispatched and told as a move, never pushed out.
    bool moveWithoutCollisions(const V3& target, X_LevelRuntimeCollisionInfo& record);
    // Drops the object onto walkable ground below it (a probe down by the larger of minimumDrop and the
    // motion's length times the tangent of the probe slope); true when it was put down.
    bool followGround(const V3& up, float minimumDrop, const V3& motion, float probeSlopeDegrees, float maxSlopeDegrees,
                      X_LevelRuntimeCollisionInfo& record);
    // Whether the object stands on walkable ground, and on which object (null for level geometry). The probe
    // leaves the object exactly as it was: nobody is told of it and no handler runs.
    bool findSupport(const V3& up, float maxSlopeDegrees, const V3& direction,
                     X_LevelRuntimeObjectBase*& outSupportObject);
    // The planes touching the shape: object planes first, then room planes; near-duplicates and planes the
    // position is not in front of are gone. Recomputed after a placement, else at most once per frame.
    const std::vector<X_LevelRuntimeContactPlane>& gatherContactPlanes();
    // Appends the planes of other's collision geometry that touch a sphere of radius at T's position; T is this
    // shape's transform and F the other's placement, both in the working frame.
    // Nonzero when the planes were looked for (the flags and the bounding reach allowed it).
    int collectSphereObjectPlanes(float radius, const M43& T, X_LevelRuntimeObjectBase& other, const M43& F,
                                  std::vector<X_LevelRuntimeContactPlane>& planes);
    // Moves the object out of the planes it penetrates or nearly touches; the teleport is folded into record.
    void pushOutOfPlanes(X_LevelRuntimeCollisionInfo& record);

    // ---- proximity queries
    // The touchable objects of the rooms the last sweep entered, each once, nearest along the motion first
    // (behind the mover: negative keys). Empty for an object that does not sense contacts. Nothing geometric is
    // tested; the handlers decide what really touches.
    const std::vector<X_LevelRuntimeContact>& gatherContacts();
    // Every room tree and object collision geometry within radius of centre (in room's frame), across the
    // exits whose portals the sphere touches; sorted by geometry, each geometry once.
    static void gatherObjectsInSphere(X_LevelRuntimeRoom* room, const V3& centre, float radius,
                                      std::vector<X_LevelRuntimeGeometryEntry>& result);
    // Marks moved every object within the summed bounding radii in any room of this one.
    void markNearbyObjectsMoved();
    // Whether the segment from the position to point passes through one of the room's exits.
    bool crossesAnyExit(const V3& point);

    const std::vector<X_LevelRuntimeSweptRoom>& getSweptRooms() const { return m_sweptRooms; }
    const std::vector<X_LevelRuntimeContactPlane>& getContactPlanes() const { return m_contactPlanes; }
    void setWarnOutsideRoom(bool on) { m_warnOutsideRoom = on; }
    bool getWarnOutsideRoom() const { return m_warnOutsideRoom; }

    // ---- accessors
    bool isInRoom() const { return m_room != nullptr; }
    X_LevelRuntimeRoom* getRoom() const { return m_room; }
    const V3& getPosition() const { return m_transform.t; }
    const M43& getMatrix() const { return m_transform; }
    // The current room's up vector, transform and axes; null out of the level.
    const V3* getRoomVector() const;
    const M3* getRoomTransform() const;
    const M3* getRoomAxes() const;
    int getRoomMembershipCount() const { return static_cast<int>(m_roomMemberships.size()); }
    X_LevelRuntimeRoom* getRoomMembership(int i, M43* transform = nullptr) const;
    const std::os& getName() const { return m_name; }
    void setName(const std::os& name) { m_name = name; }
    X_CollisionMask getCollisionMask() const { return m_collisionMask; }
    void setCollisionMask(X_CollisionMask mask) { m_collisionMask = mask; }
    bool areCollisionsEnabled() const { return m_collisionsEnabled; }
    void setCollisionsEnabled(bool enabled) { m_collisionsEnabled = enabled; }
    bool isInitialised() const { return m_initialised; }
    bool isListedPerRoom() const { return m_listedPerRoom; }
    // The two room-visibility flags, which otherwise only construction sets (a particle effect's light turns
    // them on and off as it shines).
    void setListedPerRoom(bool on) { m_listedPerRoom = on; }
    void setJoinsNeighbourScenes(bool on) { m_joinsNeighbourScenes = on; }
    bool joinsNeighbourScenes() const { return m_joinsNeighbourScenes; }
    bool keepsOverlapsOut() const { return m_keepsOverlapsOut; }
    bool isMoved() const { return m_moved; }
    bool arePlanesDirty() const { return m_planesDirty; }
    const V3& getLastMotion() const { return m_lastMotion; }
    // "class:number" of the object ID, or "none".
    std::os getMovementTrace();

    bool hasSceneMark(int i) const;
    void setSceneMark(int i, bool mark);
    void clearSceneMarks() { m_sceneMarks.clear(); }

    // Frame of the last rendering; -1 after reset and load.
    int getLastRenderedFrame() const { return m_lastRenderedFrame; }
    void setLastRenderedFrame(int frame) { m_lastRenderedFrame = frame; }

    static void setDrawContacts(bool on);
    static bool getDrawContacts();
    static void setDrawInvalidCollisions(bool on);
    static bool getDrawInvalidCollisions();
    static int getCollisionDispatchCount();

    // ---- flags
    void setSensesContacts(bool on);
    bool sensesContacts() const { return m_sensesContacts; }
    void setTouchable(bool on);
    bool isTouchable() const { return m_touchable; }
    void setHitTarget(bool on) { m_hitTarget = on; }
    bool isHitTarget() const { return m_hitTarget; }
    void setAuxiliaryFlag(bool on) { m_auxiliaryFlag = on; }
    bool getAuxiliaryFlag() const { return m_auxiliaryFlag; }
    void setContactMark(bool on) { m_contactMark = on; }
    bool hasContactMark() const { return m_contactMark; }
    void setValidatePlacement(bool on) { m_validatePlacement = on; }
    bool getValidatePlacement() const { return m_validatePlacement; }
    bool markMoved();
    void setDeferListenerMotion(bool on);
    bool getDeferListenerMotion() const { return m_deferListenerMotion; }
    const V3& getPendingSourceMotion() const { return m_pendingSourceMotion; }
    void clearPendingSourceMotion() { m_pendingSourceMotion = V3(); }
    void flushPendingSourceMotion();

    // ---- movement sources and listeners
    void clearMovementListeners();
    void clearMovementSources();
    const ListenerSet& getMovementListeners() const { return m_listeners; }
    const ListenerSet& getMovementSources() const { return m_sources; }
    bool hasMovementListener(X_LevelRuntimeObjectBase* object) const { return m_listeners.count(object) > 0; }
    // A displacement in this object's room frame, handed on in the level frame.
    void passMotionToListeners(const V3& displacement, const ListenerSet& listeners);
    void notifyListenersMoved(const V3& displacement, const ListenerSet& listeners);
    void notifyListenersRotated(const ListenerSet& listeners);

protected:
    void applyConstructionFlags(int flags);
    // A move that ran takes the mark off; the next placement or flag change sets it again.
    void clearMovedMark() { m_moved = false; }
    void copyFrom(const X_LevelRuntimeObjectBase& other);
    // Shared by every shape: the tree of a runtime room (null when it has none).
    static X_LevelDBImportBSP* treeOf(const X_LevelRuntimeRoom* room);
    // For a reduceContactPlanes: the room whose tree the gathering asks about, this object's own when the tree is
    // its, else the first neighbour through its exits that holds it; null without a room or when none holds it.
    X_LevelRuntimeRoom* findRoomOfTree(const X_LevelDBImportBSP& tree) const;
    // The frame contact planes are built in: this object's orientation carried into the room's frame, at the
    // position.
    M43 contactPlaneFrame(const X_LevelRuntimeRoom& room, const V3& position) const;

    // The collision queries' scratch lists, kept by the object so that their storage is reused move after move.
    // Each query fills its list and reads it back with no handler running in between.
    struct QueryScratch
    {
        // The order of a contact found (its key, then the higher object address first) and its place in found.
        struct ContactProxy
        {
            float key;
            const X_LevelRuntimeObjectBase* object;
            std::size_t index;
        };

        std::vector<X_CollisionContact> shapeContacts;  // the shape's own touching planes in a room
        std::vector<X_CollisionContact> objectContacts; // the shape against another object's geometry
        std::vector<X_CollisionContact> sphereContacts; // a sphere against another object's geometry
        std::vector<X_LevelRuntimeContactPlane> roomPlanes;
        std::vector<X_LevelRuntimeContactPlane> objectPlanes;
        std::vector<X_LevelRuntimeContactPlane> penetrationPlanes;
        std::vector<X_LevelRuntimeContact> found;
        std::vector<ContactProxy> proxies;
    };
    QueryScratch& queryScratch() { return m_queryScratch; }

private:
    void collectMemberships(X_LevelRuntimeRoom* room, const V3& point, const M43& transform);
    void drawContactPlanes();
    void collectPlanes(X_LevelRuntimeRoom* room, const V3& point, const M43& transform);

private:
    V3 m_lastMotion{};
    std::vector<X_LevelRuntimeSweptRoom> m_sweptRooms;
    std::vector<X_LevelRuntimeContact> m_contacts;
    M43 m_transform{};
    X_LevelRuntimeRoom* m_room = nullptr;
    X_CollisionMask m_collisionMask = X_CollisionMask::all;
    std::vector<X_LevelRuntimeRoomMembership> m_roomMemberships;
    V3 m_membershipPosition{};
    X_LevelRuntimeRoom* m_membershipRoom = nullptr;
    bool m_planesDirty = true;
    int m_planesFrame = -1;
    std::vector<X_LevelRuntimeContactPlane> m_contactPlanes;
    std::vector<X_LevelRuntimeContactPlane> m_roomPlanes;
    bool m_moved = true;
    V3 m_pendingSourceMotion{};
    ListenerSet m_listeners;
    ListenerSet m_sources;
    bool m_deferListenerMotion = false;
    std::vector<bool> m_sceneMarks;
    bool m_listedPerRoom = false;
    bool m_joinsNeighbourScenes = false;
    bool m_keepsOverlapsOut = false;
    std::os m_name;
    bool m_collisionsEnabled = true;
    bool m_warnOutsideRoom = true;
    bool m_validatePlacement = true;
    bool m_initialised = false;
    bool m_sensesContacts = false;
    bool m_touchable = false;
    bool m_hitTarget = false;
    bool m_auxiliaryFlag = false;
    bool m_contactMark = false;
    int m_lastRenderedFrame = -1;
    // While findSupport's probe moves the object, an exit it crosses re-expresses nothing of the subclass: the
    // object ends where it began, so its own state never left the room's frame.
    bool m_probing = false;
    QueryScratch m_queryScratch; // never copied: a copy starts with empty lists

    // Class-wide: the debug switches the game mode's messages set, and the count of collision dispatches of
    // every object, which the room statistics read as a running total.
    static inline bool sm_drawContacts = false;
    static inline bool sm_drawInvalidCollisions = false;
    static inline int sm_collisionDispatchCount = 0;
};

// The frame number of the plane cache: the game mode publishes its step count every frame and 1 before a level
// starts or a game is loaded; 1 until set.
int getGameFrameNumber();
void setGameFrameNumber(int frame);

// The hit targets around centre (in room's frame) across the exits whose portals the sphere touches, each once,
// keyed by distance; a target counts when d² − (its bounding radius)² < radius².
void gatherHitTargetsInSphere(X_LevelRuntimeRoom* room, const M_Vector3Template<float>& centre, float radius,
                              std::vector<X_LevelRuntimeContact>& out);
// A point moving from start by motion against the capsule of radius r around the segment c − w .. c + w (c the
// capsule transform's position, w in the room frame): the fraction of the motion, the point and the unit normal
// of the first contact. A start inside gives fraction 0 moving inward, else 1. Every out may be null.
bool sweepPointAgainstCapsule(const M_Vector3Template<float>& start, const M_Vector3Template<float>& motion,
                              const M_Matrix4x3Template<float>& capsule, float radius,
                              const M_Vector3Template<float>& halfAxis, float* fraction,
                              M_Vector3Template<float>* point, M_Vector3Template<float>* normal);
// A cheap test ahead of those sweeps: false only when no point of the path from start by motion comes within radius
// of centre, with room to spare for the sweeps' rounding. A contact with a capsule of radius r and half axis w around
// c needs a point of the path within r + |w| of c, so where this answers false the sweep finds no contact either.
// Inline: a crowd's movers ask it of every pair.
inline bool pathMayReachSphere(const M_Vector3Template<float>& start, const M_Vector3Template<float>& motion,
                               const M_Vector3Template<float>& centre, float radius)
{
    // The sweeps work in single precision and take the axis's length from the table inverse square root: a
    // hundredth of the reach and a centimetre more than they can be off at any size a level has.
    constexpr float kMarginFactor = 1.01f;
    constexpr float kMarginDistance = 0.01f;
    const M_Vector3Template<float> toCentre = centre - start;
    const float mm = motion.dot(motion);
    const float t = mm > 1.1754944e-38f ? std::clamp(toCentre.dot(motion) / mm, 0.0f, 1.0f) : 0.0f;
    const M_Vector3Template<float> gap = toCentre - motion * t;
    const float reach = radius * kMarginFactor + kMarginDistance;
    // Written so that a path or centre that is not a number may reach: the sweep reports a contact for it.
    return !(gap.dot(gap) > reach * reach);
}
// The half axes below are in their capsules' own frames.
bool sweepSphereAgainstCapsule(const M_Vector3Template<float>& start, const M_Vector3Template<float>& motion,
                               float sphereRadius, const M_Matrix4x3Template<float>& capsule, float capsuleRadius,
                               const M_Vector3Template<float>& capsuleHalfAxis, float* fraction,
                               M_Vector3Template<float>* point, M_Vector3Template<float>* normal);
bool sweepCapsuleAgainstCapsule(const M_Matrix4x3Template<float>& moving, const M_Vector3Template<float>& motion,
                                float movingRadius, const M_Vector3Template<float>& movingHalfAxis,
                                const M_Matrix4x3Template<float>& other, float otherRadius,
                                const M_Vector3Template<float>& otherHalfAxis, float* fraction,
                                M_Vector3Template<float>* point, M_Vector3Template<float>* normal);
// The capsule moving against a resting sphere, answered by the sphere's centre moving the other way: the
// fraction is 1 minus the reversed one and the normal points from the sphere to the capsule's side reversed.
bool sweepCapsuleAgainstSphereReversed(const M_Matrix4x3Template<float>& capsule,
                                       const M_Vector3Template<float>& motion, float capsuleRadius,
                                       const M_Vector3Template<float>& capsuleHalfAxis,
                                       const M_Vector3Template<float>& sphereCentre, float sphereRadius,
                                       float* fraction, M_Vector3Template<float>* point,
                                       M_Vector3Template<float>* normal);
// The smaller root of a·t² + b·t + k in [0, 1]; false when there is none (also for a ≈ 0). Roots at most the
// smallest normal float are reported as 0.
bool smallestRootInUnitRange(float a, float b, float k, float& root);

// Slides d along every plane it points into, a fixed number of passes (n·(n + 10) + 1 for n planes).
void clipAgainstPlanes(M_Vector3Template<float>& d, const std::vector<X_LevelRuntimeContactPlane>& planes);
// The nearest motion that points into none of the planes: v itself, v along one plane, v along the crease of
// two; else zero. True when the motion is blocked (zero).
bool clipToPlanes(M_Vector3Template<float>& v, const std::vector<X_LevelRuntimeContactPlane>& planes);
// Whether a surface of this normal is flat enough to stand on and the direction does not leave it.
bool isWalkableContact(const M_Vector3Template<float>& up, const M_Vector3Template<float>& direction,
                       float maxSlopeDegrees, const M_Vector3Template<float>& normal);
// Appends the planes carried by transform (unit normals again).
void appendPlanesTransformed(const std::vector<X_LevelRuntimeContactPlane>& source,
                             const M_Matrix4x3Template<float>& transform,
                             std::vector<X_LevelRuntimeContactPlane>& target);
// The segment from start to start + direction through the triangle a, b, c: the fraction, the point and the
// unit normal (a, b, c winding) of the crossing. A segment lying in the plane or ending on it does not cross.
// Every out may be null.
bool intersectSegmentTriangle(const M_Vector3Template<float>& start, const M_Vector3Template<float>& direction,
                              const M_Vector3Template<float>& a, const M_Vector3Template<float>& b,
                              const M_Vector3Template<float>& c, float* fraction, M_Vector3Template<float>* point,
                              M_Vector3Template<float>* normal);
