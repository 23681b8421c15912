#pragma once

// The messages that ask the projectile service for new projectiles: P_CreateProjectile at the receiver's muzzle
// or place, P_CreateProjectileToBone at a bone of the receiving character. Weapon animations send them from
// their frames. When a line is parsed, the receiver's projectile part asks the service whether the projectile
// exists and the count is above 0. P_Explosion and P_AlertEnemies act at a projectile's position; its own
// animation lines send them to "this".

#include "messages/X_LaggedMessage.h"
#include "messages/X_MessageTemplate.h"

#include "O_String.h"

#include <cstddef>

class X_ProjectileMessage : public X_MessageFamily<X_LaggedMessage>
{
};

class X_ProjectileMessage_CreateProjectile
    : public X_MessageTemplate<X_ProjectileMessage_CreateProjectile, X_ProjectileMessage, "P_CreateProjectile",
                               "%s, %d">
{
public:
    static constexpr std::size_t kStringCapacity = 1024;
    static constexpr std::size_t kProjectileNameLength = 27; // characters kept of a longer name

    const std::os& getProjectileName() const { return m_projectileName; }
    int getCount() const { return m_count; }

    // A longer name keeps its first 27 characters, so the check looks the cut name up.
    void parseArguments(const char* text) override
    {
        X_MessageTemplate::parseArguments(text);
        cutNames();
    }
    X_MESSAGE_ARGUMENTS(&X_ProjectileMessage_CreateProjectile::m_projectileName,
                        &X_ProjectileMessage_CreateProjectile::m_count)

protected:
    static void cut(std::os& name, std::size_t length)
    {
        if (name.size() > length) {
            name.resize(length);
        }
    }
    void cutNames() { cut(m_projectileName, kProjectileNameLength); }

    std::os m_projectileName;
    int m_count = 0;
};

class X_ProjectileMessage_CreateProjectileToBone final
    : public X_MessageTemplate<X_ProjectileMessage_CreateProjectileToBone, X_ProjectileMessage_CreateProjectile,
                               "P_CreateProjectileToBone", "%s, %d, %s">
{
public:
    static constexpr std::size_t kStringCapacity = 1024;
    static constexpr std::size_t kBoneNameLength = 11;

    const std::os& getBoneName() const { return m_boneName; }

    void parseArguments(const char* text) override
    {
        X_MessageTemplate::parseArguments(text);
        cutNames();
        cut(m_boneName, kBoneNameLength);
    }
    X_MESSAGE_ARGUMENTS(&X_ProjectileMessage_CreateProjectileToBone::m_projectileName,
                        &X_ProjectileMessage_CreateProjectileToBone::m_count,
                        &X_ProjectileMessage_CreateProjectileToBone::m_boneName)

private:
    std::os m_boneName;
};

// Damage to everything reached within the outer radius: the inner value up to the inner radius, falling off
// linearly to the outer value at the outer radius, none from there on.
class X_ProjectileMessage_Explosion final : public X_MessageTemplate<X_ProjectileMessage_Explosion, X_ProjectileMessage,
                                                                     "P_Explosion", "%f, %f, %f, %f, %d, %d, %d, %d">
{
public:
    float getInnerRadius() const { return m_innerRadius; }
    float getOuterRadius() const { return m_outerRadius; }
    float getInnerDamage() const { return m_innerDamage; }
    float getOuterDamage() const { return m_outerDamage; }
    bool isExplosionDeath() const { return m_explosionDeath; }
    bool isDirectional() const { return m_directional; }
    bool sparesAttacker() const { return m_sparesAttacker; }
    bool ignoresDodgeImmortality() const { return m_ignoresDodgeImmortality; }
    X_MESSAGE_ARGUMENTS(&X_ProjectileMessage_Explosion::m_innerRadius, &X_ProjectileMessage_Explosion::m_outerRadius,
                        &X_ProjectileMessage_Explosion::m_innerDamage, &X_ProjectileMessage_Explosion::m_outerDamage,
                        &X_ProjectileMessage_Explosion::m_explosionDeath, &X_ProjectileMessage_Explosion::m_directional,
                        &X_ProjectileMessage_Explosion::m_sparesAttacker,
                        &X_ProjectileMessage_Explosion::m_ignoresDodgeImmortality)

private:
    float m_innerRadius = 0.0f;
    float m_outerRadius = 0.0f;
    float m_innerDamage = 0.0f;
    float m_outerDamage = 0.0f;
    bool m_explosionDeath = false;
    bool m_directional = false;
    bool m_sparesAttacker = false;
    bool m_ignoresDodgeImmortality = false;
};

// Every object within the radius is alerted.
class X_ProjectileMessage_AlertEnemies final
    : public X_MessageTemplate<X_ProjectileMessage_AlertEnemies, X_ProjectileMessage, "P_AlertEnemies", "%f">
{
public:
    float getRadius() const { return m_radius; }
    X_MESSAGE_ARGUMENTS(&X_ProjectileMessage_AlertEnemies::m_radius)

private:
    float m_radius = 0.0f;
};
