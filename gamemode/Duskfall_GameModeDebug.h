#pragma once

// The debug switches of the GM_Draw* messages whose readers are not in the game yet: the audio object's 3D
// sounds and the projectiles' explosion spheres. Each is written here and read by its reader once that reader
// exists; the game mode's own draw-target flag sits beside them. The other switches of those messages are set in
// their readers at once (Duskfall_GameModeDebug.cpp). All off at start.

#include <cstdint>

struct Duskfall_GameModeDebugSwitches
{
    bool audio3DSounds = false; // the audio object's; the 3D-sound receivers keep their own
    bool explosions = false;
    // The game mode's own: the player's target drawing each frame.
    bool drawTarget = false;
};
