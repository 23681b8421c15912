// The object side of the level state machine: set-up, the hierarchy, the per-frame activity and placement, the
// debug spheres and the save chunk.

#include "scripting/X_LevelRuntimeFSM.h"

#include "audio/X_AudioImplementation.h"
#include "scripting/X_LevelRuntimeCharacterLink.h"
#include "scripting/X_LevelRuntimeDynamicObjectRegistry.h"

#include "runtime/X_LevelRuntimeRoom.h"

#include "effects/X_ParticleSystemImplementation.h"
#include "leveldb/X_LevelDBDynamicMesh.h"
#include "leveldb/X_LevelDBFSM.h"
#include "messages/X_Dump.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_SavedNumbers.h"
#include "messages/X_TimeUpdate.h"

#include "O_ChunkVersions.h"
#include "O_Exception.h"
#include "O_LoadRollback.h"
#include "O_MemoryFile.h"
#include "O_Profile.h"
#include "O_String.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
// Below this the orientation counts as unchanged: float noise of the composed rotations stays well under it.
constexpr float kRotationSlack = 9e-6f;

// Adds up the absolute differences of all nine elements, so equal matrices give 0. A turn by a
// small angle a about one axis of an unrotated object changes two elements by about a each, which
// gives a sum near 2a: kRotationSlack is passed at roughly 4.5e-6 radians.
float rotationDifference(const M_Matrix3Template<float>& a, const M_Matrix3Template<float>& b)
{
    float sum = 0.0f;
    for (int r = 0; r < 3; ++r) {
        sum += std::fabs(a[r].x - b[r].x) + std::fabs(a[r].y - b[r].y) + std::fabs(a[r].z - b[r].z);
    }
    return sum;
}

// Works on a copy because invertRigid() inverts in place. The result is right only for a rotation
// plus a translation, without scale or shear.
M_Matrix4x3Template<float> rigidInverse(const M_Matrix4x3Template<float>& m)
{
    M_Matrix4x3Template<float> inverse = m;
    inverse.invertRigid();
    return inverse;
}
} // namespace

X_LevelRuntimeFSM::X_LevelRuntimeFSM(const O_Clock* clock) : m_idleTimer(clock)
{
    // The order matters: reset() clears m_initialised, so the release() after it skips
    // releaseFSMPart() and frees no id or sounds that were never set up.
    clearMembership();
    reset();
    release();
}

X_LevelRuntimeFSM::~X_LevelRuntimeFSM()
{
    release();
}

int X_LevelRuntimeFSM::getClassID() const
{
    return X_ObjectIDImplementation<X_LevelRuntimeFSM>::getClassID();
}

// ---- set-up and tear-down

void X_LevelRuntimeFSM::initialize(const std::os& name, float radius, X_LevelRuntimeRoom* room,
                                   const X_LevelDBFSM* definition, X_AudioImplementation* audio,
                                   X_ParticleSystemImplementation* particles, X_ProjectileInterface* projectiles,
                                   int flags)
{
    // Lets an object be set up again: whatever an earlier initialize() left is given back first. A
    // throw from any later step releases the half-built object before the exception goes on, so
    // callers find it either set up or released.
    release();
    try {
        setAudioImplementation(audio);
        const M43 place = definition ? definition->getTransform() : M43();
        X_LevelRuntimeSphereObjectBase::reinitialise(radius, room, place.t, place.R, flags);
        setService(particles);
        setImplementation(projectiles);
        clearMembership();
        // Comes last because init() reads the shape, room and position that reinitialise() has
        // just set.
        init(name, room, definition);
    } catch (...) {
        release();
        throw;
    }
}

