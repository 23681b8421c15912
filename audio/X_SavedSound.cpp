#include "audio/X_SavedSound.h"

#include "audio/X_Sound.h"
#include "audio/X_SoundFactory.h"
#include "shareddb/X_SharedDBSound.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <cmath>

namespace {
// The smallest record: four empty names, the index, the position, the attachment and the frequency.
constexpr unsigned kSavedSoundMinimumSize = 4 * 4 + 4 + 4 + 48 + 4;

// A sphere that only reads a saved sound's chunk, so that a broken one is refused before any sound changes.
class SavedSoundSphere final : public X_LevelRuntimeSphereObjectBase
{
public:
    SavedSoundSphere() : X_LevelRuntimeSphereObjectBase(X_SoundOmni::kInitialRadius, X_SoundOmni::kObjectFlags) {}
    int getClassID() const override { return -1; }
};

bool isFiniteTransform(const M_Matrix4x3Template<float>& m)
{
    const auto finite = [](const M_Vector3Template<float>& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    return finite(m.R[0]) && finite(m.R[1]) && finite(m.R[2]) && finite(m.t);
}
} // namespace

void X_SavedSound::write(O_MemoryFile& file, const X_SoundOmniContainer& sounds)
{
    file << static_cast<int>(sounds.getChildCount());
    for (X_SoundOmni* sound = sounds.getFirstChild(); sound; sound = sound->getNextSibling()) {
        const X_SoundFactory<X_SoundOmni>* factory = sound->getFactory();
        file << factory->getSharedDBSound()->getName() << factory->getCategoryName()
             << std::os(sound->getMaterialName()) << sound->getFileIndex() << std::os(sound->getObjectName())
             << static_cast<unsigned>(sound->getPlayingPosition()) << sound->getAttachment() << sound->getFrequency();
        sound->X_LevelRuntimeSphereObjectBase::save(file);
    }
}

std::vector<X_SavedSound> X_SavedSound::read(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms)
{
    const unsigned count = file.readCount(kSavedSoundMinimumSize, "3D sounds");
    std::vector<X_SavedSound> saved(count);
    for (X_SavedSound& s : saved) {
        const unsigned at = file.getPosition();
        file >> s.name >> s.category >> s.material >> s.fileIndex >> s.objectName >> s.position >> s.attachment >>
            s.frequency;
        if (!isFiniteTransform(s.attachment) || !std::isfinite(s.frequency)) {
            O_Exception::raise<O_MemoryFileException_WrongChunk>(
                "%s: saved 3D sound \"%s\" at byte %u has an attachment or a frequency that is not a number",
                file.getFilename(), s.name.c_str(), at);
        }
        s.material = s.material.substr(0, X_SoundText::kMaterialNameLength);
        s.objectName = s.objectName.substr(0, X_SoundText::kObjectNameLength);
        s.fileIndex = s.fileIndex < 0 ? 0 : s.fileIndex;
        s.objectAt = file.getPosition();
        const O_MemoryFile::Chunk chunk = file.peekChunk();
        if (!chunk.isValid() || chunk.getID() != X_LevelRuntimeObjectBase::kChunk) {
            O_Exception::raise<O_MemoryFileException_WrongChunk>(
                "%s: saved 3D sound \"%s\" has no runtime-object chunk at byte %u", file.getFilename(), s.name.c_str(),
                s.objectAt);
        }
        if (rooms) {
            SavedSoundSphere sphere;
            sphere.load(file, *rooms);
        } else {
            file.skipChunk();
        }
    }
    return saved;
}
