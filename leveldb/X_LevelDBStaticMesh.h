#pragma once

// The source geometry of one piece of level graphics: a room's static geometry or the shape of a dynamic
// mesh. Vertex positions, one normal per vertex, the mesh's transform and its own polygon container. The
// level's static-mesh container keeps the rooms' meshes and the corner store their polygons share. Once the
// level is built the importer releases the source geometry.

#include "leveldb/X_LevelDBMeshPolygon.h"
#include "leveldb/X_LevelDBObjectContainer.h"

#include "M_Matrix4x3Template.h"
#include "M_Vector3Template.h"

#include <vector>

class P_VirtualObject;

class X_LevelDBStaticMesh : public X_LevelDBObjectBase, public X_LevelDBLevelPointerImplementation
{
public:
    // counts, tag, transform, polygon container
    static constexpr unsigned kMinimumFileSize = 4 + 4 + 4 + 48 + X_LevelDBMeshPolygonContainer::kMinimumFileSize;

    explicit X_LevelDBStaticMesh(X_LevelDBLevel* level = nullptr);
    ~X_LevelDBStaticMesh() override;

    // A normal count other than the vertex count, or a polygon outside the corner store or the vertices, is
    // X_LevelDBException_BadCount or _BadIndex.
    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;
    void load(O_MemoryFile& f) override;
    void save(O_MemoryFile& f) override;

    // The engine object of the mesh under that name; the plain record builds none (null), the import form
    // builds it. The caller hands it back to deleteEngineObject.
    virtual P_VirtualObject* buildEngineObject(const char* name);
    virtual void deleteEngineObject(P_VirtualObject* object);
    // Empties the vertices and normals and deletes the polygons; the transform stays.
    virtual void releaseGeometry();

    const M_Vector3Template<float>* getVertex(int i) const { return &m_vertices[static_cast<std::size_t>(i)]; }
    const M_Vector3Template<float>* getNormal(int i) const { return &m_normals[static_cast<std::size_t>(i)]; }
    int getVertexCount() const { return static_cast<int>(m_vertices.size()); }
    const std::vector<M_Vector3Template<float>>& getVertices() const { return m_vertices; }
    const std::vector<M_Vector3Template<float>>& getNormals() const { return m_normals; }
    const M_Matrix4x3Template<float>& getTransform() const { return m_transform; }
    // The average vertex; (0, 0, 0) without vertices.
    M_Vector3Template<float>& getVertexCentroid(M_Vector3Template<float>& out) const;
    X_LevelDBMeshPolygonContainer* getPolygons() const { return m_polygons; }

protected:
    virtual X_LevelDBMeshPolygonContainer* createPolygonContainer(); // caller owns the result
    virtual void deletePolygonContainer(X_LevelDBMeshPolygonContainer* container);
    // Replaces the polygon container with one from createPolygonContainer; a derived mesh calls it again in
    // its own constructor so that its own factory takes effect.
    void attachPolygonContainer();
    void detachPolygonContainer();

private:
    void readGeometry(O_MemoryFile& f);
    void writeGeometry(O_MemoryFile& f) const;

    std::vector<M_Vector3Template<float>> m_vertices;
    std::vector<M_Vector3Template<float>> m_normals;
    M_Matrix4x3Template<float> m_transform;
    X_LevelDBMeshPolygonContainer* m_polygons = nullptr; // owned, through the factory pair
};

class X_LevelDBStaticMeshContainer
    : public X_LevelDBLevelRecordContainer<X_LevelDBIndexedObjectContainer<X_LevelDBStaticMesh>, X_LevelDBStaticMesh>
{
public:
    explicit X_LevelDBStaticMeshContainer(X_LevelDBLevel* level);

    // The corner store, then the meshes.
    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;
    void load(O_MemoryFile& f) override;
    void save(O_MemoryFile& f) override;

    X_LevelDBCornerStore& getCornerStore() { return m_cornerStore; }
    const X_LevelDBCornerStore& getCornerStore() const { return m_cornerStore; }

protected:
    void* createArray(int count, std::size_t& stride, unsigned char*& base) override;

private:
    X_LevelDBCornerStore m_cornerStore;
};
