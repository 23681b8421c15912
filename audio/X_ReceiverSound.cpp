/*
 * Starts a mode's 2D sounds, holds them in m_sounds while they play, and saves and restores them.
 * playSound resolves a message if needed, asks the audio whether it should be heard, then creates,
 * links and starts the sound. update releases the sounds that have ended, while releaseAll empties
 * the list at once. load reads all records into memory before it touches the list, then rebuilds
 * the sounds through the shared audio's factories.
 */
#include "audio/X_ReceiverSound.h"

#include "audio/X_AudioImplementationShared.h"
#include "audio/X_AudioInterface.h"
#include "audio/X_AudioMessage.h"
#include "audio/X_AudioStateChunk.h"
#include "audio/X_SavedSound.h"
#include "messages/X_SavedNumbers.h"
#include "shareddb/X_SharedDBSound.h"

#include "O_MemoryFile.h"
#include "O_String.h"

#include <vector>

namespace {
// The smallest saved sound: three empty names, the file index and the play position.
constexpr unsigned kMinimumRecordSize = 3 * 4 + 4 + 4;

// One record held between reading and playing, so that load can finish with the file before it
// releases anything.
struct SavedSound
{
    std::os name;
    std::os category;
    std::os material;
    int fileIndex = 0;
    unsigned position = 0;
};
} // namespace

X_ReceiverSound::X_ReceiverSound(X_AudioInterface* audio)
{
    if (audio) {
        setAudioImplementation(audio);
    }
}

X_ReceiverSound::~X_ReceiverSound()
{
    deinit();
}

void X_ReceiverSound::setAudioImplementation(X_AudioInterface* audio)
{
    // Sounds started on the previous audio are released before m_audio changes.
    deinit();
    m_initialised = true;
    m_audio = audio;
}

void X_ReceiverSound::deinit()
{
    if (!m_initialised) {
        return;
    }
    releaseAll();
    m_initialised = false;
    m_audio = nullptr;
}

void X_ReceiverSound::releaseAll()
{
    // Ends because release unlinks the sound from m_sounds, so that each pass finds a new first
    // child.
    while (X_Sound* sound = m_sounds.getFirstChild()) {
        sound->release();
    }
}

void X_ReceiverSound::checkPlaySound(X_AudioMessage_PlaySound& message)
{
    if (m_audio && m_audio->getShared()) {
        m_audio->checkSound(message);
    }
}

void X_ReceiverSound::playSound(X_AudioMessage_PlaySound& message)
{
    X_AudioImplementationShared* shared = m_audio ? m_audio->getShared() : nullptr;
    if (!shared) {
        return;
    }
    if (!message.getSound()) {
        // A mode's own message that went to its handler without being addressed: nothing has resolved it.
        m_audio->checkSound(message);
        X_AudioImplementationShared::prepare2DSound(*shared, message);
    }
    // Asked before create2DSound, so a message that is turned down creates no sound that would
    // need releasing.
    if (!m_audio->shouldPlay2DSound(message)) {
        return;
    }
    X_Sound* sound = m_audio->create2DSound(message);
    // update, save and releaseAll reach a sound only through this list, so it is linked before it
    // starts.
    m_sounds.pushFront(&m_sounds, sound);
    sound->play();
}

void X_ReceiverSound::update(const X_TimeUpdate&)
{
    for (X_Sound* sound = m_sounds.getFirstChild(); sound;) {
        // Fetched before a possible release, which takes the sound out of the list the loop is
        // walking.
        X_Sound* next = sound->getNextSibling();
        if (!sound->isSoundPlaying()) {
            sound->release();
        }
        sound = next;
    }
}

void X_ReceiverSound::save(O_MemoryFile& file) const
{
    file.createChunk(audio_state::kChunk, audio_state::kVersion);
    file << static_cast<int>(m_sounds.getChildCount());
    for (const X_Sound* sound = m_sounds.getFirstChild(); sound; sound = sound->getNextSibling()) {
        // Sound and category names come from the factory, so every sound in the list needs one.
        // load reads the fields back in exactly this order.
        const X_SoundFactory<X_Sound>* factory = sound->getFactory();
        file << factory->getSharedDBSound()->getName() << factory->getCategoryName() << sound->getMaterialName()
             << sound->getFileIndex() << static_cast<unsigned>(sound->getPlayingPosition());
    }
    file.closeChunk();
}

void X_ReceiverSound::load(O_MemoryFile& file)
{
    audio_state::open(file, "sound-receiver");
    // A record takes at least 3 * 4 + 4 + 4 = 20 bytes, which gives readCount a bound for the
    // count before the vector is sized from it.
    const unsigned count = file.readCount(kMinimumRecordSize, "sounds");
    X_AudioImplementationShared* shared = m_audio ? m_audio->getShared() : nullptr;
    // A playing sound is one of the content's: a name it lacks would be dropped and stand for nothing. A receiver
    // bound to no audio has no content to look the names up in, and plays nothing.
    const X_SharedDBSoundCategoryContainer* categories = shared ? m_audio->getSoundCategories() : nullptr;
    std::vector<SavedSound> saved(count);
    for (SavedSound& s : saved) {
        // The name's byte is noted because the name can be checked only after the category behind
        // it has been read.
        const unsigned nameAt = file.getPosition();
        file >> s.name;
        X_SavedSound::readPlayedNames(file, "sound-receiver chunk", nameAt, s.name, categories, s.category,
                                      s.material);
        file >> s.fileIndex >> s.position;
    }
    file.skipChunk();

    // Reading is finished here, so a refused chunk has left the old sounds playing. They are
    // released even when there is no shared audio to start new ones.
    releaseAll();
    if (!shared) {
        return;
    }
    for (const SavedSound& s : saved) {
        const X_SharedDBSoundCategory* category = m_audio->getSoundCategories()->find(s.category);
        const X_SharedDBSound* entry = category ? category->getSoundContainer()->find(s.name) : nullptr;
        if (!entry) {
            continue; // the database no longer has it
        }
        X_Sound* sound = shared->enter2DFactory(*entry, category->getName())
                             .getSound(s.material.substr(0, X_SoundText::kMaterialNameLength).c_str(), s.fileIndex);
        sound->attach(m_audio->getListener());
        m_sounds.pushFront(&m_sounds, sound);
        // Set before play, so that the sound resumes at its saved position.
        sound->setPlayStart(s.position);
        sound->play();
    }
}
