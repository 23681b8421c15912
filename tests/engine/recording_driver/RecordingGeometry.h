#pragma once

// The recording driver's geometry: CPU-side buffers that keep what the engine writes (tests read it back),
// meshes and primitives whose processing validates the buffers and fills the output primitive, the output
// primitive that records each render, and the per-object companion that records the lights it was handed.
//
// Calls recorded here:
//   "prepareProcess"   object: the virtual object; numbers: {light collisions}
//   "prepareDirectionalLight", "preparePointLight", "prepareSpotLight"   object: the light
//   "process"          object: the virtual object; text: its name; numbers: {instance, triangles or lines, sorted}
//   "render"           object: the virtual object; text: its name; numbers: {instance, primitive kind,
//                      primitives drawn, lights used, then the listed triangle numbers when a list was given}
//   "fillVertexBuffer", "fillTriangleBuffer", "fillLineBuffer", "fillParticleBuffer"   object: the buffer

#include "P_Buffer.h"
#include "P_DeviceDependentVirtualObject.h"
#include "P_OutputPrimitive.h"
#include "P_Primitive.h"

#include <array>
#include <vector>

// Keeps every vertex component on the CPU whatever format is asked for, so what was written can be
// read back. Access outside the allocated range is harmless: writes are dropped and reads give
// defaults.
class RecordingVertexBuffer final : public P_VertexBuffer
{
public:
    // One layout serves all formats. Plain and transformed positions share the position field,
    // alpha lives in diffuse, and fog lives in the alpha of specular.
    struct Vertex
    {
        M_Vector4Template<float> position{0.0f, 0.0f, 0.0f, 1.0f}; // w: 1/w of transformed positions
        M_Vector3Template<float> normal;
        G_Color diffuse;
        G_Color specular;
        // The size 8 is repeated as a literal in the range checks of the texture coordinate
        // accessors, so the two have to change together.
        M_Vector4Template<float> uv[8];
        // Four slots, matched by indices below. The weight and matrix index accessors check
        // against a literal 4.
        float weights[4] = {};
        int indices[4] = {};
        float vs[16] = {};
    };

    explicit RecordingVertexBuffer(P_CPUDriver* driver) : P_VertexBuffer(driver) {}

    bool isDeviceDependentValidated() override { return m_deviceValid; }
    void alloc(unsigned count, const P_VertexFormat& format) override;
    void reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat& format) override;
    // Drops the elements only. The device flag has its own counterpart in deallocDeviceDependent.
    void dealloc() override { m_vertices.clear(); }
    void copy(P_Buffer* source, unsigned count) override;
    void allocDeviceDependent() override;
    void deallocDeviceDependent() override { m_deviceValid = false; }

    void setPosition(unsigned v, const M_Vector3Template<float>& p) override;
    void setTransformedPosition(unsigned v, const M_Vector4Template<float>& p) override;
    void setVertexNormal(unsigned v, const M_Vector3Template<float>& n) override;
    void setDiffuseRGBA(unsigned v, G_Color c) override;
    void setSpecularRGBA(unsigned v, G_Color c) override;
    void setDiffuseRGB(unsigned v, const M_Vector3Template<float>& rgb) override;
    void setSpecularRGB(unsigned v, const M_Vector3Template<float>& rgb) override;
    void setAlpha(unsigned v, float alpha) override;
    void setFog(unsigned v, float fog) override;
    void setTextureCoordinate2D(unsigned v, int set, const M_Vector2Template<float>& uv) override;
    void setTextureCoordinate3D(unsigned v, int set, const M_Vector3Template<float>& uvw) override;
    void setTextureCoordinate4D(unsigned v, int set, const M_Vector4Template<float>& uvwq) override;
    void setWeight(unsigned v, int slot, float weight) override;
    void setMatrixIndex(unsigned v, int slot, int index) override;
    M_Vector3Template<float> getPosition(unsigned v) override;
    M_Vector4Template<float> getTransformedPosition(unsigned v) override;
    M_Vector3Template<float> getVertexNormal(unsigned v) override;
    G_Color getDiffuseRGBA(unsigned v) override;
    G_Color getSpecularRGBA(unsigned v) override;
    float getAlpha(unsigned v) override;
    M_Vector2Template<float> getTextureCoordinate2D(unsigned v, int set) override;
    M_Vector3Template<float> getTextureCoordinate3D(unsigned v, int set) override;
    M_Vector4Template<float> getTextureCoordinate4D(unsigned v, int set) override;
    float getWeight(unsigned v, int slot) override;
    int getMatrixIndex(unsigned v, int slot) override;

    // Fills since construction; nothing resets it, so a test compares the values before and after
    // a step to see whether that step refilled the buffer.
    int getFillCount() const { return m_fills; }

