#include "cameras/X_CameraImplementation.h"

namespace {
int sCreated = 0;
int sLive = 0;
} // namespace

X_CameraImplementation::X_CameraImplementation(const X_SharedDBCameraPathContainer* cameraPaths)
    : m_cameraPaths(cameraPaths)
{
    ++sCreated;
    ++sLive;
}

X_CameraImplementation::~X_CameraImplementation()
{
    --sLive;
}

int X_CameraImplementation::getCreatedCount()
{
    return sCreated;
}

int X_CameraImplementation::getLiveCount()
{
    return sLive;
}
