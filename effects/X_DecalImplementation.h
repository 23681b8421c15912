#pragma once

// The decal service of the game world. So far the parental-lock switch, set by the mode-switch build from the
// lock's state: with the lock on, the decals marked as adult content are not placed. Main thread only.

class X_DecalImplementation
{
public:
    static void setParentalLock(bool on);
    static bool isParentalLockOn(); // false until set
};
