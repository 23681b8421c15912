#pragma once

// What the readers of the saved fog, field-of-view, wide-screen and speed ramps refuse beyond a short or misplaced
// chunk.
// Included by .cpp files only: the game mode's header will hold the ramps and must not depend on this.

#include "gamemode/Duskfall_GameMode.h"

class O_MemoryFile;

// A saved ramp with more time left than its fade lasts (advancing it would blend by a factor above 1, or divide by a
// fade time of 0), a speed ramp with a speed that is negative or not finite, or a ramp's value outside its range.
class Duskfall_GameModeException_BadRamp final : public Duskfall_GameModeException
{
public:
    // Refuses a fade whose time left was read from file at byte at unless that time is finite and, while above 0,
    // within the fade time. ramp names the ramp in the text.
    static void checkFade(const O_MemoryFile& file, unsigned at, const char* ramp, float fadeTime, float remaining);
};
