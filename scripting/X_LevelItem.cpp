/*
 * Builds a pickup that lies in the level as a sphere with a mesh, sends its messages when a
 * character takes it or is refused, and saves and loads it. One item is set up from a
 * shared-database definition, and further items can copy it, taking a copy of its mesh and a
 * counted reference to the same messages record. bindActivator has to fill that record's lists
 * before a pickup or a refusal has anything to send. Placing, picking up and removing go through
 * removeFromLevel, which also switches the item on again. Loading reads all it can check before it
 * changes the object.
 */
#include "scripting/X_LevelItem.h"

#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelItemMessage.h"
#include "shareddb/X_SharedDBLevelItem.h"

#include "kf2/KF_ObjectAnimationLODs.h"
#include "messages/X_Dump.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_SavedNumbers.h"

#include "O_ChunkVersions.h"
#include "O_File.h"
#include "O_MemoryFile.h"
#include "O_Script.h"
#include "O_String.h"

#include <cmath>
#include <vector>

X_REGISTER_MESSAGE_RECEIVER(X_LevelItem, X_LevelItemMessage_ActivateLevelItem, &X_LevelItem::onActivate, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_LevelItem, X_LevelItemMessage_RemoveLevelItem, &X_LevelItem::onRemove, nullptr);

namespace {

// The sphere takes part in no collision class of its own: only its steps against dynamic objects collide.
constexpr int kItemFlags = X_LevelRuntimeObjectBase::kNoCollisionClasses;
// While placed, the item is a small probe dropped from just above its place to just below it.
constexpr float kProbeRadius = 0.05f;
// Added to the start and taken off the end along the room's up vector: with a unit vector and both
// places at height 2.0, the probe's centre falls from 2.1 to 1.9.
constexpr float kDropHalfHeight = 0.1f;

// Takes the messages off from the back, one at a time, so the list is whole after each step. It
// ends empty and can be filled again.
void releaseItemList(X_LevelItemMessageList& list)
{
    while (!list.empty()) {
        list.pop_back();
    }
}

// A stand-in that reads a stored item's runtime-object chunk where no room can take it, so that a chunk can be
// proved whole before anything is changed.
class ScratchSphere final : public X_LevelRuntimeSphereObjectBase
{
public:
    ScratchSphere() : X_LevelRuntimeSphereObjectBase(0.0f, kItemFlags) {}
    int getClassID() const override { return -1; }
};

struct StoredFields
{
    bool named = false;
    std::os name;
    bool enabled = true;
};

unsigned openItemChunk(O_MemoryFile& file)
{
    // Another layout read as this one would put a wrong item at a wrong place without a word.
    const unsigned version = O_ChunkVersions::only(X_LevelItem::kChunkVersion)
                                 .open<O_MemoryFileException_WrongChunk>(file, X_LevelItem::kChunk, "level-item chunk");
    return version;
}

// ownName: the name the item reading the chunk has, which a named item saves; null for a check.
StoredFields readFields(O_MemoryFile& file, const std::os* ownName)
{
    // The reads must keep the order in which save writes: named flag, name only if the flag is
    // set, enabled flag.
    X_SavedValues<O_MemoryFileException_WrongChunk> values(file, "level-item chunk");
    StoredFields fields;
    fields.named = values.readFlag("named flag");
    if (fields.named) {
        // An item keeps its name for good: one that has a name saves that, and takes no other back.
        fields.name = values.readName(
            "name",
            [ownName](const std::os& name) { return !ownName || ownName->empty() || o_striequal(*ownName, name); },
            "which is not the item's");
    }
    fields.enabled = values.readFlag("enabled flag");
    return fields;
}

} // namespace

X_LevelItem::X_LevelItem() = default;

X_LevelItem::~X_LevelItem()
{
    release();
}

// ---- set-up

void X_LevelItem::initFromDefinition(const X_SharedDBLevelItem* definition)
{
    // createShared overwrites m_messages without counting down, so an item that is set up again
    // must let go of its old record first.
    release();
    X_LevelRuntimeSphereObjectBase::reinitialise(definition->getTriggerRadius(), kItemFlags);
    createShared(definition);
}

