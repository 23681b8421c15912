#pragma once

// The searches the audio's floating sounds and a receiver's attached sounds share. Included by the audio's .cpp
// files only.

#include "audio/X_Sound.h"
#include "runtime/X_LevelRuntimeObjectBase.h"
#include "shareddb/X_SharedDBSound.h"

namespace X_SoundOmniList {
// True when no sound of the list was rendered in the previous frame.
inline bool noneSeenLastFrame(const X_SoundOmniContainer& sounds)
{
    const int previous = getGameFrameNumber() - 1;
    for (const X_SoundOmni* sound = sounds.getFirstChild(); sound; sound = sound->getNextSibling()) {
        if (sound->getLastRenderedFrame() == previous) {
            return false;
        }
    }
    return true;
}

// The first playing sound that plays a file of the variant (the variant's files in order, the list's order within
// a file) and that accepts.
template <class Accept>
X_SoundOmni* findPlaying(const X_SoundOmniContainer& sounds, const X_SharedDBSoundVariant& variant, Accept accept)
{
    for (int f = 0; f < variant.getFileCount(); ++f) {
        const X_SharedDBSoundFile* file = variant.getFile(f);
        for (X_SoundOmni* sound = sounds.getFirstChild(); sound; sound = sound->getNextSibling()) {
            if (sound->getSoundFile() == file && accept(*sound) && sound->isSoundPlaying()) {
                return sound;
            }
        }
    }
    return nullptr;
}
} // namespace X_SoundOmniList
