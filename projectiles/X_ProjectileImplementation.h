#pragma once

// The projectile service of the game world: one pool of projectiles per projectile description, kept for the
// whole run, filled at construction and trimmed back at the end of every level; and the cap on resting debris.
// With the parental lock on, descriptions marked as adult content make nothing. Main thread only.

#include "projectiles/X_DebrisLimiter.h"
#include "weapons/X_ProjectileInterface.h"

#include <memory>
#include <vector>

class X_AudioImplementation;
class X_CameraInterface;
class X_DecalImplementation;
class X_DecalInterface;
class X_LevelItemImplementation;
class X_ParticleSystemImplementation;
class X_Projectile;
class X_ProjectilePool;
class X_SharedDBProjectileContainer;

class X_ProjectileImplementation final : public X_ProjectileInterface
{
public:
    static constexpr unsigned kStateChunk = 0;
    static constexpr unsigned kStateVersion = 1;

    // Everything is observed and outlives the service: the descriptions, the game mode's audio and the world
    // services the projectiles hand their effects, camera attachments, dropped items and decals to. Sets up every
    // description's pool; a description a projectile refuses leaves no service behind and its exception passes on.
    X_ProjectileImplementation(const X_SharedDBProjectileContainer* descriptions, X_AudioImplementation* audio,
                               X_ParticleSystemImplementation* particles, X_CameraInterface* cameras,
                               X_LevelItemImplementation* levelItems, X_DecalImplementation* decals);
    ~X_ProjectileImplementation() override;
    X_ProjectileImplementation(const X_ProjectileImplementation&) = delete;
    X_ProjectileImplementation& operator=(const X_ProjectileImplementation&) = delete;

    void update(const X_TimeUpdate& update) override;
    void setUp(const V3& gravity, int levelDebrisCap, int roomDebrisCap, X_LevelRuntimeRoomContainer* rooms) override;
    void freePools() override;
    void trimPools() override;
    void clearLevel() override;
    void setDebrisMaximumSteepness(float degrees) override;
    // "X_ProjectileFactory dump": every pool that holds a projectile, live or waiting, and the totals.
    void dump() override;
    // Chunk 0, version 1. load refuses another version, a short chunk, counts beyond its bytes and a projectile
    // that X_Projectile::load refuses, naming the file, the byte and the class, before anything changes; a
    // description no longer known is skipped.
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms) override;
    void save(O_MemoryFile& file) override;
    int checkCreateProjectile(const X_ProjectileMessage_CreateProjectile& message) const override;
    // The check against a set of descriptions (null: none), for whatever stands in for the service.
    static int checkCreateProjectile(const X_SharedDBProjectileContainer* descriptions,
                                     const X_ProjectileMessage_CreateProjectile& message);
    void createProjectile(const X_ProjectileMessage_CreateProjectile& message, int owner, X_LevelRuntimeRoom* room,
                          const V3& validPosition, const V3& startPosition, const M3& aim, bool sniperMode) override;
    void createOwnerlessProjectile(const X_ProjectileMessage_CreateProjectile& message, X_LevelRuntimeRoom* room,
                                   const V3& validPosition, const V3& startPosition, const M3& aim) override;

    const V3& getGravity() const { return m_gravity; }
    int getDebrisLimitInLevel() const { return m_levelDebrisCap; }
    int getDebrisLimitPerRoom() const { return m_roomDebrisCap; }
    X_LevelRuntimeRoomContainer* getRooms() const { return m_rooms; }
    float getDebrisMaximumSteepness() const;
    const X_SharedDBProjectileContainer* getDescriptions() const { return m_descriptions; }
    X_AudioImplementation* getAudio() const { return m_audio; }
    X_ParticleSystemImplementation* getParticles() const { return m_particles; }
    X_CameraInterface* getCameras() const { return m_cameras; }
    X_LevelItemImplementation* getLevelItems() const { return m_levelItems; }
    X_DecalImplementation* getDecals() const { return m_decals; }
    // Pool trims since construction: one per level end.
    int getTrimCount() const { return m_trims; }
    int getPoolCount() const { return static_cast<int>(m_pools.size()); }
    X_ProjectilePool* getPool(int i) const { return m_pools[static_cast<std::size_t>(i)].get(); }
    // The pool of a description by name; null for none.
    X_ProjectilePool* findPool(const char* name) const;
    int getLiveProjectileCount() const;
    const X_DebrisLimiter& getDebris() const { return m_debris; }

    // Services made since the program started, and those alive now.
    static int getCreatedCount();
    static int getLiveCount();

    static void setParentalLock(bool on);
    static bool isParentalLockOn(); // false until set
    // The projectile-limit multiplier m of the detail settings, 1 until set: thins debris and blood, and scales
    // their pools' precache counts. Read when a service is made and when projectiles are created.
    static void setLimitMultiplier(float multiplier);
    static float getLimitMultiplier();

private:
    X_DecalInterface* decalService() const;
    void releaseAll();
    void release(X_ProjectilePool& pool, X_Projectile* p);

    std::vector<std::unique_ptr<X_ProjectilePool>> m_pools;
    const X_SharedDBProjectileContainer* m_descriptions;
    V3 m_gravity;
    X_DebrisLimiter m_debris;
    int m_levelDebrisCap = 0;
    int m_roomDebrisCap = 0;
    X_LevelRuntimeRoomContainer* m_rooms = nullptr;
    X_AudioImplementation* m_audio;
    X_ParticleSystemImplementation* m_particles;
    X_CameraInterface* m_cameras;
    X_LevelItemImplementation* m_levelItems;
    X_DecalImplementation* m_decals;
    int m_trims = 0;
};
