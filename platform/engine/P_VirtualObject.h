#pragma once

// A drawable object: numbered primitive slots (triangle meshes, skinned meshes, particle and line
// primitives), each with a primitive instance that holds its material and drawing record; the bone matrices of
// a skinned object; an opaque user-data pointer; and its companion in the render driver, made at its first
// draw. The object owns its primitives, their instances and its companion; it does not own materials.

#include "P_BaseObject.h"
#include "P_VertexFormat.h"

#include "M_Matrix4x3Template.h"
#include "O_String.h"

#include <cstdint>
#include <memory>
#include <vector>

class P_BitmapInterface;
class P_DeviceDependentVirtualObject;
class P_Material;
class P_Primitive;
class P_PrimitiveInstance;
class P_SkinMesh;
class P_TriangleMesh;
class P_TriangleMeshBase;

class P_VirtualObject : public P_BaseObject
{
public:
    P_VirtualObject();
    explicit P_VirtualObject(int primitiveCount);
    // A copy that shares nothing: primitives are duplicated, instances copied (same materials).
    P_VirtualObject(const P_VirtualObject& other);
    ~P_VirtualObject() override;

    P_VirtualObject* asVirtualObject() override { return this; }
    using P_BaseObject::duplicate;
    virtual void duplicate(const P_VirtualObject& source);
    void calculateBoundingVolumes() override;
    // Smooth normals for every mesh that has normals: each vertex gets the normalised sum of the normals of
    // the triangles around it.
    virtual void calculateVertexNormals();
    void dump(bool recursive) const override;

    // Reserves slots; primitives beyond a smaller count are deleted.
    void setPrimitiveCount(int count);
    int getPrimitiveCount() const { return static_cast<int>(m_slots.size()); }
    // The mesh in slot index (replacing what was there) with that material, made by the initialised CPU
    // driver. Throws P_DriverException_Failed without one or for a slot outside the count.
    P_TriangleMesh* createTriangleMesh(int index, P_Material* material, P_VertexFormat format);
    P_SkinMesh* createSkinMesh(int index, P_Material* material, P_VertexFormat format);
    // Puts any primitive into a slot (takes ownership).
    void setPrimitive(int index, P_Primitive* primitive, P_Material* material);
    P_Primitive* getPrimitive(int index) const;
    P_PrimitiveInstance* getPrimitiveInstance(int index) const;
    // The triangle and skinned meshes among the primitives, in slot order.
    int getTriangleMeshCount() const;
    P_TriangleMeshBase* getTriangleMesh(int k) const;

    // Observed matrices of the skeleton, read when a mesh is skinned.
    void setBoneMatrices(const std::ov<M_Matrix4x3Template<float>*>& matrices) { m_boneMatrices = matrices; }
    const std::ov<M_Matrix4x3Template<float>*>& getBoneMatrices() const { return m_boneMatrices; }

    void setUserDataPointer(void* data) { m_userData = data; } // never freed by the engine
    void* getUserDataPointer() const { return m_userData; }

    // Two stored byte options and a "changed" mark of the builders.
    void setByteOption(int i, unsigned char value) { m_byteOptions[i & 1] = value; }
    unsigned char getByteOption(int i) const { return m_byteOptions[i & 1]; }
    void setChanged(bool changed) { m_changed = changed; }
    bool isChanged() const { return m_changed; }

    P_DeviceDependentVirtualObject* getDeviceDependentVirtualObject() const { return m_companion.get(); }
    // Made through the initialised CPU driver at the first draw (the render path calls it).
    P_DeviceDependentVirtualObject* prepareDeviceDependentVirtualObject();
    // Drops the companion and the drawing records of every instance (their driver goes away).
    void deleteDeviceDependent();
    static void deleteDeviceDependentAll();
    // Whether the bounds were computed (or given) since the primitives last changed.
    bool areBoundsComputed() const { return m_boundsComputed; }

    // The 2D side of sprites and texts, null for other objects.
    P_BitmapInterface* getBitmapInterface() const { return m_bitmap; }

    // The render driver's reads.
    float getDistanceScale() const { return m_distanceScale; }
    void setDistanceScale(float scale) { m_distanceScale = scale; }
    // Bits 10-15 select the camera's planes 10-15 as user clip planes.
    std::uint16_t getClipPlaneMask() const { return m_clipPlaneMask; }
    void setClipPlaneMask(std::uint16_t mask) { m_clipPlaneMask = mask; }

    // Every virtual object that exists.
    static P_VirtualObject* getFirstVirtualObject();
    static P_VirtualObject* getNextVirtualObject(const P_VirtualObject* object);

protected:
    P_BitmapInterface* m_bitmap = nullptr; // set by the 2D classes

private:
    struct Slot;
    void link();
    Slot& slot(int index, const char* operation);

    std::vector<std::unique_ptr<Slot>> m_slots;
    std::ov<M_Matrix4x3Template<float>*> m_boneMatrices;
    void* m_userData = nullptr;
    unsigned char m_byteOptions[2] = {};
    bool m_changed = false;
    float m_distanceScale = 1.0f;
    std::uint16_t m_clipPlaneMask = 0;
    std::unique_ptr<P_DeviceDependentVirtualObject> m_companion;
    bool m_boundsComputed = false;

    P_VirtualObject* m_previousObject = nullptr;
    P_VirtualObject* m_nextObject = nullptr;
};
