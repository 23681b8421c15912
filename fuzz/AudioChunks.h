#pragma once

// What fuzz_audio_chunks reads into and its seed writer saves from: the staged sample database's sounds and music,
// loaded once, one audio over them, and a mode's sound and music parts. The sound library mixes only when asked,
// so nothing plays on between inputs.

#include "audio/X_AudioImplementation.h"
#include "audio/X_ReceiverMusic.h"
#include "audio/X_ReceiverSound.h"
#include "shareddb/X_SharedDBMusic.h"
#include "shareddb/X_SharedDBSound.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "O_File.h"
#include "S_Test.h"

class AudioChunksMode final : public X_ReceiverSound, public X_ReceiverMusic
{
public:
    explicit AudioChunksMode(X_AudioInterface* audio) : X_ReceiverSound(audio), X_ReceiverMusic(audio) {}
};

class AudioChunksSetup
{
public:
    AudioChunksSetup()
    {
        S_Test::useManualMixing(2, 8000);
        const O_FileDirectoryChange database(DF_CONTENT_DIR "/data/SharedDB");
        m_materials = std::make_unique<X_SharedDBSurfaceMaterialContainer>(".", "Materials.txt");
        m_categories = std::make_unique<X_SharedDBSoundCategoryContainer>("Sounds", *m_materials);
        m_music = std::make_unique<X_SharedDBMusicContainer>("Music", "Music.txt");
        m_audio = std::make_unique<X_AudioImplementation>(m_categories.get(), m_music.get());
    }

    X_AudioImplementation& audio() { return *m_audio; }
    const X_SharedDBMusic* music(const char* name) const { return m_music->find(name); }

private:
    std::unique_ptr<X_SharedDBSurfaceMaterialContainer> m_materials;
    std::unique_ptr<X_SharedDBSoundCategoryContainer> m_categories;
    std::unique_ptr<X_SharedDBMusicContainer> m_music;
    std::unique_ptr<X_AudioImplementation> m_audio;
};
