/*
 * Runs one held gun through messages and frames. init prepares the animation messages of every
 * weapon, and setWeapon then borrows one mesh and selects the messages with the same index. An
 * incoming message picks the animation and leaves its lag; the next update advances mesh and
 * message player together, and messages reaching the set can start effects or create projectiles
 * from the muzzle stored for that frame. Saving writes the state without the weapon index, so a
 * load needs the weapon selected first. Loading checks the whole chunk in read before apply
 * changes the set.
 */
#include "weapons/X_WeaponSet.h"

#include "animationmessages/X_AnimationMessages.h"

#include "audio/X_AudioImplementation.h"
#include "audio/X_Receiver3DSoundRegistration.h"
#include "effects/X_ParticleSystemImplementation.h"
#include "effects/X_ParticleSystemMessage.h"
#include "messages/X_Dump.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_SavedNumbers.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDBWeapon.h"
#include "weapons/X_ChunkCheck.h"
#include "weapons/X_ProjectileMessage.h"
#include "weapons/X_WeaponFactory.h"
#include "weapons/X_WeaponSetMessage.h"

#include "kf2/KF_ObjectAnimationLODs.h"

#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"

#include <limits>

X_REGISTER_MESSAGE_RECEIVER(X_WeaponSet, X_WeaponSetMessage_Animate, &X_WeaponSet::onAnimate, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_WeaponSet, X_WeaponSetMessage_AnimateShooting, &X_WeaponSet::onAnimateShooting, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_WeaponSet, X_WeaponSetMessage_Hide, &X_WeaponSet::onHide, nullptr);
X_REGISTER_3D_SOUND_MESSAGES(X_WeaponSet);
X_REGISTER_MESSAGE_RECEIVER(X_WeaponSet, X_ProjectileMessage_CreateProjectile, &X_WeaponSet::onCreateProjectile,
                            &X_WeaponSet::checkCreateProjectileMessage);

namespace {
// A shot repeats its flash: the running one starts over rather than a second one stacking on it.
void startWeaponSetEffect(X_WeaponSet& set, const X_ParticleSystemMessage_PlayAnimation& message)
{
    // A false result means no running effect matched, so a new one is started.
    if (!set.restartMatching(message)) {
        set.receiveStartEffect(message);
    }
}
} // namespace

X_REGISTER_MESSAGE_RECEIVER(X_WeaponSet, X_ParticleSystemMessage_PlayAnimation, &startWeaponSetEffect,
                            &X_ParticleSystemReceiver::checkStartEffect);
X_REGISTER_MESSAGE_RECEIVER(X_WeaponSet, X_ParticleSystemMessage_StopEmission,
                            &X_ParticleSystemReceiver::receiveStopAllEmissions,
                            &X_ParticleSystemReceiver::checkStopAllEmissions);

namespace {
// The projectile owner when the set has none.
constexpr int kNoOwner = 0x7fffffff;

} // namespace

X_WeaponSet::X_WeaponSet()
{
    reset();
}

X_WeaponSet::~X_WeaponSet()
{
    release();
}

// Overwrites the set's own fields without giving anything back: the mesh, the ID and the player's
// links must already be released, as release does. The owner and muzzle placement stay until the
// next update.
void X_WeaponSet::reset()
{
    m_id = X_ObjectID();
    m_ownerNumber = -1;
    m_weaponIndex = -1;
    m_mesh = nullptr;
    m_messages.clear();
    m_currentAnimation = kNoAnimation;
    m_animationTime = 0.0f;
    m_bullets = 0;
    m_shotsFired = 0;
    m_gunOffset = M43();
    m_radiusMargin = 0.0f;
    m_visible = true;
    m_zoomed = false;
    m_crosshairFlag = false;
    m_messageLag.clear();
    m_factory = nullptr;
    m_initialised = false;
}

