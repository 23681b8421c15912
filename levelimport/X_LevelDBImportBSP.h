#pragma once

// The collision tree of one room or one dynamic mesh as the game loads it. The tree itself comes ready-made
// from the level file; loading checks its ranges and computes every bounding sphere, and once the whole level
// is read the importer gives each of its polygons the surface material and collision mask of the mesh polygon
// it comes from. Main thread only.

#include "leveldb/X_CollisionMask.h"
#include "leveldb/X_LevelDBBSP.h"

class O_MemoryFile;
class X_LevelDBDynamicMesh;
class X_LevelDBMeshPolygon;
class X_LevelDBStaticMeshContainer;
class X_SharedDBSurfaceMaterialContainer;

class X_LevelDBImportBSP final : public X_LevelDBBSP
{
public:
    X_LevelDBImportBSP() = default;

    // The tree description (checked against the level's geometry: X_LevelDBException_BadIndex, _BadRecord),
    // then the bounds. The tree must have its level.
    void load(O_MemoryFile& f) override;
    // The tree description.
    void save(O_MemoryFile& f) override;

    // Every node's two side spheres, every polygon's sphere, then the node spheres from the root down.
    void computeBounds();

    // The mesh polygon that polygon i of a room's tree comes from: its static mesh by key among the level's,
    // then the mesh polygon by key in that mesh. Null when either key finds nothing.
    const X_LevelDBMeshPolygon* findRoomMeshPolygon(int i, const X_LevelDBStaticMeshContainer& staticMeshes) const;
    // The same within a dynamic mesh's own polygons.
    const X_LevelDBMeshPolygon* findDynamicMeshPolygon(int i, const X_LevelDBDynamicMesh& mesh) const;
    // Every polygon's keys resolve; else X_LevelDBException_BadIndex naming the file, owner and polygon.
    void checkRoomKeys(const O_MemoryFile& f, const X_LevelDBStaticMeshContainer& staticMeshes,
                       const char* owner) const;
    void checkDynamicMeshKeys(const O_MemoryFile& f, const X_LevelDBDynamicMesh& mesh, const char* owner) const;

    // Each polygon takes the surface material named like its mesh polygon's category (regardless of letter
    // case; the container's first, default material when none is) and the mask of that material's six
    // collision keys. Polygons whose keys do not resolve keep what they have.
    void assignRoomMaterials(const X_LevelDBStaticMeshContainer& staticMeshes,
                             const X_SharedDBSurfaceMaterialContainer& surfaceMaterials);
    void assignDynamicMeshMaterials(const X_LevelDBDynamicMesh& mesh,
                                    const X_SharedDBSurfaceMaterialContainer& surfaceMaterials);

    // The largest distance of a vertex of the tree's polygons from the origin; 0 for a tree without vertices.
    float getMaxVertexDistance() const;

    // Each query keeps the caller's mask here while it runs; all bits at construction.
    X_CollisionMask getQueryMask() const { return m_queryMask; }

private:
    X_LevelPolygon& polygonForUpdate(int i);
    X_LevelTreeNode& nodeForUpdate(int i);
    X_BoundingSphere computeNodeSphere(int node);
    void assignMaterial(X_LevelPolygon& polygon, const X_LevelDBMeshPolygon& meshPolygon,
                        const X_SharedDBSurfaceMaterialContainer& surfaceMaterials);

    X_CollisionMask m_queryMask = X_CollisionMask::all;
};
