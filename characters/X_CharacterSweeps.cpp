// What a character's moves meet besides the rooms' walls: other characters and dynamic objects stop it (a dying
// body is passed through), the planes they offer it to slide along, the line of sight it answers for the AI, and
// the transform its attached effects and objects follow when it changes rooms.

#include "characters/X_Character.h"

#include "characters/X_SkinItemSet.h"
#include "leveldb/X_LevelDBExit.h"
#include "messages/X_ObjectIDImplementation.h"
#include "runtime/X_LevelRuntimeCollisionInfo.h"
#include "runtime/X_LevelRuntimeRecords.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "weapons/X_WeaponArsenal.h"

#include <cmath>
#include <vector>

namespace {

// Whether a sphere of that radius moving from start by motion may touch the character's capsule (placed by the
// contact's transform): the bounding test that spares a crowd's far characters the exact sweep.
bool mayReach(const X_Character& character, const M_Matrix4x3Template<float>& contactTransform,
              const M_Vector3Template<float>& start, const M_Vector3Template<float>& motion, float radius)
{
    const M_Vector3Template<float> centre = contactTransform.transformPoint(character.getPosition());
    const M_Vector3Template<float>& halfAxis = character.getHalfAxis();
    return pathMayReachSphere(start, motion, centre,
                              radius + character.getRadius() + std::sqrt(halfAxis.dot(halfAxis)));
}

// The sphere that travels the line of sight: the crosshair's size, meeting the rooms, the characters' capsules
// and the dynamic objects that block characters on its way.
constexpr float kSightProbeRadius = 0.05f;

class CharacterSightProbe final : public X_LevelRuntimeSphereObjectBase
{
public:
    // Put at the owner's centre without a placement test: the probe only travels from there, and a line of sight
    // must not throw.
    explicit CharacterSightProbe(X_Character& owner)
        : X_LevelRuntimeSphereObjectBase(kSightProbeRadius, kKeepsOverlapsOut), m_owner(owner)
    {
        setSensesContacts(true);
        place(owner.getRoom(), owner.getPosition(), owner.getMatrix().R);
    }
    CharacterSightProbe(const CharacterSightProbe&) = delete;
    CharacterSightProbe& operator=(const CharacterSightProbe&) = delete;
    ~CharacterSightProbe() override { release(); }

    int getClassID() const override { return X_ObjectIDImplementation<CharacterSightProbe>::getClassID(); }

    void onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int) override
    {
        const int characterClass = X_ObjectIDImplementation<X_Character>::getClassID();
        const int dynamicClass = X_ObjectIDImplementation<X_LevelRuntimeDynamicObject>::getClassID();
        // Each contact only shortens the motion; nothing gathers again while the list is walked.
        for (const X_LevelRuntimeContact& contact : gatherContacts()) {
            X_LevelRuntimeObjectBase* object = contact.getObject();
            if (object == this || object == &m_owner) {
                continue;
            }
            if (object->getClassID() == characterClass) {
                auto& character = *static_cast<X_Character*>(object);
                if (!mayReach(character, contact.getTransform(), transform.t, motion, getRadius())) {
                    continue;
                }
                M43 placed;
                placed.multiply(character.getMatrix(), contact.getTransform());
                float fraction = 1.0f;
                if (sweepSphereAgainstCapsule(transform.t, motion, getRadius(), placed, character.getRadius(),
                                              character.getHalfAxis(), &fraction, nullptr, nullptr) &&
                    fraction < 1.0f) {
                    motion *= fraction;
                    info.hitObject = object;
                }
            } else if (object->getClassID() == dynamicClass &&
                       static_cast<X_LevelRuntimeDynamicObject*>(object)->blocksCharacters()) {
                move(transform, motion, *object, contact.getTransform(), info);
            }
        }
    }

private:
    X_Character& m_owner;
};

} // namespace

void X_Character::testCharacterContact(const M43& start, V3& motion, X_Character& other, const M43& contactTransform)
{
    // A body is no obstacle, and a dying character walks through the living.
    if (isDyingOrDead() || other.isDyingOrDead()) {
        return;
    }
    // The two half axes add up in the sweep; their lengths bound it whichever way the capsules stand.
    const V3& halfAxis = getHalfAxis();
    if (!mayReach(other, contactTransform, start.t, motion, getRadius() + std::sqrt(halfAxis.dot(halfAxis)))) {
        return;
    }
    M43 placed;
    placed.multiply(other.getMatrix(), contactTransform);
    float fraction = 1.0f;
    if (sweepCapsuleAgainstCapsule(start, motion, getRadius(), getHalfAxis(), placed, other.getRadius(),
                                   other.getHalfAxis(), &fraction, nullptr, nullptr)) {
        motion *= fraction;
    }
}

