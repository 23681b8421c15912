#pragma once

// The saved record of a playing 3D sound, as the audio's floating sounds and every level object's attached sounds
// are written in a save game: the sound and category names, the material and file of the variant, the part it
// follows, the play position, its attachment, its frequency and its sphere's own chunk. The owner is not saved.
// Reading checks every record before a caller changes anything. Included by the audio's .cpp files only.

#include "M_Matrix4x3Template.h"
#include "O_String.h"

#include <functional>
#include <vector>

class O_MemoryFile;
class X_LevelRuntimeRoomContainer;
class X_SharedDBSoundCategoryContainer;
class X_SoundOmniContainer;

class X_SavedSound
{
public:
    std::os name;
    std::os category;
    std::os material;   // at most 27 characters
    int fileIndex = 0;  // not negative
    std::os objectName; // at most 11 characters
    unsigned position = 0;
    M_Matrix4x3Template<float> attachment;
    float frequency = 1.0f;
    unsigned objectAt = 0; // where the sphere's chunk starts

    // Whether a sound may have been played for the material: none, "default", a hit on a character's
    // (X_MaterialDependentMessageBase::kCharacterMaterial), one of the content's surface materials, or a name of the
    // length a sound keeps, which may be a longer one's beginning.
    static bool isPlayedMaterial(const X_SharedDBSoundCategoryContainer& categories, const std::os& material);
    // The category and material that follow a playing sound's name (read from byte nameAt), each looked up in the
    // categories (null: none to look them up in), and the sound in its category: a name the content lacks is
    // refused as O_MemoryFileException_WrongChunk under the subject, naming its byte.
    static void readPlayedNames(O_MemoryFile& file, const char* subject, unsigned nameAt, const std::os& name,
                                const X_SharedDBSoundCategoryContainer* categories, std::os& category,
                                std::os& material);

    // The count, then the list's sounds head first.
    static void write(O_MemoryFile& file, const X_SoundOmniContainer& sounds);
    // Every record, the sphere chunks read with the rooms (null: only checked to be there), the sound and category
    // names looked up in the categories (null: a part bound to no audio, which has no content to look them up in).
    // Throws O_MemoryFileException_* naming the file for a short or broken record, a count beyond the bytes, an
    // attachment or frequency beyond any level (naming the value's byte), or a category or sound the content lacks
    // (naming the name's byte); the file is then behind what was read.
    // A part's name longer than a sound keeps was never written; one partKnown does not answer (when given: the
    // owner's parts, a name cut to the length kept answered too) is refused naming its byte.
    static std::vector<X_SavedSound> read(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms,
                                          const X_SharedDBSoundCategoryContainer* categories,
                                          const std::function<bool(const std::os&)>& partKnown = nullptr);
};
