/*
 * Maintains an object's place in its container's child list and works out its world matrices
 * lazily. Setters write the local transform and mark the object and its subtree stale;
 * objectToWorld() and worldToObject() rebuild on demand, climbing through the containers first.
 * Every change of container also invalidates, because the cached matrices include the containers
 * above. Bounds are stored in object space and moved to world space when the view volume is
 * tested, while flag bits decide whether computed bounds may replace explicit ones.
 */
#include "P_BaseObject.h"

#include "P_Camera.h"
#include "P_Scene.h"
#include "P_Statistics.h"

#include "O_String.h"
#include "O_System.h"

#include <algorithm>
#include <cmath>
#include <string>

P_BaseObject::P_BaseObject() = default;

// The cached matrices are not copied and m_matricesValid starts false, so the copy computes its
// own on first request. Its sibling links start null and its light list empty.
P_BaseObject::P_BaseObject(const P_BaseObject& other)
    : P_ObjectContainer(other), m_localTransform(other.m_localTransform), m_boundingRadius(other.m_boundingRadius),
      m_boundingCenter(other.m_boundingCenter), m_boundingBoxMin(other.m_boundingBoxMin),
      m_boundingBoxMax(other.m_boundingBoxMax), m_enabled(other.m_enabled), m_flags(other.m_flags),
      m_collisionGroup(other.m_collisionGroup), m_collisionMask(other.m_collisionMask)
{}

// Unlinking here keeps the container's child list from holding a pointer to a destroyed object.
P_BaseObject::~P_BaseObject()
{
    unlinkFromContainer();
}

// Where a neighbour is missing, the container's first or last pointer is patched instead. Taking B
// out of A, B, C makes A and C neighbours; taking out an only child leaves both container pointers
// null. Clearing m_parent makes a repeated call return at once. Matrices are left alone here, so
// addTo() and remove() invalidate them afterwards.
void P_BaseObject::unlinkFromContainer()
{
    P_ObjectContainer* parent = m_parent;
    if (!parent) {
        return;
    }
    (m_previousSibling ? m_previousSibling->m_nextSibling : parent->m_firstChild) = m_nextSibling;
    (m_nextSibling ? m_nextSibling->m_previousSibling : parent->m_lastChild) = m_previousSibling;
    --parent->m_childCount;
    m_previousSibling = m_nextSibling = nullptr;
    m_parent = nullptr;
}

void P_BaseObject::addTo(P_ObjectContainer* container)
{
    // Leaving the old list first means the object is never in two lists, and adding it to its
    // present container again moves it to the end. It also leaves m_nextSibling null, as the last
    // child needs.
    unlinkFromContainer();
    if (!container) {
        invalidateMatrices();
        return;
    }
    m_parent = container;
    // The old last child must be read before m_lastChild is overwritten below.
    m_previousSibling = container->m_lastChild;
    (container->m_lastChild ? container->m_lastChild->m_nextSibling : container->m_firstChild) = this;
    container->m_lastChild = this;
    ++container->m_childCount;
    invalidateMatrices();
}

void P_BaseObject::remove()
{
    unlinkFromContainer();
    invalidateMatrices();
}

void P_BaseObject::enable(bool on)
{
    m_enabled = on;
}

void P_BaseObject::setPosition(float x, float y, float z)
{
    // Only the translation is replaced; the rotation part R stays as it was.
    m_localTransform.t = {x, y, z};
    invalidateMatrices();
}

void P_BaseObject::setPosition(const M_Vector3Template<float>& position)
{
    m_localTransform.t = position;
    invalidateMatrices();
}

const M_Vector3Template<float>& P_BaseObject::getPosition() const
{
    return m_localTransform.t;
}

M_Vector3Template<float>& P_BaseObject::accessPosition()
{
    return m_localTransform.t;
}

void P_BaseObject::setLocalTransform(const M_Matrix4x3Template<float>& transform)
{
    m_localTransform = transform;
    invalidateMatrices();
}

void P_BaseObject::setRotation(const M_Matrix3Template<float>& rotation)
{
    m_localTransform.R = rotation;
    invalidateMatrices();
}

