// The tilt of a dying body on stairs and slopes: twice a second two sphere probes find where the head and the feet
// can lie, and the body turns about its side axis toward the line between them. Every bone transform the character
// hands out carries the tilt, so what hangs on the bones follows the body.

#include "characters/X_Character.h"

#include "kf2/KF_Exception.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_VertexAnimationLODs.h"
#include "leveldb/X_CollisionMask.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeCollisionInfo.h"
#include "runtime/X_LevelRuntimeRecords.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"

#include "O_Exception.h"
#include "O_String.h"
#include "P_VirtualObject.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float kDeathAngleDegreesToRadians = 3.14159265358979f / 180.0f;

// A probe of the death angle: it meets the rooms and steps against the dynamic objects it touches.
class CharacterTestSphere final : public X_LevelRuntimeSphereObjectBase
{
public:
    CharacterTestSphere(float radius, X_LevelRuntimeRoom* room, const V3& position)
        : X_LevelRuntimeSphereObjectBase(radius, room, position, M3(), 2)
    {
        setSensesContacts(true);
        setCollisionMask(X_CollisionMask::single(0));
    }
    CharacterTestSphere(const CharacterTestSphere&) = delete;
    CharacterTestSphere& operator=(const CharacterTestSphere&) = delete;
    ~CharacterTestSphere() override { release(); }

    int getClassID() const override { return X_ObjectIDImplementation<CharacterTestSphere>::getClassID(); }

    void onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int) override
    {
        const int dynamicClass = X_ObjectIDImplementation<X_LevelRuntimeDynamicObject>::getClassID();
        // Copied: a step must not change the list under the walk.
        const std::vector<X_LevelRuntimeContact> contacts = gatherContacts();
        for (const X_LevelRuntimeContact& contact : contacts) {
            X_LevelRuntimeObjectBase* object = contact.getObject();
            if (object != this && object->getClassID() == dynamicClass) {
                move(transform, motion, *object, contact.getTransform(), info);
            }
        }
    }
};

// Walks the probe toward the target in three steps, carrying the target along when the probe crosses into another
// room, then drops it along the character's up axis; answers where it lay, in the character's room frame.
X_Character::V3 walkProbe(CharacterTestSphere& probe, X_Character::V3 target, const X_Character::V3& up,
                          X_LevelRuntimeRoom* characterRoom)
{
    using V3 = X_Character::V3;
    const V3 start = probe.getPosition();
    const V3 span = target - start;
    const float length = std::sqrt(span.dot(span));
    const float step = length * 0.33333334f;
    for (int i = 0; i < 3; ++i) {
        const V3 from = probe.getPosition();
        const V3 toward = target - from;
        const float size = std::sqrt(toward.dot(toward));
        const V3 direction = size > 0.0f ? toward * (1.0f / size) : V3(0.0f, 0.0f, 0.0f);
        X_LevelRuntimeRoom* room = probe.getRoom();
        X_LevelRuntimeCollisionInfo record;
        probe.moveAlong(from + direction * step, record, false);
        if (probe.getRoom() != room) {
            target = record.startToResult.transformPoint(target);
        }
    }
    X_LevelRuntimeCollisionInfo record;
    probe.moveWithoutCollisions(probe.getPosition() - up * 2.1f, record);
    V3 lay = probe.getPosition();
    X_Character::M43 path;
    if (probe.getRoom() != characterRoom && probe.getRoom() && probe.getRoom()->getRoomPath(characterRoom, path)) {
        lay = path.transformPoint(lay);
    }
    return lay;
}

} // namespace

float X_Character::getDeathTilt() const
{
    return (1.0f - m_deathAngleBlend) * m_deathAngle + m_deathAngleBlend * m_targetDeathAngle;
}

void X_Character::resetDeathAngle()
{
    m_deathAngle = 0.0f;
    m_targetDeathAngle = 0.0f;
    m_deathAngleBlend = 0.0f;
}

