#include "effects/X_ParticleSystemReceiver.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

namespace {
bool& parentalLock()
{
    static bool on = false;
    return on;
}
} // namespace

X_ParticleSystemReceiver::~X_ParticleSystemReceiver() = default;

void X_ParticleSystemReceiver::release()
{
    removeAll();
    m_service = nullptr;
}

void X_ParticleSystemReceiver::removeAll()
{}

void X_ParticleSystemReceiver::update(const X_TimeUpdate&, bool)
{}

void X_ParticleSystemReceiver::setTransform(const M_Matrix4x3Template<float>&)
{}

void X_ParticleSystemReceiver::save(O_MemoryFile& file) const
{
    file.createChunk(kChunk, kChunkVersion);
    file << 0;
    file.closeChunk();
}

void X_ParticleSystemReceiver::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer&)
{
    const unsigned at = file.getPosition();
    const unsigned version = file.openChunk(kChunk);
    if (version < 1 || version > kChunkVersion) {
        O_Exception::raise<O_MemoryFileException_WrongChunk>(
            "%s: particle-system chunk at byte %u has version %u, this game reads version %u", file.getFilename(), at,
            version, kChunkVersion);
    }
    int count = 0;
    file >> count;
    if (count != 0) {
        // Nothing can start an effect on an object yet, so no game wrote systems here.
        O_Exception::raise<O_MemoryFileException_WrongChunk>("%s: particle-system chunk at byte %u lists %d systems",
                                                             file.getFilename(), at, count);
    }
    file.skipChunk();
}

void X_ParticleSystemReceiver::setParentalLock(bool on)
{
    parentalLock() = on;
}

bool X_ParticleSystemReceiver::isParentalLockOn()
{
    return parentalLock();
}