void X_LevelItem::createShared(const X_SharedDBLevelItem* definition)
{
    try {
        // Set before anything that can throw: release cleans up the item's own part only while
        // this flag is on.
        m_itemInitialised = true;
        setSensesContacts(true);
        setTouchable(true);
        m_definition = definition;
        loadMesh(*definition);
        // The record starts with empty lists and a count of 1, which stands for this item.
        m_messages = new X_LevelItemMessages();
    } catch (...) {
        release();
        throw;
    }
}

void X_LevelItem::loadMesh(const X_SharedDBLevelItem& definition)
{
    O_Script* script = definition.getScript();
    const char* block = X_SharedDBLevelItem::getLODBlockName().c_str();
    const int count = script->count(block);
    // Leaving out the first block needs a second one to fall back on: of three blocks, low detail
    // loads 1 and 2, but a single block 0 is loaded in either setting.
    const int first = sm_lowCharacterDetail && count > 1 ? 1 : 0;
    std::vector<int> indices;
    for (int i = first; i < count; ++i) {
        indices.push_back(script->getBlockIndex(block, i));
    }
    // The definition's geometry names its files relative to the directory beside the definition's file.
    O_FileDirectoryChange into(definition.getDataDirectory().c_str());
    m_mesh = std::make_unique<KF2::KF_ObjectAnimationLODs>();
    m_mesh->load(script, static_cast<int>(indices.size()), indices.data());
}

// other must be a different item, because this one is released before other is read.
void X_LevelItem::copyFrom(const X_LevelItem& other)
{
    release();
    // The sphere part is the radius and the flags; the copy starts outside the level, where place puts it.
    X_LevelRuntimeSphereObjectBase::reinitialise(other.getRadius(), kItemFlags);
    shareFrom(other);
}

void X_LevelItem::shareFrom(const X_LevelItem& other)
{
    try {
        m_itemInitialised = true;
        setSensesContacts(other.sensesContacts());
        setTouchable(other.isTouchable());
        m_definition = other.m_definition;
        m_mesh = std::make_unique<KF2::KF_ObjectAnimationLODs>();
        if (other.m_mesh) {
            m_mesh->copyFrom(*other.m_mesh);
        }
        // The reference is taken last, after the steps that can throw. If the mesh copy fails,
        // m_messages is still null and release does not count down a reference that was never
        // added.
        m_messages = other.m_messages;
        if (m_messages) {
            ++m_messages->referenceCount;
        }
    } catch (...) {
        release();
        throw;
    }
}

// Works on the shared record, so one call serves every item that holds it. With a null character
// the lists are still parsed, but no activator is bound.
void X_LevelItem::bindActivator(X_LevelRuntimeObjectBase* character)
{
    if (!m_messages || !m_definition) {
        return;
    }
    X_LevelItemMessages& shared = *m_messages;
    shared.names.removeAll();
    if (character && character->getObjectID()) {
        shared.names.bind(*character->getObjectID(), "activator");
    }
    // An item without an object ID, such as one just made by the pool, goes by its definition's
    // name here.
    const std::os sender = m_id.isValid() ? getObjectName() : getDefinitionName();
    const X_SharedDBLevelItem& d = *m_definition;
    const auto parse = [&](X_LevelItemMessageList& list, int count,
                           const std::os& (X_SharedDBLevelItem::*text)(int) const) {
        // The old messages go before the new ones are parsed. If a line throws, this list holds
        // the lines before it and the lists after it are not yet touched.
        releaseItemList(list);
        for (int i = 0; i < count; ++i) {
            list.emplace_back(X_Message::parseOrReportWithNames((d.*text)(i).c_str(), shared.names, sender.c_str()));
        }
    };
    parse(shared.onFirstPickup, d.getOnFirstPickupMessageCount(), &X_SharedDBLevelItem::getOnFirstPickupMessage);
    parse(shared.onPickup, d.getOnPickupMessageCount(), &X_SharedDBLevelItem::getOnPickupMessage);
    parse(shared.onCantPickup, d.getOnCantPickupMessageCount(), &X_SharedDBLevelItem::getOnCantPickupMessage);
}

