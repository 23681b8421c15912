/*
 * Carries a projectile through its life: set up from a description, launched, moved frame by
 * frame, and released once it is finished and its effects are gone. update() cuts a frame into
 * steps; in each, moveStep() lets collide() move up to the next hit and advance() run the
 * animation, its messages and the explosion timer for the time that took. onCollision() tests the
 * path against characters, triggers and objects. Positions are in the current room's frame, while
 * the motion keeps its velocity outside it, so directions are turned between the two. A saved
 * chunk is read and checked whole before load() changes anything.
 */
#include "projectiles/X_Projectile.h"

#include "animationmessages/X_AnimationMessages.h"
#include "audio/X_AudioInterface.h"
#include "audio/X_AudioMessage.h"
#include "audio/X_Receiver3DSoundRegistration.h"
#include "camerainterface/X_CameraMessage.h"
#include "characters/X_Character.h"
#include "effects/X_DecalMessage.h"
#include "effects/X_ParticleSystemInterface.h"
#include "effects/X_ParticleSystemMessage.h"
#include "messages/X_Dump.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_SavedNumbers.h"
#include "messages/X_TimeUpdate.h"
#include "projectiles/X_ProjectileMeshFactory.h"
#include "runtime/X_LevelRuntimeAreaHit.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelItemMessage.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "scripting/X_LevelRuntimeTrigger.h"
#include "shareddb/X_SharedDBProjectile.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"
#include "weapons/X_ChunkCheck.h"
#include "weapons/X_ProjectileMessage.h"

#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_ObjectAnimationLODs.h"
#include "kf2/KF_VertexAnimationLODs.h"

#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"
#include "O_Random.h"
#include "O_String.h"
#include "P_VirtualObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// A mesh of the pool borrowed for one look at the description's animations or textures.
class LentProjectileMesh
{
public:
    // The mesh goes back to the factory when the object leaves its scope, also when a check raises
    // an exception in between.
    explicit LentProjectileMesh(X_ProjectileMeshFactory& factory) : m_factory(factory), m_mesh(factory.allocate()) {}
    ~LentProjectileMesh() { m_factory.release(m_mesh); }
    // Two copies would both give the same mesh back to the pool.
    LentProjectileMesh(const LentProjectileMesh&) = delete;
    LentProjectileMesh& operator=(const LentProjectileMesh&) = delete;
    KF2::KF_ObjectAnimationLODs* operator->() const { return m_mesh; }
    KF2::KF_ObjectAnimationLODs* get() const { return m_mesh; }

private:
    X_ProjectileMeshFactory& m_factory;
    KF2::KF_ObjectAnimationLODs* m_mesh;
};

float sProjectileDebrisSteepness = 67.0f;
bool sProjectileExplosionSpheres = false;

// Mostly compared with squared lengths, so it catches a movement that is practically zero and not
// one that is merely short.
constexpr float kProjectileSmallestMove = std::numeric_limits<float>::min();
constexpr float kProjectileDegreesPerRadian = 57.295776f;
// Compared with a squared length: a normal shorter than 0.001 counts as none.
constexpr float kProjectileSmallNormal = 1.0e-6f;

using PV3 = M_Vector3Template<float>;

PV3 normalisedOrZero(PV3 v)
{
    return v.normalize();
}

// Whether the segment from start along delta passes within radius of centre.
bool segmentPassesWithin(const PV3& start, const PV3& delta, const PV3& centre, float radius)
{
    // Finds the point of the segment nearest to the centre. With start (0,0,0), delta (10,0,0),
    // centre (4,3,0) and radius 3, t is 40/100 = 0.4, the nearest point lies 3 away, and 9 <= 9
    // counts as a hit. The clamp keeps the point between the two ends, and a delta of length 0
    // tests the start alone.
    const float length2 = delta.dot(delta);
    float t = 0.0f;
    if (length2 > 0.0f) {
        t = std::clamp((centre - start).dot(delta) / length2, 0.0f, 1.0f);
    }
    const PV3 nearest = start + delta * t - centre;
    return nearest.dot(nearest) <= radius * radius;
}

// v without its part along up; an up vector of length 0 has no part to take away.
PV3 withoutPartAlong(const PV3& v, const PV3& up)
{
    const float upSquared = up.dot(up);
    if (upSquared <= 0.0f) {
        return v;
    }
    // Dividing by the squared length means that up need not be a unit vector. For v (1,2,0) and up
    // (0,2,0) the factor is 4/4 = 1, which leaves (1,0,0).
    return v - up * (v.dot(up) / upSquared);
}

} // namespace

X_REGISTER_MESSAGE_RECEIVER(X_Projectile, X_CameraMessage_AnimateParented, &X_Projectile::onAnimateParented,
                            &X_CameraReceiver::checkAnimateParented);
X_REGISTER_MESSAGE_RECEIVER(X_Projectile, X_CameraMessage_AnimateInPlace, &X_CameraReceiver::animateInPlace,
                            &X_CameraReceiver::checkAnimateInPlace);
X_REGISTER_MESSAGE_RECEIVER(X_Projectile, X_ProjectileMessage_CreateProjectile, &X_Projectile::onCreateProjectile,
                            &X_Projectile::checkCreateProjectileHere);
X_REGISTER_MESSAGE_RECEIVER(X_Projectile, X_DecalMessage_CreateDecal, &X_Projectile::onCreateDecal,
                            &X_DecalReceiver::checkCreateDecal);
// These two messages are registered without a check function. Their handlers test for themselves
// that the projectile is in a room.
X_REGISTER_MESSAGE_RECEIVER(X_Projectile, X_ProjectileMessage_Explosion, &X_Projectile::onExplosion, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_Projectile, X_ProjectileMessage_AlertEnemies, &X_Projectile::onAlertEnemies, nullptr);

X_REGISTER_MESSAGE_RECEIVER(X_Projectile, X_LevelItemMessage_CreateLevelItem, &X_Projectile::onCreateLevelItem,
                            &X_Projectile::checkCreateLevelItemHere);
X_REGISTER_MESSAGE_RECEIVER(X_Projectile, X_ParticleSystemMessage_PlayAnimation,
                            &X_ParticleSystemReceiver::receiveStartEffect, &X_ParticleSystemReceiver::checkStartEffect);
X_REGISTER_MESSAGE_RECEIVER(X_Projectile, X_ParticleSystemMessage_StopEmission,
                            &X_ParticleSystemReceiver::receiveStopAllEmissions,
                            &X_ParticleSystemReceiver::checkStopAllEmissions);
X_REGISTER_3D_SOUND_MESSAGES(X_Projectile);

X_Projectile::X_Projectile() = default;

X_Projectile::~X_Projectile()
{
    reset();
}

// ---- set-up

void X_Projectile::init(const X_ProjectileServices& services, const X_SharedDBProjectile* description,
                        X_ProjectileMeshFactory* meshFactory)
{
    // Clears any earlier set-up first. It has to come before the services are set, because reset()
    // releases those as well.
    reset();
    try {
        X_Receiver3DSound::setAudioImplementation(services.audio);
        X_ParticleSystemReceiver::setService(services.particles);
        X_CameraReceiver::setImplementation(services.cameras);
        X_ProjectileReceiver::setImplementation(services.projectiles);
        X_LevelItemReceiver::setImplementation(services.levelItems);
        X_DecalReceiver::setImplementation(services.decals);
        initFromDescription(description, meshFactory, true);
    } catch (...) {
        // If the failure came from initFromDescription(), that has already reset once. The second
        // call does no harm, as the guarded part of reset() is skipped, and it covers a failure
        // while the services were being set.
        reset();
        throw;
    }
}

