#include "audio/X_ReceiverSound.h"

#include "audio/X_AudioStateChunk.h"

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

void X_ReceiverSound::save(O_MemoryFile& file) const
{
    audio_state::write(file);
}

void X_ReceiverSound::load(O_MemoryFile& file)
{
    audio_state::read(file, "sound-receiver");
}
