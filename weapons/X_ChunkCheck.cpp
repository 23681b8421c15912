/*
 * Tries nested chunks out on throwaway objects, so that a damaged file throws before the caller's
 * real object is touched. The checks read from the caller's own file, so the caller notes the
 * position beforehand and returns with seekTo to load the same bytes for good.
 */
#include "weapons/X_ChunkCheck.h"

#include "runtime/X_LevelRuntimeShapes.h"

#include "audio/X_Receiver3DSound.h"
#include "effects/X_ParticleSystemReceiver.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

namespace {
class ScratchSphere final : public X_LevelRuntimeSphereObjectBase
{
public:
    ScratchSphere() : X_LevelRuntimeSphereObjectBase(0.0f, kNoCollisionClasses) {}
    int getClassID() const override { return -1; }
};

class ScratchParts final : public X_Receiver3DSound, public X_ParticleSystemReceiver
{
public:
    bool hasAttachmentPoint(const char*) override { return false; }
    void getReceiverPlacement(X_LevelRuntimeRoom*& room, M_Matrix4x3Template<float>&) override { room = nullptr; }
    M_Matrix4x3Template<float> getAttachmentTransform(const char*) override { return {}; }
};
} // namespace

void X_ChunkCheck::requireChunk(O_MemoryFile& file, const char* owner, const char* what)
{
    // Taken before the peek, so the message names the byte where the chunk was expected.
    const unsigned at = file.getPosition();
    const O_MemoryFile::Chunk chunk = file.peekChunk();
    if (!chunk.isValid() || chunk.getID() != 0) {
        O_Exception::raise<O_MemoryFileException_WrongChunk>("%s: %s has no %s chunk at byte %u", file.getFilename(),
                                                             owner, what, at);
    }
}

void X_ChunkCheck::skipChunk(O_MemoryFile& file, const char* owner, const char* what)
{
    requireChunk(file, owner, what);
    // Right after the peek: behind the nested chunk, not the open one.
    file.skipChunk();
}

void X_ChunkCheck::checkRuntimeObject(O_MemoryFile& file, const char* owner, X_LevelRuntimeRoomContainer& rooms)
{
    requireChunk(file, owner, "runtime-object");
    ScratchSphere scratch;
    scratch.load(file, rooms);
}

void X_ChunkCheck::checkEffectsAndSounds(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms)
{
    ScratchParts parts;
    // Effects come before sounds, the order in which the file is read here; both bases have a
    // load, hence the qualified calls.
    parts.X_ParticleSystemReceiver::load(file, rooms);
    parts.X_Receiver3DSound::load(file, rooms);
}

void X_ChunkCheck::seekTo(O_MemoryFile& file, unsigned position)
{
    // The distance is signed, so it also goes back: from 120 to 100 it seeks by -20.
    file.seek(static_cast<int>(position) - static_cast<int>(file.getPosition()), O_MemoryFile::kSeekCurrent);
}