void X_Projectile::initLike(const X_Projectile& other)
{
    reset();
    try {
        X_Receiver3DSound::setAudioImplementation(other.getAudioImplementation());
        X_ParticleSystemReceiver::copyFrom(other);
        X_CameraReceiver::copy(other);
        X_ProjectileReceiver::copy(other);
        X_LevelItemReceiver::copy(other);
        X_DecalReceiver::copy(other);
        // The description and mesh factory are shared with the other projectile, so the costly
        // checks made by init() are not repeated. The other one must be set up already, since its
        // description is used without a null test.
        initFromDescription(other.m_description, other.m_meshFactory, false);
    } catch (...) {
        reset();
        throw;
    }
}

void X_Projectile::initFromDescription(const X_SharedDBProjectile* description, X_ProjectileMeshFactory* meshFactory,
                                       bool check)
{
    try {
        // Set before anything else can fail: reset() gives back the ID, the messages and the
        // animation player only when this flag is on, and the handler below relies on that.
        m_initialised = true;
        m_description = description;
        m_meshFactory = meshFactory;
        X_LevelRuntimePointObjectBase::reinitialise(0);
        setSensesContacts(true);
        setTouchable(false);
        setValidatePlacement(false);
        setCollisionsEnabled(true);

        m_id = X_ObjectIDImplementation<X_Projectile>::instance().allocateID(this);
        // The messages parsed further down look names up in this table, so "this" must be bound
        // before them.
        m_localNames.bind(m_id, "this");

        // A resting piece of debris must be able to fall again when its support goes.
        if (check && description->isDebris() && description->getGravityMultiplier() == 0.0f) {
            O_Exception::raise<X_ProjectileException_NoGravityInDebrisProjectile>(
                "Projectile \"%s\": Debris projectile can't have 0 gravity multiplier",
                o_printable(description->getName()).c_str());
        }
        // Made before any message is parsed, so a description whose mesh does not fit is refused
        // early.
        if (check) {
            checkAnimations();
            checkTextureNames();
        }
        m_animationMessages = std::make_unique<X_AnimationMessages>(*description->getAnimationSet(),
                                                                    description->getFullPath(), m_localNames);
        // The player must be running before the first setAnimation(), which passes the animation
        // on to a running player only.
        m_player.start();
        m_player.setOwner(&m_localNames);
        m_player.setOwnerID(m_id);
        setAnimation(kFlight);

        const char* sender = X_ObjectIDImplementationBase::getObjectName(m_id);
        for (int i = 0; i < description->getDecalMessageCount(); ++i) {
            // Parsed once and kept for the projectile's lifetime, so that a hit only has to send
            // it. releaseMessages() gives these pointers back.
            m_decalMessages.push_back(
                X_Message::parseOrReportWithNames(description->getDecalMessage(i).c_str(), m_localNames, sender));
        }
        for (int i = 0; i < description->getSniperMessageCount(); ++i) {
            m_sniperMessages.push_back(
                X_Message::parseOrReportWithNames(description->getSniperMessage(i).c_str(), m_localNames, sender));
        }
        for (int i = 0; i < description->getCharacterHitMessageCount(); ++i) {
            m_characterHitMessages.push_back(X_Message::parseOrReportWithNames(
                description->getCharacterHitMessage(i).c_str(), m_localNames, sender));
        }
    } catch (...) {
        reset();
        throw;
    }
}

void X_Projectile::releaseMessages()
{
    for (std::vector<X_Message*>* list : {&m_decalMessages, &m_sniperMessages, &m_characterHitMessages}) {
        for (X_Message* message : *list) {
            X_Message::release(message);
        }
        // Emptied so that a later reset cannot release the same messages twice.
        list->clear();
    }
}

void X_Projectile::reset()
{
    if (m_initialised) {
        X_ParticleSystemReceiver::releaseAllSystems();
        X_Receiver3DSound::removeAllSounds();
        // The borrowed mesh goes back through m_meshFactory, so this has to happen before that
        // pointer is cleared below.
        releaseEngineObject();
        releaseMessages();
        m_player.stop();
        m_animationMessages.reset();
        m_localNames.removeAll();
        // The set-up can fail before an ID was allocated; then there is none to free.
        if (m_id.isValid()) {
            X_ObjectIDImplementation<X_Projectile>::instance().freeID(m_id);
        }
        m_id.invalidate();
        m_motion.clear();
    }
    m_description = nullptr;
    m_meshFactory = nullptr;
    m_owner = X_ProjectileInterface::kNoOwner;
    clearFlightState();
    // Stands for no frame at all, so the next update() is not taken for a repeated one.
    m_lastUpdateFrame = -1;
    m_initialised = false;
    // From here on the releases also run for a projectile that was not fully set up, because
    // init() sets the services before the initialised flag goes on.
    X_LevelRuntimePointObjectBase::release();
    X_Receiver3DSound::deinit();
    X_ParticleSystemReceiver::removeAll();
    X_CameraReceiver::release();
    X_ProjectileReceiver::release();
    X_LevelItemReceiver::release();
    X_DecalReceiver::release();
}

void X_Projectile::clearFlightState()
{
    m_age = 0.0f;
    m_finished = false;
    m_animationTime = 0.0f;
    m_animationLength = 0.0f;
    m_animationIndex = kFlight;
    m_hasHitCharacter = false;
    m_impactRecorded = false;
    m_impactMaterial = nullptr;
    m_impactTransform = M43::identity();
    m_impactDirection = V3();
    m_ricochetCount = 0;
    m_visible = true;
    m_movedThisFrame = false;
    m_triggersHitLastStep.clear();
    m_triggersHitThisStep.clear();
}

// ---- flight

X_Projectile::V3 X_Projectile::randomUnitVector()
{
    // 2/32766, not 2/32767: the draws never reach +1, as the sequences of saved games expect.
    constexpr float kScale = 6.1038882e-5f;
    for (;;) {
        // One statement each, z first: the order of a call's arguments is the compiler's choice, and every build
        // must take the same numbers from the one generator in the same order, or a game plays otherwise.
        const float z = O_Random::rand() * kScale - 1.0f;
        const float y = O_Random::rand() * kScale - 1.0f;
        const float x = O_Random::rand() * kScale - 1.0f;
        const V3 v(x, y, z);
        // Points outside the unit ball are thrown away, as keeping them would favour the
        // directions towards the corners of the cube. The point at the centre is refused too,
        // since it has no direction and would divide by zero. About half of the points pass, so
        // the count of numbers drawn varies from call to call.
        const float squared = v.dot(v);
        if (squared > 0.0f && squared <= 1.0f) {
            return v * (1.0f / std::sqrt(squared));
        }
    }
}

