// The enemy input's two geometric questions, asked by moving throw-away objects through the rooms: is there room
// to dodge, and does a door (or another dynamic object) block the path.

#include "ai/input/Duskfall_ArtificialPlayerInput.h"

#include "characters/X_Character.h"
#include "leveldb/X_CollisionMask.h"
#include "messages/X_ObjectIDImplementation.h"
#include "runtime/X_LevelRuntimeCollisionInfo.h"
#include "runtime/X_LevelRuntimeRecords.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"

#include "O_Exception.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {
using ProbeV3 = M_Vector3Template<float>;
using ProbeM3 = M_Matrix3Template<float>;

constexpr float kProbeDropDepth = 2.0f;
constexpr float kProbeStepLength = 0.5f;

const ProbeM3& probeIdentity()
{
    static const ProbeM3 identity;
    return identity;
}

// The handler both probes share: each dynamic object the move gathered gets the probe's own step.
template <class Probe, class Step>
void probeContacts(Probe& probe, std::vector<X_LevelRuntimeContact>& kept, const M_Matrix4x3Template<float>& transform,
                   ProbeV3& motion, X_LevelRuntimeCollisionInfo& info, Step step)
{
    const int dynamicClass = X_ObjectIDImplementation<X_LevelRuntimeDynamicObject>::getClassID();
    // Copied: a step must not change the list under the walk.
    const Duskfall_AIContactCopy contacts(kept, probe.gatherContacts());
    for (const X_LevelRuntimeContact& contact : contacts.list()) {
        X_LevelRuntimeObjectBase* object = contact.getObject();
        if (object != &probe && object->getClassID() == dynamicClass) {
            (probe.*step)(transform, motion, *object, contact.getTransform(), info);
        }
    }
}
} // namespace

// ---- the dodge-space sphere

DodgeTestSphere::DodgeTestSphere(float radius, X_LevelRuntimeRoom* room, const V3& position)
    : X_LevelRuntimeSphereObjectBase(radius, room, position, probeIdentity(), 2)
{
    setSensesContacts(true);
    setCollisionMask(X_CollisionMask::single(0));
}

DodgeTestSphere::~DodgeTestSphere()
{
    release();
}

float DodgeTestSphere::getBoundingRadius()
{
    return getRadius();
}

int DodgeTestSphere::getClassID() const
{
    return X_ObjectIDImplementation<DodgeTestSphere>::getClassID();
}

void DodgeTestSphere::onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int)
{
    using Step = void (DodgeTestSphere::*)(const M43&, V3&, X_LevelRuntimeObjectBase&, const M43&,
                                           X_LevelRuntimeCollisionInfo&);
    probeContacts(*this, m_contacts, transform, motion, info, static_cast<Step>(&DodgeTestSphere::move));
}

void DodgeTestSphere::move(const M43& T, V3& motion, X_LevelRuntimeObjectBase& object, const M43& F,
                           X_LevelRuntimeCollisionInfo& record)
{
    X_LevelRuntimeSphereObjectBase::move(T, motion, object, F, record);
}

bool DodgeTestSphere::test(float radius, X_LevelRuntimeRoom* room, const V3& position, const V3& offset)
{
    std::unique_ptr<DodgeTestSphere> sphere;
    try {
        sphere = std::make_unique<DodgeTestSphere>(radius, room, position);
    } catch (O_Exception*) {
        return false;
    }
    X_LevelRuntimeCollisionInfo record;
    if (sphere->moveWithoutCollisions(sphere->getPosition() + offset, record)) {
        return false; // something stands in the way
    }
    // Ground to land on within reach below where the dodge ends.
    return sphere->moveWithoutCollisions(sphere->getPosition() - V3(0.0f, kProbeDropDepth, 0.0f), record);
}

// ---- the path-blocked capsule

Duskfall_ArtificialPlayerInput::PathBlockedTestPoint::PathBlockedTestPoint()
{
    setSensesContacts(true);
    setTouchable(false);
}

Duskfall_ArtificialPlayerInput::PathBlockedTestPoint::~PathBlockedTestPoint()
{
    release();
}

int Duskfall_ArtificialPlayerInput::PathBlockedTestPoint::getClassID() const
{
    return X_ObjectIDImplementation<Duskfall_ArtificialPlayerInput::PathBlockedTestPoint>::getClassID();
}

void Duskfall_ArtificialPlayerInput::PathBlockedTestPoint::onCollision(const M43& transform, V3& motion,
                                                                       X_LevelRuntimeCollisionInfo& info, int)
{
    probeContacts(*this, m_contacts, transform, motion, info, &PathBlockedTestPoint::testDynamicObject);
}

void Duskfall_ArtificialPlayerInput::PathBlockedTestPoint::testDynamicObject(const M43& T, V3& motion,
                                                                             X_LevelRuntimeObjectBase& object,
                                                                             const M43& F,
                                                                             X_LevelRuntimeCollisionInfo&)
{
    if (blocked || &object == ignored) {
        return;
    }
    // A question, not a move: the probe's own motion and record stay as they are.
    V3 sweep = motion;
    X_LevelRuntimeCollisionInfo hit(V3(0.0f, 0.0f, 0.0f), M43(), nullptr);
    X_LevelRuntimeCapsuleObjectBase::move(T, sweep, object, F, hit, false);
    blocked = hit.isHit();
}

void Duskfall_ArtificialPlayerInput::runPathBlockedProbe(float dt)
{
    m_probe.blocked = false;
    m_probe.ignored = m_character;
    if (!m_character || !m_character->getRoom() || !m_probe.isShapeSet()) {
        return;
    }
    ++m_pathProbeRuns;
    m_probe.place(m_character->getRoom(), m_character->getPosition(), probeIdentity());
    m_probe.updateRoomMemberships();
    if (chasing()) {
        m_movementTarget.setMovementTargetCharacter(dt);
    }
    V3 d(0.0f, 0.0f, kProbeStepLength);
    V3 toNext;
    if (m_movementTarget.getVectorToNextNode(toNext)) {
        const float length = std::sqrt(toNext.dot(toNext));
        // The character standing on the node has no way to look: straight ahead along the room's z.
        if (length > 0.0f && std::isfinite(length)) {
            d = toNext * (kProbeStepLength / length);
        }
    }
    X_LevelRuntimeCollisionInfo record;
    m_probe.move(m_probe.getPosition() + d, record, false);
    // Nothing of the probe stays in the rooms between runs.
    m_probe.removeFromLevel();
}
