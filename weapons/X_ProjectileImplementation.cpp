/*
 * Holds the settings of the current level and a queue of projectile requests, and checks a
 * request's name and count against the descriptions. levelSetUp stores gravity, debris limits and
 * rooms, and levelCleanUp resets them together with the queue. checkCreateProjectile and
 * createProjectile are separate steps: the second queues what it is given without repeating the
 * check. The construction counts and the parental lock are static, so they span all services.
 */
#include "weapons/X_ProjectileImplementation.h"

#include "messages/X_Dump.h"
#include "shareddb/X_SharedDBProjectile.h"
#include "weapons/X_ProjectileMessage.h"

#include "O_MemoryFile.h"

namespace {
// Returns a reference, so the setter and the getter share one flag. It belongs to the program, so
// it can be set before a service exists and outlasts each one.
bool& parentalLock()
{
    static bool on = false;
    return on;
}

// sCreated only grows, while sLive falls again in the destructor: two services made and one
// destroyed read 2 and 1.
int sCreated = 0;
int sLive = 0;
} // namespace

X_ProjectileImplementation::X_ProjectileImplementation(const X_SharedDBProjectileContainer* descriptions,
                                                       X_AudioImplementation* audio,
                                                       X_ParticleSystemImplementation* particles,
                                                       X_CameraInterface* cameras,
                                                       X_LevelItemImplementation* levelItems,
                                                       X_DecalImplementation* decals)
    : m_descriptions(descriptions), m_audio(audio), m_particles(particles), m_cameras(cameras),
      m_levelItems(levelItems), m_decals(decals)
{
    ++sCreated;
    ++sLive;
}

X_ProjectileImplementation::~X_ProjectileImplementation()
{
    --sLive;
}

void X_ProjectileImplementation::trimPools()
{
    ++m_trims;
}

void X_ProjectileImplementation::dump()
{
    X_Dump::printf("X_ProjectileFactory dump\n");
    X_Dump::printf("========================\n");
    X_Dump::printf("  %2i/%2i - Total %i entries\n", 0, 0, 0);
    X_Dump::printf("\n");
}

int X_ProjectileImplementation::getCreatedCount()
{
    return sCreated;
}

int X_ProjectileImplementation::getLiveCount()
{
    return sLive;
}

void X_ProjectileImplementation::setParentalLock(bool on)
{
    parentalLock() = on;
}

bool X_ProjectileImplementation::isParentalLockOn()
{
    return parentalLock();
}

void X_ProjectileImplementation::save(O_MemoryFile& file) const
{
    // Written even with nothing inside, because load opens this chunk unconditionally.
    file.createChunk(kStateChunk, kStateVersion);
    file.closeChunk();
}

void X_ProjectileImplementation::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer*)
{
    // Taken before the chunk is opened, so the error names the byte where the chunk starts.
    const unsigned at = file.getPosition();
    const unsigned version = file.openChunk(kStateChunk);
    // A newer game's projectiles read as none would vanish from the loaded game unnoticed.
    if (version != kStateVersion) {
        O_Exception::raise<O_MemoryFileException_WrongChunk>(
            "%s: projectile chunk at byte %u has version %u, this game reads version %u", file.getFilename(), at,
            version, kStateVersion);
    }
    file.skipChunk();
}

void X_ProjectileImplementation::levelSetUp(const M_Vector3Template<float>& gravity, int debrisInLevel,
                                            int debrisPerRoom, X_LevelRuntimeRoomContainer* rooms)
{
    m_gravity = gravity;
    m_debrisInLevel = debrisInLevel;
    m_debrisPerRoom = debrisPerRoom;
    m_rooms = rooms;
}

void X_ProjectileImplementation::levelCleanUp()
{
    m_gravity = M_Vector3Template<float>();
    m_debrisInLevel = 0;
    m_debrisPerRoom = 0;
    m_rooms = nullptr;
    // Requests hold plain room pointers, so the queue must not outlast the rooms forgotten above.
    m_createRequests.clear();
}

int X_ProjectileImplementation::checkCreateProjectile(const X_ProjectileMessage_CreateProjectile& message) const
{
    const std::os& name = message.getProjectileName();
    // Without descriptions every name counts as unknown. The name is tested before the count, so
    // an unknown name with count 0 is reported as not found.
    if (!m_descriptions || !m_descriptions->find(name)) {
        O_Exception::raise<X_ProjectileException_ProjectileNotFound>("Projectile \"%s\" not found from database",
                                                                     name.c_str());
    }
    if (message.getCount() <= 0) {
        O_Exception::raise<X_ProjectileException_InvalidAmount>(
            "Trying to create invalid amount (%d) of projectile \"%s\"", message.getCount(), name.c_str());
    }
    return message.getCount();
}

void X_ProjectileImplementation::createProjectile(const X_ProjectileMessage_CreateProjectile& message, int owner,
                                                  X_LevelRuntimeRoom* room,
                                                  const M_Vector3Template<float>& validPosition,
                                                  const M_Vector3Template<float>& startPosition,
                                                  const M_Matrix3Template<float>& aim, bool sniperMode)
{
    // The name is copied into the request, so the message need not live on; the room is kept as a
    // pointer only.
    m_createRequests.push_back(
        {message.getProjectileName(), message.getCount(), owner, room, validPosition, startPosition, aim, sniperMode});
}
