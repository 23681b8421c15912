#pragma once

// What every object that starts particle effects shares. So far the parental-lock switch, set by the
// mode-switch build from the lock's state: with the lock on, the effects marked as adult content are not
// started. Main thread only.

class X_ParticleSystemReceiver
{
public:
    static void setParentalLock(bool on);
    static bool isParentalLockOn(); // false until set
};
