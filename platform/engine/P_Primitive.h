#pragma once

// Geometry a virtual object draws: triangle meshes and skinned meshes (CPU-side vertex and triangle buffers of
// one vertex format), particle primitives and line primitives. The render driver derives the concrete classes
// (its CPU driver makes them) and implements process(), which validates the device copies of the buffers,
// emits sort entries for sorted instances and attaches the buffers to the instance's output primitive; the
// engine drives creation of the output primitive, rendering and recycling. Every primitive is on one global
// list.

#include "P_VertexFormat.h"

#include "G_Color.h"
#include "M_Matrix4x3Template.h"
#include "M_Vector2Template.h"
#include "M_Vector3Template.h"
#include "O_String.h"

#include <memory>

class P_CPUDriver;
class P_LineBuffer;
class P_ParticleBuffer;
class P_SortBuffer;
class P_TriangleBuffer;
class P_VertexBuffer;
class P_VirtualObject;

class P_Primitive
{
public:
    explicit P_Primitive(P_CPUDriver* driver);
    virtual ~P_Primitive();
    P_Primitive(const P_Primitive&) = delete;
    P_Primitive& operator=(const P_Primitive&) = delete;

    // Takes over the other primitive's data of this level.
    virtual void duplicate(const P_Primitive& source);
    // A new primitive of the same class on the same CPU driver with this one's data; the caller owns it.
    virtual P_Primitive* createDuplicate() = 0;
    // The instance's output primitive, made by the initialised driver when it has none.
    virtual void createOutputPrimitive(P_VirtualObject* object, int instanceIndex);
    virtual void deleteOutputPrimitive(P_VirtualObject* object, int instanceIndex);
    // Prepares the instance for drawing this frame (the render driver's work).
    virtual void process(P_VirtualObject* object, int instanceIndex, P_SortBuffer* sortBuffer) = 0;
    // Draws the instance's output primitive, all of it or the listed triangles.
    virtual void render(P_VirtualObject* object, int instanceIndex, std::ov<int>* triangles);
    virtual void recycle(P_VirtualObject* object, int instanceIndex);
    // The box around the geometry in object space; false when there is none.
    virtual bool calculateBoundingVolumes(M_Vector3Template<float>& boxMin, M_Vector3Template<float>& boxMax);
    // Fills the device copies early; called once after building.
    virtual void preload() {}
    // Frees the device copies; they are refilled on next use.
    virtual void deleteDeviceDependent() {}

    P_CPUDriver* getCPUDriver() const { return m_cpuDriver; }
    // Raised by the driver's process() once per processed instance.
    int m_processingCounter = 0;

    // Frees the device copies of the primitive drawn longest ago that still has any; false when none has.
    // Primitives processed in the scene render under way are never chosen: their output primitives are
    // drawing from those copies.
    static bool deleteOneDeviceDependent();
    // Brackets one scene render (the render path calls them; renders may nest).
    static void beginSceneRender();
    static void endSceneRender();
    static void preloadAll();
    // The frame counter the render path stamps primitives with (least recently drawn first).
    static void markDrawn(P_Primitive* primitive);

protected:
    // Whether deleteDeviceDependent would free anything.
    virtual bool hasDeviceDependent() { return false; }

private:
    P_CPUDriver* m_cpuDriver;
    unsigned m_lastDrawn = 0;
    P_Primitive* m_previous = nullptr;
    P_Primitive* m_next = nullptr;
};

class P_TriangleMeshBase : public P_Primitive
{
public:
    static constexpr int kMaxVertices = 65536; // 16-bit indices

    P_TriangleMeshBase(P_CPUDriver* driver, P_VertexFormat format);
    ~P_TriangleMeshBase() override;

    // Capacity for triangles and vertices; with keep the first elements stay, else the contents are undefined
    // and the used counts become the capacities. Throws P_DriverException_Failed above kMaxVertices.
    void allocate(int triangles, int vertices, bool keep);
    void lock();
    void unlock();

