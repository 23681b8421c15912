#include "characters/X_Character.h"

#include "scripting/X_LevelItem.h"

#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"

#include <algorithm>
#include <vector>

namespace {

// Whether a sphere overlaps the capsule around the segment centre - halfAxis .. centre + halfAxis.
bool sphereOverlapsCapsule(const M_Vector3Template<float>& sphere, float sphereRadius,
                           const M_Vector3Template<float>& centre, const M_Vector3Template<float>& halfAxis,
                           float capsuleRadius)
{
    const M_Vector3Template<float> start = centre - halfAxis;
    const M_Vector3Template<float> axis = halfAxis * 2.0f;
    const float length = axis.dot(axis);
    float t = length > 0.0f ? (sphere - start).dot(axis) / length : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const M_Vector3Template<float> between = sphere - (start + axis * t);
    const float reach = sphereRadius + capsuleRadius;
    return between.dot(between) <= reach * reach;
}

} // namespace

X_Character::X_Character() = default;

X_Character::~X_Character()
{
    release();
}

void X_Character::init(const std::os& name, float radius, const V3& halfAxis, X_LevelRuntimeRoom* room,
                       const V3& position, const M3& rotation, bool player)
{
    release();
    X_LevelRuntimeCapsuleObjectBase::reinitialise(radius, halfAxis, room, position, rotation, 0);
    m_id = X_ObjectIDImplementation<X_Character>::instance().allocateID(this);
    m_player = player;
    setName(name);
}

void X_Character::release()
{
    if (m_id.isValid()) {
        X_ObjectIDImplementation<X_Character>::instance().freeID(m_id);
        m_id.invalidate();
    }
    m_touchedTriggers.clear();
    m_touchedItems.clear();
    m_player = false;
    X_LevelRuntimeCapsuleObjectBase::release();
}

int X_Character::getClassID() const
{
    return X_ObjectIDImplementation<X_Character>::getClassID();
}

float X_Character::getNormalizedHealth() const
{
    return m_maximumHealth > 0.0f ? std::clamp(m_health / m_maximumHealth, 0.0f, 1.0f) : 0.0f;
}

float X_Character::getNormalizedHealthRegen() const
{
    return m_maximumHealth > 0.0f ? std::clamp(m_regenHealth / m_maximumHealth, 0.0f, 1.0f) : 0.0f;
}

void X_Character::rescaleHealthForStep(float normalisedHealth, float normalisedRegen)
{
    m_health = std::clamp(m_maximumHealth * (normalisedHealth + normalisedRegen), 0.0f, m_maximumHealth);
}

// ---- level items

void X_Character::onCollision(const M43&, V3&, X_LevelRuntimeCollisionInfo&, int mode)
{
    if (mode != 0) {
        return; // a test move touches nothing
    }
    // Copied: an item's handling must not change the list under the walk.
    const std::vector<X_LevelRuntimeContact> contacts = gatherContacts();
    const int itemClass = X_ObjectIDImplementation<X_LevelItem>::getClassID();
    for (const X_LevelRuntimeContact& contact : contacts) {
        X_LevelRuntimeObjectBase* object = contact.getObject();
        if (object != this && object->getClassID() == itemClass) {
            touchLevelItem(static_cast<X_LevelItem&>(*object), contact.getTransform());
        }
    }
}

void X_Character::touchLevelItem(X_LevelItem& item, const M43& contactTransform)
{
    if (!m_player || !item.isEnabled()) {
        return;
    }
    const V3 position = contactTransform.transformPoint(item.getPosition());
    if (sphereOverlapsCapsule(position, item.getRadius(), getPosition(), getTurnedHalfAxis(), getRadius())) {
        m_touchedItems.insert(&item);
    }
}

void X_Character::updateItemPickups(const X_TimeUpdate& timeUpdate)
{
    // Taken out first: a pickup's messages may touch or free items meanwhile.
    std::set<X_LevelItem*> touched;
    touched.swap(m_touchedItems);
    if (isDyingOrDead()) {
        return;
    }
    for (X_LevelItem* item : touched) {
        if (!item->hasMatchingWeapon()) {
            item->pickUp(*this);
            continue;
        }
        const int weapon = item->getMatchingWeaponID();
        if ((item->pickUpIfNewWeapon() && !hasWeapon(weapon)) || (item->pickUpIfAmmoNotFull() && canTakeAmmo(weapon))) {
            item->pickUp(*this);
        } else {
            item->refusePickup(*this, timeUpdate.getTime());
        }
    }
}

bool X_Character::canTakeAmmo(int weaponID) const
{
    const auto found = m_weapons.find(weaponID);
    return found == m_weapons.end() || !found->second;
}
