/*
 * Positions a small sphere along a character's aim and works out what the aim meets. place() puts
 * it into a room and moves it, keeping the transform that leads back to the start room;
 * onCollision() goes through the contacts of a move and lets each character or dynamic object
 * shorten the motion. Character contacts also settle the hit flag and the auto-aim target.
 * getEngineObject() then hands out the mesh, placed and scaled, and the chunk methods store the
 * settings that outlive a cast. setUp() has to follow reset(), which leaves the cast length at 0.
 */
#include "characters/X_Crosshair.h"

#include "characters/X_Character.h"
#include "characters/X_CharacterException.h"
#include "characters/X_DifficultyLevelInterface.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_VertexAnimationLODs.h"
#include "levelimport/X_LevelDBImportBSP.h"
#include "messages/X_Dump.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_SavedNumbers.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"

#include "O_ChunkVersions.h"
#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_String.h"
#include "P_BaseObject.h"
#include "P_VirtualObject.h"

#include <vector>

namespace {
constexpr unsigned kCrosshairChunkId = 0;
constexpr unsigned kCrosshairChunkVersion = 2;
// Written before the crosshair could be hidden.
constexpr unsigned kCrosshairChunkVersionWithoutHidden = 1;
// Nearer than this the cast origin gives no direction to face.
constexpr float kCrosshairSmallestFacing = 1.1754944e-38f;
} // namespace

X_Crosshair::X_Crosshair(Kind kind) : X_LevelRuntimeSphereObjectBase(kDefaultRadius, kFlags)
{
    reset();
    setUp(kDefaultDistance, true, kind);
}

X_Crosshair::~X_Crosshair()
{
    reset();
}

void X_Crosshair::create(Kind kind)
{
    // Releasing first drops the state of an earlier use, so create() can be called again on a
    // crosshair already set up.
    release();
    try {
        reinitialise(kDefaultRadius, kFlags);
        setUp(kDefaultDistance, true, kind);
    } catch (...) {
        release();
        throw;
    }
}

void X_Crosshair::setUp(float distance, bool smallProjectile, Kind kind)
{
    m_distance = distance;
    // Marks that there is state to undo: release() calls reset() only while this is set.
    m_active = true;
    m_kind = kind;
    setSmallProjectile(smallProjectile);
    setSensesContacts(true);
    setTouchable(false);
}

void X_Crosshair::release()
{
    if (m_active) {
        reset();
    }
    // The base is released even when the crosshair was inactive, which create() relies on if
    // reinitialise() throws before setUp() has run.
    X_LevelRuntimeSphereObjectBase::release();
}

void X_Crosshair::reset()
{
    m_active = false;
    m_visible = true;
    m_mesh = nullptr;
    m_frameTransform = M43();
    m_distance = 0.0f;
    m_drawHitGeometry = false;
    m_printHits = false;
    m_lastHitName.clear();
    m_autoAimTarget = nullptr;
    m_hitCharacter = false;
    m_autoAimAllowed = false;
    m_scaleDistance = 0.0f;
    m_screenSizeFrontLimit = 0.0f;
    m_screenSizeBackLimit = 0.0f;
    m_hidden = false;
}

void X_Crosshair::setSmallProjectile(bool small)
{
    // The mask is replaced by a single kind, so small and big exclude each other, and
    // isSmallProjectile() can read the answer back from the mask without a flag of its own.
    setCollisionMask(
        X_CollisionMask::single(small ? X_CollisionMask::kSmallProjectile : X_CollisionMask::kBigProjectile));
}

bool X_Crosshair::isSmallProjectile() const
{
    return getCollisionMask().intersects(X_CollisionMask::single(X_CollisionMask::kSmallProjectile));
}

float X_Crosshair::getMeshScale() const
{
    // Size on screen falls with distance, so scaling by distance over limit holds it at what it is
    // at the limit. With a front limit of 2 and a distance of 1 the scale is 0.5; with a back
    // limit of 10 and a distance of 20 it is 2. A distance of 0 skips this branch, so the mesh
    // never shrinks to nothing.
    if (m_scaleDistance > 0.0f && m_scaleDistance < m_screenSizeFrontLimit) {
        return m_scaleDistance / m_screenSizeFrontLimit;
    }
    if (m_screenSizeBackLimit > 0.0f && m_scaleDistance > m_screenSizeBackLimit) {
        return m_scaleDistance / m_screenSizeBackLimit;
    }
    return 1.0f;
}

// ---- in the rooms

