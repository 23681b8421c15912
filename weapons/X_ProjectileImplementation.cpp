#include "weapons/X_ProjectileImplementation.h"

namespace {
bool& parentalLock()
{
    static bool on = false;
    return on;
}
} // namespace

void X_ProjectileImplementation::setParentalLock(bool on)
{
    parentalLock() = on;
}

bool X_ProjectileImplementation::isParentalLockOn()
{
    return parentalLock();
}