private:
    // The one bounds check behind all vertex accessors. The pointer is good only until the next
    // alloc, reallocate or dealloc, so it must not be kept.
    Vertex* at(unsigned v) { return v < m_vertices.size() ? &m_vertices[v] : nullptr; }

    std::vector<Vertex> m_vertices;
    // Stands for the device copy. Only allocDeviceDependent sets it and only
    // deallocDeviceDependent clears it; setters leave it alone and report through addChange.
    bool m_deviceValid = false;
    int m_fills = 0;
};

// Holds three 16-bit vertex indices per triangle, with the same rules for range and device flag as
// the vertex buffer, but without a fill counter.
class RecordingTriangleBuffer final : public P_TriangleBuffer
{
public:
    explicit RecordingTriangleBuffer(P_CPUDriver* driver) : P_TriangleBuffer(driver) {}

    bool isDeviceDependentValidated() override { return m_deviceValid; }
    // Starts every triangle at indices 0, 0, 0 and discards what was there before.
    void alloc(unsigned count, const P_VertexFormat&) override { m_triangles.assign(count, {}); }
    void reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat&) override;
    void dealloc() override { m_triangles.clear(); }
    void copy(P_Buffer* source, unsigned count) override;
    void allocDeviceDependent() override;
    void deallocDeviceDependent() override { m_deviceValid = false; }

    void setVertexIndices(unsigned t, int a, int b, int c) override;
    void setVertexIndex(unsigned t, int corner, int index) override;
    int getVertexIndex(unsigned t, int corner) override;

private:
    // Indices above 65535 do not fit, which limits a mesh to 65536 addressable vertices.
    std::vector<std::array<std::uint16_t, 3>> m_triangles;
    bool m_deviceValid = false;
};

// Stores both ends of each line with a colour per end. Out-of-range lines are ignored on writing
// and read as defaults.
class RecordingLineBuffer final : public P_LineBuffer
{
public:
    struct Line
    {
        M_Vector3Template<float> start, end;
        G_FColor startColor, endColor;
    };

    explicit RecordingLineBuffer(P_CPUDriver* driver) : P_LineBuffer(driver) {}

    bool isDeviceDependentValidated() override { return m_deviceValid; }
    // Former lines are lost here; reallocate is the call that carries some of them over.
    void alloc(unsigned count, const P_VertexFormat&) override { m_lines.assign(count, {}); }
    void reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat&) override;
    void dealloc() override { m_lines.clear(); }
    void copy(P_Buffer* source, unsigned count) override;
    void allocDeviceDependent() override;
    void deallocDeviceDependent() override { m_deviceValid = false; }

    void setStartPosition(unsigned l, const M_Vector3Template<float>& p) override;
    void setStartDiffuseRGBA(unsigned l, const G_FColor& c) override;
    void setEndPosition(unsigned l, const M_Vector3Template<float>& p) override;
    void setEndDiffuseRGBA(unsigned l, const G_FColor& c) override;
    M_Vector3Template<float> getStartPosition(unsigned l) override;
    G_FColor getStartDiffuseRGBA(unsigned l) override;
    M_Vector3Template<float> getEndPosition(unsigned l) override;
    G_FColor getEndDiffuseRGBA(unsigned l) override;

private:
    std::vector<Line> m_lines;
    bool m_deviceValid = false;
};

// Stores particles as whole records. Its device flag is invalidated by the particle primitive on
// each non-empty processing, so that the fill is repeated.
class RecordingParticleBuffer final : public P_ParticleBuffer
{
public:
    explicit RecordingParticleBuffer(P_CPUDriver* driver) : P_ParticleBuffer(driver) {}

