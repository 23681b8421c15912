/*
 * Plays sounds at the parts of a level object and carries them along with it. A play message that
 * the audio lets through first looks for a sound of the same variant still playing for this
 * receiver, which is placed again and restarted; otherwise a new one is created, placed, listed
 * and started. Attached sounds live in m_sounds, where the frame update moves them and releases
 * those that ended, while floating ones are handed to the audio and stay out of that update. The
 * audio must be set before play messages have an effect, and changing it releases the attached
 * sounds.
 */
#include "audio/X_Receiver3DSound.h"

#include "audio/X_AudioException.h"
#include "audio/X_AudioInterface.h"
#include "audio/X_AudioMessage.h"
#include "audio/X_AudioStateChunk.h"
#include "audio/X_SavedSound.h"
#include "audio/X_SoundOmniList.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDBSound.h"

#include "O_Compat.h"
#include "O_MemoryFile.h"
#include "O_Profile.h"
#include "O_Random.h"
#include "O_String.h"

namespace {
constexpr G_Color kReceiverSoundColour(255, 153, 0, 255);

// The frequency a restarted sound takes: the file's pitch over its rate, varied by the file's random share, as
// the factory sets it on a new instance.
float restartFrequency(const X_SoundOmni& sound)
{
    const X_SharedDBSoundFile* file = sound.getSoundFile();
    const int rate = sound.getSamplesPerSecond();
    // Keeps the current frequency when there is no file to read a pitch from, and avoids a
    // division by a zero rate.
    if (!file || rate <= 0) {
        return sound.getFrequency();
    }
    // A draw of 0 gives u = 0.5 and a draw of 32767 gives -0.5. With pitch 22050, rate 44100, a
    // random share of 0.2 and a draw of 0, the result is 0.5 * (1 + 0.2 * 0.5) = 0.55.
    const float u = 0.5f - static_cast<float>(O_Random::rand()) * (1.0f / 32767.0f);
    return static_cast<float>(file->getPitch()) / static_cast<float>(rate) * (1.0f + file->getRandom() * u);
}

bool scalesFrequency(float scale)
{
    // A scale of 0 counts as unscaled, like 1, so it never multiplies a frequency down to 0.
    return scale != 1.0f && scale != 0.0f;
}

// A sound's reach: its falloff beyond the part it follows, so that the sphere holds wherever it is heard.
float soundRadius(const X_SoundOmni& sound, const M_Matrix4x3Template<float>& attachment)
{
    // The sound is placed at the receiver's position, not at the part's, so the part's distance is
    // added: falloff 10 with a part at (3, 4, 0) gives 10 + 5 = 15.
    return sound.getFalloff() + attachment.t.length();
}
} // namespace

X_Receiver3DSound::X_Receiver3DSound() : m_debugColour(kReceiverSoundColour)
{}

X_Receiver3DSound::X_Receiver3DSound(X_AudioInterface* audio) : X_Receiver3DSound()
{
    setAudioImplementation(audio);
}

X_Receiver3DSound::X_Receiver3DSound(const X_Receiver3DSound& other) : X_Receiver3DSound()
{
    *this = other;
}

X_Receiver3DSound& X_Receiver3DSound::operator=(const X_Receiver3DSound& other)
{
    // Without this test a self-assignment would release the sounds and then copy the audio and
    // scale that deinit had just reset.
    if (this != &other) {
        deinit();
        m_initialised = true;
        m_audio = other.m_audio;
        m_frequencyScale = other.m_frequencyScale;
    }
    return *this;
}

X_Receiver3DSound::~X_Receiver3DSound()
{
    deinit();
}

void X_Receiver3DSound::setAudioImplementation(X_AudioInterface* audio)
{
    deinit();
    // Set for a null audio too, so the flag does not promise an audio; the handlers test m_audio
    // themselves.
    m_initialised = true;
    m_audio = audio;
}

void X_Receiver3DSound::deinit()
{
    // An uninitialised receiver has no audio and therefore no attached sounds to release.
    if (m_initialised) {
        removeAllSounds();
    }
    reset();
}

void X_Receiver3DSound::reset()
{
    m_initialised = false;
    m_audio = nullptr;
    m_debugColour = kReceiverSoundColour;
    // The scale goes back to 1 here, and setAudioImplementation comes through this reset, so a
    // frequency scale has to be set after the audio.
    m_frequencyScale = 1.0f;
}

void X_Receiver3DSound::removeAllSounds()
{
    // Takes the first sound anew on each pass, so the loop ends only because release unlinks the
    // sound from the list.
    while (X_SoundOmni* sound = m_sounds.getFirstChild()) {
        sound->release();
    }
}

// ---- checks

