/*
 * Supplies the mesh objects that the level import uses in place of the plain static meshes. The
 * container allocates them as one array and gives each mesh and its polygon container the level
 * and the shared corner store. It then restarts the static progress counter with the array's size,
 * so that each mesh's load can count as one step.
 */
#include "levelimport/X_LevelDBImportMeshPolygon.h"
#include "levelimport/X_LevelDBImportStaticMesh.h"

X_LevelDBImportProgressCounter X_LevelDBImportStaticMesh::sm_progress;

X_LevelDBImportStaticMesh::X_LevelDBImportStaticMesh(X_LevelDBLevel* level) : X_LevelDBStaticMesh(level)
{
    attachPolygonContainer();
}

X_LevelDBImportStaticMesh::~X_LevelDBImportStaticMesh()
{
    detachPolygonContainer();
}

X_LevelDBMeshPolygonContainer* X_LevelDBImportStaticMesh::createPolygonContainer()
{
    return new X_LevelDBImportMeshPolygonContainer(getLevel());
}

void X_LevelDBImportStaticMesh::load(O_MemoryFile& f)
{
    X_LevelDBStaticMesh::load(f);
    sm_progress.step("X_LEVELDB_SMC_LOAD");
}

X_LevelDBImportStaticMeshContainer::~X_LevelDBImportStaticMeshContainer()
{
    // Virtual calls made from here still reach this class's overrides; in the base destructor they
    // no longer would.
    clear();
}

void* X_LevelDBImportStaticMeshContainer::createArray(int count, std::size_t& stride, unsigned char*& base)
{
    X_LevelDBImportStaticMesh* meshes = newArray<X_LevelDBImportStaticMesh>(count, stride, base);
    for (int i = 0; i < count; ++i) {
        meshes[i].setLevel(getLevel());
        meshes[i].getPolygons()->setLevel(getLevel());
        meshes[i].getPolygons()->setCornerStore(&getCornerStore());
    }
    X_LevelDBImportStaticMesh::sm_progress.restart(count);
    return meshes;
}

void X_LevelDBImportStaticMeshContainer::deleteArray(void* array)
{
    deleteArrayOf<X_LevelDBImportStaticMesh>(array);
}