    bool isDeviceDependentValidated() override { return m_deviceValid; }
    void alloc(unsigned count, const P_VertexFormat&) override { m_particles.assign(count, {}); }
    void reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat&) override;
    void dealloc() override { m_particles.clear(); }
    void copy(P_Buffer* source, unsigned count) override;
    void allocDeviceDependent() override;
    void deallocDeviceDependent() override { m_deviceValid = false; }
    void setParticleData(unsigned index, const ParticleData& data) override;

    // Unlike the accessors of the other buffers this one has no range check: index must be below
    // the allocated count. The reference ends with the next alloc, reallocate or dealloc.
    const ParticleData& getParticle(unsigned index) const { return m_particles[index]; }

private:
    std::vector<ParticleData> m_particles;
    bool m_deviceValid = false;
};

// Adds only duplication and recorded processing to the engine's mesh. The processing itself is
// shared with RecordingSkinMesh, so a change there affects both.
class RecordingTriangleMesh final : public P_TriangleMesh
{
public:
    using P_TriangleMesh::P_TriangleMesh;
    P_Primitive* createDuplicate() override;
    void process(P_VirtualObject* object, int instanceIndex, P_SortBuffer* sortBuffer) override;
};

class RecordingSkinMesh final : public P_SkinMesh
{
public:
    using P_SkinMesh::P_SkinMesh;
    P_Primitive* createDuplicate() override;
    void process(P_VirtualObject* object, int instanceIndex, P_SortBuffer* sortBuffer) override;
};

// Expects its particle buffer to be a RecordingParticleBuffer, since process casts to that type to
// read the particles back.
class RecordingParticlePrimitive final : public P_ParticlePrimitive
{
public:
    using P_ParticlePrimitive::P_ParticlePrimitive;
    P_Primitive* createDuplicate() override;
    void process(P_VirtualObject* object, int instanceIndex, P_SortBuffer* sortBuffer) override;
};

// Uses its buffer only through the engine's interface, so it needs no cast to the recording type.
class RecordingLinePrimitive final : public P_LinePrimitive
{
public:
    using P_LinePrimitive::P_LinePrimitive;
    P_Primitive* createDuplicate() override;
    void process(P_VirtualObject* object, int instanceIndex, P_SortBuffer* sortBuffer) override;
};

// Carries one number from processing to rendering: how many triangles or lines are attached. It
// holds no geometry, which stays in the buffers.
class RecordingOutputPrimitive final : public P_OutputPrimitive
{
public:
    RecordingOutputPrimitive();
    ~RecordingOutputPrimitive() override;

    // What processing attached for this frame: the count of triangles (or lines) the buffers hold.
    void attach(unsigned primitives, int kind);
    // The count as of the last attach, or 0 after recycleVertices. A sorted render with a shorter
    // list does not change it.
    unsigned getAttached() const { return m_attached; }

    void render(std::ov<int>* triangles) override;
    // Becomes true through a non-empty attach and false again through recycleVertices; render does
    // not consume the count.
    bool containsData() override { return m_attached > 0; }
    // Forgets the count but leaves the primitive kind, which the next attach sets anew.
    void recycleVertices() override { m_attached = 0; }

private:
    unsigned m_attached = 0;
};

// Per-object state between preparation and drawing: camera in object space for the sort depths,
// and the number of lights for render. It counts as a live object in the log from construction to
// destruction.
class RecordingVirtualObject final : public P_DeviceDependentVirtualObject
{
public:
    explicit RecordingVirtualObject(P_VirtualObject* object);
    ~RecordingVirtualObject() override;

    void prepareProcess() override;
    void prepareDirectionalLight(P_DirectionalLight* light) override;
    void preparePointLight(P_PointLight* light) override;
    void prepareSpotLight(P_SpotLight* light) override;

    // The camera in object space as of the last prepareProcess: sort depths are measured along it.
    const M_Vector3Template<float>& getViewerPosition() const { return m_viewer; }
    // Unit length once a camera has been seen, so the dot products taken with it are distances in
    // object space.
    const M_Vector3Template<float>& getViewDirection() const { return m_direction; }
    // Not limited to what the engine allows per object; render applies that limit itself.
    int getLightCount() const { return m_lights; }

private:
    M_Vector3Template<float> m_viewer;
    // Until a prepareProcess finds a camera, depths are measured along z from the default viewer
    // position.
    M_Vector3Template<float> m_direction{0.0f, 0.0f, 1.0f};
    int m_lights = 0;
};