void X_LevelRuntimeFSM::init(const std::os& name, X_LevelRuntimeRoom* room, const X_LevelDBFSM* definition)
{
    releaseFSMPart();
    // Set before the id is allocated: if a later step throws, release() finds the flag and undoes
    // what was done up to there.
    m_initialised = true;
    setTouchable(true);
    setSensesContacts(true);
    // Pairs with settle(): motion held back for listeners is flushed by commitPlacement() or
    // cleared by restorePlacement(), once the whole hierarchy has been placed.
    setDeferListenerMotion(true);
    auto& pool = X_ObjectIDImplementation<X_LevelRuntimeFSM>::instance();
    m_id = pool.allocateID(this);
    m_initialRoom = room;
    m_name = name;
    setName(name);
    // A machine with an empty name still gets an id, but no name entry in the pool.
    if (!m_name.empty()) {
        pool.setName(m_id.getObjectNumber(), m_name.c_str());
    }
    m_definition = definition;
    m_currentState = definition ? o_strlower(definition->getDefaultState()) : std::os();
    if (definition) {
        m_localTransform = definition->getTransform();
        // Only the key is kept here. linkToParent() and computeRelativeFrames() look it up in the
        // registry later, so the parent need not be registered yet.
        m_parentKey = definition->getParentDynamicMesh();
    }
    if (isShapeSet() && isInRoom()) {
        // The first memberships reach a little further, so that an object right at a portal is seen from both
        // rooms before it first moves.
        const float radius = getRadius();
        // With the margin of 0.1 from reset(), an object of radius 2 looks for its rooms with 2.1.
        // The true radius is put back once the memberships are collected.
        setRadius(radius + m_roomMargin);
        clearRoomMemberships();
        updateRoomMemberships();
        setRadius(radius);
    }
    m_lastPosition = getPosition();
    // A hierarchy refused before its first commit goes back to where it was set up.
    m_committedRoom = getRoom();
    m_committedPosition = getPosition();
    m_committedOrientation = getMatrix().R;
}

// Gives back what init() and later use acquired. The flag makes repeated calls harmless, and the
// id must be freed before reset() invalidates m_id.
void X_LevelRuntimeFSM::releaseFSMPart()
{
    if (!m_initialised) {
        return;
    }
    X_ParticleSystemReceiver::releaseAllSystems();
    removeAllSounds();
    clearMessageLists();
    if (m_id.isValid()) {
        X_ObjectIDImplementation<X_LevelRuntimeFSM>::instance().freeID(m_id);
    }
    reset();
}

void X_LevelRuntimeFSM::release()
{
    releaseFSMPart();
    // Riders and the parent's list would otherwise keep pointers to a released object.
    unlinkChildren();
    // Asks the list for its owner instead of using m_parent, which reset() has already set to null
    // by the time this runs.
    if (X_LevelRuntimeFSM* owner = getListOwner()) {
        owner->m_children.remove(this);
    }
    X_ProjectileReceiver::release();
    X_ParticleSystemReceiver::removeAll();
    X_LevelRuntimeSphereObjectBase::release();
    deinit();
    zeroMembership();
}

void X_LevelRuntimeFSM::reset()
{
    m_initialised = false;
    m_id.invalidate();
    m_definition = nullptr;
    m_currentState.clear();
    m_name.clear();
    // Only the colour goes back to grey; the alpha chosen earlier is kept.
    m_debugColour = G_Color(128, 128, 128, m_debugColour.a);
    m_initialRoom = nullptr;
    m_parentKey = nullptr;
    m_parent = nullptr;
    m_root = nullptr;
    m_committedRoom = nullptr;
    m_nameTable = nullptr;
    m_relativeFrame = M43();
    m_committedComposed = M43();
    m_committedAccumulated = M43();
    m_localTransform = M43();
    m_composedTransform = M43();
    m_accumulatedTransform = M43();
    m_inverseAccumulated = M43();
    m_committedPosition = V3();
    m_localCentre = V3();
    m_rotatedCentre = V3();
    m_lastPosition = V3();
    m_committedOrientation = M3();
    m_roomMargin = 0.1f;
    m_awake = false;
    m_moveAccepted = false;
    m_pulse = 0.0f;
    m_moving = false;
    m_active = false;
    m_idleTimer.restart();
    m_switchDepth = 0;
    // Starts as touched so that the first update() places the machine although m_awake is still
    // false.
    m_touched = true;
}

