#pragma once

// The collision tree of one room or one dynamic mesh as the game loads it. The tree itself comes ready-made
// from the level file; loading checks its ranges and computes every bounding sphere, and once the whole level
// is read the importer gives each of its polygons the surface material and collision mask of the mesh polygon
// it comes from. It then answers the contact queries and casts of the shapes in its room or dynamic object.
// Main thread only.

#include "levelimport/X_CollisionPrimitives.h"

#include "leveldb/X_CollisionMask.h"
#include "leveldb/X_LevelDBBSP.h"

#include <cstdint>
#include <map>
#include <vector>

class O_MemoryFile;
class P_VirtualObject;
class X_LevelDBStaticMesh;
class X_LevelQuadtree;
class X_LevelDBDynamicMesh;
class X_LevelDBMeshPolygon;
class X_LevelDBStaticMeshContainer;
class X_SharedDBSurfaceMaterialContainer;

class X_LevelDBImportBSP final : public X_LevelDBBSP
{
public:
    X_LevelDBImportBSP() = default;
    // Takes its quadtree sides off the class-wide count (the pools go with the last tree).
    ~X_LevelDBImportBSP() override;
    X_LevelDBImportBSP(const X_LevelDBImportBSP&) = delete;
    X_LevelDBImportBSP& operator=(const X_LevelDBImportBSP&) = delete;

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

    // The queries. Polygons are one-sided (a shape takes part only from in front) and take part only when
    // their mask shares a bit with the query's. Each query first keeps its mask in the tree, so the queries are
    // not re-entrant: never start one from inside another, nor from another thread.

    // Empties contacts and appends the planes that the sphere touches or penetrates, at most one per polygon
    // (its face, else its first edge in vertex order, else its first vertex); returns their number.
    int collectSphereContacts(const M_Vector3Template<float>& point, float radius, X_CollisionMask mask,
                              std::vector<X_CollisionContact>& contacts);
    // The same for the capsule of the segment centre - halfAxis to centre + halfAxis swept by radius.
    int collectCapsuleContacts(const M_Vector3Template<float>& centre, float radius,
                               const M_Vector3Template<float>& halfAxis, X_CollisionMask mask,
                               std::vector<X_CollisionContact>& contacts);
    // The first hit of the sphere moving from start to end: 0 none, 1 hit (hit filled; position the centre
    // at contact), 2 already overlapping at the start (position = start).
    int castSphere(X_CollisionHit& hit, const M_Vector3Template<float>& start, const M_Vector3Template<float>& end,
                   float radius, X_CollisionMask mask);
    // The same for the capsule of the given half-axis moving with its centre.
    int castCapsule(X_CollisionHit& hit, const M_Vector3Template<float>& start, const M_Vector3Template<float>& end,
                    float radius, const M_Vector3Template<float>& halfAxis, X_CollisionMask mask);

    // The plane quadtrees of both sides of every node, from the engine object built from meshRecord (a room's
    // static mesh, or a dynamic mesh's own), which must still carry its polygon-key table: the table is taken
    // from the object and freed. Polygons of curved mesh polygons are found through their render triangles;
    // every other surface (flat mesh polygons, polygons of another of the room's meshes, curved polygons whose
    // category is not drawn) is indexed as the collision polygon itself. An object without triangle meshes
    // leaves every quadtree empty.
    void buildQuadtrees(P_VirtualObject* engineObject, const X_LevelDBStaticMesh& meshRecord);
    // Frees the item lists and tables kept between builds; once after a level's quadtrees are built.
    static void releaseBuildTables();
    bool hasQuadtrees() const { return m_firstQuadtree >= 0; }
    // The quadtree of a node's side (0 front, 1 back); null before buildQuadtrees. Valid until the next build.
    const X_LevelQuadtree* getQuadtree(int node, int side) const;
    // Stamps a triangle with the query number; false when it already carried it (reported in this query).
    bool stampTriangle(std::uint16_t mesh, std::uint16_t triangle, std::int32_t query);

    // (0, 1, 0), the default node normal; shared by the contact reduction of the runtime shapes and cameras.
    static const M_Vector3Template<float>& upVector();

    // Each query keeps the caller's mask here while it runs; all bits at construction.
    X_CollisionMask getQueryMask() const { return m_queryMask; }

private:
    X_LevelPolygon& polygonForUpdate(int i);
    X_LevelTreeNode& nodeForUpdate(int i);
    X_BoundingSphere computeNodeSphere(int node);
    void assignMaterial(X_LevelPolygon& polygon, const X_LevelDBMeshPolygon& meshPolygon,
                        const X_SharedDBSurfaceMaterialContainer& surfaceMaterials);

    X_CollisionMask m_queryMask = X_CollisionMask::all;
    int m_firstQuadtree = -1; // side 0 of node i at first + i, side 1 at first + node count + i
    std::map<int, std::vector<std::int32_t>> m_triangleStamps; // per engine triangle mesh, one per triangle
    // The casts' polygons of the side being tested, kept so that their storage is reused cast after cast.
    std::vector<const X_LevelPolygon*> m_castScratch;
};
