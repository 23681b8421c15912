#pragma once

// A pickup lying in the level: a small sphere with a keyframe mesh, made from a level-item definition of the
// shared database. The player touching it either picks it up (the definition's pickup messages go out with the
// character as "activator" and the item leaves the level) or is refused (the refusal messages, at most once per
// pause). Items of one definition share their parsed messages; they are made, reused and freed by
// X_LevelItemPool and placed, named and saved by the level-item service. Main thread only.

#include "runtime/X_LevelRuntimeShapes.h"

#include "messages/X_Message.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_ObjectID.h"

#include "O_String.h"

#include <memory>
#include <set>
#include <vector>

class O_MemoryFile;
class X_LevelItemMessage_ActivateLevelItem;
class X_LevelItemMessage_RemoveLevelItem;
class X_SharedDBLevelItem;

namespace KF2 {
class KF_ObjectAnimationLODs;
}

using X_LevelItemMessageList = std::vector<X_MessagePointer>;

// The parsed messages of one definition, shared by every item of it; the last item to let go frees it.
struct X_LevelItemMessages
{
    X_LevelItemMessageList onFirstPickup;
    X_LevelItemMessageList onPickup;
    X_LevelItemMessageList onCantPickup;
    // The names the lists were parsed with: "activator".
    X_MessageNameTable names;
    int referenceCount = 1;
    // One refusal time for all items of the definition: standing between two of them gives no double messages.
    float lastRefusalTime = -1000.0f;
};

class X_LevelItem final : public X_LevelRuntimeSphereObjectBase
{
public:
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 1;

    X_LevelItem();
    ~X_LevelItem() override;
    X_LevelItem(const X_LevelItem&) = delete;
    X_LevelItem& operator=(const X_LevelItem&) = delete;

    // Releases, then builds the sphere (radius "TriggerRadius"), the mesh from the definition's "LOD" blocks
    // (their files lie in the definition's data directory) and a fresh messages record. A failure releases the
    // item and passes on.
    void initFromDefinition(const X_SharedDBLevelItem* definition);
    // Releases, then shares other's definition and messages and copies its mesh.
    void copyFrom(const X_LevelItem& other);
    // Parses the definition's lists again with "activator" bound to the character's object ID. Throws
    // X_MessageException_General for a line that does not parse.
    void bindActivator(X_LevelRuntimeObjectBase* character);

    // Takes a number from the X_LevelItem pool and registers the name (an empty one registers none).
    void assignObjectID(const std::os& name);
    void freeObjectID();

    // Puts the item at finalTransform after a short drop from start; when the drop lands on an object, the item
    // rides on it.
    void place(X_LevelRuntimeRoom* room, const V3& start, const M43& finalTransform);
    // The definition's first-pickup (once per definition until clearPickupHistory) or pickup messages with
    // "activator" bound to the character, then out of the level. Nothing unless enabled and in a room.
    void pickUp(X_LevelRuntimeObjectBase& character);
    // The refusal messages, when the last refusal of the definition lies more than its time-out from time;
    // the time is taken in any case. Nothing unless enabled.
    void refusePickup(X_LevelRuntimeObjectBase& character, float time);
    // Out of the rooms and off what it rode on; enabled again.
    void removeFromLevel();
    // Back to the constructed state; the last item of a definition frees the shared messages.
    void release();

    bool isEnabled() const { return m_enabled; }
    bool isItemInitialised() const { return m_itemInitialised; }
    const X_SharedDBLevelItem* getDefinition() const { return m_definition; }
    const std::os& getDefinitionName() const;
    bool hasMatchingWeapon() const;
    int getMatchingWeaponID() const;
    bool pickUpIfNewWeapon() const;
    bool pickUpIfAmmoNotFull() const;
    KF2::KF_ObjectAnimationLODs* getMesh() const { return m_mesh.get(); }
    const X_LevelItemMessages* getMessages() const { return m_messages; }
    // The object ID's registered name; empty without one.
    std::os getObjectName() const;

    // The definitions of which an item was picked up since the last clear.
    static const std::set<const X_SharedDBLevelItem*>& getPickedUpDefinitions();
    static void addPickedUpDefinition(const X_SharedDBLevelItem* definition);
    static void clearPickupHistory();
    // With low character detail, definitions with several "LOD" blocks leave out the first (the finest).
    static void setLowCharacterDetail(bool low);

    // ---- runtime object
    // Chunk 0, version 1: the runtime object's chunk, whether named and the name, enabled. load refuses another
    // version, and a flag other than 0 or 1 naming its byte, with O_MemoryFileException_WrongChunk, and changes the
    // item only once the whole chunk was read; a stored name is taken only by an item without one.
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms) override;
    void save(O_MemoryFile& file) override;
    // Reads one item chunk as load would, its room looked up in rooms, changing nothing; the file stands behind it
    // afterwards.
    static void checkChunk(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms);
    P_BaseObject* getEngineObject(bool lastUse) override;
    X_ObjectID* getObjectID() override;
    int getClassID() const override;
    // Steps against every touching object with collision geometry (the dynamic objects).
    void onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int mode) override;
    void onMovementSourceDetached(X_LevelRuntimeObjectBase* source) override;
    void onMovementSourceMoved(X_LevelRuntimeObjectBase* source, const V3& delta) override;
    // The sphere's step against one object, with every collision class on for its duration.
    virtual void moveStep(const M43& T, V3& motion, X_LevelRuntimeObjectBase& object, const M43& F,
                          X_LevelRuntimeCollisionInfo& record);

    // ---- LI_ messages
    void onActivate(const X_LevelItemMessage_ActivateLevelItem& message);
    void onRemove(const X_LevelItemMessage_RemoveLevelItem& message);

private:
    void createShared(const X_SharedDBLevelItem* definition);
    void shareFrom(const X_LevelItem& other);
    void loadMesh(const X_SharedDBLevelItem& definition);
    void sendList(const X_LevelItemMessageList& list, X_LevelRuntimeObjectBase& character);
    void warnNotInLevel() const;
    void reset();

    // Class-wide: the definitions picked up since the game mode last reset the level's items (it owns the
    // clearing, so "OnFirstPickup" is judged across every item of a definition), and the detail switch the
    // settings set once at start. Made on first use, kept for the program.
    static std::set<const X_SharedDBLevelItem*>& pickupHistory();
    static inline bool sm_lowCharacterDetail = false;

    X_ObjectID m_id;
    const X_SharedDBLevelItem* m_definition = nullptr;
    std::unique_ptr<KF2::KF_ObjectAnimationLODs> m_mesh;
    bool m_enabled = true;
    X_LevelItemMessages* m_messages = nullptr; // shared, counted
    bool m_itemInitialised = false;
};