void X_Character::getBoneTransform(const char* name, M43& transform, bool noTilt) const
{
    KF2::KF_ObjectAnimation* skeleton = m_mesh ? m_mesh->getSkeleton() : nullptr;
    if (!skeleton) {
        transform = M43();
        return;
    }
    P_VirtualObject* bone = skeleton->findNodeNoCase(name);
    if (!bone) {
        O_Exception::raise<KF2::KF_Exception_BoneNotFound>("KF2: Bone \"%s\" not found from object \"%s\"",
                                                           o_printable(name).c_str(),
                                                           o_printable(skeleton->getName()).c_str());
    }
    transform = bone->objectToWorld();
    const float tilt = noTilt ? 0.0f : getDeathTilt();
    M3 turn;
    turn.setFromEulerAngles(tilt * kDeathAngleDegreesToRadians, 0.0f,
                            m_input.getLeanAngle() * kDeathAngleDegreesToRadians, 0);
    for (V3& row : transform.R.row) {
        row = M3::rotate(row, turn);
    }
    transform.t = M3::rotate(transform.t, turn) + getCameraTargetOffset();
}

void X_Character::updateDeathAngle(const X_TimeUpdate& timeUpdate)
{
    if (!m_properties.isDyingOrDead() || m_dead) {
        return;
    }
    if (!m_skeleton || !m_skeleton->isDeathAngleAdjustingEnabled()) {
        m_targetDeathAngle = 0.0f;
        return;
    }
    if (m_deathAngleBlend < 0.001f) {
        measureDeathAngle();
    }
    m_deathAngleBlend += 2.0f * timeUpdate.getDelta();
    if (m_deathAngleBlend > 1.0f) {
        m_deathAngle = m_targetDeathAngle;
        m_deathAngleBlend = 0.0f;
    }
}

void X_Character::measureDeathAngle()
{
    m_targetDeathAngle = 0.0f;
    X_LevelRuntimeRoom* room = getRoom();
    if (!room || !m_skin || m_properties.isFalling() || m_properties.isAirborne()) {
        return;
    }
    const M43& world = getMatrix();
    const V3 lowEnd = getPosition() - getTurnedHalfAxis();
    std::unique_ptr<CharacterTestSphere> feetProbe;
    std::unique_ptr<CharacterTestSphere> headProbe;
    try {
        feetProbe = std::make_unique<CharacterTestSphere>(m_skin->getCapsuleRadius(), room, getPosition());
        headProbe = std::make_unique<CharacterTestSphere>(m_skin->getCapsuleRadius(), room, getPosition());
        X_LevelRuntimeCollisionInfo record;
        feetProbe->moveWithoutCollisions(lowEnd, record);
        headProbe->moveWithoutCollisions(lowEnd, record);
    } catch (O_Exception*) {
        return; // no measurement: the body lies flat
    }

    M43 bone;
    getBoneTransform(m_skeleton->getDeathAngleHeadBoneName().c_str(), bone, true);
    V3 head = world.transformPoint(bone.t);
    getBoneTransform(m_skeleton->getDeathAngleLeftFootBoneName().c_str(), bone, true);
    const V3 leftFoot = bone.t;
    getBoneTransform(m_skeleton->getDeathAngleRightFootBoneName().c_str(), bone, true);
    V3 feet = world.transformPoint((leftFoot + bone.t) * 0.5f);
    // Not below the probes: the floor is no lower than where they stand.
    if (headProbe->getRoom() == room) {
        head.y = std::max(head.y, headProbe->getPosition().y);
    }
    if (feetProbe->getRoom() == room) {
        feet.y = std::max(feet.y, feetProbe->getPosition().y);
    }
    const V3 lift = *getRoomVector() * 0.1f;
    head = head + lift;
    feet = feet + lift;

    const V3 up = world.R.row[1];
    head = walkProbe(*headProbe, head, up, room);
    feet = walkProbe(*feetProbe, feet, up, room);

    const V3 n = head - feet;
    const float nLength = std::sqrt(n.dot(n));
    const V3 flat(n.x, 0.0f, n.z);
    const float flatLength = std::sqrt(flat.dot(flat));
    float c = n.dot(flat) / (nLength * flatLength);
    c = std::isnan(c) ? 1.0f : std::clamp(c, -1.0f, 1.0f);
    float angle = std::acos(c) * 57.295776f;
    if (getRoomVector()->dot(n) < 0.0f) {
        angle = -angle; // the head lies below the feet
    }
    if (world.R.row[2].dot(n) > 0.0f) {
        angle = -angle;
    }
    if (nLength > 0.3f) {
        m_targetDeathAngle = angle;
    }
}
