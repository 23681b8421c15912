#pragma once

// Projectile types: the flight, ricochet, explosion, damage and caching attributes the projectile service
// reads, the texture-animation frames, the message lines of decal, sniper and character-hit events, an
// animation set, and the kept script from which the mesh factory reads "LOD" and "AnimationSet". One file per
// projectile in "Projectiles".

#include "shareddb/X_SharedDBFileDefinition.h"
#include "shareddb/X_SharedDBTemplate.h"

#include "M_Vector3Template.h"
#include "O_String.h"

#include <memory>

class X_SharedDBAnimationSet;

class X_SharedDBProjectile final : public X_SharedDBFileDefinition
{
public:
    // "DeathCause": what a character the projectile kills dies of, which chooses its death animation
    // (X_Character's hit types of the same names). A file may hold other numbers; they count as Plain.
    enum class DeathCause
    {
        Plain = 0,
        ProjectileCause1 = 1,
        Blast = 2,
        ProjectileCause3 = 3,
    };

    // fileName: in the "Projectiles" directory, which is current. The name (up to ".txt") has at most 27
    // characters; it is checked before the file is opened.
    explicit X_SharedDBProjectile(const std::os& fileName);
    ~X_SharedDBProjectile();

    X_SharedDBAnimationSet* getAnimationSet() const { return m_animationSet.get(); } // never null
    float getSpeed() const { return m_speed; }
    float getDamage() const { return m_damage; }
    float getRicochetMaximumAngle() const { return m_ricochetMaximumAngle; }
    float getRicochetSpeedMultiplier() const { return m_ricochetSpeedMultiplier; }
    float getRicochetMinimumSpeed() const { return m_ricochetMinimumSpeed; }
    bool isRicochetUntilOnGround() const { return m_ricochetUntilOnGround; }
    float getVisibilityMaximumSpeed() const { return m_visibilityMaximumSpeed; }
    bool isDebris() const { return m_debris; }
    const M_Vector3Template<float>& getDirection() const { return m_direction; }
    float getAccuracy() const { return m_accuracy; }
    float getSpeedRandom() const { return m_speedRandom; }
    bool isCollisionExplosion() const { return m_collisionExplosion; }
    bool isDelayedExplosion() const { return m_delayedExplosion; }
    float getExplosionDelay() const { return m_explosionDelay; }
    bool isRandomizeDirection() const { return m_randomizeDirection; }
    bool isRandomizeRotation() const { return m_randomizeRotation; }
    float getGravityMultiplier() const { return m_gravityMultiplier; }
    bool isSmallProjectile() const { return m_smallProjectile; }
    bool usesLookAt() const { return m_useLookAt; }
    bool damagesCharacter() const { return m_damagesCharacter; }
    int getItemsToCache() const { return m_itemsToCache; }
    int getMeshesToCache() const { return m_meshesToCache; }
    DeathCause getDeathCause() const { return static_cast<DeathCause>(m_deathCause); }
    bool isAdultContent() const { return m_adultContent; }
    bool isBloodProjectile() const { return m_bloodProjectile; }
    // Indexed accessors: 0 <= i < the matching count. Message lines are kept as text.
    int getTextureAnimationCount() const { return static_cast<int>(m_textureAnimation.size()); }
    const std::os& getTextureAnimationName(int i) const { return m_textureAnimation[static_cast<std::size_t>(i)]; }
    int getDecalMessageCount() const { return static_cast<int>(m_decalMessages.size()); }
    const std::os& getDecalMessage(int i) const { return m_decalMessages[static_cast<std::size_t>(i)]; }
    int getSniperMessageCount() const { return static_cast<int>(m_sniperMessages.size()); }
    const std::os& getSniperMessage(int i) const { return m_sniperMessages[static_cast<std::size_t>(i)]; }
    int getCharacterHitMessageCount() const { return static_cast<int>(m_characterHitMessages.size()); }
    const std::os& getCharacterHitMessage(int i) const { return m_characterHitMessages[static_cast<std::size_t>(i)]; }

    static const std::os& getLODBlockName();
    static const std::os& getAnimationSetBlockName();

private:
    void readAttributes(O_Script& script);

    std::unique_ptr<X_SharedDBAnimationSet> m_animationSet;
    float m_speed = 0;
    float m_damage = 0;
    float m_ricochetMaximumAngle = 0;
    float m_ricochetSpeedMultiplier = 0;
    float m_ricochetMinimumSpeed = 0;
    bool m_ricochetUntilOnGround = false;
    float m_visibilityMaximumSpeed = 0;
    bool m_debris = false;
    M_Vector3Template<float> m_direction;
    float m_accuracy = 0;
    float m_speedRandom = 0;
    bool m_collisionExplosion = false;
    bool m_delayedExplosion = false;
    float m_explosionDelay = 0;
    bool m_randomizeDirection = false;
    bool m_randomizeRotation = false;
    float m_gravityMultiplier = 0;
    bool m_smallProjectile = false;
    bool m_useLookAt = false;
    bool m_damagesCharacter = false;
    int m_itemsToCache = 0;
    int m_meshesToCache = 0;
    int m_deathCause = 0;
    bool m_adultContent = false;
    bool m_bloodProjectile = false;
    std::ov<std::os> m_textureAnimation;
    std::ov<std::os> m_decalMessages;
    std::ov<std::os> m_sniperMessages;
    std::ov<std::os> m_characterHitMessages;
};

class X_SharedDBProjectileContainer final : public X_SharedDBTemplate<X_SharedDBProjectile>
{
public:
    explicit X_SharedDBProjectileContainer(const std::os& directory);

    void unload();
    bool isResolved() const { return m_resolved; }

private:
    bool m_resolved = false;
};
