#include "audio/X_ReceiverSound.h"

X_ReceiverSound::~X_ReceiverSound()
{
    deinit();
}

void X_ReceiverSound::deinit()
{
    // No sound is played through the receiver until the interface sounds are played by message.
}

void X_ReceiverSound::update(const X_TimeUpdate&)
{}

void X_ReceiverSound::playSound(const X_AudioMessage_PlaySound&)
{}
