// What an enemy knows of its target: the line of fire along its aim, hearing by distance per activation group,
// sight by a probe fired at a random point of the target's body, and the interest that outlasts both; with the
// target queries these tests and the behaviours' conditions share, and the two probes.

#include "ai/navigation/Duskfall_AIMovementTarget.h"

#include "characters/X_AimSetup.h"
#include "characters/X_Character.h"
#include "levelimport/X_LevelDBImportExit.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeExit.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"

#include "G_Color.h"
#include "O_Random.h"

#include <cmath>
#include <vector>

namespace {

// Timers below this count as run out, which also takes in tiny positive remainders.
constexpr float kPerceptionSmallestNormal = 1.1754944e-38f;
constexpr float kPerceptionScanPeriod = 0.2f;
// A character whose axis the line passes within this many radii counts as in the line.
constexpr float kPerceptionBodyWidening = 1.7f;

using PerceptionV3 = M_Vector3Template<float>;

// The aiming point's offset of the skeleton, between crouching and standing by the crouching ratio.
PerceptionV3 perceptionAimingOffset(const X_Character& character)
{
    // A ratio of 1 gives the crouching offset and 0 the standing one. With heights 1.0 and 1.6, a
    // ratio of 0.25 gives 1.0 + 0.6 * 0.75 = 1.45.
    const X_SharedDBSkeleton* skeleton = character.getSkeleton();
    if (!skeleton) {
        return PerceptionV3(0.0f, 0.0f, 0.0f);
    }
    const PerceptionV3& crouching = skeleton->getCrouchingAimingPointOffset();
    const PerceptionV3& standing = skeleton->getDefaultAimingPointOffset();
    return crouching + (standing - crouching) * (1.0f - character.getProperties().getCrouchingRatio());
}

PerceptionV3 perceptionAimDirection(const X_Character& character)
{
    // The direction is in the character's own axes, so the caller has to rotate it. Without an aim
    // setup it is straight ahead.
    const X_AimSetup* aim = character.getAimSetup();
    return aim ? aim->getAimDirection() : PerceptionV3(0.0f, 0.0f, 1.0f);
}

} // namespace

int Duskfall_AIMovementTarget::LineOfSightTestPoint::getClassID() const
{
    return X_ObjectIDImplementation<LineOfSightTestPoint>::getClassID();
}

// Of the contacts gathered here only dynamic objects are stepped against, and the probe itself is
// left out.
void Duskfall_AIMovementTarget::LineOfSightTestPoint::onCollision(const M43& transform, V3& motion,
                                                                  X_LevelRuntimeCollisionInfo& info, int)
{
    // Copied: the step against one object must not move the list under the walk.
    const Duskfall_AIContactCopy contacts(m_contacts, gatherContacts());
    for (const X_LevelRuntimeContact& contact : contacts.list()) {
        X_LevelRuntimeObjectBase* object = contact.getObject();
        if (object != this && dynamic_cast<X_LevelRuntimeDynamicObject*>(object)) {
            move(transform, motion, *object, contact.getTransform(), info);
        }
    }
}

void Duskfall_AIMovementTarget::LineOfSightTestPoint::move(const M43& T, V3& motion, X_LevelRuntimeObjectBase& object,
                                                           const M43& F, X_LevelRuntimeCollisionInfo& record)
{
    X_LevelRuntimePointObjectBase::move(T, motion, object, F, record, true);
}

int Duskfall_AIMovementTarget::CanShootTestPoint::getClassID() const
{
    return X_ObjectIDImplementation<CanShootTestPoint>::getClassID();
}

// Characters never stop this probe: the motion goes on unchanged and no hit is recorded for them.
// So the characters in contact along the line are all weighed, and the nearest is kept.
void Duskfall_AIMovementTarget::CanShootTestPoint::onCollision(const M43& transform, V3& motion,
                                                               X_LevelRuntimeCollisionInfo&, int)
{
    const Duskfall_AIContactCopy contacts(m_contacts, gatherContacts());
    const int characterClass = X_ObjectIDImplementation<X_Character>::getClassID();
    for (const X_LevelRuntimeContact& contact : contacts.list()) {
        X_LevelRuntimeObjectBase* object = contact.getObject();
        // The class identity names a character: the cast needs no look at the type, which a crowd would pay for
        // every pair.
        if (object != this && object->getClassID() == characterClass) {
            onCharacterContact(transform, motion, *static_cast<X_Character*>(object), contact.getTransform());
        }
    }
}