bool X_Character::touchDynamicObject(const M43& start, V3& motion, X_LevelRuntimeDynamicObject& object,
                                     const M43& contactTransform, X_LevelRuntimeCollisionInfo& result)
{
    if (!m_collidesWithDynamicObjects || !object.blocksCharacters()) {
        return false;
    }
    move(start, motion, object, contactTransform, result, false);
    if (result.hitObject == &object) {
        return object.onCharacterImpact(this, -m_velocity.dot(result.normal));
    }
    return result.hitObject != nullptr;
}

void X_Character::dispatchObjectContacts(const std::vector<X_LevelRuntimeContact>& contacts, const M43& start,
                                         V3& motion, X_LevelRuntimeCollisionInfo& result)
{
    const int characterClass = X_ObjectIDImplementation<X_Character>::getClassID();
    const int dynamicClass = X_ObjectIDImplementation<X_LevelRuntimeDynamicObject>::getClassID();
    // The contacts only shorten the motion and tell objects of impacts; nothing gathers again during the walk.
    for (const X_LevelRuntimeContact& contact : contacts) {
        X_LevelRuntimeObjectBase* object = contact.getObject();
        if (object == this) {
            continue;
        }
        const int classID = object->getClassID();
        if (classID == characterClass) {
            testCharacterContact(start, motion, *static_cast<X_Character*>(object), contact.getTransform());
        } else if (classID == dynamicClass) {
            touchDynamicObject(start, motion, *static_cast<X_LevelRuntimeDynamicObject*>(object),
                               contact.getTransform(), result);
        }
    }
}

int X_Character::reduceContactPlanes(X_LevelDBImportBSP& tree, const V3& position,
                                     std::vector<X_LevelRuntimeContactPlane>& planes)
{
    planes.clear();
    // The tree is the character's room's or that of a neighbour its capsule reaches into.
    X_LevelRuntimeRoom* room = findRoomOfTree(tree);
    if (!room) {
        return 0;
    }
    const M43 working = contactPlaneFrame(*room, position);
    const int characterClass = X_ObjectIDImplementation<X_Character>::getClassID();
    const int dynamicClass = X_ObjectIDImplementation<X_LevelRuntimeDynamicObject>::getClassID();
    const bool dying = isDyingOrDead();
    // A capsule offers planes only to a neighbour within both bounding radii (and 0.02) of it: the bounding test
    // spares a crowd's far characters the rest.
    const float reach = getBoundingRadius() + 0.02f;
    for (X_LevelRuntimeRoomMembership* link = room->getFirstObjectLink(); link; link = link->getNext()) {
        X_LevelRuntimeObjectBase* object = link->getObject();
        if (!object || object == this || !object->isTouchable()) {
            continue;
        }
        const int classID = object->getClassID();
        if (classID == characterClass) {
            auto& other = *static_cast<X_Character*>(object);
            if (!dying && !other.isDyingOrDead() && mayReach(other, link->getTransform(), working.t, V3(), reach)) {
                collectCapsulePlanes(working, other, link->getTransform(), planes);
            }
        } else if (classID == dynamicClass) {
            auto& dynamicObject = *static_cast<X_LevelRuntimeDynamicObject*>(object);
            if (!m_collidesWithDynamicObjects || !dynamicObject.blocksCharacters()) {
                continue;
            }
            const std::size_t first = planes.size();
            collectObjectPlanes(working, dynamicObject, link->getTransform(), planes, false);
            // One impact per object: the first plane it answers for ends the telling.
            for (std::size_t i = first; i < planes.size(); ++i) {
                if (planes[i].object == object &&
                    dynamicObject.onCharacterImpact(this, -m_velocity.dot(planes[i].plane.getNormal()))) {
                    break;
                }
            }
        }
    }
    return static_cast<int>(planes.size());
}

bool X_Character::isInSameRoom(const M43& transform, X_LevelRuntimeObjectBase& other)
{
    if (!isInRoom()) {
        return false;
    }
    CharacterSightProbe probe(*this);
    X_LevelRuntimeCollisionInfo record;
    // From the top of the capsule's axis, where the eyes are, to the target.
    probe.setPosition(getPosition() + getTurnedHalfAxis(), record, false);
    probe.moveWithoutCollisions(transform.t, record);
    return !(record.isHit() && record.hitObject != &other);
}

void X_Character::transformBy(const M43& transform)
{
    X_ParticleSystemReceiver::setTransform(transform);
    if (m_weaponArsenal) {
        m_weaponArsenal->transformBy(transform);
    }
    if (m_skinItems) {
        m_skinItems->transformBy(transform);
    }
}
