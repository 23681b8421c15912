#include "audio/X_Receiver3DSound.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

namespace {
bool& draw3DSounds()
{
    static bool on = false;
    return on;
}
} // namespace

X_Receiver3DSound::~X_Receiver3DSound() = default;

void X_Receiver3DSound::deinit()
{
    removeAllSounds();
    m_audio = nullptr;
}

void X_Receiver3DSound::removeAllSounds()
{}

void X_Receiver3DSound::stopAll3DSounds()
{}

void X_Receiver3DSound::update3DSounds(const X_TimeUpdate&, bool)
{}

void X_Receiver3DSound::save(O_MemoryFile& file) const
{
    file.createChunk(kChunk, kChunkVersion);
    file << 0;
    file.closeChunk();
}

void X_Receiver3DSound::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer&)
{
    const unsigned at = file.getPosition();
    const unsigned version = file.openChunk(kChunk);
    if (version < 1 || version > kChunkVersion) {
        O_Exception::raise<O_MemoryFileException_WrongChunk>(
            "%s: 3D-sound chunk at byte %u has version %u, this game reads version %u", file.getFilename(), at, version,
            kChunkVersion);
    }
    int count = 0;
    file >> count;
    if (count != 0) {
        // Nothing can be attached to an object yet, so no game wrote sounds here.
        O_Exception::raise<O_MemoryFileException_WrongChunk>("%s: 3D-sound chunk at byte %u lists %d sounds",
                                                             file.getFilename(), at, count);
    }
    file.skipChunk();
}

void X_Receiver3DSound::setDraw3DSounds(bool on)
{
    draw3DSounds() = on;
}

bool X_Receiver3DSound::getDraw3DSounds()
{
    return draw3DSounds();
}
