/*
 * Lets a test choose the follow camera's settings and steer its target without a settings file or
 * a character. makeCameraSettings prints the values into script text and builds the configuration
 * from that, so they reach the camera through the parser. TestCameraTarget answers by reference
 * from public members, so what a test writes there is what the next camera update reads. The
 * caller owns the settings and must keep them for as long as a camera uses them.
 */
#pragma once

// What the follow camera's tests stand on: camera settings written as the block "camera" of the global settings
// with the values a test chooses, and a camera target whose place, room and points a test sets.

#include "characters/X_CameraTarget.h"
#include "settings/Duskfall_CameraConfig.h"

#include "O_Script.h"

#include <cstdio>
#include <memory>
#include <string>

namespace cameratest {

// The offsets are in the aim's basis with z along the aim, so a z of -2 means two behind the
// target. The prediction sphere is larger than the camera's own by default; a test may turn that
// around.
struct CameraSettingsValues
{
    float sphereRadius = 0.25f;
    float predictionRadius = 0.35f;
    unsigned iterations = 4;
    float initialBackwardsSpeed = 1.5f;
    float backwardsAcceleration = 6.0f;
    M_Vector3Template<float> up{0.0f, 1.0f, -2.0f};
    M_Vector3Template<float> middle{0.0f, 0.0f, -2.0f};
    M_Vector3Template<float> down{0.0f, -1.0f, -2.0f};
    M_Vector3Template<float> sniper{0.1f, 0.2f, 0.3f};
    float lookAtMin = 2.0f;
    float lookAtMax = 60.0f;
};

inline std::unique_ptr<Duskfall_CameraConfig> makeCameraSettings(const CameraSettingsValues& v = {})
{
    const auto vec = [](const M_Vector3Template<float>& p) {
        // Nine significant digits are enough to bring a float back unchanged: 0.1f is printed as
        // 0.100000001 and reads back as the same value. Three such numbers with their brackets and
        // commas fit well within the buffer.
        char text[96];
        std::snprintf(text, sizeof text, "(%.9g, %.9g, %.9g)", p.x, p.y, p.z);
        return std::string(text);
    };
    const auto num = [](double value) {
        char text[48];
        std::snprintf(text, sizeof text, "%.9g", value);
        return std::string(text);
    };
    const std::string text =
        "[camera]\n{\n[General]\n{\nFrontPlaneDistance = 0.1\nMinimumBackPlaneDistance = 100\nSphereRadius = " +
        num(v.sphereRadius) + "\nCollisionPredictionSphereRadius = " + num(v.predictionRadius) +
        "\nMaximumPredictionIterations = " + std::to_string(v.iterations) +
        "\nInitialBackwardsSpeed = " + num(v.initialBackwardsSpeed) +
        "\nBackwardsAcceleration = " + num(v.backwardsAcceleration) + "\nUpFollowDistance = " + vec(v.up) +
        "\nMiddleFollowDistance = " + vec(v.middle) + "\nDownFollowDistance = " + vec(v.down) +
        "\nSniperOffset = " + vec(v.sniper) + "\nSniperZoomInSpeed = 1\nLookAtMinDistance = " + num(v.lookAtMin) +
        "\nLookAtMaxDistance = " + num(v.lookAtMax) +
        "\nDefaultFOV = 75\nPauseCameraPathName = Pause\nNoPauseCameraPathText = PAUSED\n}\n"
        "[DOExitMessages]\n{\n}\n}\n";
    // The name is a label for text held in memory; no file is opened.
    O_Script script("camera-test.txt", text);
    return std::make_unique<Duskfall_CameraConfig>(script);
}

// A target standing where a test puts it; its points are in its room's frame.
class TestCameraTarget final : public X_CameraTarget
{
public:
    const M_Matrix4x3Template<float>& getTargetMatrix() const override { return matrix; }
    X_LevelRuntimeRoom* getTargetRoom() const override { return room; }
    const M_Vector3Template<float>& getCameraPoint() const override { return cameraPoint; }
    const M_Vector3Template<float>& getAimOrigin() const override { return aimOrigin; }
    const M_Vector3Template<float>& getAimTarget() const override { return aimTarget; }
    const M_Vector3Template<float>* getRoomVector() const override { return &roomVector; }
    bool isWeaponZoomed() const override { return zoomed; }

    M_Matrix4x3Template<float> matrix;
    // Null until a test sets it, which must happen before the first camera update.
    X_LevelRuntimeRoom* room = nullptr;
    M_Vector3Template<float> cameraPoint;
    M_Vector3Template<float> aimOrigin;
    M_Vector3Template<float> aimTarget;
    // Points up along y by default, so the y of a unit aim is the cosine between the two.
    M_Vector3Template<float> roomVector{0.0f, 1.0f, 0.0f};
    bool zoomed = false;
};

} // namespace cameratest
