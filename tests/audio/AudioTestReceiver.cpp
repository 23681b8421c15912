/*
 * Registers AudioTestReceiver for five audio messages and manages its object ID. The 2D sound and
 * music messages go to the handlers and checks of its two base classes, while a 3D play message is
 * checked by the audio but, once handled, only raises a counter.
 */
#include "tests/audio/AudioTestReceiver.h"

#include "audio/X_AudioInterface.h"
#include "audio/X_AudioMessage.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"

namespace {
template <class M> void check3D(AudioTestReceiver& receiver, M& message)
{
    // The cast names the base whose audio is asked; the constructor gives both bases the same
    // pointer.
    static_cast<X_ReceiverSound&>(receiver).getAudioImplementation()->checkSound(message);
}
template <class M> void handle3D(AudioTestReceiver& receiver, const M&)
{
    receiver.count3D();
}
} // namespace

X_REGISTER_MESSAGE_RECEIVER(AudioTestReceiver, X_AudioMessage_PlaySound, &X_ReceiverSound::playSound,
                            &X_ReceiverSound::checkPlaySound);
X_REGISTER_MESSAGE_RECEIVER(AudioTestReceiver, X_AudioMessage_PlayMusic, &X_ReceiverMusic::playMusicMessage,
                            &X_ReceiverMusic::checkPlayMusic);
X_REGISTER_MESSAGE_RECEIVER(AudioTestReceiver, X_AudioMessage_Play3DSound, &handle3D<X_AudioMessage_Play3DSound>,
                            &check3D<X_AudioMessage_Play3DSound>);
X_REGISTER_MESSAGE_RECEIVER(AudioTestReceiver, X_AudioMessage_PlayFloating3DSound,
                            &handle3D<X_AudioMessage_PlayFloating3DSound>,
                            &check3D<X_AudioMessage_PlayFloating3DSound>);
X_REGISTER_MESSAGE_RECEIVER(AudioTestReceiver, X_AudioMessage_StopAll3DSounds,
                            &handle3D<X_AudioMessage_StopAll3DSounds>, nullptr);

AudioTestReceiver::AudioTestReceiver(X_AudioInterface* audio) : X_ReceiverSound(audio), X_ReceiverMusic(audio)
{
    auto& pool = X_ObjectIDImplementation<AudioTestReceiver>::instance();
    m_id = pool.allocateID(this);
    pool.setName(m_id.getObjectNumber(), kName);
}

AudioTestReceiver::~AudioTestReceiver()
{
    // The pool was given this object's address, so the ID goes back before the object is gone.
    X_ObjectIDImplementation<AudioTestReceiver>::instance().freeID(m_id);
}
