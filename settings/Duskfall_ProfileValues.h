#pragma once

// Single values of the application's profile (the game's key in the settings store), as the modes and the game
// read and write them: the last saved game, the levels the game has opened, the menu's game options. Without an
// application object (tests that build part of the game) every read answers its default and every write does
// nothing. Main thread only.

#include "O_String.h"

class Duskfall_ProfileValues
{
public:
    static int getInt(const char* section, const char* name, int defaultValue);
    static std::os getString(const char* section, const char* name, const char* defaultValue);
    // False when no application object holds a profile, or the store refused the write.
    static bool writeInt(const char* section, const char* name, int value);
    static bool writeString(const char* section, const char* name, const char* value);
};