void X_Projectile::launch(int owner, const V3& gravity, X_LevelRuntimeRoom* room, const V3& validPosition,
                          const V3& startPosition, const M3& aim)
{
    clearMovementSources();
    const X_SharedDBProjectile& d = *m_description;
    X_CollisionMask mask = X_CollisionMask::single(d.isSmallProjectile() ? X_CollisionMask::kSmallProjectile
                                                                         : X_CollisionMask::kBigProjectile);
    // Holds up to the first hit of the flight, where collide() clears the flag again.
    mask.set(X_CollisionMask::kSmallProjectilePenetrates, true);
    setCollisionMask(mask);

    m_owner = owner;
    // Comes before setAnimation(), which fills in the animation length that this sets to 0.
    clearFlightState();
    setAnimation(kFlight);
    m_lastUpdateFrame = -1;

    // The start may lie behind a wall or in another room. The projectile is therefore placed at a
    // position that is known to be valid and moved from there, so the move finds out where it
    // really ends up.
    place(room, validPosition, M3::identity());
    {
        X_LevelRuntimeCollisionInfo record;
        move(startPosition, record, true);
        updateRoomMemberships();
        // Only reported here. collide() finishes a projectile that is outside its room after a
        // move.
        if (isInRoom() && !getRoom()->containsPoint(getPosition())) {
            X_Dump::printf("X_Projectile::moveFromValidPositionToStartPosition(): Out of room's bounding box\n");
        }
    }

    V3 direction;
    if (d.isRandomizeDirection()) {
        // A random direction replaces the description's direction, its spread and the aim
        // altogether.
        direction = randomUnitVector();
    } else {
        direction = normalisedOrZero(d.getDirection());
        // The spread is drawn before its direction, in a statement of its own (see randomUnitVector).
        const float spread = O_Random::rand() * d.getAccuracy() * 1.2207404e-8f;
        const V3 deviation = randomUnitVector() * spread;
        direction = normalisedOrZero(direction + deviation);
        direction = normalisedOrZero(M3::rotate(direction, aim));
    }
    // Spreads the speed evenly to both sides. With a speed of 50 and a random part of 0.1, a draw
    // of 0 gives t = -0.1 and a speed of 45, while a draw of 32767 gives about 55. This draw
    // follows those of the direction, and the order matters for the same reason as in
    // randomUnitVector().
    const float t = O_Random::rand() * d.getSpeedRandom() * 6.1037019e-5f - d.getSpeedRandom();
    const V3 velocity = direction * (d.getSpeed() * (1.0f + t));

    m_motion.start(gravity * d.getGravityMultiplier());
    m_motion.setVelocity(velocity);

    if (isInRoom()) {
        const V3 up = *getRoomVector();
        // The orientation is set in the room's frame, so the velocity is turned into it first.
        const V3 roomVelocity = M3::rotate(velocity, *getRoomTransform());
        V3 look;
        if (d.usesLookAt()) {
            look = roomVelocity;
        } else if (d.isRandomizeRotation()) {
            look = withoutPartAlong(randomUnitVector(), up);
        } else {
            // Without its upward part the direction keeps the mesh upright. A shot straight up
            // leaves nothing over, and then the orientation stays as place() set it.
            look = withoutPartAlong(roomVelocity, up);
        }
        if (look.dot(look) > 0.0f) {
            setOrientationFromDirection(getPosition() + look, up);
        }
    }
    // The flight starts with both sets empty, whatever the move from the valid position has
    // recorded, so the first step compares with nothing.
    m_triggersHitLastStep.clear();
    m_triggersHitThisStep.clear();
}

void X_Projectile::faceAlong(const V3& direction)
{
    // Takes a direction in the velocity's frame, not the room's. A zero direction leaves the
    // orientation alone, since there is nothing to face.
    if (isInRoom() && direction.dot(direction) > 0.0f) {
        setOrientationFromDirection(getPosition() + M3::rotate(direction, *getRoomTransform()), *getRoomVector());
    }
}

void X_Projectile::firstUpdate(const X_TimeUpdate& lag, bool sniperMode)
{
    if (!m_sniperMessages.empty()) {
        if (sniperMode) {
            sendAll(m_sniperMessages);
        }
        // Makes update() skip the next frame: set to 101 in frame 100, it lets the call in frame
        // 101 return at once. This wait applies to any projectile with sniper messages, also when
        // they were not sent because sniper mode is off.
        m_lastUpdateFrame = getGameFrameNumber() + 1;
        return;
    }
    update(lag);
}

void X_Projectile::update(const X_TimeUpdate& update)
{
    const int frame = getGameFrameNumber();
    // At most one update is done per game frame, so a projectile already moved by firstUpdate() is
    // not moved a second time when the regular update comes round in that frame.
    if (frame == m_lastUpdateFrame) {
        return;
    }
    m_lastUpdateFrame = frame;
    m_movedThisFrame = false;

    const X_SharedDBProjectile& d = *m_description;
    // A delayed explosion is left out of this short cut, because its timer advances only through
    // moveStep().
    if (d.isDebris() && isRestAnimationOver() && !d.isDelayedExplosion()) {
        // Resting debris does not move: only its effects and sounds run on where it lies.
        X_ParticleSystemReceiver::update(update, false);
        update3DSounds(false, false);
        return;
    }

    float remaining = update.getDelta();
    float toDo = update.getDelta();
    // A long frame is cut into steps of at most 1.0. A delta of 2.5 that starts at time T gives
    // steps of 1.0, 1.0 and 0.5 starting at T, T + 1 and T + 2. A projectile that finishes on the
    // way takes no further steps.
    while (toDo > 1.0f && !m_finished) {
        moveStep(X_TimeUpdate(1.0f, update.getTime() + update.getDelta() - toDo, update.getScale()), &remaining);
        toDo -= 1.0f;
    }
    if (toDo > 0.0f && !m_finished) {
        moveStep(X_TimeUpdate(toDo, update.getTime() + update.getDelta() - toDo, update.getScale()), &remaining);
    }

    const float speed = std::sqrt(m_motion.getVelocity().dot(m_motion.getVelocity()));
    // Projectiles too fast to be seen are not drawn. The time scale counts: a speed of 200 at
    // scale 0.1 compares as 20, so with a limit of 50 the projectile shows in slow motion but not
    // at full speed.
    m_visible = d.getVisibilityMaximumSpeed() >= speed * update.getScale();
    if (!m_finished && m_visible && d.usesLookAt() && speed > 0.0f) {
        faceAlong(m_motion.getVelocity());
    }
    // After a move the projectile is left as a member of its current room alone.
    if (m_movedThisFrame && isInRoom()) {
        clearRoomMemberships();
        addRoomMembership(getRoom(), M43::identity());
    }
    X_ParticleSystemReceiver::update(update, true);
    update3DSounds(false, true);
}

float X_Projectile::animationLengthOf(int index) const
{
    // An animation the mesh lacks is over at once.
    if (!m_meshFactory) {
        return 0.0f;
    }
    const LentProjectileMesh mesh(*m_meshFactory);
    return mesh->hasAnimation(index) ? mesh->getAnimationLength(index) : 0.0f;
}

void X_Projectile::checkAnimations() const
{
    if (!m_meshFactory) {
        return;
    }
    // Longer than the longest frame a mesh may have: an animation of one frame is over before it is seen.
    constexpr float kShortestAnimation = 0.1f;
    const X_SharedDBProjectile& d = *m_description;
    // Indexed by the animation number itself, so the order of the entries must follow the
    // constants from kFlight to kRest. A plain projectile needs only the first, one with a delayed
    // explosion all four.
    const bool required[] = {
        true,
        d.isDelayedExplosion(),
        d.isDelayedExplosion() || d.isCollisionExplosion(),
        d.isDelayedExplosion() || d.isDebris(),
    };
    const LentProjectileMesh mesh(*m_meshFactory);
    for (int index = kFlight; index <= kRest; ++index) {
        // Exactly 0.1 is still too short. An animation that is not required may be missing; it is
        // then treated as having length 0.
        if (required[index] && !(mesh->hasAnimation(index) && mesh->getAnimationLength(index) > kShortestAnimation)) {
            O_Exception::raise<X_ProjectileException_AnimationNotDefined>(
                "Animation index %d, obligatory for projectile \"%s\" was not defined or shorter than maximum frame "
                "length",
                index, o_printable(d.getName()).c_str());
        }
    }
}

void X_Projectile::checkTextureNames() const
{
    if (!m_meshFactory) {
        return;
    }
    const LentProjectileMesh mesh(*m_meshFactory);
    for (int i = 0; i < m_description->getTextureAnimationCount(); ++i) {
        const std::os& name = m_description->getTextureAnimationName(i);
        // Checked here so that getEngineObject() can later set the times by name without looking
        // whether the mesh knows them.
        if (!mesh->hasTextureAnimation(name)) {
            O_Exception::raise<X_ProjectileException_InvalidTextureName>(
                "TextureName \"%s\" in [textureanimation] not found from the mesh of projectile \"%s\"",
                o_printable(name).c_str(), o_printable(m_description->getName()).c_str());
        }
    }
}

