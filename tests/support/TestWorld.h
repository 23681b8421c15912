#pragma once

// Small levels described in code for the tests of the runtime world and everything built on it. A world is
// described in one level space: rooms are lists of named convex polygons, each room with a rigid frame (room
// frame -> level frame); exits join rooms through square portals. The description is written with the level
// writer into a real level file and loaded through the real importer, so every sweep and contact in a test
// asks the real collision queries of a real tree.
//
// Only one level may be alive at a time (the level database refuses a second), so a test holds one
// LoadedWorld at a time.

#include "tests/support/ScratchDir.h"
#include "tools/levelwriter/WorldDesc.h"

#include "leveldb/X_CollisionMask.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class X_LevelDBImportBSP;
class X_LevelDBImportDynamicMesh;
class X_LevelDBImportExit;
class X_LevelDBImportLevel;
class X_LevelDBImportRoom;
class X_LevelPolygon;
class X_SharedDB;
class X_SharedDBSurfaceMaterial;

namespace testworld {

using V3 = levelwriter::V3;
using M3 = levelwriter::M3;
using M43 = levelwriter::M43;
using levelwriter::BoxFaces;
using levelwriter::Face;
using levelwriter::faceName;
using levelwriter::facing;
using levelwriter::frameAt;
using levelwriter::NamedPolygon;
using levelwriter::Portal;
using levelwriter::RoomPlan;
using levelwriter::rotation;
using levelwriter::WorldDesc;
using levelwriter::WrittenWorld;

// The sample shared database of the staged content, loaded on first use and kept for the test program.
X_SharedDB* sampleSharedDB();

// A world written into a scratch level file and loaded through the importer, with or without a shared
// database. Look-ups of names the world does not have throw std::invalid_argument.
class LoadedWorld
{
public:
    explicit LoadedWorld(const WorldDesc& desc, X_SharedDB* sharedDB = nullptr);
    // The same, with the written records changed by edit before they go to the file (a level no description
    // gives: an exit without destination room, an empty outline).
    LoadedWorld(const WorldDesc& desc, X_SharedDB* sharedDB, const std::function<void(WrittenWorld&)>& edit);
    ~LoadedWorld();
    LoadedWorld(const LoadedWorld&) = delete;
    LoadedWorld& operator=(const LoadedWorld&) = delete;

    X_LevelDBImportLevel& level() { return *m_level; }
    const std::string& fileName() const { return m_fileName; }

    X_LevelDBImportRoom& room(const std::string& name) const;
    X_LevelDBImportBSP& tree(const std::string& roomName) const;
    X_LevelDBImportExit& exit(const std::string& name) const;
    X_LevelDBImportDynamicMesh& dynamicMesh(const std::string& name) const;
    X_LevelPolygon& polygon(const std::string& name) const;

    // After the load: a class of its own for a wall, or a sky material for a ceiling.
    void setMask(const std::string& polygonName, X_CollisionMask mask) const;
    void setMaterial(const std::string& polygonName, X_SharedDBSurfaceMaterial* material) const;

private:
    ScratchDir m_dir;
    std::string m_fileName;
    std::map<std::string, int> m_polygonIndex;
    std::unique_ptr<X_LevelDBImportLevel> m_level;
};

} // namespace testworld