float P_BaseObject::getBoundingRadius()
{
    return m_boundingRadius;
}

const M_Vector3Template<float>& P_BaseObject::getBoundingBoxMin()
{
    return m_boundingBoxMin;
}

const M_Vector3Template<float>& P_BaseObject::getBoundingBoxMax()
{
    return m_boundingBoxMax;
}

// Without a camera the object counts as inside. The radius comes from the virtual getter, so an
// override takes part in the test, while the centre is read from the field.
bool P_BaseObject::isInsideViewVolume(P_Camera* camera)
{
    if (!camera) {
        return true;
    }
    const M_Matrix4x3Template<float>& world = objectToWorld();
    // The largest scale along any axis stretches the sphere.
    float scale = 0.0f;
    // Takes the greatest length among the three R vectors: lengths 1, 2 and 1 with a radius of 3
    // give a tested radius of 6. A non-uniformly scaled object therefore gets a sphere that may be
    // larger than needed.
    for (int i = 0; i < 3; ++i) {
        scale = std::max(scale, std::sqrt(world.R[i].dot(world.R[i])));
    }
    return camera->isSphereInside(world.transformPoint(m_boundingCenter), getBoundingRadius() * scale);
}

void P_BaseObject::calculateBoundingVolumes()
{}

// Box and sphere are guarded separately, so one can be fixed while the other follows the geometry.
// The sphere is derived from the box passed in, even when the stored box is fixed. For corners
// (-1,-2,-2) and (1,2,2) the centre is the origin, half is (1,2,2) and the radius is sqrt(9) = 3.
void P_BaseObject::setComputedBounds(const M_Vector3Template<float>& boxMin, const M_Vector3Template<float>& boxMax)
{
    ++P_Statistics::m_boundingVolumeUpdates;
    if (!(m_flags & FLAG_FIXED_BOX)) {
        m_boundingBoxMin = boxMin;
        m_boundingBoxMax = boxMax;
    }
    if (!(m_flags & (FLAG_FIXED_SPHERE | FLAG_EXPLICIT_SPHERE))) {
        m_boundingCenter = (boxMin + boxMax) * 0.5f;
        const M_Vector3Template<float> half = (boxMax - boxMin) * 0.5f;
        m_boundingRadius = std::sqrt(half.dot(half));
    }
}

void P_BaseObject::setBoundingSphere(const M_Vector3Template<float>& center, float radius)
{
    m_boundingCenter = center;
    m_boundingRadius = radius;
    // From here on setComputedBounds() leaves the sphere alone until the flag is cleared; the box
    // is still updated.
    setFlag(FLAG_FIXED_SPHERE);
}

void P_BaseObject::setBoundingBox(const M_Vector3Template<float>& boxMin, const M_Vector3Template<float>& boxMax)
{
    m_boundingBoxMin = boxMin;
    m_boundingBoxMax = boxMax;
    setFlag(FLAG_FIXED_BOX);
}

M_Vector3Template<float> P_BaseObject::getWorldBoundingCenter()
{
    return objectToWorld().transformPoint(m_boundingCenter);
}

void P_BaseObject::setCollisionGroup(int group)
{
    m_collisionGroup = group;
}

void P_BaseObject::setCollisionMask(int mask)
{
    m_collisionMask = mask;
}

const char* P_BaseObject::getObjectType() const
{
    return "P_BaseObject";
}

// Takes over the source's state but not its place in the tree: container, siblings and light list
// stay this object's own. The flags come along with the bounds, so bounds fixed in the source stay
// fixed here. Children hang on the new transform, hence the invalidation at the end.
void P_BaseObject::duplicate(const P_BaseObject& source)
{
    if (&source == this) {
        return;
    }
    P_UserData::duplicate(source);
    m_localTransform = source.m_localTransform;
    m_boundingRadius = source.m_boundingRadius;
    m_boundingCenter = source.m_boundingCenter;
    m_boundingBoxMin = source.m_boundingBoxMin;
    m_boundingBoxMax = source.m_boundingBoxMax;
    m_enabled = source.m_enabled;
    m_flags = source.m_flags;
    m_collisionGroup = source.m_collisionGroup;
    m_collisionMask = source.m_collisionMask;
    invalidateMatrices();
}

