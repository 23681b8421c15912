/*
 * Writes playing 3D sounds as records and reads them back, checking each against the content.
 * write and read must agree on the field order, which ends with the sphere's own chunk. read
 * builds its result in a local vector and creates no sound, so an exception leaves the caller's
 * sounds alone. readPlayedNames holds the name checks for the 3D records here and for the 2D ones
 * of X_ReceiverSound. Without categories the names are read but not looked up.
 */
#include "audio/X_SavedSound.h"

#include "audio/X_Sound.h"
#include "audio/X_SoundFactory.h"
#include "messages/X_MaterialDependentMessageBase.h"
#include "messages/X_SavedNumbers.h"
#include "shareddb/X_SharedDBSound.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_String.h"

namespace {
// The smallest record: four empty names, the index, the position, the attachment and the frequency.
constexpr unsigned kSavedSoundMinimumSize = 4 * 4 + 4 + 4 + 48 + 4;

// A sphere that only reads a saved sound's chunk, so that a broken one is refused before any sound changes.
class SavedSoundSphere final : public X_LevelRuntimeSphereObjectBase
{
public:
    // Takes the radius and flags that X_SoundOmni::construct gives a real sound, so the chunk
    // loads into a sphere set up the same way.
    SavedSoundSphere() : X_LevelRuntimeSphereObjectBase(X_SoundOmni::kInitialRadius, X_SoundOmni::kObjectFlags) {}
    int getClassID() const override { return -1; }
};
} // namespace

void X_SavedSound::write(O_MemoryFile& file, const X_SoundOmniContainer& sounds)
{
    file << static_cast<int>(sounds.getChildCount());
    for (X_SoundOmni* sound = sounds.getFirstChild(); sound; sound = sound->getNextSibling()) {
        const X_SoundFactory<X_SoundOmni>* factory = sound->getFactory();
        file << factory->getSharedDBSound()->getName() << factory->getCategoryName()
             << std::os(sound->getMaterialName()) << sound->getFileIndex() << std::os(sound->getObjectName())
             << static_cast<unsigned>(sound->getPlayingPosition()) << sound->getAttachment() << sound->getFrequency();
        // The qualified call writes just the sphere's part. Its chunk closes the record, where
        // read expects it.
        sound->X_LevelRuntimeSphereObjectBase::save(file);
    }
}

bool X_SavedSound::isPlayedMaterial(const X_SharedDBSoundCategoryContainer& categories, const std::os& material)
{
    // A name of exactly 27 characters passes without a lookup, because setMaterialName cuts there:
    // a surface name of 30 characters is saved as its first 27, which find might not match.
    return material.empty() || o_striequal(material, "default") ||
           material == X_MaterialDependentMessageBase::kCharacterMaterial ||
           material.size() == X_SoundText::kMaterialNameLength || categories.getSurfaceMaterials().find(material);
}

void X_SavedSound::readPlayedNames(O_MemoryFile& file, const char* subject, unsigned nameAt, const std::os& name,
                                   const X_SharedDBSoundCategoryContainer* categories, std::os& category,
                                   std::os& material)
{
    // A playing sound is one of the content's: a name it lacks would be dropped now and stand for nothing.
    X_SavedValues<O_MemoryFileException_WrongChunk> values(file, subject);
    // Filled in by the category check and used by the sound check after it: the sound's name
    // stands first in the record, but can be judged only within its category. It stays null
    // without categories, and the sound then passes.
    const X_SharedDBSoundCategory* found = nullptr;
    category = values.readName(
        "category",
        [categories, &found](const std::os& saved) {
            return !categories || (found = categories->find(saved)) != nullptr;
        },
        "which no sound category has");
    values.checkName(nameAt, name, "sound", !found || found->getSoundContainer()->find(name),
                     "which the category lacks");
    material = values.readName(
        "material", [categories](const std::os& saved) { return !categories || isPlayedMaterial(*categories, saved); },
        "which no surface has");
}

std::vector<X_SavedSound> X_SavedSound::read(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms,
                                             const X_SharedDBSoundCategoryContainer* categories,
                                             const std::function<bool(const std::os&)>& partKnown)
{
    // 16 + 4 + 4 + 48 + 4 = 76 bytes, the 48 being the twelve floats of the attachment. The
    // sphere's chunk comes on top, so this is a lower bound.
    const unsigned count = file.readCount(kSavedSoundMinimumSize, "3D sounds");
    std::vector<X_SavedSound> saved(count);
    for (X_SavedSound& s : saved) {
        const unsigned nameAt = file.getPosition();
        file >> s.name;
        const std::os subject = O_STR("saved 3D sound \"%s\"", o_printable(s.name).c_str());
        X_SavedValues<O_MemoryFileException_WrongChunk> values(file, subject.c_str());
        readPlayedNames(file, subject.c_str(), nameAt, s.name, categories, s.category, s.material);
        file >> s.fileIndex;
        s.objectName = values.readName(
            "part",
            [&partKnown](const std::os& name) {
                // A name of 11 characters may be the beginning of a longer one and passes unasked.
                // A shorter one is complete and must be known to partKnown when that is given; 12
                // or more are refused.
                return name.size() == X_SoundText::kObjectNameLength ||
                       (name.size() < X_SoundText::kObjectNameLength && (!partKnown || partKnown(name)));
            },
            "which the owner lacks");
        file >> s.position;
        values.read(s.attachment, "attachment");
        // The file's pitch over its rate, scaled by the receiver's factor, which may take any value.
        values.read(s.frequency, "frequency");
        // Cut after the check, so that the name is looked up as it was saved.
        s.material = s.material.substr(0, X_SoundText::kMaterialNameLength);
        // A negative index is not refused but becomes 0, which keeps the field's promise to
        // callers.
        s.fileIndex = s.fileIndex < 0 ? 0 : s.fileIndex;
        // Lets a caller return to this chunk for the real sound, since the reading below only
        // tests it and moves the file past it.
        s.objectAt = file.getPosition();
        // Peeking leaves the file at the start of the chunk, where both load and skipChunk below
        // need it.
        const O_MemoryFile::Chunk chunk = file.peekChunk();
        if (!chunk.isValid() || chunk.getID() != X_LevelRuntimeObjectBase::kChunk) {
            O_Exception::raise<O_MemoryFileException_WrongChunk>("%s: %s has no runtime-object chunk at byte %u",
                                                                 file.getFilename(), subject.c_str(), s.objectAt);
        }
        if (rooms) {
            // A new sphere for each record, gone at the end of the block, so no state passes from
            // one record to the next.
            SavedSoundSphere sphere;
            sphere.load(file, *rooms);
        } else {
            file.skipChunk();
        }
    }
    return saved;
}
