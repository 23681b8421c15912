#include "audio/X_ReceiverMusic.h"

X_ReceiverMusic::~X_ReceiverMusic()
{
    stopMusic();
}

void X_ReceiverMusic::stopMusic()
{
    // No music is played through the receiver until music is played by message.
}

void X_ReceiverMusic::update(const X_TimeUpdate&)
{}
