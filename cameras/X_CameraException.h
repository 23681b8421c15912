#pragma once

// What the camera paths and their service refuse.

#include "O_Exception.h"

class X_CameraException : public O_Exception
{
};
// A path name the shared database lacks.
class X_CameraException_MissingAnimation final : public X_CameraException
{
};
// A path's keyframe file holds no track for the camera.
class X_CameraException_NoKeyframeAnimation final : public X_CameraException
{
};
// A path's fades together last longer than its animation.
class X_CameraException_FadesLongerThanAnimation final : public X_CameraException
{
};
