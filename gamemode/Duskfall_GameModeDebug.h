#pragma once

// The debug switch of the GM_Draw* messages that the game mode reads itself: the player's target drawing each
// frame. Every other switch of those messages is set in its reader at once (Duskfall_GameModeDebug.cpp). Off at
// start.

struct Duskfall_GameModeDebugSwitches
{
    bool drawTarget = false;
};