P_BaseObject* X_Projectile::getEngineObject(bool)
{
    // The mesh of the previous call goes back first, so a projectile holds at most one at a time.
    // The pointer returned is therefore good only until the next call or releaseEngineObject(),
    // and the caller must not release it.
    releaseEngineObject();
    if (m_finished || !m_visible || !m_meshFactory) {
        return nullptr;
    }
    m_mesh = m_meshFactory->allocate();
    m_mesh->setLocalTransform(getMatrix());
    m_mesh->invalidateMatrices();
    if (m_mesh->hasAnimation(m_animationIndex)) {
        m_mesh->setAnimationTime(m_animationIndex, m_animationTime, nullptr);
    }
    for (int i = 0; i < m_description->getTextureAnimationCount(); ++i) {
        // Texture animations run on the projectile's age, so they go on without a break when the
        // mesh animation changes and starts again from 0.
        m_mesh->setTextureAnimationTime(m_description->getTextureAnimationName(i), m_age);
    }
    return m_mesh;
}

void X_Projectile::releaseEngineObject()
{
    if (m_mesh) {
        m_meshFactory->release(m_mesh);
        m_mesh = nullptr;
    }
}

void X_Projectile::setAnimation(int index)
{
    m_animationIndex = index;
    m_animationTime = 0.0f;
    if (!m_meshFactory) {
        // Without meshes an animation has no length, so an explosion ends as soon as it starts.
        m_animationLength = 0.0f;
        return;
    }
    // The message player takes the animation's timing from a mesh of the pool, lent for the moment.
    const LentProjectileMesh mesh(*m_meshFactory);
    KF2::KF_ObjectAnimationLODs* timing = mesh.get();
    m_animationLength = timing->hasAnimation(index) ? timing->getAnimationLength(index) : 0.0f;
    if (m_player.isRunning()) {
        m_player.setKeyframeObject(timing->hasAnimation(index) ? timing : nullptr);
        m_player.setAnimation(m_animationMessages.get(), 0.0f, index);
        // The mesh returns to the pool at the end of this method and may serve another projectile
        // next, so the player must not keep it.
        m_player.setKeyframeObject(nullptr);
    }
}

void X_Projectile::advance(const X_TimeUpdate& step, float lag)
{
    const X_SharedDBProjectile& d = *m_description;
    float delta = step.getDelta();
    float time = step.getTime();
    // One part of the step: the bound messages of the span are sent, each lagging by what is left of the frame.
    const auto play = [&](float span) {
        if (m_player.isRunning()) {
            m_player.update(X_TimeUpdate(span, time, step.getScale()), lag);
        }
        time += span;
        lag = std::max(0.0f, lag - span);
        delta -= span;
    };
    // Splits the step at whatever comes first, the explosion or the end of the animation. With age
    // 1.8, delay 2.0, a step of 0.5 and a long flight animation, 0.2 is played as flight, the
    // explosion starts, and the other 0.3 belongs to it. If the explosion lasts only 0.2, the
    // projectile is finished at age 2.2 and the last 0.1 is dropped.
    while (delta > 0.0f) {
        const float left = m_animationLength - m_animationTime;
        const bool endsInStep = m_animationTime < m_animationLength && m_animationTime + delta >= m_animationLength;
        const float untilExplosion = d.getExplosionDelay() - m_age;
        // An animation that ends before the explosion is due is dealt with first, and the
        // explosion is looked at again on the next pass. Once the age has reached the delay this
        // cannot hold again, so the explosion does not start twice.
        if (untilExplosion > 0.0f && (!endsInStep || untilExplosion <= left) && delta >= untilExplosion &&
            d.isDelayedExplosion() && m_animationIndex != kExplosion) {
            m_age += untilExplosion;
            m_animationTime += untilExplosion;
            // The old animation's messages up to this moment go out before the new animation is
            // set.
            play(untilExplosion);
            setAnimation(kExplosion);
            continue;
        }
        if (endsInStep) {
            m_age += left;
            m_animationTime += left;
            play(left);
            // A bounce goes back to flight and an explosion ends the projectile. Flight and rest
            // are left at their end: their time then runs on past the length, so the end is not
            // met a second time.
            if (m_animationIndex == kBounce) {
                setAnimation(kFlight);
            } else if (m_animationIndex == kExplosion) {
                setFinished(true);
                return;
            }
            continue;
        }
        m_animationTime += delta;
        m_age += delta;
        play(delta);
        break;
    }
    // An explosion without frames of its own is over as soon as it starts.
    if (m_animationIndex == kExplosion && m_animationTime >= m_animationLength) {
        setFinished(true);
    }
}

void X_Projectile::moveStep(const X_TimeUpdate& step, float* remaining)
{
    X_TimeUpdate T(step.getDelta(), step.getTime(), step.getScale());
    float before = T.getDelta();
    // An exploding projectile stays where it is; only its animation goes on, through the call
    // after the loop.
    bool moving = !isExploding();
    bool penetrated = false;
    int collisions = 0;
    const X_SharedDBProjectile& d = *m_description;

    while (T.getDelta() > 0.0f && moving && !m_finished) {
        // On a hit, collide() shortens T to the time up to the impact. On false T is left whole
        // and is played after the loop.
        if (!collide(T, moving, penetrated)) {
            break;
        }
        // Stops a projectile caught between surfaces from bouncing without end inside a single
        // step.
        if (++collisions >= kMaximumCollisionsPerStep) {
            X_Dump::printf("Projectile \"%s\": too many collisions(%d); Projectile REMOVED!\n",
                           o_printable(d.getName()).c_str(), kMaximumCollisionsPerStep);
            clearMovementSources();
            setFinished(true);
            break;
        }
        if (m_ricochetCount >= kMaximumRicochets) {
            X_Dump::printf("Projectile \"%s\": ricoched already %d times (stopped)\n", o_printable(d.getName()).c_str(),
                           m_ricochetCount);
        }
        advance(T, *remaining);
        // Hitting a quarter of the way through a step of 0.1 leaves T at 0.025. That much is
        // played, and the next pass starts with the other 0.075 at the moment of the impact.
        before = std::max(0.0f, before - T.getDelta());
        *remaining = std::max(0.0f, *remaining - T.getDelta());
        T = X_TimeUpdate(before, T.getTime() + T.getDelta(), T.getScale());
        // A projectile that went through the surface keeps its flight animation. For the others
        // the new animation is set after advance(), so the time up to the hit still belongs to the
        // old one.
        if (!penetrated && !m_finished) {
            if (d.isCollisionExplosion()) {
                moving = false;
                setAnimation(kExplosion);
            } else {
                setAnimation(moving ? kBounce : kRest);
            }
        }
        if (T.getDelta() == 0.0f) {
            break;
        }
    }
    if (!m_finished) {
        advance(T, *remaining);
    }
}