// ---- the hierarchy

bool X_LevelRuntimeFSM::hasParentKey() const
{
    // A key alone is not enough: the answer is true only if the registry also knows an object for
    // it.
    return m_parentKey && X_LevelRuntimeDynamicObjectRegistry::find(m_parentKey);
}

// Enters the machine in its parent's child list. A machine without a parent key has nothing to
// link and counts as success; false means only that the key leads to no registered object.
bool X_LevelRuntimeFSM::linkToParent()
{
    if (!m_parentKey) {
        return true;
    }
    X_LevelRuntimeFSM* parent = X_LevelRuntimeDynamicObjectRegistry::find(m_parentKey);
    if (!parent) {
        X_Dump::printf("Warning: %s rides on \"%s\", which is no dynamic object of the level; it stands alone\n",
                       o_printable(m_name).c_str(),
                       o_printable(m_definition ? m_definition->getParentName() : "").c_str());
        return false;
    }
    // Leaves the old list before entering the new one, so linking twice does not put the machine
    // in two lists. New children go to the front: after linking A and then B, B is visited first.
    if (X_LevelRuntimeFSM* owner = getListOwner()) {
        owner->m_children.remove(this);
    }
    parent->m_children.pushFront(parent, this);
    return true;
}

void X_LevelRuntimeFSM::unlinkChildren()
{
    m_children.removeAll();
}

// Called on the root with itself as argument, then passed down the child lists, so linkToParent()
// must have run for the whole hierarchy. It is also what sets m_parent, on which hierarchyRoot(),
// updateActivity() and update() depend.
void X_LevelRuntimeFSM::computeRelativeFrames(X_LevelRuntimeFSM* root)
{
    m_root = root;
    X_LevelRuntimeFSM* parent = m_parentKey ? X_LevelRuntimeDynamicObjectRegistry::find(m_parentKey) : nullptr;
    m_parent = parent;
    m_relativeFrame = M43();
    // The relative frame leads from the parent's initial room to this machine's own, since the two
    // may start in different rooms. If either has no room, the default frame stays.
    if (parent && parent->m_initialRoom && m_initialRoom) {
        parent->m_initialRoom->getRoomPath(m_initialRoom, m_relativeFrame);
    }
    for (X_LevelRuntimeFSM* child = getFirstChild(); child; child = child->getNextSibling()) {
        child->computeRelativeFrames(root);
    }
}

// Climbs m_parent, so before computeRelativeFrames() has run a child still answers with itself.
X_LevelRuntimeFSM* X_LevelRuntimeFSM::hierarchyRoot()
{
    X_LevelRuntimeFSM* root = this;
    while (root->m_parent) {
        root = root->m_parent;
    }
    return root;
}

// ---- per frame

bool X_LevelRuntimeFSM::isDrawnLastFrame() const
{
    // Compares for exactly the previous frame: an object already rendered in the current frame
    // answers false too, so the question belongs before drawing.
    return getLastRenderedFrame() == getGameFrameNumber() - 1;
}

