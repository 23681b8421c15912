#pragma once

// The result of a sweep or a move of a runtime object: where the shape ended or stopped, what it touched, in
// which room, and how that room's frame relates to the frame of the room the move started in. Every caller of
// a move passes one in and reads it back; it is a plain value, copied by assignment, and owns nothing it
// points to.

#include "M_Matrix3Template.h"
#include "M_Matrix4x3Template.h"
#include "M_Vector3Template.h"

class X_LevelDBRoom;
class X_LevelPolygon;
class X_LevelRuntimeObjectBase;
class X_SharedDBSurfaceMaterial;

class X_LevelRuntimeCollisionInfo
{
public:
    using V3 = M_Vector3Template<float>;
    using M3 = M_Matrix3Template<float>;
    using M43 = M_Matrix4x3Template<float>;

    // The largest float: the only distance that means "nothing was hit".
    static constexpr float kNoHit = 3.4028235e38f;
    // No result yet. Read as a move result it counts as a hit, so every move fills the record before it answers.
    static constexpr float kReset = -1.0f;

    // Zero positions and normals, identity transforms, then reset.
    X_LevelRuntimeCollisionInfo();
    // A hit: the start-frame position and normal follow from resultToStart; startToResult is its inverse; the
    // polygon, when given, also gives its surface material. Both normals end unit length (zero stays zero).
    X_LevelRuntimeCollisionInfo(const V3& position, const V3& normal, const M43& resultToStart,
                                X_LevelRuntimeObjectBase* hitObject, X_LevelDBRoom* room, float distanceSquared,
                                const X_LevelPolygon* polygon);
    // No hit: the shape ended at position in room; normals zero, distanceSquared kNoHit.
    X_LevelRuntimeCollisionInfo(const V3& position, const M43& resultToStart, X_LevelDBRoom* room);

    // Room, object, polygon and material null, normals zero, distanceSquared kReset. Positions and transforms
    // are left as they are.
    void reset();

    // Carries the result on after a second sweep took it into another room: resultToStart becomes
    // resultToStart · extraTransform (the old transform first), the normal is turned by normalRotation, the
    // position and room are the new ones.
    void reframe(const V3& newPosition, const M43& extraTransform, const M3& normalRotation, X_LevelDBRoom* newRoom);

    // Appends a move that continued from this record's result room (a push-out after the move): the later
    // record's end becomes the result and its transform is applied before this one's; the hit this record
    // holds (distance, object, polygon, start-frame normal) stays.
    void merge(const X_LevelRuntimeCollisionInfo& later);

    // A move or sweep reports a hit exactly when the distance is not kNoHit.
    bool isHit() const { return distanceSquared != kNoHit; }

    V3 position;
    V3 startFramePosition;
    V3 normal;
    V3 startFrameNormal;
    X_LevelDBRoom* room = nullptr;
    X_LevelRuntimeObjectBase* hitObject = nullptr;
    M43 resultToStart;
    M43 startToResult;
    float distanceSquared = kReset;
    const X_LevelPolygon* polygon = nullptr;
    // The hit polygon's surface material; null when none was hit or the polygon has none.
    X_SharedDBSurfaceMaterial* polygonMaterial = nullptr;

private:
    void setTransform(const M43& transform);
    void normalizeNormals();
};
