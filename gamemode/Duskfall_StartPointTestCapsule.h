#pragma once

// A probe capsule that tells whether a character of the largest allowed size fits on a start point: room above
// it, nothing between the point and the capsule's centre, and the capsule still in the start point's room. It
// stands in the rooms only while a test runs. Main thread only.

#include "runtime/X_LevelRuntimeShapes.h"

class X_LevelRuntimeRoom;

class Duskfall_StartPointTestCapsule final : public X_LevelRuntimeCapsuleObjectBase
{
public:
    Duskfall_StartPointTestCapsule(float radius, const V3& halfAxis);
    ~Duskfall_StartPointTestCapsule() override;
    Duskfall_StartPointTestCapsule(const Duskfall_StartPointTestCapsule&) = delete;
    Duskfall_StartPointTestCapsule& operator=(const Duskfall_StartPointTestCapsule&) = delete;

    float getBoundingRadius() override;
    int getClassID() const override;

    // Throws Duskfall_GameModeException_StartpointInside naming the failure, the start point and its room.
    static void test(const char* startpointName, X_LevelRuntimeRoom* room, const M43& transform, float radius,
                     const V3& halfAxis);
};