void X_WeaponSet::init(X_WeaponFactory* factory, X_AudioImplementation* audio,
                       X_ParticleSystemImplementation* particleSystems, X_ProjectileInterface* projectiles,
                       int ownerNumber)
{
    // Makes a second init on a live set possible: the old mesh goes back to the old factory before
    // the pointer is replaced.
    release();
    resetSphere();
    setAudioImplementation(audio);
    setService(particleSystems);
    setImplementation(projectiles);
    try {
        // Set first so that the release in the catch block also undoes a half-finished init; with
        // the flag false it would skip the mesh, messages, names and ID.
        m_initialised = true;
        setSensesContacts(false);
        setTouchable(false);
        m_factory = factory;
        auto& pool = X_ObjectIDImplementation<X_WeaponSet>::instance();
        m_id = pool.allocateID(this);
        // Bound before the loop, because the messages of each weapon are built with this name
        // table.
        m_names.bind(m_id, "this");
        m_ownerNumber = ownerNumber;
        const X_SharedDBWeaponContainer& weapons = *factory->getWeapons();
        m_messages.reserve(static_cast<std::size_t>(weapons.getCount()));
        for (int i = 0; i < weapons.getCount(); ++i) {
            const X_SharedDBWeapon& weapon = *weapons.getItem(i);
            // The position in this vector must equal the weapon's index in the container, since
            // currentMessages looks up by that index.
            m_messages.push_back(
                std::make_unique<X_AnimationMessages>(*weapon.getAnimationSet(), weapon.getFullPath(), m_names));
        }
        m_player.start();
        m_player.setOwner(&m_names);
        m_player.setOwnerID(m_id);
    } catch (...) {
        release();
        throw;
    }
}

void X_WeaponSet::release()
{
    // The destructor and init call release in any state, so the set's own parts are given back
    // only after an init, while the base parts are released each time.
    if (m_initialised) {
        // Comes before the messages are destroyed and before reset: it needs the factory and the
        // weapon index, and it detaches the player from the mesh and the messages.
        releaseMesh();
        m_player.stop();
        m_messages.clear();
        m_names.removeAll();
        // The number must be freed before reset overwrites m_id.
        X_ObjectIDImplementation<X_WeaponSet>::instance().freeID(m_id);
        reset();
    }
    X_ProjectileReceiver::release();
    X_ParticleSystemReceiver::removeAll();
    X_Receiver3DSound::deinit();
    X_LevelRuntimeSphereObjectBase::release();
}

// Needs a completed init for the factory. Bullets and shots fired are left as they are; the new
// clip has to be set separately.
void X_WeaponSet::setWeapon(int weaponIndex)
{
    // The old mesh must go back under its old index, so this precedes the new assignments. If
    // getMesh throws, the set is left consistently without a weapon.
    releaseMesh();
    m_mesh = m_factory->getMesh(weaponIndex);
    m_weaponIndex = weaponIndex;
    m_radiusMargin = kRadiusMargin;
    m_player.setKeyframeObject(m_mesh);
}

void X_WeaponSet::releaseMesh()
{
    if (!m_mesh) {
        return;
    }
    // The factory is handed both index and mesh, so neither may be cleared before this call.
    m_factory->releaseMesh(m_weaponIndex, m_mesh);
    m_mesh = nullptr;
    m_weaponIndex = -1;
    m_currentAnimation = kNoAnimation;
    m_animationTime = 0.0f;
    X_ParticleSystemReceiver::releaseAllSystems();
    // The player holds the borrowed mesh and the weapon's messages and must let go of both.
    m_player.setKeyframeObject(nullptr);
    m_player.setAnimation(nullptr, 0.0f, kNoAnimation);
    // A hide applies to the weapon held at the time and must not carry over to the next one.
    m_visible = true;
}

// Does not check for an empty clip: the caller must know that a bullet is left, as
// onAnimateShooting does.
void X_WeaponSet::fireBullet()
{
    --m_bullets;
    ++m_shotsFired;
}

void X_WeaponSet::setZoomFlags(bool zoomed, bool crosshairFlag)
{
    m_zoomed = zoomed;
    m_crosshairFlag = crosshairFlag;
}

