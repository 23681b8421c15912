// Where the character's bones are in the world, and which of them a shot crosses: the exact test of a segment
// against the triangles of the skeleton's objects.

#include "characters/X_Character.h"

#include "runtime/X_LevelRuntimeObjectBase.h"

#include "kf2/KF_BoneSet.h"
#include "kf2/KF_Exception.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_VertexAnimation.h"
#include "kf2/KF_VertexAnimationLODs.h"

#include "O_String.h"
#include "P_Primitive.h"
#include "P_VirtualObject.h"

namespace {

// Gives null when there is no mesh or no level 0, so callers have a single pointer to test.
KF2::KF_ObjectAnimation* skeletonOf(KF2::KF_VertexAnimationLODs* mesh)
{
    KF2::KF_VertexAnimation* first = mesh ? mesh->getLOD(0) : nullptr;
    return first ? first->getSkeleton() : nullptr;
}

// Whether the segment from start to end passes within radius of the origin.
bool skinHitSegmentNearOrigin(const M_Vector3Template<float>& start, const M_Vector3Template<float>& end, float radius)
{
    const M_Vector3Template<float> direction = end - start;
    const float length2 = direction.dot(direction);
    // The squared length of start + direction * t is smallest at this t. A segment of zero length
    // keeps t at 0 and tests its start, which avoids a division by zero.
    float t = length2 > 0.0f ? -start.dot(direction) / length2 : 0.0f;
    // Holds the nearest point on the segment itself: start (2, 0, 0) and end (1, 0, 0) give t = 2,
    // clamped to 1, so the end's distance of 1 is compared with the radius.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const M_Vector3Template<float> nearest = start + direction * t;
    return nearest.dot(nearest) <= radius * radius;
}

} // namespace

void X_Character::getBoneWorldTransform(const KF2::KF_BoneReference& bone, M43& transform)
{
    KF2::KF_ObjectAnimation* skeleton = skeletonOf(m_mesh);
    // Binding is done on a copy, as the caller's reference is const and may come from elsewhere
    // than this character's skeleton.
    KF2::KF_BoneReference bound(bone);
    if (skeleton) {
        bound.bind(skeleton);
    }
    // Covers both a missing skeleton, reported with an empty object name, and a missing node. The
    // dereference below relies on the raise not returning.
    if (!skeleton || !bound.getNode()) {
        O_Exception::raise<KF2::KF_Exception_BoneNotFound>("KF2: Bone \"%s\" not found from object \"%s\"",
                                                           o_printable(bone.getName()).c_str(),
                                                           o_printable(skeleton ? skeleton->getName() : "").c_str());
    }
    getObjectWorldTransform(*bound.getNode(), transform);
}

void X_Character::getObjectWorldTransform(P_BaseObject& object, M43& transform)
{
    // From the skeleton's origin to the character's, then into the character's room frame.
    M43 skeletal = object.objectToWorld();
    // Added before the character's matrix is applied, so the offset turns with the character, as
    // it does for the feet in updateShadows.
    skeletal.t += getCameraTargetOffset();
    transform.multiply(skeletal, getMatrix());
}

// Finds the crossing nearest to start over all the skeleton's objects. Each result pointer may be
// null, and on a miss none of them is written.
bool X_Character::hitTestSkin(const V3& start, const V3& end, float* fraction, V3* point, V3* normal,
                              std::os* objectName)
{
    KF2::KF_ObjectAnimation* skeleton = skeletonOf(m_mesh);
    if (!skeleton) {
        return false;
    }
    // Fractions run from 0 at start to 1 at end. A later triangle must be strictly nearer to
    // replace the hit: after 0.6, a crossing at 0.4 wins, while a second one at 0.4 does not.
    float best = 1.0f;
    P_VirtualObject* hitObject = nullptr;
    V3 hitPoint;
    V3 hitNormal;
    for (int i = 0; i < skeleton->getNodeCount(); ++i) {
        P_VirtualObject* object = skeleton->getNode(i);
        if (!object) {
            continue;
        }
        M43 world;
        getObjectWorldTransform(*object, world);
        // Taking two endpoints into the object's space is cheaper than taking every triangle out
        // of it, and the fraction along the segment stays the same.
        M43 toObject = world;
        toObject.invert();
        const V3 localStart = toObject.transformPoint(start);
        const V3 localEnd = toObject.transformPoint(end);
        // As the scene does before it first draws an object: the skeleton's objects are not drawn.
        if (!object->areBoundsComputed() && object->getPrimitiveCount() > 0) {
            object->calculateBoundingVolumes();
        }
        // Rejects the object by its bounding sphere before any mesh is locked, which is why the
        // bounds must be computed by now.
        if (!skinHitSegmentNearOrigin(localStart, localEnd, object->getBoundingRadius())) {
            continue;
        }
        const V3 direction = localEnd - localStart;
        for (int m = 0; m < object->getTriangleMeshCount(); ++m) {
            P_TriangleMeshBase* mesh = object->getTriangleMesh(m);
            mesh->lock();
            for (int t = 0; t < mesh->getTriangleCount(); ++t) {
                const V3 a = mesh->getPosition(mesh->getTriangleVertex(t, 0));
                const V3 b = mesh->getPosition(mesh->getTriangleVertex(t, 1));
                const V3 c = mesh->getPosition(mesh->getTriangleVertex(t, 2));
                float along = 0.0f;
                V3 crossing;
                V3 facing;
                if (intersectSegmentTriangle(localStart, direction, a, b, c, &along, &crossing, &facing) &&
                    along < best) {
                    best = along;
                    // Converted at once, because this matrix belongs to the current object and is
                    // gone in the next round.
                    hitPoint = world.transformPoint(crossing);
                    hitNormal = world.rotateDirection(facing);
                    hitObject = object;
                }
            }
            mesh->unlock();
        }
    }
    if (!hitObject) {
        return false;
    }
    if (fraction) {
        *fraction = best;
    }
    if (point) {
        *point = hitPoint;
    }
    if (normal) {
        *normal = hitNormal;
    }
    if (objectName) {
        *objectName = hitObject->getName();
    }
    return true;
}
