/*
 * Runs all projectiles of a level from one pool per description. A create message names a
 * description; its pool supplies a projectile, which is counted against the debris caps if it is
 * debris, launched and flown for its first partial frame. The frame update then moves each live
 * projectile and returns those that have finished and faded to their pool. Leaving a pool's live
 * list goes through one release path, so that the debris list and the pools agree. Saving writes
 * the live projectiles pool by pool, and loading checks the whole chunk before it replaces them.
 * Gravity and debris caps must be set before a level's first launch.
 */
#include "projectiles/X_ProjectileImplementation.h"

#include "projectiles/X_Projectile.h"
#include "projectiles/X_ProjectilePool.h"
#include "weapons/X_ChunkCheck.h"
#include "weapons/X_ProjectileMessage.h"

#include "audio/X_AudioImplementation.h"
#include "effects/X_DecalImplementation.h"
#include "effects/X_ParticleSystemImplementation.h"
#include "levelitems/X_LevelItemImplementation.h"
#include "messages/X_Dump.h"
#include "messages/X_SavedNumbers.h"
#include "messages/X_TimeUpdate.h"
#include "shareddb/X_SharedDBProjectile.h"

#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"
#include "O_Profile.h"
#include "O_Random.h"
#include "O_String.h"
#include "O_System.h"

#include <cstdlib>
#include <utility>

namespace {
bool sProjectileParentalLock = false;
// Read in two places: by each pool when the service is constructed, and by every create message
// for thinning. A later change therefore reaches the thinning at once, but not the set-up of pools
// that already exist.
float sProjectileLimitMultiplier = 1.0f;
// Counts constructions and never falls, while the live count below drops again with each
// destruction.
int sProjectileServicesCreated = 0;
int sProjectileServicesLive = 0;

// Debris and blood are thinned and cached by the projectile-limit multiplier.
bool isThinned(const X_SharedDBProjectile& description)
{
    return description.isDebris() || description.isBloodProjectile();
}
} // namespace

// Pools are pushed in the order of the descriptions, so a description's index is also its pool's
// index; findPool depends on this. Without descriptions there are no pools, and every create
// message is then ignored.
X_ProjectileImplementation::X_ProjectileImplementation(const X_SharedDBProjectileContainer* descriptions,
                                                       X_AudioImplementation* audio,
                                                       X_ParticleSystemImplementation* particles,
                                                       X_CameraInterface* cameras,
                                                       X_LevelItemImplementation* levelItems,
                                                       X_DecalImplementation* decals)
    : m_descriptions(descriptions), m_audio(audio), m_particles(particles), m_cameras(cameras),
      m_levelItems(levelItems), m_decals(decals)
{
    X_ProjectileServices services;
    services.audio = m_audio;
    services.particles = m_particles;
    services.cameras = m_cameras;
    // Projectiles send their own further shots back to this object, so creating can happen from
    // inside an update or a first update.
    services.projectiles = this;
    services.levelItems = m_levelItems;
    services.decals = decalService();
    if (m_descriptions) {
        for (int i = 0; i < m_descriptions->getCount(); ++i) {
            auto pool = std::make_unique<X_ProjectilePool>();
            pool->init(m_descriptions->getItem(i), services, sProjectileLimitMultiplier);
            m_pools.push_back(std::move(pool));
        }
    }
    ++sProjectileServicesCreated;
    ++sProjectileServicesLive;
}

X_ProjectileImplementation::~X_ProjectileImplementation()
{
    // Emptied here, in the destructor's body, so that the pools go while all other members still
    // exist.
    m_pools.clear();
    --sProjectileServicesLive;
}

X_DecalInterface* X_ProjectileImplementation::decalService() const
{
    return m_decals;
}

// The debris list forgets the projectile before the pool may hand it out again. Otherwise a stale
// entry could later retire the same object in the middle of a new flight.
void X_ProjectileImplementation::release(X_ProjectilePool& pool, X_Projectile* p)
{
    m_debris.remove(p);
    pool.release(p);
}

void X_ProjectileImplementation::releaseAll()
{
    for (const auto& pool : m_pools) {
        // Asks for the first live projectile afresh each time instead of walking the list, since
        // each release changes it. The loop ends only because a release takes the projectile off
        // the live list.
        while (X_Projectile* p = pool->firstLive()) {
            release(*pool, p);
        }
    }
}