// Null when no weapon is held or the index lies beyond the parsed messages. The sign is tested
// first because -1 cast to size_t would be a huge index.
X_AnimationMessages* X_WeaponSet::currentMessages() const
{
    return m_weaponIndex >= 0 && static_cast<std::size_t>(m_weaponIndex) < m_messages.size()
               ? m_messages[static_cast<std::size_t>(m_weaponIndex)].get()
               : nullptr;
}

// Starts the player at time 0 but leaves m_animationTime alone, so callers must zero it first to
// keep mesh and messages in step.
void X_WeaponSet::play(int animation)
{
    m_currentAnimation = animation;
    m_player.setAnimation(currentMessages(), 0.0f, animation);
}

void X_WeaponSet::stopAnimation()
{
    m_currentAnimation = kNoAnimation;
    m_player.setAnimation(nullptr, 0.0f, kNoAnimation);
}

// ---- the frame

void X_WeaponSet::update(const X_TimeUpdate& timeUpdate, X_LevelRuntimeObjectBase& owner, const V3& muzzlePosition,
                         const M3& muzzleRotation)
{
    followOwner(owner, m_gunOffset, m_radiusMargin);
    // Owner and muzzle placement are stored before animate, because a projectile message handled
    // during the animation reads them.
    m_ownerPosition = owner.getPosition();
    m_muzzlePosition = muzzlePosition;
    m_muzzleRotation = muzzleRotation;
    // A waiting lag replaces the frame's time for this update. With a frame of 0.03 s and a lag of
    // 0.01 s, an animation just started at 0 goes to 0.01, not 0.03.
    if (m_messageLag.isInitialised()) {
        // A copy: the animation's own messages may bring a new lag, which the clear below must not take.
        const X_TimeUpdate lag = m_messageLag;
        animate(lag);
        m_messageLag.clear();
    } else {
        animate(timeUpdate);
    }
}

void X_WeaponSet::animate(const X_TimeUpdate& timeUpdate)
{
    const float dt = timeUpdate.getDelta();
    if (m_mesh && m_currentAnimation != kNoAnimation) {
        const float length = m_mesh->getAnimationLength(m_currentAnimation);
        m_animationTime += dt;
        // With length 1.0, time 0.98 and a step of 0.05, the sum 1.03 is cut to 1.0, so the last
        // pose is still set. A time exactly equal to the length is not finished yet and gets
        // another update.
        const bool finished = m_animationTime > length;
        if (finished) {
            m_animationTime = length;
        }
        m_mesh->setAnimationTime(m_currentAnimation, m_animationTime, nullptr);
        // Runs with the uncut step and before stopAnimation, which takes the messages away from
        // the player; the other way round, messages near the end would be lost.
        m_player.update(timeUpdate, dt);
        if (finished) {
            stopAnimation();
            m_animationTime = 0.0f;
        }
    }
    // Outside the condition, so sounds and effects go on after the animation ends or without a
    // mesh.
    update3DSounds(false, true);
    X_ParticleSystemReceiver::update(timeUpdate, true);
}

void X_WeaponSet::dump() const
{
    X_Dump::printf(" ObjectID:                 %d:%d\n", m_id.getClassID(), m_id.getObjectNumber());
    X_Dump::printf(" Weapon Mesh acquired:     %s\n", m_mesh ? "yes" : "no");
    X_Dump::printf(" Bullets left:             %d\n", m_bullets);
}

// ---- the runtime object

P_BaseObject* X_WeaponSet::getEngineObject(bool)
{
    if (!m_mesh || !m_visible || m_zoomed) {
        return nullptr;
    }
    // Placed on each request, so a gun offset set since the last update already counts.
    placeMesh(*m_mesh, m_gunOffset);
    return m_mesh;
}

int X_WeaponSet::getClassID() const
{
    return X_ObjectIDImplementation<X_WeaponSet>::getClassID();
}

