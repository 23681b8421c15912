#pragma once

// Plays the sample camera paths on the game mode's camera-path service as the level's scripts would start them:
// LevelIntro at the object's room, PauseCamera parented to the object, or the camera attached to the object.

#include "camerainterface/X_CameraMessage.h"
#include "cameras/X_CameraImplementation.h"

#include "runtime/X_LevelRuntimeObjectBase.h"

enum class SamplePath
{
    None,
    Absolute,
    Parented,
    Attached,
};

inline void playSamplePath(X_CameraImplementation& cameras, SamplePath kind, X_LevelRuntimeObjectBase& object)
{
    cameras.stopPath();
    switch (kind) {
    case SamplePath::None:
        break;
    case SamplePath::Absolute: {
        X_CameraMessage_AnimateAbsolute message;
        message.parseArguments("LevelIntro, Quay");
        cameras.animateAbsolute(message, object.getRoom(), M_Vector3Template<float>());
        break;
    }
    case SamplePath::Parented: {
        X_CameraMessage_AnimateParented message;
        message.parseArguments("PauseCamera");
        cameras.animateParented(message, &object);
        break;
    }
    case SamplePath::Attached: {
        X_CameraMessage_AttachToDO message;
        message.parseArguments("5, 1");
        cameras.attachToDO(message, &object);
        break;
    }
    }
}