bool X_Projectile::collide(X_TimeUpdate& step, bool& moving, bool& penetrated)
{
    if (!isInRoom()) {
        setFinished(true);
        return false;
    }
    const X_SharedDBProjectile& d = *m_description;
    V3 displacement;
    m_motion.step(displacement, step);
    // The motion works outside the room's frame, while move() and the collision normal use it.
    displacement = M3::rotate(displacement, *getRoomTransform());
    const float length2 = displacement.dot(displacement);
    if (length2 <= kProjectileSmallestMove) {
        return false;
    }
    m_movedThisFrame = true;
    const V3 p0 = getPosition();
    // Remembered because move() can lead to hitCharacter(), which sets the flag. The comparison
    // further down tells a character hit in this move from an earlier one.
    const bool hadHitCharacter = m_hasHitCharacter;
    // The projectile moves by itself again, so an object it was resting on must no longer carry
    // it.
    clearMovementSources();
    X_LevelRuntimeCollisionInfo record;
    const bool hit = move(p0 + displacement, record, true);
    // hitCharacter() puts the victim into m_owner while the move runs. The true shooter comes back
    // here, before the rest of the hit is worked out.
    if (m_ownerLentToVictim) {
        m_owner = m_ownerBeforeCharacterHit;
        m_ownerLentToVictim = false;
    }
    bool result = false;
    if (!hit) {
        // A decal asked for after a free move must not land on the surface of an earlier hit.
        m_impactRecorded = false;
    } else {
        X_CollisionMask mask = getCollisionMask();
        mask.clear(X_CollisionMask::kSmallProjectilePenetrates);
        setCollisionMask(mask);
        const V3 n = record.normal;
        const float normal2 = n.dot(n);
        result = true;
        if (normal2 < kProjectileSmallNormal) {
            X_Dump::printf("WARNING: Projectile collision normal = (%.3f %.3f %.3f)\n", n.x, n.y, n.z);
        }
        // An impact frame built on no normal would be NaN all through: no decal then.
        const bool usableNormal = normal2 >= kProjectileSmallNormal;

        const float length = std::sqrt(length2);
        const V3 travelledVector = record.position - p0;
        // The path up to the hit is limited to the planned length, so the share of time below
        // cannot exceed the whole step. A planned 10 with the hit at 4 turns a delta of 0.05 into
        // 0.02.
        const float travelled = std::min(std::sqrt(travelledVector.dot(travelledVector)), length);
        step = X_TimeUpdate(step.getDelta() * travelled / length, step.getTime(), step.getScale());
        if (usableNormal) {
            recordImpact(record);
        } else {
            m_impactRecorded = false;
        }

        penetrated = false;
        const X_SharedDBSurfaceMaterial* material = record.polygonMaterial;
        // The projectile goes on with its velocity unchanged and spends the rest of the step
        // behind the surface. Objects that report no polygon material do not come through here.
        if (d.isSmallProjectile() && material && material->getSmallProjectilePenetrates()) {
            sendAll(m_decalMessages);
            penetrated = true;
        } else {
            const V3& velocity = m_motion.getVelocity();
            const float speed = std::sqrt(velocity.dot(velocity));
            const V3 w = M3::rotate(velocity * -1.0f, *getRoomTransform());
            // The angle between the path and the surface: 90 is head-on and 0 is grazing. A cosine
            // of 0.5 to the normal is 60 degrees from it and so 30 from the surface. Without speed
            // or a usable normal the 90 stays, which counts as head-on. The clamp keeps rounding
            // from giving acos a value outside its range.
            float angle = 90.0f;
            if (speed > 0.0f && usableNormal) {
                const float c = std::clamp(w.dot(n) / (std::sqrt(normal2) * std::sqrt(w.dot(w))), -1.0f, 1.0f);
                angle = 90.0f - std::acos(c) * kProjectileDegreesPerRadian;
            }
            const bool ricochet = speed > 0.0f && d.getRicochetMinimumSpeed() < speed &&
                                  angle < d.getRicochetMaximumAngle() && m_ricochetCount < kMaximumRicochets;
            bool bounces = ricochet;
            // These kinds also bounce when the hit is too slow or too steep for a ricochet, until
            // they meet ground.
            if (!ricochet && (d.isDebris() || d.isDelayedExplosion() || d.isRicochetUntilOnGround())) {
                const V3& up = *getRoomVector();
                // Ground is a surface less steep than the limit, met from above. For unit vectors
                // and the default of 67 degrees, the dot product must exceed about 0.39, so a
                // floor with 1.0 passes and a wall with 0 does not.
                const bool ground = up.dot(n) > std::cos(getDebrisMaximumSteepness() / kProjectileDegreesPerRadian) &&
                                    displacement.dot(n) <= kProjectileSmallestMove;
                bounces = !ground;
            }
            if (bounces) {
                const V3 v = M3::rotate(velocity, *getRoomTransform());
                // Mirrors the velocity at the surface: (3,-4,0) on a floor with normal (0,1,0)
                // becomes (3,4,0), and a multiplier of 0.5 then gives (1.5,2,0). The normal must
                // have length 1 for this. The result is turned back out of the room's frame for
                // the motion.
                V3 r = n * (2.0f * -v.dot(n)) + v;
                r *= d.getRicochetSpeedMultiplier();
                m_motion.setVelocity(M3::rotate(r, *getRoomAxes()));
                ++m_ricochetCount;
            } else {
                // The step has been cut to the impact by now, so the sum is the projectile's age
                // at the moment it hits.
                if (d.isDelayedExplosion() && d.getExplosionDelay() > step.getDelta() + m_age) {
                    // One that hit a character in this move flies on off it.
                    moving = m_hasHitCharacter != hadHitCharacter;
                } else if (d.isCollisionExplosion()) {
                    // The move step starts the explosion.
                } else if (d.isDebris()) {
                    moving = false;
                } else {
                    sendAll(m_decalMessages);
                    setFinished(true);
                }
                if (!moving && record.hitObject) {
                    // What the projectile came to rest on will carry it along from now on, through
                    // onMovementSourceMoved().
                    record.hitObject->addMovementListener(this);
                }
            }
        }
    }
    if (isInRoom() && !getRoom()->containsPoint(getPosition())) {
        setFinished(true);
    }
    return result;
}

void X_Projectile::recordImpact(const X_LevelRuntimeCollisionInfo& record)
{
    m_impactMaterial = record.polygonMaterial;
    // The normal must have a usable length, which collide() has made sure of.
    const V3 normal = V3(record.normal).normalize();
    const M3& R = getMatrix().R;
    const V3 second(R.row[1].x, R.row[1].y, R.row[1].z);
    const V3 third(R.row[2].x, R.row[2].y, R.row[2].z);
    const float s = second.dot(normal);
    // Picks an axis of the projectile that is not close to parallel with the normal, since the
    // cross product below would vanish otherwise. A normal along the second axis gives s = 1 and
    // takes the third axis; one at right angles to it gives s = 0 and takes the second.
    const V3 auxiliary = s > 0.5f ? third : (s >= -0.5f ? second : third * -1.0f);
    V3 tangent = normal.cross(auxiliary);
    V3 bitangent = tangent.cross(normal);
    // Orthonormalised in order, so a tangent from a nearly parallel auxiliary axis still ends square.
    tangent = (tangent - normal * tangent.dot(normal)).normalize();
    bitangent = (bitangent - normal * bitangent.dot(normal) - tangent * bitangent.dot(tangent)).normalize();
    // The surface normal is the second row of the frame, between the tangent and the bitangent.
    m_impactTransform = M43(tangent.x, tangent.y, tangent.z, normal.x, normal.y, normal.z, bitangent.x, bitangent.y,
                            bitangent.z, 0.0f, 0.0f, 0.0f);
    // The recorded position is that of the projectile, whose radius is taken off to reach the
    // surface itself.
    m_impactTransform.t = record.position - normal * X_LevelRuntimePointObjectBase::kRadius;
    // Points back along the flight. It uses the velocity before the hit, because collide() changes
    // the velocity only after this call. Unlike the impact frame, it is not turned into the room's
    // frame.
    m_impactDirection = (m_motion.getVelocity() * -1.0f).normalize();
    m_impactRecorded = true;
}

void X_Projectile::sendAll(const std::vector<X_Message*>& messages)
{
    for (X_Message* message : messages) {
        // The messages stay in their list after sending, so a projectile that passes through
        // several surfaces can send them each time.
        X_MessageQueue::send(message, m_id, &m_localNames);
    }
}

void X_Projectile::setFinished(bool finished)
{
    m_finished = finished;
    if (finished) {
        // No new particles appear, so the systems still running can die out, which canBeReleased()
        // waits for.
        X_ParticleSystemReceiver::stopAllEmissions();
    }
}

bool X_Projectile::canBeReleased() const
{
    // A finished projectile has to be kept as long as one of its particle systems is left, or the
    // effect would be cut off.
    return m_finished && X_ParticleSystemReceiver::getCount() == 0;
}

