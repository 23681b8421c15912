#pragma once

// For tests: how many DirectShow objects are alive, to check that a player released every interface it took, and
// a scripted clip that plays where no decoder would, so that a player's playing loop can be exercised.

#include <dshow.h>

#include <vector>

class DShow_Test
{
public:
    static int liveObjects();

    // While set, a graph builds itself for any existing file as a clip of that duration (100 ns units), whose
    // position moves on by `step` at each reading of it; video size 320 x 240. Clear with a negative duration.
    static void setScriptedClip(LONGLONG duration, LONGLONG step);

    // What the scripted clip's graphs were asked, in order ("run", "stop", "owner", "owner cleared", "full screen",
    // "hidden", "position read", ...), since the last clear.
    static const std::vector<const char*>& calls();
    static void clearCalls();
};
