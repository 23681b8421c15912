#pragma once

// The projectile service of the game world. So far the parental-lock switch, set by the mode-switch build from
// the lock's state: with the lock on, projectiles leave out what is marked as adult content. Main thread only.

class X_ProjectileImplementation
{
public:
    static void setParentalLock(bool on);
    static bool isParentalLockOn(); // false until set
};