// Runs its tests from cheap to costly: who the character is, a bounding sphere, the distance, and
// only then the sweep against the capsule. The results build up in the probe's members, so they
// must be reset before each shot.
void Duskfall_AIMovementTarget::CanShootTestPoint::onCharacterContact(const M43& T, const V3& motion,
                                                                      X_Character& character, const M43& F)
{
    if (&character == owner || !owner || owner->isDyingOrDead() || character.isDyingOrDead()) {
        return;
    }
    const X_SharedDBSkin* skin = character.getSkin();
    if (!skin) {
        return;
    }
    const float r = skin->getCapsuleRadius();
    // Half the length of the capsule's inner axis, between the centres of its round ends. A
    // capsule from 0 to 1.8 with radius 0.3 gives 0.6, and a bounding radius of 1.7 * 0.3 + 0.6 =
    // 1.11. For a squat capsule the value can be negative, hence the absolute value in the bound.
    const float h = (skin->getCapsuleTop() - skin->getCapsuleBottom()) * 0.5f - r;
    // Most of a crowd is far from the line: the bounding test spares them the rest, which would find no contact.
    if (!pathMayReachSphere(T.t, motion, F.transformPoint(character.getPosition()),
                            kPerceptionBodyWidening * r + std::fabs(h))) {
        return;
    }
    V3 where;
    // If the rooms aren't joined the distance stays at the largest value, which is also where the
    // nearest distance starts, so the strict test below rejects the character.
    float d2 = kLargest;
    if (positionInRoom(character.getRoom(), character.getPosition(), owner->getRoom(), where)) {
        d2 = (where - owner->getPosition()).dot(where - owner->getPosition());
    }
    if (!(d2 < nearestDistanceSquared)) {
        return;
    }
    M43 capsule;
    capsule.multiply(character.getMatrix(), F);
    const V3 halfAxis = M3::rotate(V3(0.0f, h, 0.0f), capsule.R);
    if (sweepPointAgainstCapsule(T.t, motion, capsule, kPerceptionBodyWidening * r, halfAxis, nullptr, nullptr,
                                 nullptr)) {
        // Overwritten with each nearer character, so the end result speaks for the nearest alone:
        // someone standing behind the designated target doesn't block the shot.
        blockedByOther = &character != designatedTarget;
        nearestCharacter = &character;
        nearestDistanceSquared = d2;
    }
}

// The line of fire is kept up even without a target, since it also finds other characters in the
// way. Perception needs a target.
void Duskfall_AIMovementTarget::update(const X_TimeUpdate& timeUpdate)
{
    updateLineOfFire(timeUpdate);
    if (m_targetCharacter) {
        updatePerception(timeUpdate);
    }
}

