#pragma once

// Registers the three 3D-sound messages for a level object class R that carries an X_Receiver3DSound: the
// receiver's parse-time checks and handlers. Once per class, in one of its .cpp files.

#include "audio/X_AudioMessage.h"
#include "audio/X_Receiver3DSound.h"
#include "messages/X_MessageReceiver.h"

#define X_REGISTER_3D_SOUND_MESSAGES(R)                                                                                \
    X_REGISTER_MESSAGE_RECEIVER(R, X_AudioMessage_Play3DSound, &X_Receiver3DSound::play3DSound,                        \
                                &X_Receiver3DSound::checkPlay3DSound);                                                 \
    X_REGISTER_MESSAGE_RECEIVER(R, X_AudioMessage_PlayFloating3DSound, &X_Receiver3DSound::playFloating3DSound,        \
                                &X_Receiver3DSound::checkPlayFloating3DSound);                                         \
    X_REGISTER_MESSAGE_RECEIVER(R, X_AudioMessage_StopAll3DSounds, &X_Receiver3DSound::stopAll3DSounds,                \
                                &X_Receiver3DSound::checkStopAll3DSounds)
