/*
 * Records where a move ended and what it hit, in two frames: that of the room where the move ended
 * and that of the room where it started. The transform between them is kept in both directions,
 * and the start-frame position is derived from it, so the transform is set first and the derived
 * values follow. merge joins the record of a following move to this one, while reframe restates
 * the result for another room.
 */
#include "runtime/X_LevelRuntimeCollisionInfo.h"

#include "leveldb/X_LevelPolygon.h"

X_LevelRuntimeCollisionInfo::X_LevelRuntimeCollisionInfo()
{
    reset();
}

X_LevelRuntimeCollisionInfo::X_LevelRuntimeCollisionInfo(const V3& position_, const V3& normal_,
                                                         const M43& resultToStart_,
                                                         X_LevelRuntimeObjectBase* hitObject_, X_LevelDBRoom* room_,
                                                         float distanceSquared_, const X_LevelPolygon* polygon_)
{
    reset();
    setTransform(resultToStart_);
    position = position_;
    startFramePosition = resultToStart.transformPoint(position);
    normal = normal_;
    // A normal is a direction, so it is only rotated; the transform's translation must not touch
    // it.
    startFrameNormal = resultToStart.rotateDirection(normal);
    room = room_;
    hitObject = hitObject_;
    distanceSquared = distanceSquared_;
    // Without a polygon, both polygon fields keep the null that reset gave them.
    if (polygon_) {
        polygon = polygon_;
        polygonMaterial = polygon_->getMaterial();
    }
    normalizeNormals();
}

X_LevelRuntimeCollisionInfo::X_LevelRuntimeCollisionInfo(const V3& position_, const M43& resultToStart_,
                                                         X_LevelDBRoom* room_)
{
    reset();
    setTransform(resultToStart_);
    position = position_;
    startFramePosition = resultToStart.transformPoint(position);
    room = room_;
    // Replaces the reset value: this record has a valid position and room, but no object, polygon
    // or normal.
    distanceSquared = kNoHit;
}

// Leaves the positions and both transforms alone, so a caller that needs them has to set them
// afterwards, as the two constructors with arguments do.
void X_LevelRuntimeCollisionInfo::reset()
{
    room = nullptr;
    hitObject = nullptr;
    polygon = nullptr;
    polygonMaterial = nullptr;
    normal = V3();
    startFrameNormal = V3();
    distanceSquared = kReset;
}

void X_LevelRuntimeCollisionInfo::reframe(const V3& newPosition, const M43& extraTransform, const M3& normalRotation,
                                          X_LevelDBRoom* newRoom)
{
    M43 composed;
    composed.multiply(resultToStart, extraTransform);
    setTransform(composed);
    position = newPosition;
    startFramePosition = resultToStart.transformPoint(position);
    normal = normal * normalRotation;
    startFrameNormal = resultToStart.rotateDirection(normal);
    room = newRoom;
    normalizeNormals();
}

void X_LevelRuntimeCollisionInfo::merge(const X_LevelRuntimeCollisionInfo& later)
{
    // The later move started in this record's result room, so its start frame is this record's result frame:
    // later's transform carries a point there first, then this one's carries it on into the start room.
    M43 composed;
    // Composed into a local because resultToStart is itself an input. If later shifts x by 5 and
    // this record by 2, a later position of 1 ends at a start-frame position of 8.
    composed.multiply(later.resultToStart, resultToStart);
    setTransform(composed);
    position = later.position;
    room = later.room;
    startFramePosition = resultToStart.transformPoint(position);
    // The old normal is in the frame where the later move started, so later's startToResult
    // carries it into the new result frame. The start frame has not changed, so startFrameNormal
    // stays, as do this record's object, polygon and distance.
    normal = later.startToResult.rotateDirection(normal);
    normal.normalize();
}

void X_LevelRuntimeCollisionInfo::setTransform(const M43& transform)
{
    // Both directions are written together here; assigning one alone would let them disagree.
    resultToStart = transform;
    startToResult = transform;
    startToResult.invert();
}

void X_LevelRuntimeCollisionInfo::normalizeNormals()
{
    // normalize leaves a zero vector zero: "nothing was hit" keeps its zero normals.
    normal.normalize();
    startFrameNormal.normalize();
}