// Sends the probe from the aiming point along the aim, stores the line and whether somebody else
// stands in it, and marks the character it found.
void Duskfall_AIMovementTarget::updateLineOfFire(const X_TimeUpdate& timeUpdate)
{
    m_lineOfFireTimer -= timeUpdate.getDelta();
    if (m_lineOfFireTimer >= kPerceptionSmallestNormal) {
        return;
    }
    // A frame of 0.016 seconds takes this below zero, so at usual frame rates the test runs every
    // frame. It is set before the room check, so a character outside any room is simply tried
    // again.
    m_lineOfFireTimer = 0.001f;
    if (!m_character || !m_character->getRoom()) {
        return;
    }
    X_Character& self = *m_character;
    const float range = self.getCrosshair().getDistance() + 1.0f;
    const M3& axes = self.getMatrix().R;
    V3 aim = M3::rotate(perceptionAimDirection(self), axes);
    aim.normalize();
    const X_SharedDBSkeleton* skeleton = self.getSkeleton();
    V3 offset = self.getCameraTargetOffset();
    if (skeleton) {
        // Only a ratio of exactly 1 takes the crouching offset. There is no blend here, unlike in
        // perceptionAimingOffset.
        offset += self.getProperties().getCrouchingRatio() == 1.0f ? skeleton->getCrouchingAimingPointOffset()
                                                                   : skeleton->getDefaultAimingPointOffset();
    }
    const V3 start = M3::rotate(offset, axes) + self.getPosition();

    X_LevelRuntimeCollisionInfo info;
    // The probe enters the level at the character's own position and is then moved to the aiming
    // point. The rotation recorded by that move is applied to the aim, so the end point fits the
    // space the probe ended up in.
    m_canShootProbe.place(self.getRoom(), self.getPosition(), M3());
    m_canShootProbe.setPosition(start, info, false);
    V3 end = m_canShootProbe.getPosition() + M3::rotate(aim, info.startToResult.R) * range;
    // Cleared after the probe is in position and just before the shot, so characters met while
    // placing it don't count.
    m_canShootProbe.blockedByOther = false;
    m_canShootProbe.nearestDistanceSquared = kLargest;
    m_canShootProbe.nearestCharacter = nullptr;
    m_canShootProbe.moveTo(end, info);
    // Anything that does stop the probe shortens the stored line to the point of the hit.
    if (info.isHit()) {
        end = info.position;
    }
    m_canShootProbe.removeFromLevel();
    m_lineOfFireBlocked = m_canShootProbe.blockedByOther;
    m_lineOfFireStart = start;
    m_lineOfFireEnd = end;
    if (X_Character* hit = m_canShootProbe.nearestCharacter) {
        // The game mode clears both marks every frame; whoever still aims sets them again.
        if (hit == m_targetCharacter) {
            hit->getProperties().setEnemyAiming(true);
        } else {
            hit->getProperties().setAllyAiming(true);
        }
    }
    if (self.getProperties().isUpdateRequired()) {
        self.getRoom()->addDebugLine(start, end,
                                     m_lineOfFireBlocked ? G_Color(255, 0, 255, 255) : G_Color(0, 255, 255, 255));
    }
}

// Combines hearing, judged afresh every frame, with sight, whose last result stands between scans,
// and hands both to updateInterest.
void Duskfall_AIMovementTarget::updatePerception(const X_TimeUpdate& timeUpdate)
{
    const float dt = timeUpdate.getDelta();
    bool heard = false;
    V3 v;
    if (m_character && getVectorToTarget(v)) {
        const float d = std::sqrt(v.dot(v));
        // A closed exit on the way rules out hearing and sight alike, even while the character is
        // taking damage.
        const bool exits = isTargetPerceivableThroughExits();
        m_wasGettingDamage = m_character->getProperties().isGettingDamage();
        if (exits) {
            const X_CharacterProperties& target = m_targetCharacter->getProperties();
            const X_SharedDBSkin* skin = m_character->getSkin();
            // One match is enough. With only group two active at radius 15 and a general radius of
            // 5, a target at distance 10 is heard through its group. The general radius and damage
            // also work without a skin.
            heard = (skin && target.isActivationGroup1() && d < skin->getPerceivingGroupOneRadius()) ||
                    (skin && target.isActivationGroup2() && d < skin->getPerceivingGroupTwoRadius()) ||
                    (skin && target.isActivationGroup3() && d < skin->getPerceivingGroupThreeRadius()) ||
                    m_wasGettingDamage || d < m_character->getProperties().getAIGeneralPerceivingRadius();
        }
        m_visualScanTime -= dt;
        if (m_visualScanTime < kPerceptionSmallestNormal) {
            m_visualScanTime = 0.0f;
        }
        if (m_visualScanTime <= 0.0f) {
            m_enemySeen = false;
            // Out of view the scan is tried again every frame, so a target stepping into view is seen at once.
            const bool inFront = v.dot(m_character->getMatrix().R.row[2]) > 0.0f;
            if (exits && inFront && d < m_character->getProperties().getAIVisualPerceivingRadius()) {
                scanSight();
            }
        }
    } else {
        // Rooms no longer joined: nothing can be seen through them.
        m_enemySeen = false;
    }
    // Called on every path, including the one with parted rooms, so that interest keeps running
    // down while nothing is perceived.
    updateInterest(heard || m_enemySeen, dt);
    if (m_character && m_character->getRoom() && m_character->getProperties().isUpdateRequired()) {
        X_LevelRuntimeRoom* room = m_character->getRoom();
        room->addDebugLine(m_eyePoint, m_sightTargetPoint,
                           m_lineOfSightClear ? G_Color(0, 0, 255, 255) : G_Color(255, 255, 255, 255));
        if (m_globalAI) {
            m_globalAI->drawPath(m_lowLevelPath);
        }
        if (m_movementTargetSet) {
            room->addDebugLine(m_character->getPosition(), m_character->getPosition() + m_moveVector,
                               G_Color(255, 0, 0, 255));
        }
    }
}

