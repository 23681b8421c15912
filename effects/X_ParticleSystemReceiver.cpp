#include "effects/X_ParticleSystemReceiver.h"

namespace {
bool& parentalLock()
{
    static bool on = false;
    return on;
}
} // namespace

void X_ParticleSystemReceiver::setParentalLock(bool on)
{
    parentalLock() = on;
}

bool X_ParticleSystemReceiver::isParentalLockOn()
{
    return parentalLock();
}
