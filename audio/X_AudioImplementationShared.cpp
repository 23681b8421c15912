#include "audio/X_AudioImplementationShared.h"

namespace {
struct ParentalLock
{
    bool sounds2D = false;
    bool sounds3D = false;
};

ParentalLock& parentalLock()
{
    static ParentalLock lock;
    return lock;
}
} // namespace

void X_AudioImplementationShared::setParentalLock2D(bool on)
{
    parentalLock().sounds2D = on;
}

void X_AudioImplementationShared::setParentalLock3D(bool on)
{
    parentalLock().sounds3D = on;
}

bool X_AudioImplementationShared::isParentalLock2D()
{
    return parentalLock().sounds2D;
}

bool X_AudioImplementationShared::isParentalLock3D()
{
    return parentalLock().sounds3D;
}