// Decides from the last frame's drawing and sound, and from particles and motion, whether the
// machine is active, and keeps it awake for a while after that ends. Children come after their
// parent because they read its m_moving.
void X_LevelRuntimeFSM::updateActivity(const X_TimeUpdate& update)
{
    const bool previous = m_active;
    m_active = false;
    m_moving = isAnimating();
    const bool drawn = isDrawnLastFrame();
    // An animation nobody saw does not count as motion, unless the machine asks to be updated
    // continuously. A moving parent overrides this below, since it carries its children along.
    if (!drawn && !isContinuouslyUpdated()) {
        m_moving = false;
    }
    if (m_parent && m_parent->m_moving) {
        m_moving = true;
    }
    const bool particles = X_ParticleSystemReceiver::getCount() > 0;
    const bool sound = !noSoundSeenLastFrame();
    m_active = drawn || particles || sound || m_moving;
    // The idle timer restarts only on the change from active to inactive, so it measures the time
    // since activity ended.
    if (previous && !m_active) {
        m_idleTimer.restart();
    }
    if (!previous && m_active) {
        m_awake = true;
    }
    // With a time-out of 5 seconds, a machine idle for exactly 5 is still awake and falls asleep
    // just after. Activity wakes it again at once.
    if (m_awake && !m_active && m_idleTimer.getAge() > sm_idleTimeout) {
        m_awake = false;
    }
    if (m_awake && update.getStepCount() == sm_listingStep) {
        listActivity(update, drawn, particles, sound);
    }
    // Runs after m_active is decided, so an unseen animation does not prolong this machine's own
    // waking time. The children visited next do see the motion and count as active through it.
    if (isAnimating() && m_awake) {
        m_moving = true;
    }
    for (X_LevelRuntimeFSM* child = getFirstChild(); child; child = child->getNextSibling()) {
        child->updateActivity(update);
    }
}

void X_LevelRuntimeFSM::listActivity(const X_TimeUpdate& update, bool drawn, bool particles, bool sound)
{
    // The first awake machine to reach the listing step prints the heading; the others find the
    // step already recorded and add only their line.
    if (sm_lastListedStep != update.getStepCount()) {
        sm_lastListedStep = update.getStepCount();
        X_Dump::printf("\n");
        X_Dump::printf("Active dynamic objects at frame %i\n", static_cast<int>(update.getStepCount()));
        X_Dump::printf("Legend: r=render p=particle s=sound h=hierarchy moving t=timer\n");
    }
    // A blank line ahead of each root sets the hierarchies apart, as children are listed directly
    // after their parent.
    if (!m_parent) {
        X_Dump::printf("\n");
    }
    const bool timer = !m_active && m_idleTimer.getAge() <= sm_idleTimeout;
    // Each reason has a fixed column: a drawn, moving machine named door prints as "r  h  - door",
    // and one kept awake only by the timer has its t in the fifth column.
    X_Dump::printf("%s%s%s%s%s - %s\n", drawn ? "r" : " ", particles ? "p" : " ", sound ? "s" : " ",
                   m_moving ? "h" : " ", timer ? "t" : " ", o_printable(m_name).c_str());
}

// Places a hierarchy from the top down and lets the root settle it. The root assumes success
// first, any member may withdraw that in placeForUpdate(), and only after the last child is the
// result applied to all of them.
void X_LevelRuntimeFSM::update(const X_TimeUpdate& update)
{
    const bool root = m_parent == nullptr;
    if (root) {
        m_moveAccepted = true;
    } else if (m_parent->m_touched) {
        m_touched = true;
    }
    if (m_awake || m_touched) {
        placeForUpdate(update);
    }
    X_ParticleSystemReceiver::update(update, m_awake || m_touched);
    update3DSounds(false, m_awake || m_touched);
    for (X_LevelRuntimeFSM* child = getFirstChild(); child; child = child->getNextSibling()) {
        child->update(update);
    }
    // Cleared only after the children have run, because each of them copies the flag from its
    // parent to be placed as well.
    m_touched = false;
    if (root && m_awake) {
        settle(m_moveAccepted);
        if (sm_debugDisplay) {
            m_pulse = std::sin(2.0f * update.getTime());
            drawDebugSpheres();
        }
    }
}

