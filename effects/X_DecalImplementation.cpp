#include "effects/X_DecalImplementation.h"

#include "effects/X_DecalMessage.h"
#include "messages/X_Dump.h"
#include "shareddb/X_SharedDBDecal.h"

#include "O_MemoryFile.h"

namespace {
bool& parentalLock()
{
    static bool on = false;
    return on;
}

int sCreated = 0;
int sLive = 0;
} // namespace

X_DecalImplementation::X_DecalImplementation(const X_SharedDBDecalContainer* decals, X_AudioImplementation* audio,
                                             X_ParticleSystemImplementation* particles, bool saveCombinationMaps)
    : m_decals(decals), m_audio(audio), m_particles(particles), m_saveCombinationMaps(saveCombinationMaps)
{
    ++sCreated;
    ++sLive;
}

X_DecalImplementation::~X_DecalImplementation()
{
    --sLive;
}

void X_DecalImplementation::reset()
{
    ++m_resets;
}

void X_DecalImplementation::dump()
{
    X_Dump::printf("X_DecalInterface dump\n");
    X_Dump::printf("=====================\n");
    X_Dump::printf("  %2i/%2i - Total %i entries\n", 0, 0, 0);
    X_Dump::printf("\n");
}

int X_DecalImplementation::getCreatedCount()
{
    return sCreated;
}

int X_DecalImplementation::getLiveCount()
{
    return sLive;
}

void X_DecalImplementation::setParentalLock(bool on)
{
    parentalLock() = on;
}

bool X_DecalImplementation::isParentalLockOn()
{
    return parentalLock();
}

void X_DecalImplementation::setLimits(int trianglesPerRoom, int trianglesPerDynamicObject, int allocationGranularity)
{
    m_trianglesPerRoom = trianglesPerRoom;
    m_trianglesPerDynamicObject = trianglesPerDynamicObject;
    m_allocationGranularity = allocationGranularity;
}

void X_DecalImplementation::save(O_MemoryFile& file) const
{
    file.createChunk(kStateChunk, kStateVersion);
    file.closeChunk();
}

void X_DecalImplementation::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer*)
{
    const unsigned at = file.getPosition();
    const unsigned version = file.openChunk(kStateChunk);
    // A newer game's decals read as none would vanish from the loaded game unnoticed.
    if (version != kStateVersion) {
        O_Exception::raise<O_MemoryFileException_WrongChunk>(
            "%s: decal chunk at byte %u has version %u, this game reads version %u", file.getFilename(), at, version,
            kStateVersion);
    }
    file.skipChunk();
}

const X_SharedDBDecal* X_DecalImplementation::checkCreateDecal(const X_DecalMessage_CreateDecal& message)
{
    const X_SharedDBDecal* decal = m_decals ? m_decals->find(message.getDecalName()) : nullptr;
    if (!decal) {
        O_Exception::raise<X_DecalException_MissingDecal>("X_Decal: Decal \"%s\" not defined in sharedDB",
                                                          message.getDecalName().c_str());
    }
    return decal;
}

void X_DecalImplementation::createDecal(const X_DecalMessage_CreateDecal&, X_LevelRuntimeRoom*,
                                        const M_Matrix4x3Template<float>&, const X_SharedDBSurfaceMaterial*,
                                        const M_Vector3Template<float>&)
{
    ++m_creates;
}
