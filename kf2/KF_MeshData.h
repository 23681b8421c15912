#pragma once

// The mesh chunk of a keyframe file (0x10005) read into one record: node header, vertices, faces, smoothing
// groups, material names, up to ten texture-coordinate sets and a text. Chunks of versions 0 and 1 keep the
// mesh as shared positions and polygons and are built into the render layout right after reading (vertices
// split per material with normals, 16-bit triangle indices per material); later versions store the render
// layout. The mesh handler sees only what read hands over, checked to be drawable.

#include "kf2/KF_NodeHeaderData.h"

#include "M_Vector3Template.h"
#include "O_String.h"

#include <array>
#include <cstdint>

class O_MemoryFile;

namespace KF2 {

constexpr unsigned kChunkMesh = 0x10005;
constexpr unsigned kChunkMeshVertices = 0x10006;
constexpr unsigned kChunkMeshFaces = 0x10007;
constexpr unsigned kChunkPolygon = 0x10008;
constexpr unsigned kChunkSmoothingGroups = 0x1000B;
constexpr unsigned kChunkMeshMaterials = 0x1000C;
constexpr unsigned kChunkTexCoordSet = 0x1000E;
constexpr unsigned kChunkMeshText = 0x1001A;

constexpr int kMaxTexCoordSets = 10;
// Triangle indices are 16-bit and relative to their material's first vertex.
constexpr int kMaxMaterialVertices = 65536;

using KF_Vector = M_Vector3Template<float>;

// A triangle of the version-0 layout; only three corners are kept.
struct KF_Polygon
{
    std::array<int, 3> index{0, 0, 0};
    int count = 0; // as the polygon chunk gave it
};

struct KF_MeshVertices
{
    std::ov<KF_Vector> positions;
    bool renderLayout = true;   // false after a version-0 vertex chunk
    std::ov<KF_Vector> normals; // as long as positions
    std::ov<int> materialVertexStart;
    std::ov<int> materialVertexCount;
    // Render layout after a build: the input vertex each vertex was made from.
    std::ov<int> sourceVertex;
};

struct KF_MeshFaces
{
    std::ov<KF_Polygon> polygons; // version-0 layout
    bool renderLayout = true;
    std::ov<int> materialTriangleCount;
    std::ov<int> materialIndexStart; // counted in indices: three per triangle
    // Three per triangle, relative to the first vertex of the triangle's material.
    std::ov<std::uint16_t> indices;
};

struct KF_MeshMaterials
{
    std::ov<std::os> names;
    std::ov<int> faceMaterials; // version-0 layout: each face's index into names
};

struct KF_TexCoordSet
{
    // u in x, v in y; z is 0 in what the builder writes.
    std::ov<KF_Vector> coordinates;
    std::ov<KF_Polygon> polygons; // version-0 layout: per face the corners' indices into coordinates
    int setNumber = 0;
    bool renderLayout = true;
    std::ov<int> materialVertexStart;
    std::ov<int> materialVertexCount;
};

class KF_MeshData
{
public:
    KF_MeshData();

    // Reads one 0x10005 chunk at the file's position into the cleared record and builds versions 0 and 1.
    // Counts and blocks that run past their chunk throw the memory file's short read; a mesh that reads but
    // cannot be built or drawn throws KF_Exception_InvalidGeometry naming the file and the mesh.
    void read(O_MemoryFile& f);
    void clear();
    // Turns the version-0 layout into the render layout; does nothing without vertices and faces. fileName
    // is for error texts. Throws KF_Exception_InvalidGeometry for a mesh that breaks the version-0 rules.
    void build(const char* fileName = "");
    // Throws KF_Exception_InvalidGeometry unless the render-layout parts agree with each other: per-material
    // counts with the arrays and with each other, every index below its material's vertex count.
    void validate(const char* fileName) const;

    const KF_NodeHeaderData& getNodeHeader() const { return m_header; }
    KF_NodeHeaderData& accessNodeHeader() { return m_header; }

    bool hasVertices() const { return m_hasVertices; }
    bool hasFaces() const { return m_hasFaces; }
    bool hasSmoothingGroups() const { return m_hasSmoothingGroups; }
    bool hasMaterials() const { return m_hasMaterials; }
    bool hasText() const { return m_hasText; }
    const std::os& getText() const { return m_text; }

    const KF_MeshVertices& getVertices() const { return m_vertices; }
    const KF_MeshFaces& getFaces() const { return m_faces; }
    const std::ov<unsigned>& getSmoothingGroups() const { return m_smoothingGroups; }
    const KF_MeshMaterials& getMaterials() const { return m_materials; }
    bool hasTexCoordSet(int slot) const { return m_texCoordPresent[slot]; }
    const KF_TexCoordSet& getTexCoordSet(int slot) const { return m_texCoordSets[slot]; }

    // Each sets the part's has-flag (or the slot's present bit).
    KF_MeshVertices& accessVertices();
    KF_MeshFaces& accessFaces();
    std::ov<unsigned>& accessSmoothingGroups();
    KF_MeshMaterials& accessMaterials();
    std::os& accessText();
    KF_TexCoordSet& accessTexCoordSet(int slot);

    // Render layout, by material.
    int getSourceVertexCount() const { return static_cast<int>(m_vertices.sourceVertex.size()); }
    int getMaterialCount() const { return static_cast<int>(m_vertices.materialVertexCount.size()); }
    int getVertexCount(int material) const { return m_vertices.materialVertexCount[material]; }
    const KF_Vector& getPosition(int material, int k) const;
    const KF_Vector& getNormal(int material, int k) const;
    int getSourceVertex(int material, int k) const;
    int getTexCoordCount(int slot, int material) const;
    const KF_Vector& getTexCoord(int slot, int material, int k) const;
    int getTriangleCount(int material) const { return m_faces.materialTriangleCount[material]; }
    int getIndex(int material, int triangle, int corner) const;

private:
    void readPart(O_MemoryFile& f, unsigned id);

    KF_NodeHeaderData m_header;
    bool m_hasVertices = false;
    KF_MeshVertices m_vertices;
    bool m_hasFaces = false;
    KF_MeshFaces m_faces;
    bool m_hasSmoothingGroups = false;
    std::ov<unsigned> m_smoothingGroups;
    bool m_hasMaterials = false;
    KF_MeshMaterials m_materials;
    std::array<bool, kMaxTexCoordSets> m_texCoordPresent{};
    std::array<KF_TexCoordSet, kMaxTexCoordSets> m_texCoordSets{};
    bool m_hasText = false;
    std::os m_text;
};

} // namespace KF2