void X_Crosshair::place(X_LevelRuntimeRoom* room, const V3& start, const V3& castOrigin, const V3& direction)
{
    if (!m_visible) {
        X_LevelRuntimeObjectBase::place(room, start + direction * m_distance, M3());
        m_frameTransform = M43();
    } else {
        // Starting at start and not at the cast origin lets the move between the two be tested for
        // collisions.
        X_LevelRuntimeObjectBase::place(room, start, M3());
        X_LevelRuntimeCollisionInfo record;
        moveTo(castOrigin, record);
        // Kept now because the next move writes its own transform into the same record.
        m_frameTransform = record.resultToStart;
        // Whatever the move to the cast origin found is dropped here.
        m_autoAimTarget = nullptr;
        m_hitCharacter = false;

        // The direction is the start room's: carried into the room the crosshair reached.
        M43 intoHere = m_frameTransform;
        // The record leads from the reached room to the start room; inverted, it leads the other
        // way. Only its rotation is applied to the direction, since an offset between rooms must
        // not bend the aim.
        intoHere.invert();
        const V3 cast = intoHere.rotateDirection(direction) * m_distance;
        moveWithoutCollisions(getPosition() + cast, record);
        M43 total;
        // Chains both moves: from the final room to the one holding the cast origin, then on to
        // the start room.
        total.multiply(record.resultToStart, m_frameTransform);
        m_frameTransform = total;

        // The second move may have changed rooms again, so the inverse is taken anew before the
        // cast origin is expressed in the final room.
        intoHere = m_frameTransform;
        intoHere.invert();
        const V3 origin = intoHere.transformPoint(castOrigin);
        const V3 towards = origin - getPosition();
        const V3* up = getRoomVector();
        // The squared length is compared. When the crosshair sits on the cast origin, or the room
        // gives no up vector, the orientation is left as it is.
        if (up && towards.dot(towards) > kCrosshairSmallestFacing) {
            setOrientationFromDirection(origin, *up);
        }
    }
    clearRoomMemberships();
    if (getRoom()) {
        addRoomMembership(getRoom(), M43());
    }
    m_drawHitGeometry = false;
    m_printHits = false;
}

void X_Crosshair::placeAt(X_LevelRuntimeRoom* room, const V3& position, const M3& orientation)
{
    X_LevelRuntimeObjectBase::place(room, position, orientation);
    clearRoomMemberships();
    if (room) {
        addRoomMembership(room, M43());
    }
}

void X_Crosshair::onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int)
{
    // Remembered so that the outlines below are drawn only if this call changed the motion.
    const V3 before = motion;
    // Copied: a step must not change the list under the walk.
    const std::vector<X_LevelRuntimeContact> contacts = gatherContacts();
    // Each contact is tested against the motion the earlier ones left, so the nearest obstacle
    // decides whatever the order: with obstacles at 12 and 5 on a motion of 20, the result is 5
    // whether 12 is met first or not at all.
    for (const X_LevelRuntimeContact& contact : contacts) {
        X_LevelRuntimeObjectBase* object = contact.getObject();
        if (object == this) {
            continue;
        }
        if (auto* character = dynamic_cast<X_Character*>(object)) {
            moveAgainstCharacter(transform, motion, *character, contact.getTransform(), info);
        } else if (auto* dynamic = dynamic_cast<X_LevelRuntimeDynamicObject*>(object)) {
            moveAgainstDynamicObject(transform, motion, *dynamic, contact.getTransform(), info);
        }
    }
    if (m_printHits && info.isHit()) {
        printHit(info);
    }
    const bool changed = motion.x != before.x || motion.y != before.y || motion.z != before.z;
    X_LevelRuntimeObjectBase* hit = info.hitObject;
    // The room is required because the outlines are drawn through it, with the object's own matrix
    // placing the polygons.
    if (m_drawHitGeometry && info.isHit() && changed && hit && hit->hasCollisionGeometry() && hit->getRoom()) {
        if (X_LevelDBImportBSP* tree = hit->getCollisionGeometry()) {
            std::vector<const X_LevelPolygon*> polygons;
            polygons.reserve(static_cast<std::size_t>(tree->getPolygonCount()));
            for (int i = 0; i < tree->getPolygonCount(); ++i) {
                polygons.push_back(&tree->getPolygon(i));
            }
            hit->getRoom()->drawPolygonOutlines(polygons, hit->getMatrix(), G_Color(128, 0, 0, 255));
        }
    }
}

