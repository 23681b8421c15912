#include "audio/X_ReceiverMusic.h"

#include "audio/X_AudioStateChunk.h"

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

void X_ReceiverMusic::save(O_MemoryFile& file) const
{
    audio_state::write(file);
}

void X_ReceiverMusic::load(O_MemoryFile& file)
{
    audio_state::read(file, "music-receiver");
}
