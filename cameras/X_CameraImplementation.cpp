#include "cameras/X_CameraImplementation.h"

#include "cameras/X_CameraMessage.h"

#include "shareddb/X_SharedDBCameraPath.h"

#include <string>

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

const X_SharedDBCameraPath* X_CameraImplementation::findPath(std::string_view name) const
{
    const X_SharedDBCameraPath* path = m_cameraPaths ? m_cameraPaths->find(name) : nullptr;
    if (!path) {
        O_Exception::raise<X_CameraException_MissingAnimation>("Camerapath \"%s\" not found from sharedDB",
                                                               std::string(name).c_str());
    }
    return path;
}

void X_CameraImplementation::setRunningPaths(bool absolute, bool parented, bool attachedToDO)
{
    m_absoluteRunning = absolute;
    m_parentedRunning = parented;
    m_attachedToDO = attachedToDO;
}

void X_CameraImplementation::stopPath()
{
    setRunningPaths(false, false, false);
}

void X_CameraImplementation::init(int count, const std::os* texts)
{
    m_exitMessages.clear();
    for (int i = 0; texts && i < count; ++i) {
        m_exitMessages.push_back(texts[i]);
    }
}

void X_CameraImplementation::checkAnimatePlayerParented(const X_CameraMessage_AnimatePlayerParented& message) const
{
    (void)findPath(message.getPathName());
}