void X_ProjectileImplementation::update(const X_TimeUpdate& update)
{
    for (const auto& pool : m_pools) {
        // Handlers may launch projectiles of this pool while it is walked; they join the end and are reached too.
        X_Projectile* p = pool->firstLive();
        while (p) {
            // Taken before the release, after which p is no longer in the live list and can't lead
            // to its successor.
            X_Projectile* next = pool->nextLive(p);
            if (p->canBeReleased()) {
                release(*pool, p);
            } else {
                p->update(update);
                // Read again because the update may have launched projectiles. If p was the last
                // one, the earlier value is null and the newcomers behind it would be missed this
                // frame.
                next = pool->nextLive(p);
            }
            p = next;
        }
    }
}

void X_ProjectileImplementation::setUp(const V3& gravity, int levelDebrisCap, int roomDebrisCap,
                                       X_LevelRuntimeRoomContainer* rooms)
{
    // Launches use the gravity stored here, and load sets up the debris list again from the stored
    // caps.
    m_gravity = gravity;
    m_levelDebrisCap = levelDebrisCap;
    m_roomDebrisCap = roomDebrisCap;
    m_rooms = rooms;
    m_debris.init(rooms, levelDebrisCap, roomDebrisCap);
}

// The pools and their idle projectiles stay for the next level; gravity and caps also keep their
// values until the next setUp.
void X_ProjectileImplementation::clearLevel()
{
    m_debris.clear();
    releaseAll();
    m_rooms = nullptr;
}

// Unlike trimPools, passes zero for both projectiles and meshes, so not even the precached numbers
// are asked to stay. Everything live is released first, which ends all flights.
void X_ProjectileImplementation::freePools()
{
    releaseAll();
    for (const auto& pool : m_pools) {
        pool->trim(0, 0);
    }
}

void X_ProjectileImplementation::trimPools()
{
    ++m_trims;
    releaseAll();
    for (const auto& pool : m_pools) {
        // The first number is for the projectiles, the second for their meshes; each has its own
        // precache count.
        pool->trim(pool->getPrecacheCount(), pool->getMeshFactory().getPrecacheCount());
    }
}

void X_ProjectileImplementation::setDebrisMaximumSteepness(float degrees)
{
    X_Projectile::setDebrisMaximumSteepness(degrees);
}

float X_ProjectileImplementation::getDebrisMaximumSteepness() const
{
    return X_Projectile::getDebrisMaximumSteepness();
}

X_ProjectilePool* X_ProjectileImplementation::findPool(const char* name) const
{
    int index = 0;
    // The size test covers a description container that has grown since the pools were made: an
    // index past the last pool counts as not found.
    if (!m_descriptions || !m_descriptions->findIndex(name, index) || index >= static_cast<int>(m_pools.size())) {
        return nullptr;
    }
    return m_pools[static_cast<std::size_t>(index)].get();
}

// Includes finished projectiles whose effects are still dying out, since these stay live until an
// update or a save releases them.
int X_ProjectileImplementation::getLiveProjectileCount() const
{
    int count = 0;
    for (const auto& pool : m_pools) {
        count += pool->getLiveCount();
    }
    return count;
}

int X_ProjectileImplementation::checkCreateProjectile(const X_ProjectileMessage_CreateProjectile& message) const
{
    return checkCreateProjectile(m_descriptions, message);
}

// Returns the message's count, which is at least 1. An unknown name, missing descriptions or a
// count of zero or less throws. createProjectile doesn't repeat these checks: it ignores an
// unknown name and launches nothing for such a count.
int X_ProjectileImplementation::checkCreateProjectile(const X_SharedDBProjectileContainer* descriptions,
                                                      const X_ProjectileMessage_CreateProjectile& message)
{
    const std::os& name = message.getProjectileName();
    if (!descriptions || !descriptions->find(name)) {
        O_Exception::raise<X_ProjectileException_ProjectileNotFound>("Projectile \"%s\" not found from database",
                                                                     o_printable(name).c_str());
    }
    if (message.getCount() <= 0) {
        O_Exception::raise<X_ProjectileException_InvalidAmount>(
            "Trying to create invalid amount (%d) of projectile \"%s\"", message.getCount(), o_printable(name).c_str());
    }
    return message.getCount();
}

