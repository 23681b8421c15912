#pragma once

// What the audio of every mode shares. So far the parental-lock switches the mode-switch build sets from the
// lock's state: with the lock on, the sounds marked as adult content are not played, in 2D and in 3D. Main
// thread only.

class X_AudioImplementationShared
{
public:
    static void setParentalLock2D(bool on);
    static void setParentalLock3D(bool on);
    static bool isParentalLock2D(); // false until set
    static bool isParentalLock3D();
};
