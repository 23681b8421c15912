#pragma once

// Plays one video clip full screen and waits until it ends or the player presses a key. Everything a play needs is
// made and released inside the call; a clip that cannot be played only makes the call answer false. Created by
// the application at start-up; the mode switch plays the start-up video through it. Main thread only.

#include "O_Exception.h"

class Duskfall_MediaPlayerException : public O_Exception
{
};
// "Media player could not play video clip \"%s\""; thrown and caught inside play.
class Duskfall_MediaPlayerException_CouldNotPlay final : public Duskfall_MediaPlayerException
{
};

class Duskfall_MediaPlayer
{
public:
    Duskfall_MediaPlayer() = default;
    Duskfall_MediaPlayer(const Duskfall_MediaPlayer&) = delete;
    Duskfall_MediaPlayer& operator=(const Duskfall_MediaPlayer&) = delete;

    // fileName: multibyte text. True when the clip played to its end or until a key; false for a missing file, a
    // file without video, or a system that cannot play it. The floating-point state is as it was afterwards.
    bool play(const char* fileName);
};