std::os X_WeaponSet::describe() const
{
    return "X_WeaponSet " + m_id.describe();
}

X_WeaponSet::M43 X_WeaponSet::getAttachmentTransform(const char*)
{
    // The name is ignored: whatever the attachment, the place is the gun offset at which the mesh
    // is drawn.
    return m_gunOffset;
}

// ---- messages

void X_WeaponSet::onAnimate(const X_WeaponSetMessage_Animate& message)
{
    if (m_mesh) {
        m_animationTime = 0.0f;
        if (m_mesh->hasAnimation(message.getAnimation())) {
            play(message.getAnimation());
        } else {
            // An animation the mesh lacks ends the running one instead of letting it continue.
            stopAnimation();
        }
    }
    // Taken even without a mesh, so the next update then runs sounds and effects by this lag.
    m_messageLag = message.getTimeUpdate();
}

void X_WeaponSet::onAnimateShooting(const X_WeaponSetMessage_AnimateShooting& message)
{
    if (m_mesh) {
        m_animationTime = 0.0f;
        const int shooting = message.getShootingAnimation();
        const int empty = message.getEmptyAnimation();
        // With one bullet and both animations present, the first message fires and leaves 0
        // bullets, and the second plays the empty animation. The bullet is counted here, when the
        // shot starts, not when a projectile message arrives.
        if (m_bullets > 0 && m_mesh->hasAnimation(shooting)) {
            fireBullet();
            play(shooting);
        } else if (m_bullets == 0 && m_mesh->hasAnimation(empty)) {
            play(empty);
        } else {
            // A loaded gun without its shooting animation fires nothing and keeps the bullet.
            stopAnimation();
        }
    }
    m_messageLag = message.getTimeUpdate();
}

void X_WeaponSet::onHide(const X_WeaponSetMessage_Hide& message)
{
    // Ignored without a mesh, so an empty hand stays marked visible for its next weapon.
    if (m_mesh) {
        m_visible = !message.isHidden();
    }
}

void X_WeaponSet::checkCreateProjectileMessage(const X_ProjectileMessage_CreateProjectile& message)
{
    // A world set up without the projectile service (a tool's, a test's) fires nothing, as a character's bone shot
    // does: there is no description to check against.
    if (getImplementation()) {
        checkCreateProjectile(message);
    }
}

void X_WeaponSet::onCreateProjectile(const X_ProjectileMessage_CreateProjectile& message)
{
    // The set's own -1 is translated to the value the service is given for no owner. The last
    // argument is true only when zoomed and crosshair flag are both set.
    createProjectile(message, m_ownerNumber == -1 ? kNoOwner : m_ownerNumber, getRoom(), m_ownerPosition,
                     m_muzzlePosition, m_muzzleRotation, m_zoomed && m_crosshairFlag);
}

// ---- save and load

void X_WeaponSet::save(O_MemoryFile& file)
{
    // The order of the values is the file format and must match read. The two flags stand last
    // because older versions end before them, which lets read stop early.
    file.createChunk(kChunk, kChunkVersion);
    X_LevelRuntimeSphereObjectBase::save(file);
    file << m_currentAnimation << m_animationTime << m_bullets << m_gunOffset << m_radiusMargin << m_visible
         << m_shotsFired;
    m_player.save(file);
    X_ParticleSystemReceiver::save(file);
    X_Receiver3DSound::save(file);
    file << m_zoomed << m_crosshairFlag;
    file.closeChunk();
}

