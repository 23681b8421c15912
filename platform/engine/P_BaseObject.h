#pragma once

// An object of the scene tree: a local 4x3 transform relative to its container, cached object-to-world and
// world-to-object matrices, a 16-bit flag word, bounding volumes, collision group and mask, and the lights
// that touch it in the current frame. Adding an object to a container does not transfer ownership; deleting
// it removes it from its container. Games derive their own objects and override the virtual operations.
//
// The local transform is written directly (accessLocalTransform, accessPosition); invalidateMatrices() must
// follow every write so the cached matrices of the object and everything below it are recomputed on demand.

#include "P_ObjectContainer.h"

#include "M_Matrix4x3Template.h"
#include "M_Vector3Template.h"

#include <cstdint>
#include <vector>

class P_Camera;
class P_VirtualLight;
class P_VirtualObject;

class P_BaseObject : public P_ObjectContainer
{
public:
    // Flag-word bits with a meaning to the engine; the others are only stored.
    static constexpr std::uint16_t FLAG_FIXED_SPHERE = 0x2;        // keep the radius and centre that were set
    static constexpr std::uint16_t FLAG_FIXED_BOX = 0x4;           // keep the box that was set
    static constexpr std::uint16_t FLAG_LIGHT_DEBUG = 0x400;       // draw a light's debug marker
    static constexpr std::uint16_t FLAG_EXPLICIT_SPHERE = 0x2000;  // also "moved" for particle systems
    static constexpr std::uint16_t FLAG_USER_CLIP_PLANES = 0x4000; // cameras: planes 10-15 are in use

    P_BaseObject();
    ~P_BaseObject() override;

    // The object as a virtual object, or null.
    virtual P_VirtualObject* asVirtualObject() { return nullptr; }
    // Appends the object to the container's children (leaving a former container first).
    virtual void addTo(P_ObjectContainer* container);
    virtual void remove();
    // A disabled object and its children are neither processed nor drawn.
    virtual void enable(bool on);
    virtual void setPosition(float x, float y, float z);
    virtual void setPosition(const M_Vector3Template<float>& position);
    virtual const M_Vector3Template<float>& getPosition() const;
    virtual M_Vector3Template<float>& accessPosition();
    virtual float getBoundingRadius();
    virtual const M_Vector3Template<float>& getBoundingBoxMin();
    virtual const M_Vector3Template<float>& getBoundingBoxMax();
    // Bounding-sphere test against the camera's view volume and its user planes.
    virtual bool isInsideViewVolume(P_Camera* camera);
    virtual void calculateBoundingVolumes();
    virtual void setCollisionGroup(int group);
    virtual void setCollisionMask(int mask);
    virtual const char* getObjectType() const;
    using P_UserData::duplicate;
    virtual void duplicate(const P_BaseObject& source);
    // Called every frame whether visible or not; true keeps the bounds fresh.
    virtual bool executeAlways();
    // Called every frame the object is inside the view volume.
    virtual void executeVisible();
    virtual void linkToScene(P_Scene* scene);
    virtual void visualization();
    virtual void vertexNormalVisualization();

    void dump(bool recursive) const override;

    P_ObjectContainer* getContainer() const { return m_parent; }
    bool isInContainer() const { return m_parent != nullptr; }
    bool isEnabled() const { return m_enabled; }

    const M_Matrix4x3Template<float>& getLocalTransform() const { return m_localTransform; }
    M_Matrix4x3Template<float>& accessLocalTransform() { return m_localTransform; }
    void setLocalTransform(const M_Matrix4x3Template<float>& transform);
    const M_Matrix3Template<float>& getRotation() const { return m_localTransform.R; }
    void setRotation(const M_Matrix3Template<float>& rotation);

    // Marks the cached matrices of this object and of everything below it stale.
    void invalidateMatrices();
    // Brings the cached matrices (and those of the containers above) up to date.
    void calculateObjectToWorldMatrix();
    bool isMatricesValid() const { return m_matricesValid; }
    // The cached matrices; current after calculateObjectToWorldMatrix.
    const M_Matrix4x3Template<float>& getObjectToWorld() const { return m_objectToWorld; }
    const M_Matrix4x3Template<float>& getWorldToObject() const { return m_worldToObject; }
    // Brings the matrices up to date and returns them.
    const M_Matrix4x3Template<float>& objectToWorld();
    const M_Matrix4x3Template<float>& worldToObject();

    std::uint16_t getFlags() const { return m_flags; }
    void setFlags(std::uint16_t flags) { m_flags = flags; }
    void setFlag(std::uint16_t bits) { m_flags = static_cast<std::uint16_t>(m_flags | bits); }
    void clearFlag(std::uint16_t bits) { m_flags = static_cast<std::uint16_t>(m_flags & ~bits); }

    int getCollisionGroup() const { return m_collisionGroup; }
    int getCollisionMask() const { return m_collisionMask; }

    // Bounds in object space: the engine computes them (calculateBoundingVolumes) unless the flag word fixes
    // them; these setters give explicit values and set the fixing flags.
    void setBoundingSphere(const M_Vector3Template<float>& center, float radius);
    void setBoundingBox(const M_Vector3Template<float>& boxMin, const M_Vector3Template<float>& boxMax);
    const M_Vector3Template<float>& getBoundingCenter() const { return m_boundingCenter; }
    // The bounding sphere's centre in world space (matrices brought up to date).
    M_Vector3Template<float> getWorldBoundingCenter();

    // The lights touching the object in the frame being drawn; getNextLightCollision continues from the last
    // first or next call (one walk at a time).
    P_VirtualLight* getFirstLightCollision();
    P_VirtualLight* getNextLightCollision();
    int getLightCollisionCount() const { return static_cast<int>(m_lightCollisions.size()); }
    void clearLightCollisions() { m_lightCollisions.clear(); }
    void addLightCollision(P_VirtualLight* light) { m_lightCollisions.push_back(light); }

    // The camera of the scene the object is in (the one of its scene's current or last render), or null.
    P_Camera* getCamera() const;

protected:
    P_BaseObject(const P_BaseObject& other); // transform, flags, bounds, collision data; not the container link
    // Writes the object's own bounds from its geometry; base objects have none.
    void setComputedBounds(const M_Vector3Template<float>& boxMin, const M_Vector3Template<float>& boxMax);

    M_Matrix4x3Template<float> m_localTransform;
    float m_boundingRadius = 0.0f;
    M_Vector3Template<float> m_boundingCenter;
    M_Vector3Template<float> m_boundingBoxMin;
    M_Vector3Template<float> m_boundingBoxMax;

private:
    friend class P_ObjectContainer;

    void unlinkFromContainer();
    void invalidateBelow();

    P_BaseObject* m_previousSibling = nullptr;
    P_BaseObject* m_nextSibling = nullptr;
    M_Matrix4x3Template<float> m_objectToWorld;
    M_Matrix4x3Template<float> m_worldToObject;
    bool m_matricesValid = false;
    bool m_enabled = true;
    std::uint16_t m_flags = 0;
    int m_collisionGroup = 0;
    int m_collisionMask = 0;
    std::vector<P_VirtualLight*> m_lightCollisions;
    std::size_t m_lightCursor = 0;
};