void X_Crosshair::printHit(const X_LevelRuntimeCollisionInfo& record)
{
    // A hit without an object is reported as the level itself.
    std::os text("level");
    if (X_LevelRuntimeObjectBase* object = record.hitObject) {
        text = o_printable(object->getName());
        if (const X_ObjectID* id = object->getObjectID(); id && id->isValid()) {
            text += " (";
            text += id->describe();
            text += ")";
        }
    }
    // A crosshair resting on one object would otherwise print the same line for each cast; a
    // change of name or ID prints again.
    if (text != m_lastHitName) {
        m_lastHitName = text;
        X_Dump::printf("Hit %s\n", text.c_str());
    }
}

// Works in two sweeps. The first uses the reach capsule, which is the real one unless auto-aim
// enlarges it, and drops characters the motion does not come near. The second uses the real
// capsule and decides between a hit, which shortens the motion, and a near pass, which can only
// name the auto-aim target. Both happen in the crosshair's room frame.
void X_Crosshair::moveAgainstCharacter(const M43& T, V3& motion, X_Character& character, const M43& F,
                                       X_LevelRuntimeCollisionInfo& record)
{
    // The owner is left out so that its own capsule cannot stop its aim.
    if (&character.getCrosshair() == this || !character.isShapeSet()) {
        return;
    }
    float radius = character.getRadius();
    V3 halfAxis = character.getHalfAxis();
    M43 capsule = character.getMatrix();
    const bool dying = character.isDyingOrDead();
    const X_SharedDBSkin* skin = character.getSkin();
    // All four must agree: the global option, a skin, that skin's flag and the permission given to
    // this crosshair.
    const bool autoAimable = X_Character::isAutoAimOn() && skin && skin->isAutoAimTarget() && m_autoAimAllowed;
    float reachRadius = radius;
    V3 reachHalfAxis = halfAxis;
    if (dying) {
        // A body on the ground lies around its midpoint bone.
        if (const X_SharedDBSkeleton* skeleton = character.getSkeleton()) {
            radius *= skeleton->getDeadBodyCapsuleRadiusMultiplier();
            halfAxis *= skeleton->getDeadBodyCapsuleHeightMultiplier();
            KF2::KF_ObjectAnimation* bones = character.getMesh() ? character.getMesh()->getSkeleton() : nullptr;
            if (P_VirtualObject* midpoint =
                    bones ? bones->findNodeNoCase(skeleton->getDeadBodyMidpointBoneName()) : nullptr) {
                // Replaces the character's own matrix; without a mesh, skeleton or matching bone
                // the scaled capsule stays at the character's place.
                character.getObjectWorldTransform(*midpoint, capsule);
            }
        }
        // A body gets no enlarged reach, so auto-aim settings do not affect it.
        reachRadius = radius;
        reachHalfAxis = halfAxis;
    } else if (autoAimable) {
        if (const X_DifficultyLevelInterface* difficulty = character.getDifficultyLevels()) {
            reachRadius = radius * difficulty->getAutoAimCapsuleRadiusMultiplier();
            reachHalfAxis = halfAxis * difficulty->getAutoAimCapsuleHeightMultiplier();
        }
    }
    M43 placed;
    // Takes the capsule from its own space into the character's room and from there through F into
    // the crosshair's.
    placed.multiply(capsule, F);
    // Adding the crosshair's radius lets a point stand in for the sphere. With a capsule radius of
    // 0.4, a multiplier of 2 and a crosshair radius of 0.05 the reach is 0.85, while a real hit
    // needs 0.45: an aim passing 0.7 from the axis gets through here and fails the next sweep.
    if (!sweepPointAgainstCapsule(T.t, motion, placed, reachRadius + getRadius(), M3::rotate(reachHalfAxis, placed.R),
                                  nullptr, nullptr, nullptr)) {
        return;
    }
    float fraction = 1.0f;
    V3 point;
    V3 normal;
    if (sweepSphereAgainstCapsule(T.t, motion, getRadius(), placed, radius, halfAxis, &fraction, &point, &normal)) {
        // The fraction is the part of the motion before the touch: a motion of length 20 with
        // fraction 0.25 becomes 5, and the squared distance 25 is taken from the shortened motion.
        motion = motion * fraction;
        record.hitObject = &character;
        record.normal = normal;
        record.distanceSquared = motion.dot(motion);
        character.getProperties().setEnemyAiming(true);
        // A living character hit directly outranks one passed nearby, so a target named by an
        // earlier contact is withdrawn. A body stops the motion without counting as a character
        // hit.
        if (!dying) {
            m_hitCharacter = true;
            m_autoAimTarget = nullptr;
        }
        return;
    }
    const bool characterHit = dynamic_cast<X_Character*>(record.hitObject) != nullptr;
    // A character already hit in this record keeps a near pass from naming another. The dot
    // product demands that the capsule's centre lies ahead of the starting point. Of several
    // characters passed nearby, the one met last stays the target.
    if (autoAimable && !dying && !characterHit && (placed.t - T.t).dot(motion) > 0.0f) {
        m_autoAimTarget = &character;
    }
}