void X_ProjectileImplementation::createProjectile(const X_ProjectileMessage_CreateProjectile& message, int owner,
                                                  X_LevelRuntimeRoom* room, const V3& validPosition,
                                                  const V3& startPosition, const M3& aim, bool sniperMode)
{
    const O_Profile section("ReceiveCreateProj");
    X_ProjectilePool* pool = findPool(message.getProjectileName().c_str());
    // A projectile with no place to start from has nowhere to fly.
    if (!pool || !room) {
        return;
    }
    const X_SharedDBProjectile& description = *pool->getDescription();
    if (sProjectileParentalLock && description.isAdultContent()) {
        return;
    }
    const float m = sProjectileLimitMultiplier;
    for (int i = 0; i < message.getCount(); ++i) {
        // Each piece of debris or blood draws separately, so a message for ten may yield any
        // number up to ten. With a multiplier of 0.25, a draw of 16384 scales to about 0.5 and the
        // piece is skipped, while 4096 scales to about 0.125 and it flies. At 1 or above no random
        // number is drawn.
        if (isThinned(description) && m < 1.0f && !(m > O_Random::rand() * (1.0f / 32767.0f))) {
            continue;
        }
        X_Projectile* p = pool->allocate();
        if (description.isDebris()) {
            // The room is passed in because the projectile enters it only with the launch below.
            // Debris that has to make way is marked finished, not released, so its effects can die
            // out; a later update then returns it to its pool.
            if (X_Projectile* retired = m_debris.add(p, room)) {
                retired->setFinished(true);
            }
        }
        p->launch(owner, m_gravity, room, validPosition, startPosition, aim);
        const O_Profile flight("Projectiles");
        // Must follow the launch, which sets the place and direction. The message's time is the
        // part of the frame still to be flown.
        p->firstUpdate(message.getTimeUpdate(), sniperMode);
    }
}

void X_ProjectileImplementation::createOwnerlessProjectile(const X_ProjectileMessage_CreateProjectile& message,
                                                           X_LevelRuntimeRoom* room, const V3& validPosition,
                                                           const V3& startPosition, const M3& aim)
{
    createProjectile(message, kNoOwner, room, validPosition, startPosition, aim, false);
}

// ---- save

void X_ProjectileImplementation::save(O_MemoryFile& file)
{
    // The layout is the number of pools, then for each pool its description's name, its live count
    // and one nested chunk per projectile. load reads exactly this order.
    file.createChunk(kStateChunk, kStateVersion);
    file << static_cast<int>(m_pools.size());
    for (const auto& pool : m_pools) {
        file << pool->getDescription()->getName();
        // What has finished and faded need not come back.
        X_Projectile* p = pool->firstLive();
        while (p) {
            X_Projectile* next = pool->nextLive(p);
            if (p->canBeReleased()) {
                release(*pool, p);
            }
            p = next;
        }
        // Written after the sweep above, so that it equals the number of chunks that follow.
        file << pool->getLiveCount();
        for (p = pool->firstLive(); p; p = pool->nextLive(p)) {
            p->save(file);
        }
    }
    file.closeChunk();
}

// Works in two passes over the same bytes: the first only checks and notes names and counts, the
// second replaces the live projectiles. With null rooms the projectile chunks are skipped in both
// passes, yet the pools are still emptied.
void X_ProjectileImplementation::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms)
{
    // Kept for the error text, because the position has moved on by the time something fails.
    const unsigned at = file.getPosition();
    const unsigned version =
        O_ChunkVersions::only(kStateVersion)
            .open<O_MemoryFileException_WrongChunk>(file, kStateChunk, "X_ProjectileImplementation: projectile chunk");
    try {
        // The whole chunk is walked first, every projectile read and checked as its load would: a broken save
        // leaves the flying projectiles as they were.
        const unsigned body = file.getPosition();
        std::vector<std::pair<std::os, unsigned>> entries;
        const unsigned descriptions = file.readCount(8, "X_ProjectileImplementation descriptions");
        // The save writes a pool for every description the content has, and only those.
        X_SavedValues<O_MemoryFileException_WrongChunk> values(file, "X_ProjectileImplementation: projectile chunk");
        for (unsigned i = 0; i < descriptions; ++i) {
            std::os name = values.readName(
                "projectile description", [this](const std::os& n) { return findPool(n.c_str()) != nullptr; },
                "which no projectile description has");
            const unsigned count = file.readCount(8, "X_ProjectileImplementation projectiles");
            for (unsigned j = 0; j < count; ++j) {
                if (rooms) {
                    X_ChunkCheck::requireChunk(file, "X_ProjectileImplementation", "projectile");
                    X_Projectile::checkChunk(file, *rooms);
                } else {
                    X_ChunkCheck::skipChunk(file, "X_ProjectileImplementation", "projectile");
                }
            }
            entries.emplace_back(std::move(name), count);
        }
        // Back to the start of the body for the second pass. Up to here nothing live has been
        // touched.
        X_ChunkCheck::seekTo(file, body);

        m_debris.clear();
        m_debris.init(rooms, m_levelDebrisCap, m_roomDebrisCap);
        releaseAll();
        // Already known from the first pass; read again only to move past it, as are the name and
        // count of each pool below.
        file.readCount(8, "X_ProjectileImplementation descriptions");
        for (const auto& [name, count] : entries) {
            std::os stored;
            file >> stored;
            file.readCount(8, "X_ProjectileImplementation projectiles");
            X_ProjectilePool* pool = findPool(name.c_str());
            for (unsigned j = 0; j < count; ++j) {
                if (!pool || !rooms) {
                    X_ChunkCheck::skipChunk(file, "X_ProjectileImplementation", "projectile");
                    continue;
                }
                X_Projectile* p = pool->allocate();
                try {
                    p->load(file, *rooms);
                } catch (...) {
                    // A projectile failing this late would leave a half-loaded set, so all are
                    // released before the error goes on to the outer handler.
                    releaseAll();
                    throw;
                }
                if (p->getDescription()->isDebris()) {
                    // Comes after the load, since the projectile has its room only from the saved
                    // chunk.
                    if (X_Projectile* retired = m_debris.add(p, p->getRoom())) {
                        retired->setFinished(true);
                    }
                }
            }
        }
        file.skipChunk();
    } catch (O_MemoryFileException* e) {
        // Wraps file errors from either pass with the chunk's position and version. Other
        // exceptions pass through unchanged, as do errors from opening the chunk, which happens
        // before the try.
        O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(
            *e, "%s: X_ProjectileImplementation: projectile chunk at byte %u, version %u, cannot be read: %s",
            file.getFilename(), at, version, e->getErrorMessage());
    }
}

