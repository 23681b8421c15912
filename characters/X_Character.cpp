#include "characters/X_Character.h"

#include "messages/X_ObjectIDImplementation.h"

#include <algorithm>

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