// Touches no set: it collects the values and the positions of the nested chunks, so a failure
// leaves the caller's state as it was.
X_WeaponSet::Record X_WeaponSet::read(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms)
{
    Record record;
    // Taken before the chunk is opened, so that the error message can name the byte where it
    // starts.
    const unsigned at = file.getPosition();
    record.version = O_ChunkVersions::range(1, kChunkVersion)
                         .open<O_MemoryFileException_WrongChunk>(file, kChunk, "weapon-set chunk");
    try {
        record.baseAt = file.getPosition();
        // Without a level (a carry-over) the placement and the effects are not taken, but their values are still
        // proved, against no rooms, so that a forged carry-over is refused as a forged save is.
        X_LevelRuntimeRoomContainer noRooms;
        X_LevelRuntimeRoomContainer& checkedIn = rooms ? *rooms : noRooms;
        X_ChunkCheck::checkRuntimeObject(file, "weapon set", checkedIn);
        X_SavedValues<O_MemoryFileException_WrongChunk> values(file, "weapon-set chunk");
        // Any animation of the weapon's mesh, or kNoAnimation; a time run by the frames and by messages' lags; as
        // many bullets as the weapon's clip and reload sizes make.
        file >> record.currentAnimation;
        values.read(record.animationTime, "animation time");
        file >> record.bullets;
        values.read(record.gunOffset, "gun offset");
        values.read(record.radiusMargin, "radius margin", X_SavedRange{0.0f, kRadiusMargin});
        record.visible = values.readFlag("visible flag");
        values.read(record.shotsFired, "shots fired", 0, std::numeric_limits<int>::max());
        record.playerAt = file.getPosition();
        // A throwaway player reads the nested chunk without messages. This brings out its errors
        // now and moves the file on to the effects, whose position is noted next.
        X_AnimationMessagePlayer scratchPlayer;
        scratchPlayer.load(file, nullptr);
        record.partsAt = file.getPosition();
        X_ChunkCheck::checkEffectsAndSounds(file, checkedIn);
        // A version 1 chunk ends before this flag and a version 2 chunk before the next; the
        // record then keeps false, and apply uses the version to tell that from a stored false.
        if (record.version > 1) {
            record.zoomed = values.readFlag("zoomed flag");
        }
        if (record.version > 2) {
            record.crosshairFlag = values.readFlag("crosshair flag");
        }
        // Leaves the file behind the chunk, where the caller goes on reading.
        file.skipChunk();
        return record;
    } catch (O_MemoryFileException* e) {
        // Failures of the nested parts come out as one exception type that carries the original
        // text. Exceptions of other kinds pass through unwrapped.
        O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(
            *e, "%s: weapon-set chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at,
            record.version, e->getErrorMessage());
    }
}

void X_WeaponSet::apply(O_MemoryFile& file, const Record& record, X_LevelRuntimeRoomContainer* rooms)
{
    // Remembered because the seeks below go back into the chunk. When several records are read
    // first and applied afterwards, each apply thus returns the file to where it found it.
    const unsigned end = file.getPosition();
    // Without rooms the placement, effects and sounds of the set stay as they are.
    if (rooms) {
        X_ChunkCheck::seekTo(file, record.baseAt);
        X_LevelRuntimeSphereObjectBase::load(file, *rooms);
    }
    X_ChunkCheck::seekTo(file, record.playerAt);
    // A hand without a weapon (the left one of a single gun) has no messages for the player to follow.
    m_player.load(file, currentMessages());
    if (rooms) {
        X_ChunkCheck::seekTo(file, record.partsAt);
        X_ParticleSystemReceiver::load(file, *rooms);
        X_Receiver3DSound::load(file, *rooms);
    }
    X_ChunkCheck::seekTo(file, end);
    m_currentAnimation = record.currentAnimation;
    m_animationTime = record.animationTime;
    m_bullets = record.bullets;
    m_gunOffset = record.gunOffset;
    m_radiusMargin = record.radiusMargin;
    m_visible = record.visible;
    m_shotsFired = record.shotsFired;
    // Guarded by the version so that an older chunk leaves the current flag alone instead of
    // overwriting it with the record's default.
    if (record.version > 1) {
        m_zoomed = record.zoomed;
    }
    if (record.version > 2) {
        m_crosshairFlag = record.crosshairFlag;
    }
}

void X_WeaponSet::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms)
{
    // read must finish before apply starts: a bad chunk throws here, with the set still unchanged.
    const Record record = read(file, rooms);
    apply(file, record, rooms);
}