void X_LevelItem::assignObjectID(const std::os& name)
{
    auto& pool = X_ObjectIDImplementation<X_LevelItem>::instance();
    // An item holds one number at most, so the old one goes back to the pool before a new one
    // overwrites m_id.
    freeObjectID();
    m_id = pool.allocateID(this);
    if (!name.empty()) {
        pool.setName(m_id.getObjectNumber(), name.c_str());
    }
    setName(name);
}

// Can be called again without effect, since the ID is invalid after the first call. Both the item
// pool's release and reset rely on that.
void X_LevelItem::freeObjectID()
{
    if (m_id.isValid()) {
        X_ObjectIDImplementation<X_LevelItem>::instance().freeID(m_id);
        m_id.invalidate();
    }
}

std::os X_LevelItem::getObjectName() const
{
    // An item can have a valid ID and no registered name; the null pointer then becomes an empty
    // string.
    const char* name = m_id.isValid() ? X_ObjectIDImplementationBase::getObjectName(m_id) : nullptr;
    return name ? std::os(name) : std::os();
}

// ---- in the level

void X_LevelItem::place(X_LevelRuntimeRoom* room, const V3& start, const M43& finalTransform)
{
    removeFromLevel();
    setCollisionMask(X_CollisionMask::none);
    // Kept aside because the drop runs with the small probe radius; the item gets its own radius
    // back once it is in position.
    const float radius = getRadius();
    setRadius(kProbeRadius);
    const V3 up = *room->getUpVector();
    X_LevelRuntimeObjectBase::place(room, start + up * kDropHalfHeight, finalTransform.R);
    X_LevelRuntimeCollisionInfo record;
    moveWithoutCollisions(finalTransform.t - up * kDropHalfHeight, record);
    if (record.isHit() && record.hitObject && record.hitObject != this) {
        record.hitObject->addMovementListener(this);
    }
    // The item ends exactly at finalTransform, wherever the drop stopped. The drop only serves to
    // find the object underneath, which is handed on in record.
    setPosition(finalTransform.t, record, false);
    setRadius(radius);
    // The memberships are worked out again because the sphere has just grown from the probe to its
    // full radius.
    updateRoomMemberships();
}

void X_LevelItem::pickUp(X_LevelRuntimeObjectBase& character)
{
    if (!m_enabled || !isInRoom() || !m_messages) {
        return;
    }
    std::set<const X_SharedDBLevelItem*>& history = pickupHistory();
    // insert reports true only when the definition was not in the set yet, so this one call both
    // asks for the first pickup and records it.
    if (history.insert(m_definition).second) {
        sendList(m_messages->onFirstPickup, character);
    } else {
        sendList(m_messages->onPickup, character);
    }
    // Comes after the sending, so the messages go out before the item leaves its room.
    removeFromLevel();
}

void X_LevelItem::refusePickup(X_LevelRuntimeObjectBase& character, float time)
{
    if (!m_enabled || !m_messages) {
        return;
    }
    X_LevelItemMessages& shared = *m_messages;
    // The new time is stored before the comparison, so steady touching keeps the refusal silent.
    // With a time-out of 2, refusals at 10, 11, 12 and 13 send only at 10; the next one that sends
    // must come after 15. Taking the absolute value lets a clock that jumped back by more than the
    // time-out send as well.
    const float last = shared.lastRefusalTime;
    shared.lastRefusalTime = time;
    if (std::fabs(time - last) > m_definition->getCantPickupMessagesTimeout()) {
        sendList(shared.onCantPickup, character);
    }
}

void X_LevelItem::sendList(const X_LevelItemMessageList& list, X_LevelRuntimeObjectBase& character)
{
    // A table of this send's own: a message that leads to another pickup binds its own activator, and the rest
    // of this list still reaches this character.
    X_MessageNameTable activator;
    if (const X_ObjectID* id = character.getObjectID()) {
        activator.bind(*id, "activator");
    }
    for (const X_MessagePointer& message : list) {
        X_MessageQueue::send(message.get(), m_id, &m_messages->names, &activator);
    }
}

