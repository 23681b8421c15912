#pragma once

// The import form of a level's static mesh: a room's geometry (or a dynamic mesh's) whose polygons are import
// polygons, and which reports the "X_LEVELDB_SMC_LOAD" phase as the rooms' meshes load. Also the process-wide
// build settings of the engine objects made from static meshes, which the application shell writes at
// start-up and whenever it applies the detail settings. Main thread only.

#include "levelimport/X_LevelDBImportProgress.h"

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
