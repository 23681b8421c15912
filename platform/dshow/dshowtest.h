#pragma once

// For tests: how many DirectShow objects are alive, to check that a player released every interface it took; a
// clock that moves by a fixed step at each reading of the position, so that a play goes the same way on any
// machine; and what the graphs did since the last clear.

#include <dshow.h>

#include <functional>
#include <vector>

class DShow_Test
{
public:
    static int liveObjects();

    // While not negative, a running graph's clock moves on by `step` (100 ns units) at each reading of the position
    // instead of following the wall clock, and a clip's sound is decoded as it plays but sent to no device.
    static void setClockStep(LONGLONG step);

    // Starts recording afresh: what the graphs were asked, in order ("run", "stop", "owner", "owner cleared",
    // "full screen", "hidden", "position read", ...), and the numbers of the pictures they showed.
    static void clear();
    static const std::vector<const char*>& calls();
    static const std::vector<int>& shownPictures();

    // Runs after each picture a graph shows, with its number (null: nothing).
    static void setOnPicture(std::function<void(int number)> onPicture);

    // While set, the screen is read back at every picture shown; lastScreen answers the newest (RGB rows, top
    // first), false when none was read.
    static void captureScreen(bool capture);
    static bool lastScreen(int& width, int& height, std::vector<unsigned char>& rgb);
};
