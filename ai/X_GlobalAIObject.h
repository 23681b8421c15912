#pragma once

// The level's artificial intelligence: its movement network and the enemies' shared state. So far the picture
// its loading screen shows while it calculates a movement network, which the mode-switch build sets from the
// loading-screen settings. Main thread only.

#include "O_String.h"

class X_GlobalAIObject
{
public:
    // A file name relative to the data directory; "" for none.
    static void setCalculationPicture(const char* fileName);
    static const std::os& getCalculationPicture(); // "" until set

    // The level's movement network file (its name with ".ai" in place of the level file's extension, relative to
    // the current directory) exists and is one this game reads: it starts with the stream's mark 123.
    static bool hasCompatibleNetworkFile(const std::os& levelFile);
};