void X_LevelItem::removeFromLevel()
{
    X_LevelRuntimeObjectBase::removeFromLevel();
    // An item switched off by a message and then removed can be picked up again the next time it
    // is placed.
    m_enabled = true;
}

void X_LevelItem::release()
{
    // Makes a second release harmless: reset clears the flag, so the shared count goes down once
    // for each set-up.
    if (m_itemInitialised) {
        removeFromLevel();
        m_mesh.reset();
        // With three items on one record the count runs 3, 2, 1, 0, and the third release frees
        // the lists and the record.
        if (m_messages && --m_messages->referenceCount == 0) {
            releaseItemList(m_messages->onFirstPickup);
            releaseItemList(m_messages->onPickup);
            releaseItemList(m_messages->onCantPickup);
            delete m_messages;
        }
        m_messages = nullptr;
        reset();
    }
    X_LevelRuntimeSphereObjectBase::release();
}

// Only clears m_messages and does not count down, so release has to give up the reference before
// calling this.
void X_LevelItem::reset()
{
    freeObjectID();
    m_itemInitialised = false;
    m_definition = nullptr;
    m_mesh.reset();
    m_messages = nullptr;
    m_enabled = true;
}

// ---- accessors

const std::os& X_LevelItem::getDefinitionName() const
{
    // The method returns a reference, so the empty name needs storage that outlives the call.
    static const std::os none;
    return m_definition ? m_definition->getName() : none;
}

bool X_LevelItem::hasMatchingWeapon() const
{
    return m_definition && m_definition->hasMatchingWeapon();
}

int X_LevelItem::getMatchingWeaponID() const
{
    return m_definition ? m_definition->getMatchingWeaponID() : -1;
}

bool X_LevelItem::pickUpIfNewWeapon() const
{
    return m_definition && m_definition->isPickupIfNewWeapon();
}

bool X_LevelItem::pickUpIfAmmoNotFull() const
{
    return m_definition && m_definition->isPickupIfAmmoNotFull();
}

std::set<const X_SharedDBLevelItem*>& X_LevelItem::pickupHistory()
{
    // Holds addresses only and does not own the definitions; two items count as the same kind when
    // they point to the same definition object.
    static std::set<const X_SharedDBLevelItem*> history;
    return history;
}

const std::set<const X_SharedDBLevelItem*>& X_LevelItem::getPickedUpDefinitions()
{
    return pickupHistory();
}

void X_LevelItem::addPickedUpDefinition(const X_SharedDBLevelItem* definition)
{
    pickupHistory().insert(definition);
}

void X_LevelItem::clearPickupHistory()
{
    pickupHistory().clear();
}

void X_LevelItem::setLowCharacterDetail(bool low)
{
    // Read only by loadMesh, so meshes already loaded keep their blocks, and a copied item takes
    // over the mesh of the item it copies.
    sm_lowCharacterDetail = low;
}

// ---- runtime object

void X_LevelItem::save(O_MemoryFile& file)
{
    file.createChunk(kChunk, kChunkVersion);
    X_LevelRuntimeSphereObjectBase::save(file);
    const bool named = m_id.isValid();
    file << named;
    // The flag stands for a valid object ID, not for a name, so an item with an unnamed ID stores
    // true and an empty string.
    if (named) {
        file << getObjectName();
    }
    file << m_enabled;
    file.closeChunk();
}

void X_LevelItem::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms)
{
    openItemChunk(file);
    // The fields behind the runtime object's chunk are read first: that chunk's load changes the object, so it
    // comes last, once nothing else can fail.
    const unsigned baseAt = file.getPosition();
    const O_MemoryFile::Chunk base = file.peekChunk();
    if (!base.isValid()) {
        O_Exception::raise<O_MemoryFileException_ShortRead>(
            "%s: level-item chunk at byte %u holds no runtime-object chunk", file.getFilename(), baseAt);
    }
    file.skipChunk();
    const std::os ownName = getObjectName();
    const StoredFields fields = readFields(file, &ownName);
    // Goes back to the runtime object's chunk by a negative offset: if it began at byte 40 and the
    // fields ended at 100, the seek is -60.
    file.seek(static_cast<int>(baseAt) - static_cast<int>(file.getPosition()), O_MemoryFile::kSeekCurrent);
    X_LevelRuntimeSphereObjectBase::load(file, rooms);
    // Passes over the fields, which were already read above, so that the file stands behind the
    // item's chunk.
    file.skipChunk();
    // An item that has an ID keeps it. One without gets a new number even if the stored name is
    // empty.
    if (fields.named && !m_id.isValid()) {
        assignObjectID(fields.name);
    }
    m_enabled = fields.enabled;
}