    P_VertexBuffer* getVertexBuffer() const { return m_vertexBuffer.get(); }
    P_TriangleBuffer* getTriangleBuffer() const { return m_triangleBuffer.get(); }
    const P_VertexFormat& getFormat() const { return m_format; }
    int getVertexCapacity() const;
    int getTriangleCapacity() const;
    int getVertexCount() const; // the used part that is drawn
    int getTriangleCount() const;
    void setVertexCount(int count);
    void setTriangleCount(int count);

    // Element access between lock and unlock (vertex index first; set or slot second).
    void setPosition(int vertex, const M_Vector3Template<float>& position);
    M_Vector3Template<float> getPosition(int vertex) const;
    void setVertexNormal(int vertex, const M_Vector3Template<float>& normal);
    M_Vector3Template<float> getVertexNormal(int vertex) const;
    void setTextureCoordinate(int vertex, int set, const M_Vector2Template<float>& uv);
    M_Vector2Template<float> getTextureCoordinate(int vertex, int set) const;
    void setDiffuseRGBA(int vertex, G_Color color);
    G_Color getDiffuseRGBA(int vertex) const;
    void setAlpha(int vertex, float alpha);
    float getAlpha(int vertex) const;
    void setMatrixIndex(int vertex, int slot, int index);
    int getMatrixIndex(int vertex, int slot) const;
    void setWeight(int vertex, int slot, float weight);
    float getWeight(int vertex, int slot) const;
    void setTriangle(int triangle, int a, int b, int c);
    int getTriangleVertex(int triangle, int corner) const;

    void setNormalsValid() { m_normalsValid = true; }
    bool areNormalsValid() const { return m_normalsValid; }

    using P_Primitive::duplicate;
    // Copies the format, the buffers' contents and used counts.
    virtual void duplicate(const P_TriangleMeshBase& source);
    bool calculateBoundingVolumes(M_Vector3Template<float>& boxMin, M_Vector3Template<float>& boxMax) override;
    void deleteDeviceDependent() override;

protected:
    bool hasDeviceDependent() override;

private:
    P_VertexFormat m_format;
    std::unique_ptr<P_VertexBuffer> m_vertexBuffer;
    std::unique_ptr<P_TriangleBuffer> m_triangleBuffer;
    bool m_normalsValid = false;
};

class P_TriangleMesh : public P_TriangleMeshBase
{
public:
    using P_TriangleMeshBase::P_TriangleMeshBase;
};

class P_SkinMesh : public P_TriangleMeshBase
{
public:
    using P_TriangleMeshBase::P_TriangleMeshBase;

    // The box of the skinned vertices in the object's current pose.
    virtual bool debugGetBoundingVolumes(P_VirtualObject* object, M_Vector3Template<float>& boxMin,
                                         M_Vector3Template<float>& boxMax);
};

class P_ParticlePrimitive : public P_Primitive
{
public:
    explicit P_ParticlePrimitive(P_CPUDriver* driver);
    ~P_ParticlePrimitive() override;

    P_ParticleBuffer* getParticleBuffer() const { return m_particleBuffer.get(); }
    // The basis the particles are spread in and the placement of the whole system.
    M_Matrix4x3Template<float> m_transform;

    using P_Primitive::duplicate;
    void deleteDeviceDependent() override;

protected:
    bool hasDeviceDependent() override;

private:
    std::unique_ptr<P_ParticleBuffer> m_particleBuffer;
};

class P_LinePrimitive : public P_Primitive
{
public:
    explicit P_LinePrimitive(P_CPUDriver* driver);
    ~P_LinePrimitive() override;

    P_LineBuffer* getLineBuffer() const { return m_lineBuffer.get(); }

    using P_Primitive::duplicate;
    void deleteDeviceDependent() override;

protected:
    bool hasDeviceDependent() override;

private:
    std::unique_ptr<P_LineBuffer> m_lineBuffer;
};
