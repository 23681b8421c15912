#pragma once

// A dynamic mesh: level geometry that moves as a whole (a door, a lift). A placed level object that owns its
// geometry, a named set of path animations, six behaviour flags and the link to the state machine that
// scripts it (the FSM named like the mesh up to ".DO"). The dynamic-mesh container keeps the corner store
// that the polygons of all its meshes share.

#include "leveldb/X_LevelDBDynamicMeshAnimation.h"
#include "leveldb/X_LevelDBLevelObject.h"
#include "leveldb/X_LevelDBMeshPolygon.h"
#include "leveldb/X_LevelDBObjectContainer.h"
#include "leveldb/X_LevelDBStaticMesh.h"

class X_LevelDBFSM;

class X_LevelDBDynamicMesh : public X_LevelDBLevelObject
{
public:
    // static mesh, level object, animation count, six flags
    static constexpr unsigned kMinimumFileSize =
        X_LevelDBStaticMesh::kMinimumFileSize + X_LevelDBLevelObject::kMinimumFileSize + 4 + 6;

    X_LevelDBDynamicMesh();
    ~X_LevelDBDynamicMesh() override;

    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;
    // As read and write, with the plain static-mesh load and save (never a derived mesh's).
    void load(O_MemoryFile& f) override;
    void save(O_MemoryFile& f) override;

    X_LevelDBStaticMesh* getStaticMesh() const { return m_mesh; }
    X_LevelDBDynamicMeshAnimationContainer* getAnimations() const { return m_animations; }
    X_LevelDBFSM* getStateMachine() const { return m_stateMachine; }
    // The level's link pass only.
    void setStateMachine(X_LevelDBFSM* fsm) { m_stateMachine = fsm; }

    // charactersCollide: characters, cameras and start-point test capsules collide with the running object.
    bool getFirstFlag() const { return m_charactersCollide; }
    bool getProjectilesCollide() const { return m_projectilesCollide; }
    bool getSetsCollisionGroup() const { return m_setsCollisionGroup; }
    bool getContinuousUpdate() const { return m_continuousUpdate; }
    bool getKeepsDefaultCollisionGroup() const { return m_keepsDefaultCollisionGroup; }
    bool getProbesCollide() const { return m_probesCollide; }

protected:
    virtual X_LevelDBDynamicMeshAnimationContainer* createAnimations(); // caller owns the result
    virtual void destroyAnimations(X_LevelDBDynamicMeshAnimationContainer* animations);
    virtual X_LevelDBStaticMesh* createStaticMesh(); // caller owns the result
    virtual void destroyStaticMesh(X_LevelDBStaticMesh* mesh);
    // Destroys the parts and creates them again through the factories; a derived mesh calls it in its own
    // constructor so that its own kinds of parts take effect.
    void recreateParts();

private:
    void releaseParts();
    void readFlags(O_MemoryFile& f);
    void writeFlags(O_MemoryFile& f) const;

    X_LevelDBStaticMesh* m_mesh = nullptr;                          // owned, through the factory pair
    X_LevelDBDynamicMeshAnimationContainer* m_animations = nullptr; // owned, through the factory pair
    X_LevelDBFSM* m_stateMachine = nullptr;
    bool m_charactersCollide = false;
    bool m_projectilesCollide = false;
    bool m_setsCollisionGroup = false;
    bool m_continuousUpdate = false;
    bool m_keepsDefaultCollisionGroup = false;
    bool m_probesCollide = false;
};

class X_LevelDBDynamicMeshContainer
    : public X_LevelDBLevelRecordContainer<X_LevelDBNamedObjectContainer<X_LevelDBDynamicMesh>, X_LevelDBDynamicMesh>
{
public:
    explicit X_LevelDBDynamicMeshContainer(X_LevelDBLevel* level);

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