// ---- dump

void X_ProjectileImplementation::dump()
{
    X_Dump::printf("X_ProjectileFactory dump\n");
    X_Dump::printf("========================\n");
    X_Dump::printf("(x_projectiles allocated/total/precachedelta;  meshes total/precachedelta - name)\n");
    X_Dump::printf("(ideally, the precachedelta values are never 1 or higher)\n");
    Sys.verbose("X_ProjectileFactory dump\n");
    Sys.verbose("========================\n");
    Sys.verbose("Sort,Alloc(proj),Total(proj),PreCacheDelta(proj),Total(mesh),PreCacheDelta(mesh),Name\n");
    int live = 0;
    int total = 0;
    int listed = 0;
    int meshesLive = 0;
    int meshesTotal = 0;
    for (const auto& pool : m_pools) {
        const int L = pool->getLiveCount();
        const int F = pool->getFreeCount();
        if (L + F == 0) {
            continue;
        }
        // Peak use against the precached number: a peak of 12 with 10 precached shows +2, a peak
        // of 3 shows -7.
        const int D = pool->getPeakLive() - pool->getPrecacheCount();
        const std::os name = o_printable(pool->getDescription()->getName());
        const X_ProjectileMeshFactory& meshes = pool->getMeshFactory();
        const int T = meshes.getLiveCount() + meshes.getFreeCount();
        const int E = meshes.getPeakLive() - meshes.getPrecacheCount();
        X_Dump::printf(" p:%3i/%3i/%+4i  m:%2i/%+3i - %s\n", L, L + F, D, T, E, name.c_str());
        // The absolute difference comes first as a sort key, so that pools precached far too high
        // stand out as much as those far too low: -7 sorts as 7.
        Sys.verbose("%3i,%3i,%3i,%+4i,%2i,%+3i,%s\n", std::abs(D), L, L + F, D, T, E, name.c_str());
        live += L;
        total += L + F;
        meshesLive += meshes.getLiveCount();
        meshesTotal += T;
        ++listed;
    }
    X_Dump::printf("   %3i/%3i - Total %i entries -- meshes %3i/%3i - Total %i entries\n", live, total, listed,
                   meshesLive, meshesTotal, listed);
    Sys.verbose("   %3i/%3i - Total %i entries -- meshes %3i/%3i - Total %i entries\n", live, total, listed, meshesLive,
                meshesTotal, listed);
    X_Dump::printf("\n");
    Sys.verbose("\n");
}

// ---- class-wide settings

int X_ProjectileImplementation::getCreatedCount()
{
    return sProjectileServicesCreated;
}

int X_ProjectileImplementation::getLiveCount()
{
    return sProjectileServicesLive;
}

// Takes effect with the next create message; projectiles already flying carry on.
void X_ProjectileImplementation::setParentalLock(bool on)
{
    sProjectileParentalLock = on;
}

bool X_ProjectileImplementation::isParentalLockOn()
{
    return sProjectileParentalLock;
}

// Stored without clamping. Values of 1 or more turn thinning off.
void X_ProjectileImplementation::setLimitMultiplier(float multiplier)
{
    sProjectileLimitMultiplier = multiplier;
}

float X_ProjectileImplementation::getLimitMultiplier()
{
    return sProjectileLimitMultiplier;
}