void X_Crosshair::moveAgainstDynamicObject(const M43& T, V3& motion, X_LevelRuntimeDynamicObject& object, const M43& F,
                                           X_LevelRuntimeCollisionInfo& record)
{
    if (object.blocksProjectiles()) {
        // The base class does the sweep and fills the record; for other objects the motion stays
        // untouched.
        X_LevelRuntimeSphereObjectBase::move(T, motion, object, F, record);
    }
}

P_BaseObject* X_Crosshair::getEngineObject(bool)
{
    if (!sm_enabled || !m_visible || m_hidden || sm_cameraPathPlaying || !m_mesh) {
        return nullptr;
    }
    // A copy, so the scale reaches the mesh but not the crosshair's own matrix. Only the axes are
    // multiplied, which leaves the position where it is.
    M43 placed = getMatrix();
    const float scale = getMeshScale();
    for (V3& row : placed.R.row) {
        row *= scale;
    }
    m_mesh->setLocalTransform(placed);
    m_mesh->invalidateMatrices();
    return m_mesh;
}

int X_Crosshair::getClassID() const
{
    return X_ObjectIDImplementation<X_Crosshair>::getClassID();
}

// ---- save games

void X_Crosshair::save(O_MemoryFile& file)
{
    // The base data comes first, and load() must read in the same order.
    X_LevelRuntimeSphereObjectBase::save(file);
    saveChunk(file);
}

void X_Crosshair::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms)
{
    X_LevelRuntimeSphereObjectBase::load(file, rooms);
    loadChunk(file);
}

void X_Crosshair::saveChunk(O_MemoryFile& file) const
{
    file.createChunk(kCrosshairChunkId, kCrosshairChunkVersion);
    // loadChunk() reads these fields in exactly this order, so a change here needs a new version
    // there. The mesh, the target and the scale distance are not stored.
    file << m_visible << m_distance << m_autoAimAllowed << m_screenSizeFrontLimit << m_screenSizeBackLimit << m_hidden;
    file.closeChunk();
}

void X_Crosshair::loadChunk(O_MemoryFile& file)
{
    // Taken before the chunk is opened, as both the rewind and the error text need the chunk's
    // beginning.
    const unsigned at = file.getPosition();
    bool visible = false;
    float distance = 0.0f;
    bool autoAimAllowed = false;
    float frontLimit = 0.0f;
    float backLimit = 0.0f;
    // Starts from the current value, which is what a version 1 chunk leaves in place.
    bool hidden = m_hidden;
    try {
        const unsigned version = O_ChunkVersions::either(kCrosshairChunkVersionWithoutHidden, kCrosshairChunkVersion)
                                     .open<X_CharacterException_Version>(file, kCrosshairChunkId, "crosshair chunk");
        // Nested so that the version is known when a read error is wrapped. Other exceptions pass
        // this handler unchanged and still reach the outer one, which rewinds the file.
        try {
            X_SavedValues<X_CharacterException_BadVector> values(file, "crosshair chunk");
            visible = values.readFlag("visible flag");
            values.read(distance, "distance");
            autoAimAllowed = values.readFlag("auto-aim allowed flag");
            values.read(frontLimit, "screen-size front limit");
            values.read(backLimit, "screen-size back limit");
            if (version != kCrosshairChunkVersionWithoutHidden) {
                hidden = values.readFlag("hidden flag");
            }
        } catch (O_MemoryFileException* e) {
            O_Exception::raiseWrapping<X_CharacterException_Version>(
                *e, "%s: crosshair chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at, version,
                e->getErrorMessage());
        }
        file.skipChunk();
    } catch (...) {
        // Every open chunk closes: the enclosing load is abandoned with the file where this chunk began.
        file.seek(static_cast<int>(at), O_MemoryFile::kSeekBegin);
        throw;
    }
    // Reached only after the chunk has been read and closed, so a failed load leaves the members
    // as they were.
    m_visible = visible;
    m_distance = distance;
    m_autoAimAllowed = autoAimAllowed;
    m_screenSizeFrontLimit = frontLimit;
    m_screenSizeBackLimit = backLimit;
    m_hidden = hidden;
    // Not part of the chunk; at 0 the mesh scale is 1 until a new distance is set.
    m_scaleDistance = 0.0f;
}