void X_Projectile::release()
{
    // Attached sounds stop with the projectile; floating ones play on where they were started.
    X_Receiver3DSound::removeAllSounds();
    X_ParticleSystemReceiver::releaseAllSystems();
    // Both directions of the link are cut, so no object goes on carrying this projectile and none
    // is carried by it. The set-up from init(), with its ID and parsed messages, is kept for
    // another launch.
    clearMovementSources();
    clearMovementListeners();
    if (isInRoom()) {
        removeFromLevel();
    }
}

void X_Projectile::restartWithVelocity(const V3& velocity)
{
    // The age is not touched, so a delayed explosion still goes off at the time first set, however
    // often the projectile is sent off anew. The record of a character hit is kept too.
    setAnimation(kFlight);
    m_ricochetCount = 0;
    m_visible = true;
    m_motion.setVelocity(velocity);
    m_motion.setGrounded(false);
}

void X_Projectile::setDebrisMaximumSteepness(float degrees)
{
    // One value for all projectiles, which collide() reads at each hit, so a change also affects
    // those already in flight.
    sProjectileDebrisSteepness = degrees;
}

float X_Projectile::getDebrisMaximumSteepness()
{
    return sProjectileDebrisSteepness;
}

void X_Projectile::setShowExplosionSpheres(bool on)
{
    sProjectileExplosionSpheres = on;
}

bool X_Projectile::isShowingExplosionSpheres()
{
    return sProjectileExplosionSpheres;
}

bool X_Projectile::hasAttachmentPoint(const char* name)
{
    // A projectile has no named points. The empty name stands for the projectile itself, which is
    // why getAttachmentTransform() answers with the identity.
    return name && name[0] == '\0';
}

void X_Projectile::getReceiverPlacement(X_LevelRuntimeRoom*& room, M43& transform)
{
    // Outside a room both arguments are left as they were, so the caller has to set them
    // beforehand.
    if (isInRoom()) {
        room = getRoom();
        transform = getMatrix();
    }
}

X_Projectile::M43 X_Projectile::getAttachmentTransform(const char*)
{
    return M43::identity();
}

void X_Projectile::transformBy(const M43& transform)
{
    X_LevelRuntimePointObjectBase::transformBy(transform);
    // The particle systems are told of the change of frame as well, so they stay with the
    // projectile.
    X_ParticleSystemReceiver::setTransform(transform);
}

void X_Projectile::onMovementSourceMoved(X_LevelRuntimeObjectBase*, const V3& delta)
{
    if (isInRoom()) {
        X_LevelRuntimeCollisionInfo record;
        // Carries a resting projectile along by the same distance as the object under it.
        setPositionAndUpdate(getPosition() + delta, record, false);
    }
}

void X_Projectile::onCollision(const M43& startTransform, V3& delta, X_LevelRuntimeCollisionInfo& info, int repeatPass)
{
    const bool repeated = repeatPass != 0;
    // Pass 0 starts a new set of triggers, and at its end that set becomes the last step's. A
    // repeated pass therefore compares with what pass 0 found and does not fire the same trigger
    // again.
    if (!repeated) {
        m_triggersHitThisStep.clear();
    }
    V3 direction = getMotionVector();
    if (direction.dot(direction) <= kProjectileSmallestMove) {
        // Without any motion the third axis of the projectile serves as the direction for sorting.
        direction = getMatrix().R.row[2];
    }
    direction.normalize();

    struct Candidate
    {
        X_LevelRuntimeObjectBase* object;
        M43 transform;
        float key;
    };
    std::vector<Candidate> candidates;
    // An object can be a member of several of the rooms the projectile is in. Only the first link
    // found is used, so it is hit once at most.
    std::set<X_LevelRuntimeObjectBase*> seen;
    for (int i = 0; i < getRoomMembershipCount(); ++i) {
        M43 membership;
        X_LevelRuntimeRoom* room = getRoomMembership(i, &membership);
        for (X_LevelRuntimeRoomMembership* link = room ? room->getFirstObjectLink() : nullptr; link;
             link = link->getNext()) {
            X_LevelRuntimeObjectBase* other = link->getObject();
            // Other projectiles are not touchable: a crowd of shots does not test itself against itself.
            if (!other || other == this || !other->isTouchable() || !other->getObjectID() ||
                !seen.insert(other).second) {
                continue;
            }
            M43 C;
            // Leads from the frame of the object's room through the membership into the
            // projectile's frame, in which all candidates are compared.
            C.multiply(link->getTransform(), membership);
            candidates.push_back({other, C, (C.transformPoint(other->getPosition()) - getPosition()).dot(direction)});
        }
    }
    // Nearest first along the flight. A hit on a character shortens delta, so whatever is tested
    // afterwards sees only the path up to it: a trigger well behind the victim is not fired.
    // Candidates at equal distance keep the order in which they were found.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.key < b.key; });
    for (const Candidate& c : candidates) {
        if (auto* character = dynamic_cast<X_Character*>(c.object)) {
            if (characterIsCandidate(*character, c.transform, startTransform.t, delta)) {
                hitCharacter(startTransform, delta, *character, c.transform, info, repeated);
            }
        } else if (auto* trigger = dynamic_cast<X_LevelRuntimeTrigger*>(c.object)) {
            hitTrigger(startTransform, delta, *trigger, c.transform, info, repeated);
        } else if (auto* object = dynamic_cast<X_LevelRuntimeDynamicObject*>(c.object)) {
            // A cheap test against the object's bounding sphere, widened by the projectile's own
            // radius, comes before the test against its geometry.
            if (object->isTouchable() && object->blocksProjectiles() && object->hasCollisionGeometry() &&
                segmentPassesWithin(startTransform.t, delta, c.transform.transformPoint(object->getPosition()),
                                    object->getBoundingRadius() + X_LevelRuntimePointObjectBase::kRadius)) {
                hitDynamicObject(startTransform, delta, *object, c.transform, info, repeated);
            }
        }
    }
    if (!repeated) {
        std::swap(m_triggersHitLastStep, m_triggersHitThisStep);
    }
}

bool X_Projectile::characterIsCandidate(X_Character& character, const M43& characterTransform, const V3& start,
                                        const V3& delta)
{
    const X_SharedDBProjectile& d = *m_description;
    // The shooter is not hit by his own projectile, debris hurts nobody, and a projectile that has
    // already hit one character passes by the others.
    if (!character.isTouchable() || character.getActivator().getObjectNumber() == m_owner || !d.damagesCharacter() ||
        !character.hasProjectileCollisions() || d.isDebris() || m_hasHitCharacter) {
        return false;
    }
    V3 centre = character.getPosition();
    float radius = character.getBoundingRadius();
    const X_SharedDBSkeleton* skeleton = character.getSkeleton();
    // A body on the ground lies around its midpoint bone, not around the standing capsule; out of the scene there
    // is no skeleton to place it and no skin to hit.
    KF2::KF_ObjectAnimation* bones = character.getMesh() ? character.getMesh()->getSkeleton() : nullptr;
    P_VirtualObject* midpoint =
        bones && skeleton ? bones->findNodeNoCase(skeleton->getDeadBodyMidpointBoneName()) : nullptr;
    if (character.isDyingOrDead() && midpoint) {
        M43 bone;
        character.getObjectWorldTransform(*midpoint, bone);
        centre = bone.t;
        radius = character.getRadius() * skeleton->getDeadBodyCapsuleRadiusMultiplier();
    }
    // Only a coarse test with a sphere; hitCharacter() asks the skin itself and may still find no
    // hit.
    return segmentPassesWithin(start, delta, characterTransform.transformPoint(centre), radius);
}

