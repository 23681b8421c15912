#pragma once

// The projectile service of the game world: one pool of projectiles per projectile description, kept for the
// whole run and trimmed back at the end of every level. It makes no projectile yet, so every pool is empty; what
// exists is the life of the service as the game-mode base drives it, with counts of its constructions and trims,
// the check of the lines that ask for projectiles, the requests it received, and the parental-lock switch set by
// the mode-switch build from the lock's state: with the lock on, projectiles leave out what is marked as adult
// content. Main thread only.

#include "M_Matrix3Template.h"
#include "M_Vector3Template.h"
#include "O_Exception.h"
#include "O_String.h"

#include <vector>

class X_AudioImplementation;
class X_CameraInterface;
class X_DecalImplementation;
class X_LevelItemImplementation;
class X_LevelRuntimeRoom;
class X_LevelRuntimeRoomContainer;
class O_MemoryFile;
class X_ParticleSystemImplementation;
class X_ProjectileMessage_CreateProjectile;
class X_SharedDBProjectileContainer;

class X_ProjectileException : public O_Exception
{
};
class X_ProjectileException_ProjectileNotFound final : public X_ProjectileException
{
};
class X_ProjectileException_InvalidAmount final : public X_ProjectileException
{
};

class X_ProjectileImplementation
{
public:
    // Everything is observed and outlives the service: the descriptions, the game mode's audio and the world
    // services the projectiles hand their effects, camera attachments, dropped items and decals to.
    X_ProjectileImplementation(const X_SharedDBProjectileContainer* descriptions, X_AudioImplementation* audio,
                               X_ParticleSystemImplementation* particles, X_CameraInterface* cameras,
                               X_LevelItemImplementation* levelItems, X_DecalImplementation* decals);
    virtual ~X_ProjectileImplementation();
    X_ProjectileImplementation(const X_ProjectileImplementation&) = delete;
    X_ProjectileImplementation& operator=(const X_ProjectileImplementation&) = delete;

    // The end of a level: each pool is cut back to what it keeps cached.
    void trimPools();
    // A level starts: its gravity for the projectiles' flight, how many debris pieces may lie in the whole level and
    // in one room, and its rooms (observed till the level's clean-up, which forgets them all).
    void levelSetUp(const M_Vector3Template<float>& gravity, int debrisInLevel, int debrisPerRoom,
                    X_LevelRuntimeRoomContainer* rooms);
    void levelCleanUp();
    const M_Vector3Template<float>& getGravity() const { return m_gravity; }
    int getDebrisLimitInLevel() const { return m_debrisInLevel; }
    int getDebrisLimitPerRoom() const { return m_debrisPerRoom; }
    X_LevelRuntimeRoomContainer* getRooms() const { return m_rooms; }
    // The flying projectiles in a save game: chunk 0, version 1, empty while no projectile flies. load refuses
    // another version with O_MemoryFileException_WrongChunk naming the file; rooms place what it reads.
    static constexpr unsigned kStateChunk = 0;
    static constexpr unsigned kStateVersion = 1;
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms);
    // "X_ProjectileFactory dump" with its pools and their totals, through the debug dump printer.
    virtual void dump();

    // The check of a line asking for projectiles, when it is parsed: the count. Throws
    // X_ProjectileException_ProjectileNotFound for a name no description has and _InvalidAmount for a count
    // below 1.
    int checkCreateProjectile(const X_ProjectileMessage_CreateProjectile& message) const;
    // One request for projectiles of an owner (an object number; 0x7fffffff for none) in the room: the valid
    // position the owner stands at, where they start, the aim, and whether they were aimed through a scope.
    // Kept in order until the level's clean-up, which forgets them with its rooms.
    struct CreateRequest
    {
        std::os projectileName;
        int count = 0;
        int owner = 0;
        X_LevelRuntimeRoom* room = nullptr; // observed
        M_Vector3Template<float> validPosition;
        M_Vector3Template<float> startPosition;
        M_Matrix3Template<float> aim;
        bool sniperMode = false;
    };
    void createProjectile(const X_ProjectileMessage_CreateProjectile& message, int owner, X_LevelRuntimeRoom* room,
                          const M_Vector3Template<float>& validPosition, const M_Vector3Template<float>& startPosition,
                          const M_Matrix3Template<float>& aim, bool sniperMode);
    const std::vector<CreateRequest>& getCreateRequests() const { return m_createRequests; }

    const X_SharedDBProjectileContainer* getDescriptions() const { return m_descriptions; }
    X_AudioImplementation* getAudio() const { return m_audio; }
    X_ParticleSystemImplementation* getParticles() const { return m_particles; }
    X_CameraInterface* getCameras() const { return m_cameras; }
    X_LevelItemImplementation* getLevelItems() const { return m_levelItems; }
    X_DecalImplementation* getDecals() const { return m_decals; }
    int getTrimCount() const { return m_trims; }

    // Services made since the program started, and those alive now.
    static int getCreatedCount();
    static int getLiveCount();

    static void setParentalLock(bool on);
    static bool isParentalLockOn(); // false until set

    // The steepest ground debris comes to rest on.
    void setDebrisMaximumSteepness(float steepness) { m_debrisMaximumSteepness = steepness; }
    float getDebrisMaximumSteepness() const { return m_debrisMaximumSteepness; }

private:
    float m_debrisMaximumSteepness = 0.0f;
    M_Vector3Template<float> m_gravity;
    int m_debrisInLevel = 0;
    int m_debrisPerRoom = 0;
    X_LevelRuntimeRoomContainer* m_rooms = nullptr;
    const X_SharedDBProjectileContainer* m_descriptions;
    X_AudioImplementation* m_audio;
    X_ParticleSystemImplementation* m_particles;
    X_CameraInterface* m_cameras;
    X_LevelItemImplementation* m_levelItems;
    X_DecalImplementation* m_decals;
    int m_trims = 0;
    std::vector<CreateRequest> m_createRequests;
};