// Needs a character and a target whose rooms are set; updatePerception ensures this by getting the
// vector to the target first. The caller has already cleared the seen flag, so only a clear line
// sets it again.
void Duskfall_AIMovementTarget::scanSight()
{
    X_Character& self = *m_character;
    X_Character& target = *m_targetCharacter;
    M43 toOwnRoom;
    if (target.getRoom() != self.getRoom() && !target.getRoom()->getRoomPath(self.getRoom(), toOwnRoom)) {
        m_visualScanTime = kPerceptionScanPeriod;
        return;
    }
    const X_SharedDBSkin* skin = self.getSkin();
    const X_SharedDBSkeleton* skeleton = self.getSkeleton();
    V3 eye = self.getPosition() + self.getCameraTargetOffset() + perceptionAimingOffset(self);
    if (skin && skeleton) {
        // Raises the eye from the aiming point by 0.6 of what remains of the capsule's height
        // above it. With a height of 1.8 and standing aiming height 1.5 that is 0.18.
        eye.y += 0.6f * (skin->getCapsuleTop() - skin->getCapsuleBottom() - skeleton->getDefaultAimingPointOffset().y);
    }

    // A random point of the target's body, in its own axes: across its width, and from just above its feet up to
    // its aiming height.
    const float across = 2.0f * O_Random::unit() - 1.0f;
    const float up = O_Random::unit();
    const X_SharedDBSkin* targetSkin = target.getSkin();
    const X_SharedDBSkeleton* targetSkeleton = target.getSkeleton();
    V3 local(0.0f, 0.0f, 0.0f);
    if (targetSkin && targetSkeleton) {
        const float standingY = targetSkeleton->getDefaultAimingPointOffset().y;
        const float crouchingY = targetSkeleton->getCrouchingAimingPointOffset().y;
        // The space above the aiming point is kept while crouching lowers it. With top 1.8 and
        // aiming heights 1.5 and 0.9, a standing target is sampled up to 0.3 + 1.5 = 1.8 and a
        // crouching one up to 0.3 + 0.9 = 1.2.
        const float aimingHeight =
            crouchingY + (standingY - crouchingY) * (1.0f - target.getProperties().getCrouchingRatio());
        local.x = 0.9f * targetSkin->getCapsuleRadius() * across;
        local.y = up * ((targetSkin->getCapsuleTop() - standingY) + aimingHeight);
    }
    // Keeps the point off the ground, and also supplies a height when the target has no skin or
    // skeleton.
    if (local.y < 0.1f) {
        local.y = 0.1f;
    }
    local += target.getCameraTargetOffset();
    // First into the target's room, then, if the rooms differ, into the observer's, because the
    // probe starts there and needs both ends in the same space.
    V3 point = target.getMatrix().transformPoint(local);
    if (target.getRoom() != self.getRoom()) {
        point = toOwnRoom.transformPoint(point);
    }

    X_LevelRuntimeCollisionInfo eyeInfo;
    X_LevelRuntimeCollisionInfo sightInfo;
    m_lineOfSightProbe.setCollisionMask(X_CollisionMask::single(2));
    m_lineOfSightProbe.place(self.getRoom(), self.getPosition(), M3());
    m_lineOfSightProbe.setPosition(eye, eyeInfo, false);
    // False means nothing stood in the way. Since the point is random, a half-covered target may
    // be missed by one scan and seen by the next; the interest time bridges such gaps.
    if (!m_lineOfSightProbe.moveWithoutCollisions(point, sightInfo)) {
        m_enemySeen = true;
        m_lineOfSightClear = true;
    } else {
        m_lineOfSightClear = false;
    }
    m_lineOfSightProbe.removeFromLevel();
    m_eyePoint = eye;
    m_sightTargetPoint = point;
    // Whatever the result, the next scan waits 0.2 seconds.
    m_visualScanTime = kPerceptionScanPeriod;
}

