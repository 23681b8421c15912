#pragma once

// The level database as the game loads it. Its factories make the import form of every container, so every
// record is an import class; its load reads the level's collision geometry in front of the level record, and
// once the records are read and linked it checks the collision polygons' keys and, with a shared database,
// gives them their surface materials and collision masks. The runtime level builds its rooms and objects from
// it and then calls flush, which releases what only the build needed. Main thread only.

#include "leveldb/X_LevelDBLevel.h"

class X_LevelDBImportLevel : public X_LevelDBLevel
{
public:
    // sharedDB may be null: then nothing is checked against it and no polygon gets a material.
    explicit X_LevelDBImportLevel(X_SharedDB* sharedDB = nullptr);
    // flush, the engine materials of the level, then the containers.
    ~X_LevelDBImportLevel() override;

    // The geometry arrays (a failure there passes on as it is), then the level record through the import
    // containers and link (a failure there runs flush and passes the same exception on), then the check of
    // every collision polygon's keys (X_LevelDBException_BadIndex naming the room or dynamic mesh and the
    // polygon) and the materials and masks.
    void load(O_MemoryFile& f) override;
    // The level record without the geometry: nothing saves an imported level.
    void save(O_MemoryFile& f) override;

    // Gives every import room its number (its place among the rooms in key order), then the plain link.
    void link() override;

    // Releases the image bytes, the static meshes' vertices, normals and polygons (also those of the dynamic
    // meshes) and the rooms' corner store. Records, transforms, engine objects and the geometry stay.
    void flush();

protected:
    X_LevelDBMaterialContainer* createMaterialContainer() override;
    X_LevelDBLightmapContainer* createLightmapContainer() override;
    X_LevelDBExitContainer* createExitContainer() override;
    X_LevelDBRoomContainer* createRoomContainer() override;
    X_LevelDBStaticMeshContainer* createStaticMeshContainer() override;
    X_LevelDBStaticLightContainer* createStaticLightContainer() override;
    X_LevelDBStartpointContainer* createStartpointContainer() override;
    X_LevelDBFSMContainer* createFSMContainer() override;
    X_LevelDBCharacterContainer* createCharacterContainer() override;
    X_LevelDBTriggerContainer* createTriggerContainer() override;
    X_LevelDBDynamicMeshContainer* createDynamicMeshContainer() override;
    X_LevelDBLevelItemContainer* createLevelItemContainer() override;
    X_LevelDBStaticPointLightContainer* createStaticPointLightContainer() override;

private:
    void checkCollisionKeys(const O_MemoryFile& f) const;
    void assignMaterials();

    bool m_loaded = false;
};
