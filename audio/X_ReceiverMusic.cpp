/*
 * Plays a mode's music and cross-fades from one piece to the next. Requests arrive through
 * playMusicMessage or load and end in playMusic, which places the new sound as current, fading or
 * queued. update then moves the sounds forward through those slots and sets the volumes from the
 * elapsed time. An audio has to be set first, since playMusic ignores requests without one.
 * m_musicName holds the last request, not necessarily what is heard: playMusic compares against it
 * and save writes it.
 */
#include "audio/X_ReceiverMusic.h"

#include "audio/X_AudioImplementationShared.h"
#include "audio/X_AudioInterface.h"
#include "audio/X_AudioMessage.h"
#include "audio/X_AudioStateChunk.h"
#include "messages/X_SavedNumbers.h"
#include "messages/X_TimeUpdate.h"
#include "shareddb/X_SharedDBMusic.h"

#include "O_Compat.h"
#include "O_MemoryFile.h"
#include "S_Sound.h"

X_ReceiverMusic::X_ReceiverMusic(X_AudioInterface* audio)
{
    if (audio) {
        setAudioImplementation(audio);
    }
}

X_ReceiverMusic::~X_ReceiverMusic()
{
    stopMusic();
}

void X_ReceiverMusic::setAudioImplementation(X_AudioInterface* audio)
{
    // stopMusic clears both m_initialised and m_audio, so the two are set again only after it.
    stopMusic();
    m_initialised = true;
    m_audio = audio;
}

void X_ReceiverMusic::stopMusic()
{
    if (!m_initialised) {
        return;
    }
    deleteSounds();
    m_musicName.clear();
    m_initialised = false;
    m_audio = nullptr;
}

// Leaves m_musicName to the callers: stopMusic clears it, playMusic stores the new request.
void X_ReceiverMusic::deleteSounds()
{
    m_queued.reset();
    m_fading.reset();
    m_current.reset();
    m_fadeTime = 0.0f;
    m_queuedFadeTime = 0.0f;
    m_elapsed = 0.0f;
}

void X_ReceiverMusic::checkPlayMusic(X_AudioMessage_PlayMusic& message)
{
    if (m_audio && m_audio->getShared()) {
        m_audio->checkMusic(message);
    }
}

void X_ReceiverMusic::playMusicMessage(X_AudioMessage_PlayMusic& message)
{
    X_AudioImplementationShared* shared = m_audio ? m_audio->getShared() : nullptr;
    if (!shared) {
        return;
    }
    if (message.getMusicName()[0] != '\0' && !message.getMusic()) {
        // A message no check has resolved (one a mode built itself).
        X_AudioImplementationShared::prepareMusic(*shared, message);
    }
    playMusic(message.getMusicName(), message.getMusic());
}

void X_ReceiverMusic::playMusic(const char* name, const X_SharedDBMusic* music)
{
    // Compared with the last request, not with the current sound: while B fades in over A, asking
    // for B does nothing, but asking for A queues a new sound of it.
    if (!m_audio || _stricmp(name, m_musicName.c_str()) == 0) {
        return;
    }
    if (name[0] == '\0' || !music) {
        deleteSounds();
    } else {
        // Owned from the start, so that a file that cannot be opened leaves nothing behind.
        auto sound = std::make_unique<S_Sound>();
        sound->construct(music->getFilePath().c_str(), S_Sound::MUSIC | S_Sound::STREAM, 1.0f, 1.0f, nullptr, 0.0f);
        sound->attach(m_audio->getListener());
        sound->setRepeatCount(music->isLooping() ? S_Sound::kLoopForever : 1u);
        if (!m_current) {
            sound->setVolume(1.0f);
            sound->play();
            m_current = std::move(sound);
        } else if (!m_fading) {
            // Silent and not yet started; update plays it once the first volumes of the fade are
            // set.
            sound->setVolume(0.0f);
            m_fading = std::move(sound);
            m_fadeTime = music->getFadeInTime();
        } else {
            sound->setVolume(0.0f);
            m_queued = std::move(sound);
            // Kept apart because m_fadeTime still belongs to the running fade.
            m_queuedFadeTime = music->getFadeInTime();
        }
    }
    // Not reached when opening the file throws, so the same name can be asked for again.
    m_musicName = name;
}

void X_ReceiverMusic::update(const X_TimeUpdate& time)
{
    if (!m_current || !m_fading) {
        return;
    }
    // With a fade time of 2 s and 0.5 s elapsed, r is 0.25: the current music drops to 0.75 and
    // the incoming one rises to 0.25.
    float r = m_elapsed / m_fadeTime;
    if (!(r <= 1.0f)) {
        r = 1.0f; // also a fade time of 0, where r is no number
    }
    m_current->setVolume(1.0f - r);
    m_fading->setVolume(r);
    if (!m_fading->isSoundPlaying()) {
        m_fading->play();
    }
    // Advanced after the volumes are set, so a fade's first frame runs at r = 0.
    m_elapsed += time.getRealDelta();
    if (r >= 1.0f) {
        // This destroys the faded-out sound and empties the fading slot, which must happen before
        // the queued sound moves into it. With m_elapsed back at 0, that next fade starts from
        // silence.
        m_current = std::move(m_fading);
        m_fadeTime = 0.0f;
        m_elapsed = 0.0f;
        if (m_queued) {
            m_fading = std::move(m_queued);
            m_fadeTime = m_queuedFadeTime;
            m_queuedFadeTime = 0.0f;
        }
    }
}

void X_ReceiverMusic::save(O_MemoryFile& file) const
{
    file.createChunk(audio_state::kChunk, audio_state::kVersion);
    file << m_musicName;
    file.closeChunk();
}

void X_ReceiverMusic::load(O_MemoryFile& file)
{
    audio_state::open(file, "music-receiver");
    // None, or a piece the content has; a receiver bound to no running audio has no content to look it up in.
    X_SharedDBMusicContainer* container = m_audio ? m_audio->getMusicContainer() : nullptr;
    const std::os name =
        X_SavedValues<O_MemoryFileException_WrongChunk>(file, "music-receiver chunk")
            .readName(
                "music", [container](const std::os& n) { return n.empty() || !container || container->find(n); },
                "which the content lacks");
    file.skipChunk();

    if (name.empty()) {
        playMusic("", nullptr);
        return;
    }
    // Emptying the slots first makes the loaded music start at full volume instead of fading in
    // over the old one. With an equal name, playMusic below returns at once and the music plays
    // on.
    if (_stricmp(name.c_str(), m_musicName.c_str()) != 0) {
        playMusic("", nullptr);
    }
    if (const X_SharedDBMusic* music = container ? container->find(name) : nullptr) {
        playMusic(name.c_str(), music);
    }
}