// Turns momentary perception into a lasting state. The activation message is asked for only on the
// change from unaware to aware, and only if the timeout has run out.
void Duskfall_AIMovementTarget::updateInterest(bool perceived, float dt)
{
    m_activationTimeout -= dt;
    if (perceived) {
        if (!m_enemyPerceived) {
            m_enemyPerceived = true;
            if (m_activationTimeout <= 0.0f && m_character) {
                m_character->getProperties().setSendOnActivateMessages(true);
            }
        }
        // Refreshed every perceiving frame: the enemy is forgotten only after that long without any.
        const X_SharedDBSkin* skin = m_character ? m_character->getSkin() : nullptr;
        // Without a skin the interest is zero, so the enemy is forgotten on the first frame
        // without perception.
        m_enemyInterestTime = skin ? skin->getEnemyInterestTime() : 0.0f;
    } else if (m_enemyPerceived) {
        m_enemyInterestTime -= dt;
        if (m_enemyInterestTime <= 0.0f) {
            m_enemyPerceived = false;
            // Clearing the timeout lets the next sighting ask for the activation message again.
            m_activationTimeout = 0.0f;
        }
    }
}

// The activation timeout and the scan timer are left alone, so a scan already waiting still runs
// out its time.
void Duskfall_AIMovementTarget::clearPerception()
{
    m_lineOfSightClear = false;
    m_enemySeen = false;
    m_wasGettingDamage = false;
    m_enemyPerceived = false;
    m_enemyInterestTime = 0.0f;
}

// With true, a new perception sends no activation message until the skin's interest time has
// passed; with false, or without a skin, it may do so at once. The time runs down in
// updateInterest, so only while there is a target.
void Duskfall_AIMovementTarget::resetActivationTimeout(bool fromSkin)
{
    const X_SharedDBSkin* skin = m_character ? m_character->getSkin() : nullptr;
    m_activationTimeout = fromSkin && skin ? skin->getEnemyInterestTime() : 0.0f;
}

// The target's position is first brought into the character's room, so the vector holds across
// joined rooms. False means no character, no target or no way between the rooms.
bool Duskfall_AIMovementTarget::getVectorToTarget(V3& out) const
{
    V3 p;
    if (!m_character || !m_targetCharacter ||
        !positionInRoom(m_targetCharacter->getRoom(), m_targetCharacter->getPosition(), m_character->getRoom(), p)) {
        return false;
    }
    out = p - m_character->getPosition();
    return true;
}

// The largest value stands for a target that is missing or can't be reached through the rooms, so
// it never passes as near.
float Duskfall_AIMovementTarget::getDistanceToTarget() const
{
    V3 v;
    return getVectorToTarget(v) ? std::sqrt(v.dot(v)) : kLargest;
}

bool Duskfall_AIMovementTarget::isTargetInSameRoom() const
{
    return m_character && m_targetCharacter && m_character->getRoom() == m_targetCharacter->getRoom();
}

bool Duskfall_AIMovementTarget::isTargetNear() const
{
    V3 v;
    return getVectorToTarget(v) && std::sqrt(v.dot(v)) < m_nearDistance;
}

// No target reads as zero health, the same as one with none left.
float Duskfall_AIMovementTarget::getTargetHealth() const
{
    return m_targetCharacter ? m_targetCharacter->getProperties().getHealth() : 0.0f;
}

// Only a chain of exits that was found and holds one with AI activation switched off gives false
// between two rooms. An exit without a runtime object doesn't count against the target.
bool Duskfall_AIMovementTarget::isTargetPerceivableThroughExits() const
{
    if (isTargetInSameRoom()) {
        return true;
    }
    if (!m_character || !m_targetCharacter || !m_character->getRoom()) {
        return false;
    }
    // The list is a member reused by each call, so its contents last only until the next one.
    std::vector<X_LevelDBExit*>& chain = m_exitChain;
    if (m_character->getRoom()->findExitPath(m_targetCharacter->getRoom(), chain)) {
        for (X_LevelDBExit* exit : chain) {
            const X_LevelRuntimeExit* runtime = static_cast<X_LevelDBImportExit*>(exit)->getRuntimeExit();
            if (runtime && !runtime->isAIActivationEnabled()) {
                return false;
            }
        }
    }
    return true;
}
