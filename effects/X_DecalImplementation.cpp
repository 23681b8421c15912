#include "effects/X_DecalImplementation.h"

namespace {
bool& parentalLock()
{
    static bool on = false;
    return on;
}
} // namespace

void X_DecalImplementation::setParentalLock(bool on)
{
    parentalLock() = on;
}

bool X_DecalImplementation::isParentalLockOn()
{
    return parentalLock();
}