void X_LevelRuntimeFSM::placeForUpdate(const X_TimeUpdate& update)
{
    const O_Profile section("FSM/DO/Trigger");
    // Must come first: everything below is composed from m_localTransform, which this step may
    // change.
    advance(update);
    m_composedTransform = m_localTransform;
    m_rotatedCentre = m_localTransform.rotateDirection(m_localCentre);
    V3 point = m_localTransform.t + m_rotatedCentre;
    M3 rotation = m_localTransform.R;
    if (m_parent) {
        // Transforms apply from left to right: first the parent's composed placement, then the
        // change into this machine's room frame. The machine's own local transform goes in front
        // of the result.
        m_parentTransform.multiply(m_parent->m_composedTransform, m_relativeFrame);
        m_composedTransform.multiply(m_composedTransform, m_parentTransform);
        rotation = rotation * m_parentTransform.R;
        point = m_parentTransform.transformPoint(point);
    }
    // The accumulated transform is applied last and is left out of m_composedTransform. Children
    // therefore do not inherit it through their parent; each applies its own.
    rotation = rotation * m_accumulatedTransform.R;
    point = m_accumulatedTransform.transformPoint(point);

    const ListenerSet& listeners = getMovementListeners();
    // Has to compare before setOrientation() below, while getMatrix() still holds the old
    // rotation.
    if (!listeners.empty() && rotationDifference(rotation, getMatrix().R) > kRotationSlack) {
        // Characters standing on a turning object are only carried along, not turned with it.
        for (X_LevelRuntimeObjectBase* listener : listeners) {
            if (dynamic_cast<X_LevelRuntimeCharacterLink*>(listener)) {
                X_Dump::printf("Warning: Rotating object %s has X_Character movement listeners\n",
                               o_printable(m_name).c_str());
            }
        }
    }
    X_LevelRuntimeCollisionInfo record;
    setPositionAndUpdate(point, record, false);
    setOrientation(rotation);
    if (!isPlacementValid()) {
        // One refused member is enough: the flag sits at the root, so settle() takes the whole
        // hierarchy back and its parts keep their places relative to each other.
        hierarchyRoot()->m_moveAccepted = false;
    }
}

void X_LevelRuntimeFSM::settle(bool accepted)
{
    if (accepted) {
        commitPlacement();
    } else {
        restorePlacement();
    }
    for (X_LevelRuntimeFSM* child = getFirstChild(); child; child = child->getNextSibling()) {
        child->settle(accepted);
    }
}

void X_LevelRuntimeFSM::advance(const X_TimeUpdate&)
{}

bool X_LevelRuntimeFSM::isPlacementValid()
{
    return true;
}

bool X_LevelRuntimeFSM::isAnimating()
{
    return false;
}

bool X_LevelRuntimeFSM::isContinuouslyUpdated()
{
    return false;
}

// Records the placement that restorePlacement() returns to after a refused move. The members must
// already hold the accepted values when this is called.
void X_LevelRuntimeFSM::takeCommitted()
{
    m_committedAccumulated = m_accumulatedTransform;
    m_committedComposed = m_composedTransform;
    m_committedRoom = getRoom();
    m_committedPosition = getPosition();
    m_committedOrientation = getMatrix().R;
}

void X_LevelRuntimeFSM::commitPlacement()
{
    takeCommitted();
    flushPendingSourceMotion();
}

// Goes back to the last takeCommitted(). The inverse is computed anew rather than stored, and
// m_localTransform stays as advance() left it. Without a committed room the position is not put
// back, as there is nowhere to place the object.
void X_LevelRuntimeFSM::restorePlacement()
{
    m_accumulatedTransform = m_committedAccumulated;
    m_inverseAccumulated = rigidInverse(m_accumulatedTransform);
    m_composedTransform = m_committedComposed;
    if (m_committedRoom) {
        setInitialPosition(m_committedRoom, m_committedPosition, m_committedOrientation);
    }
    m_lastPosition = m_committedPosition;
    clearPendingSourceMotion();
}

void X_LevelRuntimeFSM::getPlacement(X_LevelRuntimeRoom*& room, M43& transform)
{
    room = getRoom();
    transform = getMatrix();
}

