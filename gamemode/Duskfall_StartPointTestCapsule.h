#pragma once

// A probe capsule that tells whether a character of the largest allowed size fits on a start point: room above
// it, nothing between the point and the capsule's centre, and the capsule still in the start point's room. On its
// way up it meets the room geometry and the dynamic objects that block characters (a closed door, a crate), and
// nothing else: characters and objects that let characters through stay out of its way. It stands in the rooms
// only while a test runs. Main thread only.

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
    // Runs the probe's step against every object its move gathered, so that a blocking one stops the motion.
    void onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int mode) override;
    // The probe's step against one other object: the capsule's step, only for a dynamic object that blocks
    // characters; anything else leaves the motion and the record as they were.
    void moveAgainstObject(const M43& T, V3& motion, X_LevelRuntimeObjectBase& other, const M43& F,
                           X_LevelRuntimeCollisionInfo& record);

    // Throws Duskfall_GameModeException_StartpointInside naming the failure, the start point and its room.
    static void test(const char* startpointName, X_LevelRuntimeRoom* room, const M43& transform, float radius,
                     const V3& halfAxis);
};