bool P_BaseObject::executeAlways()
{
    return false;
}

void P_BaseObject::executeVisible()
{}
void P_BaseObject::linkToScene(P_Scene*)
{}
void P_BaseObject::visualization()
{}
void P_BaseObject::vertexNormalVisualization()
{}

void P_BaseObject::dump(bool recursive) const
{
    // A local struct with a static function gives the printer a name it can call recursively.
    // Children follow their parent, indented two spaces per level, so depth 3 starts with six
    // spaces.
    struct Walker
    {
        static void print(const P_BaseObject* object, int depth, bool recursive)
        {
            const M_Vector3Template<float>& p = object->getPosition();
            // The temporary strings live until the call ends, so their c_str() pointers stay valid
            // while it prints.
            Sys.verbose("%s%s (%s) at (%g, %g, %g)%s\n", std::string(std::size_t(depth) * 2, ' ').c_str(),
                        o_printable(object->getName()).c_str(), object->getClassName().c_str(), p.x, p.y, p.z,
                        object->isEnabled() ? "" : " disabled");
            if (recursive) {
                for (const P_BaseObject* c = object->getFirstChild(); c; c = object->getNextChild(c)) {
                    print(c, depth + 1, true);
                }
            }
        }
    };
    Walker::print(this, 0, recursive);
}

void P_BaseObject::invalidateMatrices()
{
    m_matricesValid = false;
    invalidateBelow();
}

void P_BaseObject::invalidateBelow()
{
    // A valid object has valid containers, so an invalid child's whole subtree is invalid already.
    for (P_BaseObject* c = getFirstChild(); c; c = c->m_nextSibling) {
        // The rule holds because calculateObjectToWorldMatrix() validates containers before the
        // object, and addTo() invalidates whatever it attaches. Thus a second setPosition() with
        // no matrix read in between looks only at the direct children.
        if (c->m_matricesValid) {
            c->m_matricesValid = false;
            c->invalidateBelow();
        }
    }
}

void P_BaseObject::calculateObjectToWorldMatrix()
{
    if (m_matricesValid) {
        return;
    }
    // The container may be of a class that is not a P_BaseObject; the cast then gives null and the
    // local transform serves as the world transform.
    P_BaseObject* parent = dynamic_cast<P_BaseObject*>(m_parent);
    if (parent) {
        // The container must be current before its matrix is used. With an unrotated, unscaled
        // container at (10,0,0), a child at (1,2,0) ends up at (11,2,0).
        parent->calculateObjectToWorldMatrix();
        m_objectToWorld.multiply(m_localTransform, parent->m_objectToWorld);
    } else {
        m_objectToWorld = m_localTransform;
    }
    // The inverse is taken on a copy, so both directions are always refreshed together under the
    // one valid flag.
    m_worldToObject = m_objectToWorld;
    m_worldToObject.invert();
    m_matricesValid = true;
}

const M_Matrix4x3Template<float>& P_BaseObject::objectToWorld()
{
    calculateObjectToWorldMatrix();
    return m_objectToWorld;
}

const M_Matrix4x3Template<float>& P_BaseObject::worldToObject()
{
    calculateObjectToWorldMatrix();
    return m_worldToObject;
}

P_VirtualLight* P_BaseObject::getFirstLightCollision()
{
    m_lightCursor = 0;
    return m_lightCollisions.empty() ? nullptr : m_lightCollisions[0];
}

// The cursor names the light returned last, so it is advanced before reading. With two lights, the
// first call gives entry 0, the next entry 1, and the one after finds 1 + 1 >= 2, parks the cursor
// at 2 and returns null, as do further calls.
P_VirtualLight* P_BaseObject::getNextLightCollision()
{
    if (m_lightCursor + 1 >= m_lightCollisions.size()) {
        m_lightCursor = m_lightCollisions.size();
        return nullptr;
    }
    return m_lightCollisions[++m_lightCursor];
}

P_Camera* P_BaseObject::getCamera() const
{
    const P_Scene* scene = getScene();
    return scene ? scene->getCamera() : nullptr;
}