void X_LevelRuntimeFSM::transformBy(const M43& transform)
{
    X_LevelRuntimeSphereObjectBase::transformBy(transform);
    // The new transform is appended behind those before it, and the inverse must be renewed with
    // each change to stay in step. The particle systems get only the new step, not the accumulated
    // product.
    m_accumulatedTransform.multiply(m_accumulatedTransform, transform);
    m_inverseAccumulated = rigidInverse(m_accumulatedTransform);
    X_ParticleSystemReceiver::setTransform(transform);
}

// Only the empty name is an attachment point; null and every other name are refused.
// getAttachmentTransform() ignores the name and returns the default transform.
bool X_LevelRuntimeFSM::hasAttachmentPoint(const char* name)
{
    return name && name[0] == '\0';
}

void X_LevelRuntimeFSM::getReceiverPlacement(X_LevelRuntimeRoom*& room, M43& transform)
{
    getPlacement(room, transform);
}

X_LevelRuntimeFSM::M43 X_LevelRuntimeFSM::getAttachmentTransform(const char*)
{
    return M43();
}

void X_LevelRuntimeFSM::drawDebugSpheres()
{
    float radius = getRadius();
    if (isContinuouslyUpdated()) {
        const float pulse = m_parent ? m_parent->m_pulse : m_pulse;
        // The pulse is a sine between -1 and 1, so a continuously updated root of radius 1 is
        // drawn between 0.8 and 1.2. Only the drawn sphere changes, not the object's radius.
        radius += radius * pulse * 0.2f;
    }
    if (X_LevelRuntimeRoom* room = getRoom()) {
        room->addDebugSphere(getPosition(), radius, m_debugColour);
    }
    for (X_LevelRuntimeFSM* child = getFirstChild(); child; child = child->getNextSibling()) {
        child->drawDebugSpheres();
    }
}

// ---- save and load

void X_LevelRuntimeFSM::save(O_MemoryFile& file)
{
    // load() depends on this order: base chunk, the machine's own values, particles, sounds. A
    // change here needs the same change there.
    file.createChunk(kChunk, kChunkVersion);
    X_LevelRuntimeSphereObjectBase::save(file);
    // The timer runs on the wall clock: an object left idle for weeks is saved as idle for the longest time a save
    // holds, which counts as long past the time-out as its true age.
    file << m_localTransform << m_accumulatedTransform << m_awake << m_active << m_currentState
         << std::min(m_idleTimer.getAge(), X_SavedNumbers::kLargest);
    X_ParticleSystemReceiver::save(file);
    X_Receiver3DSound::save(file);
    file.closeChunk();
}

