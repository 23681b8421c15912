/*
 * Turns a world description into a loaded level: the description becomes records, an edit may
 * change them, they are saved to a file in the scratch folder, and the importer loads that file.
 * The look-ups then search the loaded level by name, except for polygons, which go through the
 * index made while writing. Masks and materials are changed on the loaded polygons, so the file
 * keeps its contents.
 */
#include "tests/support/TestWorld.h"

#include "levelimport/X_LevelDBImportDynamicMesh.h"
#include "levelimport/X_LevelDBImportExit.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "levelimport/X_LevelDBImportRoom.h"

#include "leveldb/X_LevelPolygon.h"
#include "shareddb/X_SharedDB.h"

#include "O_MemoryFile.h"

#include <stdexcept>

namespace testworld {

namespace lw = levelwriter;

X_SharedDB* sampleSharedDB()
{
    // The static keeps ownership, so callers get a plain pointer they must not delete.
    static std::unique_ptr<X_SharedDB> db = std::make_unique<X_SharedDB>(DF_CONTENT_DIR "/data/SharedDB");
    return db.get();
}

LoadedWorld::LoadedWorld(const WorldDesc& desc, X_SharedDB* sharedDB)
    : LoadedWorld(desc, sharedDB, [](WrittenWorld&) {})
{}

LoadedWorld::LoadedWorld(const WorldDesc& desc, X_SharedDB* sharedDB, const std::function<void(WrittenWorld&)>& edit)
{
    WrittenWorld written = desc.write();
    edit(written);
    // Taken after the edit, so changes the edit makes to the index count too; the level and
    // geometry stay in place for the writer below.
    m_polygonIndex = std::move(written.polygonIndex);
    O_MemoryFile out;
    lw::writeImportLevel(out, written.level, written.geometry);
    m_fileName = (m_dir.path() / "world.lvl").string();
    if (out.save(m_fileName.c_str()) != 1) {
        throw std::runtime_error("LoadedWorld: cannot write " + m_fileName);
    }
    O_MemoryFile in(m_fileName.c_str());
    m_level = std::make_unique<X_LevelDBImportLevel>(sharedDB);
    m_level->load(in);
}

// Members go in reverse order, so the level is destroyed before the scratch folder that holds its
// file.
LoadedWorld::~LoadedWorld() = default;

X_LevelDBImportRoom& LoadedWorld::room(const std::string& name) const
{
    for (const auto& entry : m_level->getRoomContainer()->getEntries()) {
        if (entry.second->getName() == name) {
            // The cast relies on an import level holding import rooms.
            return *static_cast<X_LevelDBImportRoom*>(entry.second);
        }
    }
    throw std::invalid_argument("LoadedWorld: no room " + name);
}

X_LevelDBImportBSP& LoadedWorld::tree(const std::string& roomName) const
{
    return *room(roomName).getCollisionTree();
}

X_LevelDBImportExit& LoadedWorld::exit(const std::string& name) const
{
    if (X_LevelDBExit* exit = m_level->getExitContainer()->find(std::os(name))) {
        return *static_cast<X_LevelDBImportExit*>(exit);
    }
    throw std::invalid_argument("LoadedWorld: no exit " + name);
}

X_LevelDBImportDynamicMesh& LoadedWorld::dynamicMesh(const std::string& name) const
{
    // Dynamic meshes are filed with ".DO" after their name, so "Crate" is looked up as "Crate.DO".
    if (X_LevelDBDynamicMesh* mesh = m_level->getDynamicMeshContainer()->find(std::os(name + ".DO"))) {
        return *static_cast<X_LevelDBImportDynamicMesh*>(mesh);
    }
    throw std::invalid_argument("LoadedWorld: no dynamic mesh " + name);
}

X_LevelPolygon& LoadedWorld::polygon(const std::string& name) const
{
    const auto it = m_polygonIndex.find(name);
    if (it == m_polygonIndex.end()) {
        throw std::invalid_argument("LoadedWorld: no polygon " + name);
    }
    // The index number is used directly as a position in the loaded geometry, so both must list
    // the polygons in the same order.
    return m_level->getGeometry().getPolygons().at(static_cast<std::size_t>(it->second));
}

void LoadedWorld::setMask(const std::string& polygonName, X_CollisionMask mask) const
{
    polygon(polygonName).setMask(mask);
}

void LoadedWorld::setMaterial(const std::string& polygonName, X_SharedDBSurfaceMaterial* material) const
{
    polygon(polygonName).setMaterial(material);
}

} // namespace testworld