void X_Receiver3DSound::checkObject(const X_AudioMessage_PlaySound& message, const char* objectName,
                                    const char* arguments)
{
    if (!hasAttachmentPoint(objectName)) {
        O_Exception::raise<X_AudioException_ObjectNotFound>(
            "Can't attach sound to object \"%s\"; object not found\nCaused by: %s( %s );",
            o_printable(objectName).c_str(), message.getName(), o_printable(arguments).c_str());
    }
}

namespace {
// The buffer is taken as a reference to an array so that sizeof yields its full 256 bytes and not
// the size of a pointer.
template <class M> void printedArguments(const M& message, char (&text)[X_AudioMessageText::kScanCapacity])
{
    message.printArguments(text, static_cast<int>(sizeof text));
}
} // namespace

void X_Receiver3DSound::checkPlay3DSound(X_AudioMessage_Play3DSound& message)
{
    // Without an audio the sound names go unchecked, but the part is still looked up on the owner.
    // With one, an unknown sound is reported before a missing part.
    if (m_audio) {
        m_audio->checkSound(message);
    }
    char arguments[X_AudioMessageText::kScanCapacity];
    printedArguments(message, arguments);
    checkObject(message, message.getObjectName(), arguments);
}

void X_Receiver3DSound::checkPlayFloating3DSound(X_AudioMessage_PlayFloating3DSound& message)
{
    if (m_audio) {
        m_audio->checkSound(message);
    }
    char arguments[X_AudioMessageText::kScanCapacity];
    printedArguments(message, arguments);
    checkObject(message, message.getObjectName(), arguments);
}

void X_Receiver3DSound::checkStopAll3DSounds(X_AudioMessage_StopAll3DSounds& message)
{
    if (!hasAttachmentPoint(message.getObjectName())) {
        char arguments[X_AudioMessageText::kScanCapacity];
        printedArguments(message, arguments);
        O_Exception::raise<X_AudioException_ObjectNotFound>(
            "Can't attach sound to object \"%s\"; object not found\nCaused by: %s( %s );",
            o_printable(message.getObjectName()).c_str(), message.getName(), o_printable(arguments).c_str());
    }
}

// ---- handlers

X_SoundOmni* X_Receiver3DSound::findPlayingSound(const X_AudioMessage_PlaySound& message) const
{
    // The callers must have tested m_audio. The filter accepts every sound because the list holds
    // only this receiver's own; the search among floating sounds is given the owner instead.
    const X_SharedDBSoundVariant* variant = m_audio->getSoundVariant(message);
    return variant ? X_SoundOmniList::findPlaying(m_sounds, *variant, [](const X_SoundOmni&) { return true; })
                   : nullptr;
}

void X_Receiver3DSound::placeSound(X_SoundOmni& sound, const char* objectName)
{
    X_LevelRuntimeRoom* room = nullptr;
    M_Matrix4x3Template<float> base;
    getReceiverPlacement(room, base);
    const M_Matrix4x3Template<float> attachment = getAttachmentTransform(objectName);
    // The reach is set before the sound is placed and its room memberships are updated, so neither
    // step works with an old radius.
    sound.setRadius(soundRadius(sound, attachment));
    sound.place(room, base.t, base.R);
    sound.updateRoomMemberships();
    sound.setObjectName(objectName);
    sound.setAttachment(attachment);
    sound.getEngineObject(false);
}

void X_Receiver3DSound::restartSound(X_SoundOmni& sound, const char* objectName)
{
    // With a known file and rate the frequency starts over from the file, not from the sound's
    // present value, so a scale of 2 stays a factor of 2 however often the sound restarts.
    float frequency = restartFrequency(sound);
    if (scalesFrequency(m_frequencyScale)) {
        frequency *= m_frequencyScale;
    }
    sound.setFrequency(frequency);
    placeSound(sound, objectName);
}

template <class Add>
void X_Receiver3DSound::startSound(const X_AudioMessage_PlaySound& message, const char* objectName, Add add)
{
    // Stands outside the try block because a failed creation leaves no sound to release. From here
    // on the sound is this method's to release until it has started.
    X_SoundOmni* sound = m_audio->create3DSound(message);
    try {
        sound->setOwner(this);
        placeSound(*sound, objectName);
        add(*sound);
        if (scalesFrequency(m_frequencyScale)) {
            sound->setFrequency(sound->getFrequency() * m_frequencyScale);
        }
        // Playing comes last, so the sound starts with its owner, place, list and scaled frequency
        // already set.
        sound->play();
    } catch (...) {
        // Out of every list and room and back to its pool's free list, so that nothing keeps a sound that never
        // started.
        sound->release();
        throw;
    }
}

