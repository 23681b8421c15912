#pragma once

// The import form of a level's static mesh: a room's geometry (or a dynamic mesh's) whose polygons are import
// polygons, and which reports the "X_LEVELDB_SMC_LOAD" phase as the rooms' meshes load. It builds the engine
// object that draws the mesh: every drawn polygon becomes a fan of triangles with neighbour links, gets
// detail-texture coordinates, is refined by five tessellation passes, and the triangles are grouped into one
// engine triangle mesh per engine material. Also the process-wide build settings, which the application shell
// writes at start-up and whenever it applies the detail settings, and the build statistics. Main thread only:
// the builder's work lists are process-wide, so builds must not overlap.

#include "levelimport/X_LevelDBImportProgress.h"
#include "levelimport/X_LevelDBImportTessellation.h"

#include "leveldb/X_LevelDBStaticMesh.h"

class X_LevelDBImportStaticMesh final : public X_LevelDBStaticMesh
{
public:
    // Replaces the plain polygon container the base constructor made with an import one.
    explicit X_LevelDBImportStaticMesh(X_LevelDBLevel* level = nullptr);
    ~X_LevelDBImportStaticMesh() override;

    // The plain load, then one step of "X_LEVELDB_SMC_LOAD". A dynamic mesh loads its mesh through the plain
    // load and so reports nothing.
    void load(O_MemoryFile& f) override;

    // A new engine object with one triangle mesh per engine material, the mesh's transform and, as its user
    // data, the polygon-key table (an array from new std::int32_t[]: per triangle mesh its triangle count,
    // then the key of each triangle's source polygon); name names it in messages (null: level geometry). More
    // than 65536 vertices for one material is X_LevelDBException_TooManyVertices; on any failure the object
    // is deleted. The caller hands the object back to deleteEngineObject.
    P_VirtualObject* buildEngineObject(const char* name) override;
    // The build's first steps: one fan of triangles per drawn polygon, linked to the fans of its drawn
    // neighbours, and one vertex per corner with its detail coordinates; before tessellation.
    void makeFans(X_LevelDBImportTessellation::Triangles& triangles, X_LevelDBImportTessellation::Vertices& vertices);
    // Frees a polygon-key table the object still carries, then the object.
    void deleteEngineObject(P_VirtualObject* object) override;

    // Frees the builder's work lists, prints the counters through verbose output and sets them to 0.
    static void printStatistics();
    // Objects built, triangle meshes made, triangles and vertices, since the last printStatistics.
    static int getObjectCount();
    static int getPrimitiveCount();
    static int getPolygonCount();
    static int getEngineVertexCount();

    // Restarted by the import static-mesh container whenever it makes its block.
    static X_LevelDBImportProgressCounter sm_progress;

    // Multiplies every polygon's edge-length threshold and widens its angle threshold; 1.0 at start.
    static void setTessellationRatio(float ratio);
    static float getTessellationRatio();
    // Detail-texture coordinates are computed only while set; off at start.
    static void setDetailTexturesEnabled(bool enabled);
    static bool isDetailTexturesEnabled();
    // Each finished engine mesh is preloaded at once while set; off at start.
    static void setPreloadGeometry(bool preload);
    static bool isPreloadGeometry();

protected:
    X_LevelDBMeshPolygonContainer* createPolygonContainer() override;

private:
    // The process-wide build settings the shell writes.
    static inline float sm_tessellationRatio = 1.0f;
    static inline bool sm_detailTextures = false;
    static inline bool sm_preloadGeometry = false;
};

class X_LevelDBImportStaticMeshContainer final : public X_LevelDBStaticMeshContainer
{
public:
    using X_LevelDBStaticMeshContainer::X_LevelDBStaticMeshContainer;
    ~X_LevelDBImportStaticMeshContainer() override;

protected:
    void* createArray(int count, std::size_t& stride, unsigned char*& base) override;
    void deleteArray(void* array) override;
};
