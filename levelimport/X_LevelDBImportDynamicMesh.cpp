/*
 * Supplies import-kind elements to the level containers and adds a collision tree to the dynamic
 * mesh's file record. The base containers obtain storage through createArray and hand it back
 * through deleteArray, so both must name the same element type. Levels are assigned after
 * construction and before loading, because the tree reaches its geometry through the level.
 */
#include "levelimport/X_LevelDBImportDynamicMesh.h"

#include "levelimport/X_LevelDBImportStaticMesh.h"

#include "messages/X_LoadingScreenInterface.h"

X_LevelDBImportDynamicMeshAnimationContainer::~X_LevelDBImportDynamicMeshAnimationContainer()
{
    // Cleared here because, once the base destructor runs, virtual calls no longer reach this
    // class's deleteArray.
    clear();
}

void* X_LevelDBImportDynamicMeshAnimationContainer::createArray(int count, std::size_t& stride, unsigned char*& base)
{
    return newArray<X_LevelDBImportDynamicMeshAnimation>(count, stride, base);
}

void X_LevelDBImportDynamicMeshAnimationContainer::deleteArray(void* array)
{
    deleteArrayOf<X_LevelDBImportDynamicMeshAnimation>(array);
}

X_LevelDBImportDynamicMesh::X_LevelDBImportDynamicMesh() : m_collisionTree(std::make_unique<X_LevelDBImportBSP>())
{
    // Virtual calls made in the base constructor cannot reach the overrides below, so the parts
    // are made anew here.
    recreateParts();
}

X_LevelDBImportDynamicMesh::~X_LevelDBImportDynamicMesh() = default;

X_LevelDBDynamicMeshAnimationContainer* X_LevelDBImportDynamicMesh::createAnimations()
{
    return new X_LevelDBImportDynamicMeshAnimationContainer();
}

X_LevelDBStaticMesh* X_LevelDBImportDynamicMesh::createStaticMesh()
{
    return new X_LevelDBImportStaticMesh(getLevel());
}

void X_LevelDBImportDynamicMesh::load(O_MemoryFile& f)
{
    X_LevelDBDynamicMesh::load(f);
    // The container gives the mesh its level after construction; the tree finds the geometry through it.
    m_collisionTree->setLevel(getLevel());
    m_collisionTree->load(f);
}

void X_LevelDBImportDynamicMesh::save(O_MemoryFile& f)
{
    X_LevelDBDynamicMesh::save(f);
    // Must stay after the base record, the order in which load reads the two back.
    m_collisionTree->save(f);
}

X_LevelDBImportDynamicMeshContainer::~X_LevelDBImportDynamicMeshContainer()
{
    clear();
}

void X_LevelDBImportDynamicMeshContainer::load(O_MemoryFile& f)
{
    X_LevelDBDynamicMeshContainer::load(f);
    // Reached only if the base load returns; an exception from it skips this step.
    stepLoadingScreen("X_LEVELDB_DMC_LOAD", 1.0f);
}

void* X_LevelDBImportDynamicMeshContainer::createArray(int count, std::size_t& stride, unsigned char*& base)
{
    X_LevelDBImportDynamicMesh* meshes = newArray<X_LevelDBImportDynamicMesh>(count, stride, base);
    for (int i = 0; i < count; ++i) {
        X_LevelDBStaticMesh* mesh = meshes[i].getStaticMesh();
        meshes[i].setLevel(getLevel());
        // The static mesh was created inside its owner's constructor, before the owner had this
        // level, so it and its polygons are given it separately.
        mesh->setLevel(getLevel());
        mesh->getPolygons()->setLevel(getLevel());
        mesh->getPolygons()->setCornerStore(&getCornerStore());
    }
    return meshes;
}

void X_LevelDBImportDynamicMeshContainer::deleteArray(void* array)
{
    deleteArrayOf<X_LevelDBImportDynamicMesh>(array);
}

X_LevelDBImportFSMContainer::~X_LevelDBImportFSMContainer()
{
    clear();
}

void X_LevelDBImportFSMContainer::load(O_MemoryFile& f)
{
    X_LevelDBFSMContainer::load(f);
    stepLoadingScreen("X_LEVELDB_FSMC_LOAD", 1.0f);
}

void* X_LevelDBImportFSMContainer::createArray(int count, std::size_t& stride, unsigned char*& base)
{
    X_LevelDBImportFSM* fsms = newArray<X_LevelDBImportFSM>(count, stride, base);
    for (int i = 0; i < count; ++i) {
        // Elements are built without a level, so each gets the container's before the array is
        // handed over.
        fsms[i].setLevel(getLevel());
    }
    return fsms;
}

void X_LevelDBImportFSMContainer::deleteArray(void* array)
{
    deleteArrayOf<X_LevelDBImportFSM>(array);
}