void X_Receiver3DSound::play3DSound(const X_AudioMessage_Play3DSound& message)
{
    if (!m_audio || !m_audio->getShared() || !m_audio->shouldPlay3DSound(message)) {
        return;
    }
    if (X_SoundOmni* existing = findPlayingSound(message)) {
        restartSound(*existing, message.getObjectName());
        // When the restart fails, a new sound is started below, while the old one stays in the
        // list for the frame update to deal with.
        if (existing->restart()) {
            return;
        }
    }
    startSound(message, message.getObjectName(), [this](X_SoundOmni& sound) { m_sounds.pushFront(&m_sounds, &sound); });
}

void X_Receiver3DSound::playFloating3DSound(const X_AudioMessage_PlayFloating3DSound& message)
{
    if (!m_audio || !m_audio->getShared() || !m_audio->shouldPlay3DSound(message)) {
        return;
    }
    if (X_SoundOmni* existing = m_audio->findPlaying3DSound(this, message)) {
        // Places the floating sound again at the part's present position, so a restart moves it to
        // where the owner is now.
        restartSound(*existing, message.getObjectName());
        if (existing->restart()) {
            return;
        }
    }
    X_AudioInterface* audio = m_audio;
    startSound(message, message.getObjectName(), [audio](X_SoundOmni& sound) { audio->addFloatingSound(&sound); });
}

void X_Receiver3DSound::stopAll3DSounds(const X_AudioMessage_StopAll3DSounds& message)
{
    for (X_SoundOmni* sound = m_sounds.getFirstChild(); sound;) {
        // Taken before the release, which unlinks the sound and would lose the way to the next
        // one.
        X_SoundOmni* next = sound->getNextSibling();
        // An empty name in the message matches only sounds attached under an empty name, not the
        // whole list.
        if (_stricmp(sound->getObjectName(), message.getObjectName()) == 0) {
            sound->release();
        }
        sound = next;
    }
}

// ---- the frame

void X_Receiver3DSound::update3DSounds(bool, bool move)
{
    const O_Profile profile("Sound");
    for (X_SoundOmni* sound = m_sounds.getFirstChild(); sound;) {
        X_SoundOmni* next = sound->getNextSibling();
        if (move) {
            // The radius takes the part's distance before this frame's attachment: one frame behind, as the
            // sphere was placed with it.
            sound->setRadius(soundRadius(*sound, sound->getAttachment()));
            // Room and transform start from the sound's present placement, so whatever the owner
            // leaves unset keeps its last value.
            X_LevelRuntimeRoom* room = sound->getRoom();
            M_Matrix4x3Template<float> base = sound->getMatrix();
            getReceiverPlacement(room, base);
            sound->setAttachment(getAttachmentTransform(sound->getObjectName()));
            sound->place(room, base.t, base.R);
            sound->updateRoomMemberships();
            sound->getEngineObject(false);
        }
        // Runs after the move, so audibility is judged at this frame's place; it also runs when
        // move is false.
        sound->updateAudibility();
        if (getDraw3DSounds()) {
            if (X_LevelRuntimeRoom* room = sound->getRoom()) {
                room->addDebugSphere(sound->getMatrix().transformPoint(sound->getAttachment().t), sound->getRadius(),
                                     m_debugColour);
            }
        }
        if (!sound->isSoundPlaying()) {
            sound->release();
        }
        sound = next;
    }
}

bool X_Receiver3DSound::noSoundSeenLastFrame() const
{
    return X_SoundOmniList::noneSeenLastFrame(m_sounds);
}

// ---- save and load

void X_Receiver3DSound::save(O_MemoryFile& file) const
{
    // load opens the chunk with the constants of audio_state, not with these, so identifier and
    // version have to be changed in both places together.
    file.createChunk(kChunk, kChunkVersion);
    if (m_audio) {
        m_audio->saveSounds(file, m_sounds);
    } else {
        X_SavedSound::write(file, m_sounds);
    }
    file.closeChunk();
}

void X_Receiver3DSound::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms)
{
    audio_state::open(file, "3D-sound");
    if (m_audio) {
        // The owner is asked about the saved part names, so a record naming a part it lacks is
        // refused before the list changes.
        m_audio->loadSounds(file, m_sounds, &rooms, [this](const std::os& part) {
            return hasAttachmentPoint(part.c_str());
        });
    } else {
        // A part bound to no audio (a check of the chunk) has no owner to ask.
        X_SavedSound::read(file, &rooms, nullptr);
    }
    file.skipChunk();
}

void X_Receiver3DSound::setDraw3DSounds(bool on)
{
    sm_draw3DSounds = on;
}

bool X_Receiver3DSound::getDraw3DSounds()
{
    return sm_draw3DSounds;
}