void X_LevelRuntimeFSM::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms)
{
    const std::os subject = O_STR("state machine \"%s\"", o_printable(m_name).c_str());
    O_ChunkVersions::only(kChunkVersion)
        .open<O_MemoryFileException_WrongChunk>(file, kChunk, subject.c_str(), O_ChunkVersions::Wording::HasAChunkOf);
    // The machine's own values behind the base chunk are read and checked first. The particle and sound parts then
    // read themselves in place, and the base chunk comes last: a refusal by either of the later ones puts the
    // machine back as it saved itself, so nothing changes unless the whole chunk reads.
    const unsigned baseAt = file.getPosition();
    const O_MemoryFile::Chunk base = file.peekChunk();
    if (!base.isValid() || base.getID() != X_LevelRuntimeObjectBase::kChunk) {
        O_Exception::raise<O_MemoryFileException_WrongChunk>("%s: %s has no runtime-object chunk at byte %u",
                                                             file.getFilename(), subject.c_str(), baseAt);
    }
    // Jumps over the base chunk to the machine's own values; the seek further down returns to
    // baseAt for it.
    file.skipChunk();
    X_SavedValues<O_MemoryFileException_WrongChunk> values(file, subject.c_str());
    M43 local;
    M43 accumulated;
    float idleAge = 0.0f;
    values.read(local, "local transform");
    values.read(accumulated, "accumulated transform");
    const bool awake = values.readFlag("awake flag");
    const bool active = values.readFlag("active flag");
    // A state the machine lacks has no handler: the next message to it would fail, and a save write it back.
    const std::os state = values.readName(
        "state", [this](const std::os& name) { return hasState(name); }, "which the machine lacks");
    values.read(idleAge, "idle time", X_SavedNumbers::kNotNegative);
    // The parts are kept as they save themselves and put back by their own readers, never through this load again:
    // parts whose own state their readers refuse would put themselves back without end. Put back in the handler, so
    // that the refusal keeps its text.
    O_LoadRollback rollback(
        [this](O_MemoryFile& f) {
            // The rollback has its own order, with the base part last, unlike save(). This
            // function and the one below must name the parts in the same order, or the restore
            // would read one part's data as another's.
            X_ParticleSystemReceiver::save(f);
            X_Receiver3DSound::save(f);
            X_LevelRuntimeSphereObjectBase::save(f);
        },
        [this, &rooms](O_MemoryFile& f) {
            X_ParticleSystemReceiver::load(f, rooms);
            X_Receiver3DSound::load(f, rooms);
            X_LevelRuntimeSphereObjectBase::load(f, rooms);
        });
    try {
        X_ParticleSystemReceiver::load(file, rooms);
        X_Receiver3DSound::load(file, rooms);
        // The distance is negative: with the base chunk at byte 120 and the sounds ending at 500,
        // it is -380. Both positions become signed before the subtraction, as an unsigned
        // difference would wrap round.
        file.seek(static_cast<int>(baseAt) - static_cast<int>(file.getPosition()), O_MemoryFile::kSeekCurrent);
        X_LevelRuntimeSphereObjectBase::load(file, rooms);
        // After the base chunk come the machine's own values and the two parts, all read already,
        // so they are passed over.
        file.skipChunk();
    } catch (...) {
        rollback.restore();
        throw;
    }
    rollback.commit();

    // From here on the values read earlier are only assigned; nothing was written to these members
    // while a part could still refuse the chunk.
    m_localTransform = local;
    m_accumulatedTransform = accumulated;
    m_inverseAccumulated = rigidInverse(accumulated);
    m_awake = awake;
    m_active = active;
    m_currentState = state;
    // For a machine saved as inactive the count goes on: saved after 3 idle seconds with a
    // time-out of 5, it falls asleep about 2 seconds later unless something makes it active.
    m_idleTimer.setAge(idleAge);
    m_lastPosition = getPosition();
    // Needs the loaded room, position and accumulated transform in place, so that a move refused
    // later returns to the loaded placement and not to the one before the load.
    takeCommitted();
    // Makes the next update() place the machine and its children even if it was saved asleep.
    m_touched = true;
    markMoved();
}

// ---- class-wide settings

void X_LevelRuntimeFSM::setIdleTimeout(float seconds)
{
    // Shared by all machines and read at their next updateActivity(), so a shorter time-out also
    // ends the waking time of those already idle.
    sm_idleTimeout = seconds;
}

float X_LevelRuntimeFSM::getIdleTimeout()
{
    return sm_idleTimeout;
}

void X_LevelRuntimeFSM::setDebugDisplay(bool on)
{
    sm_debugDisplay = on;
}

bool X_LevelRuntimeFSM::getDebugDisplay()
{
    return sm_debugDisplay;
}

void X_LevelRuntimeFSM::listActiveAtFrame(std::int32_t step)
{
    // Matched by equality in updateActivity(), so a step that has already passed lists nothing.
    // Only machines awake at that step appear.
    sm_listingStep = step;
    // A new request heads its own listing, even at a step number an earlier level already listed.
    sm_lastListedStep = -1;
}