void X_LevelItem::checkChunk(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms)
{
    openItemChunk(file);
    ScratchSphere scratch;
    // The chunk can be read in file order here, unlike in load, because whatever it changes is
    // only the scratch object.
    scratch.load(file, rooms);
    readFields(file, nullptr);
    file.skipChunk();
}

// The mesh keeps the transform of the last request, so it is brought up to date on each call. The
// item still owns the returned object, which goes away with release.
P_BaseObject* X_LevelItem::getEngineObject(bool)
{
    if (!m_mesh) {
        return nullptr;
    }
    m_mesh->setLocalTransform(getMatrix());
    m_mesh->invalidateMatrices();
    return m_mesh.get();
}

X_ObjectID* X_LevelItem::getObjectID()
{
    // Never null: an item without a number gives a pointer to an invalid ID.
    return &m_id;
}

int X_LevelItem::getClassID() const
{
    return X_ObjectIDImplementation<X_LevelItem>::getClassID();
}

void X_LevelItem::onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int)
{
    // Copied: the list belongs to the object and a step must not change it under the walk.
    const std::vector<X_LevelRuntimeContact> contacts = gatherContacts();
    for (const X_LevelRuntimeContact& contact : contacts) {
        X_LevelRuntimeObjectBase* object = contact.getObject();
        if (object != this && object->isTouchable() && object->hasCollisionGeometry()) {
            // motion and info are passed on by reference, so each step works with what the steps
            // before it left there.
            moveStep(transform, motion, *object, contact.getTransform(), info);
        }
    }
}

void X_LevelItem::moveStep(const M43& T, V3& motion, X_LevelRuntimeObjectBase& object, const M43& F,
                           X_LevelRuntimeCollisionInfo& record)
{
    // place leaves the mask at none, so without this the step would run with no collision class
    // on; it goes back to none straight after.
    setCollisionMask(X_CollisionMask::all);
    move(T, motion, object, F, record);
    setCollisionMask(X_CollisionMask::none);
}

void X_LevelItem::onMovementSourceDetached(X_LevelRuntimeObjectBase*)
{
    // An item does not stay behind in the air when the object it rode on goes away.
    removeFromLevel();
}

void X_LevelItem::onMovementSourceMoved(X_LevelRuntimeObjectBase*, const V3& delta)
{
    if (!isInRoom()) {
        return;
    }
    X_LevelRuntimeCollisionInfo record;
    // Only the shift is followed: at (1, 0, 0) a delta of (0, 0.5, 0) gives (1, 0.5, 0), and no
    // rotation is passed on.
    setPositionAndUpdate(getPosition() + delta, record, false);
}

// ---- LI_ messages

void X_LevelItem::onActivate(const X_LevelItemMessage_ActivateLevelItem& message)
{
    if (!isInRoom()) {
        warnNotInLevel();
        return;
    }
    m_enabled = message.getEnable();
    if (m_enabled) {
        // Contacts are gathered again, so that whoever stands on the item now touches it.
        markNearbyObjectsMoved();
    }
}

void X_LevelItem::onRemove(const X_LevelItemMessage_RemoveLevelItem&)
{
    if (!isInRoom()) {
        warnNotInLevel();
        return;
    }
    // Unlike pickUp, this sends no messages and leaves the pickup history as it was.
    removeFromLevel();
}

void X_LevelItem::warnNotInLevel() const
{
    X_Dump::printf("Warning: LevelItem \"%s\" already picked up, can't receive LI_ActivateLevelItems\n",
                   o_printable(getDefinitionName()).c_str());
}