void X_Projectile::hitCharacter(const M43& startTransform, V3& delta, X_Character& character,
                                const M43& objectTransform, X_LevelRuntimeCollisionInfo& info, bool)
{
    // The skin answers in the character's own room frame.
    M43 toCharacterRoom = objectTransform;
    toCharacterRoom.invert();
    float fraction = 1.0f;
    V3 point;
    V3 normal;
    std::os bone;
    if (!character.hitTestSkin(toCharacterRoom.transformPoint(startTransform.t),
                               toCharacterRoom.transformPoint(startTransform.t + delta), &fraction, &point, &normal,
                               &bone)) {
        return;
    }
    // Cuts the move off at the skin. With a fraction of 0.25 a quarter of the path is left, and
    // that is what the later candidates and the impulse below are given.
    delta = delta * fraction;
    X_LevelRuntimeRoom* characterRoom = character.getRoom();
    info = X_LevelRuntimeCollisionInfo(point, normal, objectTransform, &character,
                                       characterRoom ? characterRoom->getLevelDBRoom() : nullptr, delta.dot(delta),
                                       nullptr);

    const X_SharedDBProjectile& d = *m_description;
    // Bodies and dying characters get no impulse, but takeProjectileHit() below is called for them
    // too.
    if (!character.isDyingOrDead()) {
        // The character is thrown back towards the shooter, level with the ground.
        const V3 back = normalisedOrZero(withoutPartAlong(delta, *getRoomVector()) * -1.0f);
        character.getProperties().setHitImpulse(toCharacterRoom.rotateDirection(back));
    }
    int deathCause = X_Character::kHitPlain;
    switch (d.getDeathCause()) {
    case X_SharedDBProjectile::DeathCause::ProjectileCause1:
        deathCause = X_Character::kHitProjectileCause1;
        break;
    case X_SharedDBProjectile::DeathCause::Blast:
        deathCause = X_Character::kHitBlast;
        break;
    case X_SharedDBProjectile::DeathCause::ProjectileCause3:
        deathCause = X_Character::kHitProjectileCause3;
        break;
    default:
        break;
    }
    // The shooter may be gone by now: then nobody is blamed.
    X_Character* attacker = m_owner == X_ProjectileInterface::kNoOwner
                                ? nullptr
                                : X_ObjectIDImplementation<X_Character>::instance().getObject(m_owner);
    character.takeProjectileHit(d.getDamage(), deathCause, attacker, bone);

    // An exploding projectile is not used up by the hit: it flies on or goes off by its own rules.
    // Any other sends its character-hit messages and is finished.
    if (!d.isCollisionExplosion() && !d.isDelayedExplosion()) {
        if (!m_ownerLentToVictim) {
            // Kept so that collide() can put the shooter back after the move. The flag keeps a
            // second call from storing the victim as the shooter.
            m_ownerBeforeCharacterHit = m_owner;
            m_ownerLentToVictim = true;
        }
        // While this holds, a projectile created by onCreateProjectile() belongs to the victim,
        // and characterIsCandidate() then leaves that character out.
        m_owner = character.getActivator().getObjectNumber();
        sendAll(m_characterHitMessages);
        setFinished(true);
    }
    // Set for exploding projectiles as well, so the same flight does not hurt a second character
    // by direct contact.
    m_hasHitCharacter = true;
}

void X_Projectile::hitDynamicObject(const M43& startTransform, V3& delta, X_LevelRuntimeDynamicObject& object,
                                    const M43& objectTransform, X_LevelRuntimeCollisionInfo& info, bool)
{
    X_LevelRuntimePointObjectBase::move(startTransform, delta, object, objectTransform, info, true);
    // The move is tested for every object near the path, so damage is dealt only when it really
    // ended on this one.
    if (!m_description->isDebris() && m_description->damagesCharacter() && info.hitObject == &object) {
        object.takeDamage(m_description->getDamage());
    }
}

void X_Projectile::hitTrigger(const M43& startTransform, V3& delta, X_LevelRuntimeTrigger& trigger,
                              const M43& objectTransform, X_LevelRuntimeCollisionInfo&, bool)
{
    if (trigger.getActivationType() != X_LevelRuntimeTrigger::kProjectileCollision || m_description->isDebris() ||
        !m_description->damagesCharacter()) {
        return;
    }
    if (!segmentPassesWithin(startTransform.t, delta, objectTransform.transformPoint(trigger.getPosition()),
                             trigger.getBoundingRadius())) {
        return;
    }
    m_triggersHitThisStep.insert(&trigger);
    // Fires on entering only. A projectile inside the trigger during steps 1, 2 and 3 fires it in
    // step 1; after a step outside it can fire again. The path is not shortened, so a trigger does
    // not stop the projectile.
    if (!m_triggersHitLastStep.contains(&trigger)) {
        trigger.fire(nullptr);
    }
}

int X_Projectile::getClassID() const
{
    return X_ObjectIDImplementation<X_Projectile>::getClassID();
}

// ---- messages

int X_Projectile::checkCreateProjectileHere(const X_ProjectileMessage_CreateProjectile& message) const
{
    return X_ProjectileReceiver::checkCreateProjectile(message);
}

void X_Projectile::onCreateProjectile(const X_ProjectileMessage_CreateProjectile& message)
{
    // Released projectiles have no place to fire from.
    if (!isInRoom()) {
        return;
    }
    // The new projectile inherits the owner, so its hits are put down to the same character. The
    // present position serves both as the valid position and as the start.
    createProjectile(message, m_owner, getRoom(), getPosition(), getPosition(), getMatrix().R, false);
}

void X_Projectile::onCreateDecal(const X_DecalMessage_CreateDecal& message)
{
    // Needs a recorded impact: without one there is no surface frame to put the decal on.
    if (m_impactRecorded && isInRoom()) {
        createDecal(message, getRoom(), m_impactTransform, m_impactMaterial, m_impactDirection);
    }
}

void X_Projectile::checkCreateLevelItemHere(const X_LevelItemMessage_CreateLevelItem& message) const
{
    X_LevelItemReceiver::checkCreateLevelItem(message);
}

void X_Projectile::onCreateLevelItem(const X_LevelItemMessage_CreateLevelItem& message)
{
    // A released projectile has no place to drop anything.
    if (isInRoom()) {
        X_LevelItemReceiver::createLevelItem(message, getRoom(), getPosition(), getMatrix());
    }
}

void X_Projectile::onExplosion(const X_ProjectileMessage_Explosion& message)
{
    // A released projectile (in no room) has nowhere to burst.
    if (!isInRoom()) {
        return;
    }
    const V3 centre = getPosition();
    X_AreaHitDescription hit;
    hit.centre = &centre;
    hit.innerRadius = message.getInnerRadius();
    hit.outerRadius = message.getOuterRadius();
    hit.innerValue = message.getInnerDamage();
    hit.outerValue = message.getOuterDamage();
    hit.explosionDeath = message.isExplosionDeath();
    hit.directional = message.isDirectional();
    hit.sparesAttacker = message.sparesAttacker();
    hit.ignoresDodgeImmortality = message.ignoresDodgeImmortality();
    hit.projectile = m_description;
    X_ObjectID attacker;
    std::int32_t characterClass = 0;
    // The owner is kept as a bare object number, and a full ID needs the class of characters as
    // well. With no owner the ID keeps its default value.
    if (m_owner != X_ProjectileInterface::kNoOwner &&
        X_ObjectIDImplementationBase::getClassID("X_Character", characterClass)) {
        attacker = X_ObjectID(characterClass, m_owner);
    }
    applyAreaHit(&attacker, getRoom(), hit);
    if (sProjectileExplosionSpheres) {
        getRoom()->addDebugSphere(centre, hit.outerRadius, kExplosionSphereColour);
    }
}

void X_Projectile::onAlertEnemies(const X_ProjectileMessage_AlertEnemies& message)
{
    if (isInRoom()) {
        alertObjectsInRadius(getRoom(), getPosition(), message.getRadius());
    }
}

void X_Projectile::onAnimateParented(const X_CameraMessage_AnimateParented& message)
{
    animateParented(message, this);
}

// ---- save

