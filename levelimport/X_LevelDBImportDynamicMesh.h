#pragma once

// The import forms of dynamic meshes, their animations and the level's state machines. An imported dynamic
// mesh has geometry of the import kind, from which the running dynamic object builds its engine mesh, and owns
// the collision tree whose description follows the mesh in the level file. The dynamic-mesh and state-machine
// containers report their loading phases ("X_LEVELDB_DMC_LOAD", "X_LEVELDB_FSMC_LOAD") once loaded.

#include "levelimport/X_LevelDBImportBSP.h"

#include "leveldb/X_LevelDBDynamicMesh.h"
#include "leveldb/X_LevelDBDynamicMeshAnimation.h"
#include "leveldb/X_LevelDBFSM.h"

#include <memory>

class X_LevelDBImportDynamicMeshAnimation final : public X_LevelDBDynamicMeshAnimation
{
};

class X_LevelDBImportDynamicMeshAnimationContainer final : public X_LevelDBDynamicMeshAnimationContainer
{
public:
    ~X_LevelDBImportDynamicMeshAnimationContainer() override;

protected:
    void* createArray(int count, std::size_t& stride, unsigned char*& base) override;
    void deleteArray(void* array) override;
};

class X_LevelDBImportDynamicMesh final : public X_LevelDBDynamicMesh
{
public:
    // Makes its parts again so that they are of the import kinds, and an empty tree.
    X_LevelDBImportDynamicMesh();
    ~X_LevelDBImportDynamicMesh() override;

    // The plain load (its mesh through the plain static-mesh load), then the tree's description and bounds.
    void load(O_MemoryFile& f) override;
    // The plain save, then the tree's description; write leaves the description out.
    void save(O_MemoryFile& f) override;

    X_LevelDBImportBSP* getCollisionTree() const { return m_collisionTree.get(); }

protected:
    X_LevelDBDynamicMeshAnimationContainer* createAnimations() override;
    X_LevelDBStaticMesh* createStaticMesh() override;

private:
    std::unique_ptr<X_LevelDBImportBSP> m_collisionTree;
};

class X_LevelDBImportDynamicMeshContainer final : public X_LevelDBDynamicMeshContainer
{
public:
    using X_LevelDBDynamicMeshContainer::X_LevelDBDynamicMeshContainer;
    ~X_LevelDBImportDynamicMeshContainer() override;

    // The corner store and the meshes, then "X_LEVELDB_DMC_LOAD" complete, also without meshes.
    void load(O_MemoryFile& f) override;

protected:
    void* createArray(int count, std::size_t& stride, unsigned char*& base) override;
    void deleteArray(void* array) override;
};

class X_LevelDBImportFSM final : public X_LevelDBFSM
{
};

class X_LevelDBImportFSMContainer final : public X_LevelDBFSMContainer
{
public:
    using X_LevelDBFSMContainer::X_LevelDBFSMContainer;
    ~X_LevelDBImportFSMContainer() override;

    // The definitions, then "X_LEVELDB_FSMC_LOAD" complete, also without definitions.
    void load(O_MemoryFile& f) override;

protected:
    void* createArray(int count, std::size_t& stride, unsigned char*& base) override;
    void deleteArray(void* array) override;
};
