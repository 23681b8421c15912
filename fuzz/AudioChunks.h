#pragma once

// What fuzz_audio_chunks reads into and its seed writer saves from: the staged sample database's sounds and music,
// loaded once, one audio over them, a mode's sound and music parts, and a level object that starts the audio's
// floating sounds. The sound library mixes only when asked, so nothing plays on between inputs.

#include "audio/X_AudioImplementation.h"
#include "audio/X_AudioImplementationShared.h"
#include "audio/X_AudioMessage.h"
#include "audio/X_Receiver3DSound.h"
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

// Stands at the origin of the room it is given, with no parts of its own.
class AudioChunksCarrier final : public X_Receiver3DSound
{
public:
    AudioChunksCarrier(X_AudioInterface* audio, X_LevelRuntimeRoom* room) : X_Receiver3DSound(audio), m_room(room) {}
    bool hasAttachmentPoint(const char* name) override { return name[0] == '\0'; }
    void getReceiverPlacement(X_LevelRuntimeRoom*& room, M_Matrix4x3Template<float>& transform) override
    {
        room = m_room;
        transform = M_Matrix4x3Template<float>();
    }
    M_Matrix4x3Template<float> getAttachmentTransform(const char*) override { return {}; }

    // The door's sound as the docks' script starts it, left floating where the carrier stands.
    void startFloatingDoor(X_AudioImplementation& audio)
    {
        X_AudioMessage_PlayFloating3DSound message;
        message.setCategoryName("World");
        message.setEffectName("DoorOpen");
        X_AudioImplementationShared::prepareFloating3DSound(*audio.getShared(), message);
        playFloating3DSound(message);
    }

private:
    X_LevelRuntimeRoom* m_room;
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
