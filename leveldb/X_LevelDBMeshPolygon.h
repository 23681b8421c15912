#pragma once

// The textured polygons of a static mesh. A polygon names a run of consecutive corners in a corner store that
// all polygons of one mesh container share (the static meshes' or the dynamic meshes'); each corner names a
// vertex of the owning mesh, carries texture and lightmap coordinates and tells which polygon lies across the
// edge that starts at it. The mesh builder turns the polygons into engine triangles.

#include "leveldb/X_LevelDBObjectContainer.h"

#include "M_Vector2Template.h"
#include "M_Vector3Template.h"
#include "O_String.h"

#include <map>
#include <vector>

class X_LevelDBLightmap;
class X_LevelDBMaterial;

// One polygon corner: 25 bytes in the file, fields in this order.
struct X_LevelDBPolygonCorner
{
    static constexpr unsigned kFileSize = 4 + 8 + 8 + 4 + 1;
    static constexpr unsigned kNoNeighbour = 0xFFFFFFFFu;

    int vertexIndex = 0;
    M_Vector2Template<float> textureCoordinate;
    M_Vector2Template<float> lightmapCoordinate;
    // Edge from this corner to the next: bits 0-22 the neighbouring polygon's rank in its container, bit 23
    // the crease flag, bits 24-31 the edge's number in the neighbour; all bits set: no neighbour.
    unsigned adjacency = kNoNeighbour;
    unsigned char smooth = 0;

    void read(O_MemoryFile& f);
    void write(O_MemoryFile& f) const;
};

using X_LevelDBCornerStore = std::vector<X_LevelDBPolygonCorner>;

// Reads and writes a corner store in its file form: tag 28, int count, the corners.
void readCornerStore(O_MemoryFile& f, X_LevelDBCornerStore& store, const char* owner);
void writeCornerStore(O_MemoryFile& f, const X_LevelDBCornerStore& store);

class X_LevelDBMeshPolygon : public X_LevelDBObjectBase, public X_LevelDBLevelPointerImplementation
{
public:
    static constexpr unsigned kFileSize = 44;
    static constexpr unsigned kMinimumFileSize = kFileSize;

    X_LevelDBMeshPolygon() = default;

    // Also resolves the material and lightmap indices; a missing one leaves the pointer null.
    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;

    // Corner i, 0 <= i < getVertexCount(); the mesh validated the ranges when it read.
    int getCornerVertex(int i) const { return corner(i).vertexIndex; }
    const M_Vector2Template<float>* getCornerTextureCoordinate(int i) const { return &corner(i).textureCoordinate; }
    const M_Vector2Template<float>* getCornerLightmapCoordinate(int i) const { return &corner(i).lightmapCoordinate; }
    int getNeighbourPolygon(int i) const;
    int getNeighbourEdge(int i) const;
    bool isCreaseEdge(int i) const { return (corner(i).adjacency >> 23) & 1u; }
    bool isSmoothCorner(int i) const { return corner(i).smooth != 0; }

    X_LevelDBMaterial* getMaterial() const { return m_material; }
    X_LevelDBLightmap* getLightmap() const { return m_lightmap; }
    void setMaterial(X_LevelDBMaterial* material) { m_material = material; }
    void setLightmap(X_LevelDBLightmap* lightmap) { m_lightmap = lightmap; }
    int getFirstCorner() const { return m_firstCorner; }
    int getVertexCount() const { return m_cornerCount; }
    const M_Vector3Template<float>& getVector() const { return m_vector; }
    unsigned getTemplateKind() const { return m_templateKind; }
    int getMaterialIndex() const { return m_materialIndex; }
    int getLightmapIndex() const { return m_lightmapIndex; }
    float getMaxEdgeLength() const { return m_maxEdgeLength; }
    float getMaxAngle() const { return m_maxAngle; } // radians
    int isCurved() const { return m_curved; }

    // The names of the material index in the material container's index table; empty when it is absent.
    const std::os& getCategoryName() const;
    const std::os& getMaterialName() const;

    void setCornerStore(const X_LevelDBCornerStore* store) { m_cornerStore = store; }
    const X_LevelDBCornerStore* getCornerStore() const { return m_cornerStore; }

private:
    const X_LevelDBPolygonCorner& corner(int i) const
    {
        return (*m_cornerStore)[static_cast<std::size_t>(m_firstCorner + i)];
    }

    const X_LevelDBCornerStore* m_cornerStore = nullptr; // the mesh container's
    int m_firstCorner = -1;
    int m_cornerCount = 0;
    M_Vector3Template<float> m_vector;
    unsigned m_templateKind = 0;
    X_LevelDBMaterial* m_material = nullptr;
    X_LevelDBLightmap* m_lightmap = nullptr;
    int m_materialIndex = -1;
    int m_lightmapIndex = -1;
    float m_maxEdgeLength = 0.0f;
    float m_maxAngle = 0.0f;
    int m_curved = 0;
};

class X_LevelDBMeshPolygonContainer : public X_LevelDBIndexedObjectContainer<X_LevelDBMeshPolygon>,
                                      public X_LevelDBLevelPointerImplementation
{
    using Base = X_LevelDBIndexedObjectContainer<X_LevelDBMeshPolygon>;

public:
    // the polygon count and the empty vector map
    static constexpr unsigned kMinimumFileSize = 4 + 8;

    explicit X_LevelDBMeshPolygonContainer(X_LevelDBLevel* level = nullptr);
    ~X_LevelDBMeshPolygonContainer() override;

    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;
    void load(O_MemoryFile& f) override;
    void save(O_MemoryFile& f) override;

    void setCornerStore(const X_LevelDBCornerStore* store) { m_cornerStore = store; }
    const X_LevelDBCornerStore* getCornerStore() const { return m_cornerStore; }
    // Read, written and released with the container; nothing else looks into it.
    const std::map<int, M_Vector3Template<float>>& getVectorMap() const { return m_vectorMap; }
    void clearVectorMap() { m_vectorMap.clear(); }

    // Checks every polygon against the corner store, the owning mesh's vertexCount and this container (corner
    // ranges, vertex indices, neighbours and their edges); throws X_LevelDBException_BadIndex.
    void validate(const O_MemoryFile& f, int vertexCount) const;

protected:
    void* createArray(int count, std::size_t& stride, unsigned char*& base) override;
    void deleteArray(void* array) override;

private:
    void readVectorMap(O_MemoryFile& f);
    void writeVectorMap(O_MemoryFile& f) const;

    const X_LevelDBCornerStore* m_cornerStore = nullptr;
    std::map<int, M_Vector3Template<float>> m_vectorMap;
};
