/*
 * Streams a mesh that owns two parts, its geometry and its animations, both made and destroyed
 * through virtual factory pairs. All four stream methods keep one order: geometry, level object,
 * animations, flags. The container puts its corner store ahead of the records, and createArray
 * ties each new mesh to the level and to that store.
 */
#include "leveldb/X_LevelDBDynamicMesh.h"

#include "O_MemoryFile.h"

X_LevelDBDynamicMesh::X_LevelDBDynamicMesh()
{
    // Virtual calls in a constructor reach this class's own factories, which is why a derived mesh
    // has to replace the parts afterwards with recreateParts.
    m_mesh = createStaticMesh();
    m_animations = createAnimations();
}

X_LevelDBDynamicMesh::~X_LevelDBDynamicMesh()
{
    // The derived part of the object is already gone here, so the virtual destroy calls run this
    // class's versions, which use plain delete.
    releaseParts();
}

X_LevelDBDynamicMeshAnimationContainer* X_LevelDBDynamicMesh::createAnimations()
{
    return new X_LevelDBDynamicMeshAnimationContainer();
}

void X_LevelDBDynamicMesh::destroyAnimations(X_LevelDBDynamicMeshAnimationContainer* animations)
{
    delete animations;
}

X_LevelDBStaticMesh* X_LevelDBDynamicMesh::createStaticMesh()
{
    // When the container builds its array, the constructor gets here before any level is set on
    // the mesh; createArray passes the level on afterwards.
    return new X_LevelDBStaticMesh(getLevel());
}

void X_LevelDBDynamicMesh::destroyStaticMesh(X_LevelDBStaticMesh* mesh)
{
    delete mesh;
}

// Clearing each pointer lets a second call find nothing to destroy. The state machine is only
// unlinked, not deleted, and the flags return to false, so recreateParts also drops whatever was
// read or linked before.
void X_LevelDBDynamicMesh::releaseParts()
{
    if (m_animations) {
        destroyAnimations(m_animations);
        m_animations = nullptr;
    }
    if (m_mesh) {
        destroyStaticMesh(m_mesh);
        m_mesh = nullptr;
    }
    m_stateMachine = nullptr;
    m_charactersCollide = m_projectilesCollide = m_setsCollisionGroup = false;
    m_continuousUpdate = m_keepsDefaultCollisionGroup = m_probesCollide = false;
}

void X_LevelDBDynamicMesh::recreateParts()
{
    releaseParts();
    m_mesh = createStaticMesh();
    m_animations = createAnimations();
}

void X_LevelDBDynamicMesh::readFlags(O_MemoryFile& f)
{
    // The order must match writeFlags; each flag takes one byte, the 6 counted in
    // kMinimumFileSize.
    f >> m_charactersCollide >> m_projectilesCollide >> m_setsCollisionGroup >> m_continuousUpdate >>
        m_keepsDefaultCollisionGroup >> m_probesCollide;
}

void X_LevelDBDynamicMesh::writeFlags(O_MemoryFile& f) const
{
    f << m_charactersCollide << m_projectilesCollide << m_setsCollisionGroup << m_continuousUpdate
      << m_keepsDefaultCollisionGroup << m_probesCollide;
}

void X_LevelDBDynamicMesh::read(O_MemoryFile& f)
{
    m_mesh->read(f);
    X_LevelDBLevelObject::read(f);
    m_animations->read(f);
    readFlags(f);
}

void X_LevelDBDynamicMesh::write(O_MemoryFile& f)
{
    m_mesh->write(f);
    X_LevelDBLevelObject::write(f);
    m_animations->write(f);
    writeFlags(f);
}

void X_LevelDBDynamicMesh::load(O_MemoryFile& f)
{
    m_mesh->X_LevelDBStaticMesh::load(f);
    X_LevelDBLevelObject::read(f); // load would come back here through the virtual read
    m_animations->load(f);
    readFlags(f);
}

void X_LevelDBDynamicMesh::save(O_MemoryFile& f)
{
    m_mesh->X_LevelDBStaticMesh::save(f);
    X_LevelDBLevelObject::write(f);
    m_animations->save(f);
    writeFlags(f);
}

X_LevelDBDynamicMeshContainer::X_LevelDBDynamicMeshContainer(X_LevelDBLevel* level)
    : X_LevelDBLevelRecordContainer("X_LevelDBDynamicMeshContainer", level)
{}

void* X_LevelDBDynamicMeshContainer::createArray(int count, std::size_t& stride, unsigned char*& base)
{
    // The constructors have already made the parts, so the level is set separately on the mesh,
    // its geometry and its polygons. The polygons receive the address of the container's single
    // store, so the container must not move while they use it.
    X_LevelDBDynamicMesh* meshes = newArray<X_LevelDBDynamicMesh>(count, stride, base);
    for (int i = 0; i < count; ++i) {
        X_LevelDBStaticMesh* mesh = meshes[i].getStaticMesh();
        meshes[i].setLevel(getLevel());
        mesh->setLevel(getLevel());
        mesh->getPolygons()->setLevel(getLevel());
        mesh->getPolygons()->setCornerStore(&m_cornerStore);
    }
    return meshes;
}

void X_LevelDBDynamicMeshContainer::read(O_MemoryFile& f)
{
    readCornerStore(f, m_cornerStore, getContainerName());
    X_LevelDBLevelRecordContainer::read(f);
}

void X_LevelDBDynamicMeshContainer::load(O_MemoryFile& f)
{
    readCornerStore(f, m_cornerStore, getContainerName());
    X_LevelDBLevelRecordContainer::load(f);
}

void X_LevelDBDynamicMeshContainer::write(O_MemoryFile& f)
{
    writeCornerStore(f, m_cornerStore);
    X_LevelDBLevelRecordContainer::write(f);
}

void X_LevelDBDynamicMeshContainer::save(O_MemoryFile& f)
{
    writeCornerStore(f, m_cornerStore);
    X_LevelDBLevelRecordContainer::save(f);
}