void X_Projectile::save(O_MemoryFile& file)
{
    // readProjectile() reads in exactly this order, so a new field has to be added in both places
    // and the chunk version raised.
    file.createChunk(kChunk, kChunkVersion);
    X_LevelRuntimePointObjectBase::save(file);
    m_player.save(file);
    m_motion.save(file);
    file << m_age << m_finished << m_hasHitCharacter << m_animationTime << m_animationLength << m_animationIndex
         << m_ricochetCount << m_visible << m_impactRecorded << m_movedThisFrame;
    std::os ownerName;
    std::int32_t characterClass = 0;
    if (m_owner != X_ProjectileInterface::kNoOwner &&
        X_ObjectIDImplementationBase::getClassID("X_Character", characterClass)) {
        // The owner is saved by name, because the object number may mean another character when
        // the game is loaded. If the character has gone, the name stays empty.
        if (const char* name = X_ObjectIDImplementationBase::getObjectName(X_ObjectID(characterClass, m_owner))) {
            ownerName = name;
        }
    }
    file << ownerName;
    X_ParticleSystemReceiver::save(file);
    X_Receiver3DSound::save(file);
    file << static_cast<int>(m_triggersHitLastStep.size());
    for (X_LevelRuntimeTrigger* trigger : m_triggersHitLastStep) {
        // Saved so that a projectile inside a trigger does not fire it again right after loading.
        file << trigger->getName();
    }
    file.closeChunk();
}

namespace {
// A projectile's chunk as read and checked whole: its own fields, and where the nested chunks that its parts read
// start. Every nested chunk has been read into a scratch object, so the parts' loads that follow change the
// projectile only once nothing else can fail.
struct SavedProjectile
{
    unsigned baseAt = 0;
    unsigned playerAt = 0;
    unsigned partsAt = 0;
    unsigned fieldsEnd = 0;
    X_BallisticMotion motion;
    float age = 0.0f;
    bool finished = false;
    bool hasHitCharacter = false;
    float animationTime = 0.0f;
    float animationLength = 0.0f;
    int animationIndex = 0;
    int ricochetCount = 0;
    bool visible = true;
    bool impactRecorded = false;
    bool movedThisFrame = false;
    std::os ownerName;
    std::vector<std::os> triggerNames;
};

// Opens the chunk and leaves the position behind its fields, inside it.
SavedProjectile readProjectile(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms)
{
    // Versions from 1 up to the present one are accepted.
    const unsigned version =
        O_ChunkVersions::range(1, X_Projectile::kChunkVersion)
            .open<O_MemoryFileException_WrongChunk>(file, X_Projectile::kChunk, "X_Projectile chunk");
    SavedProjectile saved;
    saved.baseAt = file.getPosition();
    if (!file.peekChunk().isValid()) {
        O_Exception::raise<O_MemoryFileException_ShortRead>("%s: X_Projectile chunk at byte %u holds no point chunk",
                                                            file.getFilename(), saved.baseAt);
    }
    X_ChunkCheck::checkRuntimeObject(file, "X_Projectile", rooms);
    saved.playerAt = file.getPosition();
    {
        // The player's data is read into a throwaway player, so that an unreadable chunk shows up
        // before the projectile's own player is touched.
        X_AnimationMessagePlayer scratchPlayer;
        scratchPlayer.load(file, nullptr);
    }
    saved.motion.load(file);
    X_SavedValues<O_MemoryFileException_WrongChunk> values(file, "X_Projectile chunk");
    // The age and the animation's time only grow from 0; the length is the mesh's, whatever its keyframe file says.
    values.read(saved.age, "age", X_SavedNumbers::kNotNegative);
    saved.finished = values.readFlag("finished flag");
    saved.hasHitCharacter = values.readFlag("has hit character flag");
    values.read(saved.animationTime, "animation time", X_SavedNumbers::kNotNegative);
    values.read(saved.animationLength, "animation length");
    // Limited to the known animations, as the number is later used to pick one from the mesh.
    values.read(saved.animationIndex, "animation", X_Projectile::kFlight, X_Projectile::kRest);
    values.read(saved.ricochetCount, "ricochet count", 0, X_Projectile::kMaximumRicochets);
    saved.visible = values.readFlag("visible flag");
    saved.impactRecorded = values.readFlag("impact recorded flag");
    saved.movedThisFrame = values.readFlag("moved this frame flag");
    // The character who fired, none once it has gone: a name the level lacks stood for nobody in any game.
    saved.ownerName = values.readName("owner", [](const std::os& name) {
        X_ObjectID id;
        return name.empty() ||
               (X_ObjectIDImplementationBase::getObjectID(name.c_str(), id) &&
                id.getClassID() == X_ObjectIDImplementation<X_Character>::getClassID() &&
                X_ObjectIDImplementation<X_Character>::instance().getObject(id.getObjectNumber()));
    });
    saved.partsAt = file.getPosition();
    X_ChunkCheck::checkEffectsAndSounds(file, rooms);
    // Version 1 has no list of triggers. The names then stay empty, and the first step after
    // loading treats each trigger it meets as new.
    if (version >= 2) {
        const unsigned count = file.readCount(4, "X_Projectile triggers");
        for (unsigned i = 0; i < count; ++i) {
            saved.triggerNames.push_back(values.readName("trigger", [&rooms](const std::os& name) {
                return dynamic_cast<X_LevelRuntimeTrigger*>(rooms.findObjectByName(name)) != nullptr;
            }));
        }
    }
    saved.fieldsEnd = file.getPosition();
    return saved;
}
} // namespace

void X_Projectile::checkChunk(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms)
{
    readProjectile(file, rooms);
    // The result is dropped, as only the exceptions matter here. readProjectile() stops inside the
    // chunk, so the rest has to be skipped to leave it.
    file.skipChunk();
}

void X_Projectile::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms)
{
    // The first pass goes through the whole chunk without changing this projectile. The seeks that
    // follow return to the nested chunks, and each part now reads its own for real.
    const SavedProjectile saved = readProjectile(file, rooms);
    X_ChunkCheck::seekTo(file, saved.baseAt);
    X_LevelRuntimePointObjectBase::load(file, rooms);
    X_ChunkCheck::seekTo(file, saved.playerAt);
    // Needs the messages made by initFromDescription(), so the projectile must be set up before it
    // is loaded.
    m_player.load(file, m_animationMessages.get());
    X_ChunkCheck::seekTo(file, saved.partsAt);
    X_ParticleSystemReceiver::load(file, rooms);
    X_Receiver3DSound::load(file, rooms);
    // Goes behind everything the first pass has read before leaving the chunk, so the position
    // does not depend on where the parts stopped.
    X_ChunkCheck::seekTo(file, saved.fieldsEnd);
    file.skipChunk();

    m_motion = saved.motion;
    m_age = saved.age;
    m_finished = saved.finished;
    m_hasHitCharacter = saved.hasHitCharacter;
    m_animationTime = saved.animationTime;
    m_animationLength = saved.animationLength;
    m_animationIndex = saved.animationIndex;
    m_ricochetCount = saved.ricochetCount;
    m_visible = saved.visible;
    m_impactRecorded = saved.impactRecorded;
    m_movedThisFrame = saved.movedThisFrame;
    m_triggersHitLastStep.clear();
    for (const std::os& name : saved.triggerNames) {
        if (auto* trigger = dynamic_cast<X_LevelRuntimeTrigger*>(rooms.findObjectByName(name))) {
            m_triggersHitLastStep.insert(trigger);
        }
    }
    m_impactMaterial = nullptr;
    m_impactTransform = M43::identity();
    m_owner = X_ProjectileInterface::kNoOwner;
    X_ObjectID ownerID;
    // Turns the saved name back into the number the character has in this game. An empty name
    // leaves the projectile without an owner.
    if (!saved.ownerName.empty() && X_ObjectIDImplementationBase::getObjectID(saved.ownerName.c_str(), ownerID)) {
        m_owner = ownerID.getObjectNumber();
    }
    // The frame stored before loading means nothing now, so the first update afterwards must not
    // be skipped because of it.
    m_lastUpdateFrame = -1;
}
