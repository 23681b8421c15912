#pragma once

// The projectile service as the objects that fire see it: characters, state machines, weapon sets and projectiles
// hold it in their projectile part. The service itself stands above the characters it hits (projectiles/).
// Main thread only.

#include "M_Matrix3Template.h"
#include "M_Vector3Template.h"
#include "O_Exception.h"

class O_MemoryFile;
class X_LevelRuntimeRoom;
class X_LevelRuntimeRoomContainer;
class X_ProjectileMessage_CreateProjectile;
class X_TimeUpdate;

class X_ProjectileException : public O_Exception
{
};
class X_ProjectileException_ProjectileNotFound final : public X_ProjectileException
{
};
class X_ProjectileException_InvalidAmount final : public X_ProjectileException
{
};

class X_ProjectileInterface
{
public:
    using V3 = M_Vector3Template<float>;
    using M3 = M_Matrix3Template<float>;

    // The owner of a shot that no character fired.
    static constexpr int kNoOwner = 0x7fffffff;

    virtual ~X_ProjectileInterface() = default;

    // One world frame: finished projectiles go back to their pools, the others fly on.
    virtual void update(const X_TimeUpdate& update) = 0;
    // A level starts: its gravity, how many debris pieces may rest in the whole level and in one room, and its
    // rooms (observed until clearLevel).
    virtual void setUp(const V3& gravity, int levelDebrisCap, int roomDebrisCap,
                       X_LevelRuntimeRoomContainer* rooms) = 0;
    virtual void freePools() = 0;
    // The end of a level: each pool is cut back to what it keeps cached.
    virtual void trimPools() = 0;
    virtual void clearLevel() = 0;
    // The steepest ground, in degrees, that debris comes to rest on.
    virtual void setDebrisMaximumSteepness(float degrees) = 0;
    virtual void dump() = 0;
    virtual void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms) = 0;
    virtual void save(O_MemoryFile& file) = 0;
    // The check of a line asking for projectiles, when it is parsed: the count. Throws
    // X_ProjectileException_ProjectileNotFound for a name no description has and _InvalidAmount for a count
    // below 1.
    virtual int checkCreateProjectile(const X_ProjectileMessage_CreateProjectile& message) const = 0;
    // Projectiles of an owner (an object number, or kNoOwner) placed in room at validPosition, moved from there to
    // startPosition (the muzzle) and aimed by aim; sniper mode sends the description's sniper lines.
    virtual void createProjectile(const X_ProjectileMessage_CreateProjectile& message, int owner,
                                  X_LevelRuntimeRoom* room, const V3& validPosition, const V3& startPosition,
                                  const M3& aim, bool sniperMode) = 0;
    virtual void createOwnerlessProjectile(const X_ProjectileMessage_CreateProjectile& message,
                                           X_LevelRuntimeRoom* room, const V3& validPosition, const V3& startPosition,
                                           const M3& aim) = 0;
};
