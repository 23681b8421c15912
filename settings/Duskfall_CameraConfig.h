#pragma once

// Settings of block "camera" of globalconfig.txt: the follow camera's distances, speeds and collision probe,
// the clipping planes, the default field of view, the pause camera path, and the messages sent when a camera
// path ends. The game mode applies the planes and the field of view; the cameras read the rest every frame.

#include "settings/Duskfall_ConfigMessageList.h"

#include "M_Vector3Template.h"
#include "O_String.h"

#include <span>

class O_Script;
template <class Record> struct Duskfall_ConfigKey;

class Duskfall_CameraConfig
{
public:
    // Reads block "camera" with its sub-blocks "General" and "DOExitMessages"; a failure passes the exception on
    // unchanged. DefaultFOV must lie above 0 and below 180 degrees.
    explicit Duskfall_CameraConfig(O_Script& script);
    ~Duskfall_CameraConfig() = default;
    Duskfall_CameraConfig(const Duskfall_CameraConfig&) = delete;
    Duskfall_CameraConfig& operator=(const Duskfall_CameraConfig&) = delete;

    void reset();
    void clear();
    bool isLoaded() const { return m_loaded; }

    float getFrontPlaneDistance() const { return m_frontPlaneDistance; }
    float getMinimumBackPlaneDistance() const { return m_minimumBackPlaneDistance; }
    float getSphereRadius() const { return m_sphereRadius; }
    float getCollisionPredictionSphereRadius() const { return m_collisionPredictionSphereRadius; }
    unsigned getMaximumPredictionIterations() const { return m_maximumPredictionIterations; }
    float getInitialBackwardsSpeed() const { return m_initialBackwardsSpeed; }
    float getBackwardsAcceleration() const { return m_backwardsAcceleration; }
    const M_Vector3Template<float>& getUpFollowDistance() const { return m_upFollowDistance; }
    const M_Vector3Template<float>& getMiddleFollowDistance() const { return m_middleFollowDistance; }
    const M_Vector3Template<float>& getDownFollowDistance() const { return m_downFollowDistance; }
    const M_Vector3Template<float>& getSniperOffset() const { return m_sniperOffset; }
    float getSniperZoomInSpeed() const { return m_sniperZoomInSpeed; } // radians per second
    float getLookAtMinDistance() const { return m_lookAtMinDistance; }
    float getLookAtMaxDistance() const { return m_lookAtMaxDistance; }
    float getDefaultFOV() const { return m_defaultFOV; }                            // radians; the file gives degrees
    const std::os& getPauseCameraPathName() const { return m_pauseCameraPathName; } // at most 255 characters
    const std::os& getNoPauseCameraPathText() const { return m_noPauseCameraPathText; } // at most 31 characters
    // Texts only: the camera service parses them itself when it is built.
    const Duskfall_ConfigMessageList& getDOExitMessages() const { return m_doExitMessages; }

private:
    static std::span<const Duskfall_ConfigKey<Duskfall_CameraConfig>> keys();

    float m_frontPlaneDistance = 0.0f;
    float m_minimumBackPlaneDistance = 0.0f;
    float m_sphereRadius = 0.0f;
    float m_collisionPredictionSphereRadius = 0.0f;
    unsigned m_maximumPredictionIterations = 0;
    float m_initialBackwardsSpeed = 0.0f;
    float m_backwardsAcceleration = 0.0f;
    M_Vector3Template<float> m_upFollowDistance;
    M_Vector3Template<float> m_middleFollowDistance;
    M_Vector3Template<float> m_downFollowDistance;
    M_Vector3Template<float> m_sniperOffset;
    float m_sniperZoomInSpeed = 0.0f;
    float m_lookAtMinDistance = 0.0f;
    float m_lookAtMaxDistance = 0.0f;
    float m_defaultFOV = 0.0f;
    std::os m_pauseCameraPathName;
    std::os m_noPauseCameraPathText;
    Duskfall_ConfigMessageList m_doExitMessages;
    bool m_loaded = false;
};
