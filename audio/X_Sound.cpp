/*
 * Carries 2D and positioned sounds through construction, play, return to their factory and
 * destruction. release stops a sound, unlinks it and hands it to its factory, while destruct also
 * clears the record and tears down the library sound. Each construct begins with destruct, so an
 * instance can be constructed again. A positioned sound additionally keeps its engine transform in
 * step with its sphere and attachment, and switches its audibility by whether it was rendered in
 * the previous frame.
 */
#include "audio/X_Sound.h"

#include "audio/X_AudioMessage.h"
#include "audio/X_SoundFactory.h"
#include "messages/X_ObjectIDImplementation.h"
#include "shareddb/X_SharedDBSound.h"

#include "M_Vector3Template.h"

namespace {
// Out of whatever list holds the sound, and out of the engine object it was added to.
template <class S> void leaveListAndEngine(S& sound)
{
    // The sound itself knows its list, so this works for whichever receiver holds it. Both tests
    // allow for a sound that is in neither place.
    if (auto* list = sound.getListOwner()) {
        list->remove(&sound);
    }
    if (sound.isInContainer()) {
        sound.remove();
    }
}

template <class S> void releaseToFactory(S& sound)
{
    sound.stop();
    leaveListAndEngine(sound);
    // Handed over last, when the sound is silent and unlinked and the next user can put it into
    // another list. Without a factory it is just stopped and unlinked.
    if (auto* factory = sound.getFactory()) {
        factory->release(&sound);
    }
}
} // namespace

X_Sound::~X_Sound()
{
    destruct();
}

void X_Sound::construct(const char* path, unsigned flags, X_SoundFactory<X_Sound>* factory, const char* materialName,
                        int fileIndex)
{
    destruct();
    S_Sound::construct(path, flags, 1.0f, 1.0f, nullptr, 0.0f);
    // Set only after the library call has returned: if that throws, the flag stays false and a
    // later destruct skips the list and the record.
    m_constructed = true;
    keepRecord(factory, materialName, fileIndex);
}

void X_Sound::construct(const X_Sound& source)
{
    // The source must be another instance, as this would clear the very record that is copied
    // below.
    destruct();
    S_Sound::construct(source);
    m_constructed = true;
    keepRecord(source.getFactory(), source.getMaterialName(), source.getFileIndex());
}

void X_Sound::destruct()
{
    if (m_constructed) {
        leaveListAndEngine(*this);
        m_constructed = false;
        clearRecord();
    }
    S_Sound::destruct();
}

void X_Sound::release()
{
    releaseToFactory(*this);
}

X_SoundOmni::~X_SoundOmni()
{
    destruct();
}

void X_SoundOmni::construct(const char* path, unsigned flags, X_SoundFactory<X_SoundOmni>* factory,
                            const char* materialName, int fileIndex)
{
    destruct();
    const M_Vector3Template<float> origin(0.0f, 0.0f, 0.0f);
    S_SoundOmni::construct(path, flags, 1.0f, 1.0f, origin, 500.0f, 1000.0f, origin, nullptr, 0.0f);
    reinitialise(kInitialRadius, kObjectFlags);
    m_constructed = true;
    setSensesContacts(false);
    setTouchable(false);
    keepRecord(factory, materialName, fileIndex);
}

void X_SoundOmni::construct(const X_SoundOmni& source)
{
    destruct();
    S_SoundOmni::construct(source);
    X_LevelRuntimeSphereObjectBase::operator=(source);
    m_constructed = true;
    setSensesContacts(false);
    setTouchable(false);
    keepRecord(source.getFactory(), source.getMaterialName(), source.getFileIndex());
    // The name is copied but the attachment is not; the copy's attachment has to be set
    // separately.
    setObjectName(source.m_objectName);
}

void X_SoundOmni::destruct()
{
    if (m_constructed) {
        leaveListAndEngine(*this);
        m_constructed = false;
        clearRecord();
        m_attachment = M_Matrix4x3Template<float>();
        m_objectName[0] = '\0';
        m_audibleLastFrame = false;
        m_owner = nullptr;
        // Qualified so that only the sphere is released; the plain name would run
        // X_SoundOmni::release, which goes to the factory.
        X_LevelRuntimeSphereObjectBase::release();
    }
    S_SoundOmni::destruct();
}

void X_SoundOmni::release()
{
    releaseToFactory(*this);
    removeFromLevel();
    // The next one to take it from the free list is not the receiver that started it.
    m_owner = nullptr;
}

int X_SoundOmni::getClassID() const
{
    return X_ObjectIDImplementation<X_SoundOmni>::getClassID();
}

P_BaseObject* X_SoundOmni::getEngineObject(bool)
{
    // Built anew from the attachment and the current matrix on every call, so repeated calls do
    // not add up and a moved sphere is followed.
    M_Matrix4x3Template<float> world;
    world.multiply(m_attachment, getMatrix());
    setLocalTransform(world);
    invalidateMatrices();
    return this;
}

void X_SoundOmni::releaseEngineObject()
{
    getEngineObject(true);
}

void X_SoundOmni::play()
{
    setLastRenderedFrame(-1);
    m_audibleLastFrame = false;
    S_Sound::play();
}

void X_SoundOmni::updateAudibility()
{
    // Started in frame 100, a sound has last rendered frame -1: seen is false, equals
    // m_audibleLastFrame, and setAudibility is not called. Rendered in frame 100, it is switched
    // audible in 101; once a frame passes without rendering, the next update silences it.
    const bool seen = getLastRenderedFrame() == getGameFrameNumber() - 1;
    if (m_audibleLastFrame != seen) {
        setAudibility(seen);
    }
    m_audibleLastFrame = seen;
}

void X_SoundOmni::setObjectName(const char* name)
{
    // The buffer's 12 bytes hold 11 characters and the terminator.
    X_AudioMessageText::copyCut(m_objectName, sizeof m_objectName, name);
}

void X_SoundOmni::setSoundFile(const X_SharedDBSoundFile* file)
{
    // The base version is hidden, not overridden, so a call through X_SoundRecord would miss the
    // two ranges. A null file clears the record and leaves hotspot and falloff as they were.
    X_SoundRecord::setSoundFile(file);
    if (file) {
        setHotspot(file->getHotspot());
        setFalloff(file->getFalloff());
    }
}
