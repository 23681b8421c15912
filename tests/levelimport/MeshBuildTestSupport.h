#pragma once

// Helpers of the engine-material and mesh-building tests: levels of hand-placed polygons written in the import
// layout, surface materials of our own for their categories, and a fixture that loads such a level through the
// importer with the recording render driver open, builds engine objects and leaves the process-wide state
// (engine materials, work lists, counters, settings) as it found it.

#include "levelimport/X_LevelDBImportLevel.h"
#include "levelimport/X_LevelDBImportMeshPolygon.h"
#include "levelimport/X_LevelDBImportStaticMesh.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/leveldb/LevelTestSupport.h"
#include "tests/support/ScratchDir.h"
#include "tools/levelwriter/LevelWriter.h"

#include "leveldb/X_LevelDBMaterial.h"
#include "messages/X_Dump.h"

#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "G_Image.h"
#include "O_File.h"
#include "P_VirtualObject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace meshtest {

namespace lw = levelwriter;
using V2 = M_Vector2Template<float>;
using V3 = M_Vector3Template<float>;

// The materials of every category, in this order: an opaque one, one with an alpha image, one alpha-tested.
enum MaterialKind
{
    kPlain = 0,
    kAlpha = 1,
    kAlphaTested = 2,
};

// The level material index of that kind in the category's place among the level's categories.
inline int materialIndex(int category, MaterialKind kind)
{
    return category * 3 + kind;
}

// A level of the given categories (each with the three materials), lightmaps 0 to 7 and one room with one
// empty static mesh (key 0).
inline lw::LevelDesc meshLevel(const std::vector<std::string>& categories)
{
    lw::LevelDesc level;
    level.materials.images = {{"tex", lw::tgaImage(2, 2, 90, 90, 90)}, {"texalpha", lw::tgaImage(2, 2, 255, 255, 255)}};
    const char* names[3] = {"Plain", "Alpha", "AlphaTested"};
    for (std::size_t c = 0; c < categories.size(); ++c) {
        lw::CategoryDesc category{categories[c], {}};
        for (int k = 0; k < 3; ++k) {
            category.materials.push_back({names[k], "tex", k == 0 ? "" : "texalpha", k == 2, false});
            const int index = materialIndex(static_cast<int>(c), static_cast<MaterialKind>(k));
            level.materials.indexTable.push_back({index, {categories[c], names[k]}});
            level.materials.nameTable.push_back({{categories[c], names[k]}, index});
        }
        level.materials.categories.push_back(category);
    }
    for (int i = 0; i < 8; ++i) {
        level.lightmaps.push_back({i, lw::tgaImage(2, 2, 200, 200, static_cast<unsigned char>(20 * i))});
    }
    lw::StaticMeshDesc mesh;
    mesh.key = 0;
    level.staticMeshes.push_back(mesh);
    lw::RoomDesc room;
    room.key = 0;
    room.staticMeshes = {0};
    room.name = "Room";
    level.rooms.push_back(room);
    return level;
}

struct PolygonSpec
{
    std::vector<V3> positions;
    unsigned kind = 1;
    int material = 0;
    int lightmap = 0;
    float maxEdgeLength = 1000.0f; // large: nothing splits unless a test asks
    float maxAngle = 0.0f;
    int curved = 0;
    unsigned char smooth = 0;
    std::vector<V2> uv{};              // per corner; (0, 0) when absent
    std::vector<unsigned> adjacency{}; // per corner; no neighbour when absent
    std::vector<V3> normals{};         // per corner; +y when absent
};

// Appends the polygon (each corner with a vertex of its own) to static mesh meshIndex; returns its key.
inline int addPolygon(lw::LevelDesc& level, const PolygonSpec& p, std::size_t meshIndex = 0)
{
    lw::StaticMeshDesc& mesh = level.staticMeshes[meshIndex];
    const int first = static_cast<int>(level.staticMeshCorners.size());
    for (std::size_t i = 0; i < p.positions.size(); ++i) {
        const int vertex = static_cast<int>(mesh.vertices.size());
        mesh.vertices.push_back(p.positions[i]);
        mesh.normals.push_back(i < p.normals.size() ? p.normals[i] : V3(0.0f, 1.0f, 0.0f));
        lw::CornerDesc corner;
        corner.vertexIndex = vertex;
        corner.textureCoordinate = i < p.uv.size() ? p.uv[i] : V2();
        corner.adjacency = i < p.adjacency.size() ? p.adjacency[i] : 0xFFFFFFFFu;
        corner.smooth = p.smooth;
        level.staticMeshCorners.push_back(corner);
    }
    const int key = static_cast<int>(mesh.polygons.size());
    mesh.polygons.push_back({.key = key,
                             .firstCorner = first,
                             .cornerCount = static_cast<int>(p.positions.size()),
                             .vector = {0, 1, 0},
                             .templateKind = p.kind,
                             .materialIndex = p.material,
                             .lightmapIndex = p.lightmap,
                             .maxEdgeLength = p.maxEdgeLength,
                             .maxAngle = p.maxAngle,
                             .curved = p.curved});
    return key;
}

// The adjacency word of a corner whose edge borders polygon rank's edge.
inline unsigned neighbour(int rank, int edge, bool crease = false)
{
    return (static_cast<unsigned>(edge) << 24) | (crease ? 1u << 23 : 0u) | static_cast<unsigned>(rank);
}

// A unit square in the y = 0 plane at x, z.
inline std::vector<V3> square(float x = 0.0f, float z = 0.0f, float size = 1.0f)
{
    return {{x, 0, z}, {x, 0, z + size}, {x + size, 0, z + size}, {x + size, 0, z}};
}

// Collects what goes to the debug dump while it lives.
class DumpCapture final : public X_VerboseObjectInterface
{
public:
    DumpCapture() { X_Dump::setSink(this); }
    ~DumpCapture() override { X_Dump::setSink(nullptr); }
    void print(const char* text) override { m_text += text; }
    const std::string& str() const { return m_text; }

private:
    std::string m_text;
};

inline int occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// Surface materials of our own, by category name: "plain" (the defaults), "nozwrite" (WritesZBuffer 0),
// "offset" (DetailOffset 4000), "sorted" (SortPriority 4), "blended" (BlendedAlphaTest 1), "hidden"
// (DrawPolygons 0, AlphaReference 77), "detail" (detail textures, 2 tiles per metre) and "missingdetail" (a
// detail texture file that does not exist); each with the default
// thresholds 6.0 and 20 degrees. They are added to a copy of the sample shared database, loaded once.
class Surfaces
{
public:
    static Surfaces& instance()
    {
        static Surfaces s;
        return s;
    }
    X_SharedDB* sharedDB() const { return m_sharedDB.get(); }
    X_SharedDBSurfaceMaterial* find(const std::string& name) const
    {
        return m_sharedDB->getSurfaceMaterials()->find(name);
    }
    // Gives every category of the level the surface material of its name (null for names it lacks).
    void assign(X_LevelDBImportLevel& db) const
    {
        for (const auto& entry : db.getMaterialContainer()->getEntries()) {
            entry.second->setSurfaceMaterial(find(entry.first));
        }
    }

private:
    Surfaces()
    {
        std::filesystem::copy(DF_CONTENT_DIR "/data/SharedDB", m_dir.path() / "SharedDB",
                              std::filesystem::copy_options::recursive);
        const std::string detail = (m_dir.path() / "detail.tga").string();
        const std::string detailAlpha = (m_dir.path() / "detailalpha.tga").string();
        const lw::ImageDesc picture = lw::tgaImage(4, 4, 128, 128, 128);
        m_dir.write("detail.tga", std::string(picture.bytes.begin(), picture.bytes.end()));
        m_dir.write("detailalpha.tga", std::string(picture.bytes.begin(), picture.bytes.end()));
        std::string script = m_dir.read("SharedDB/Materials.txt") + "\n";
        const auto block = [&script](const char* name, const std::string& changes) {
            script += std::string("[") + name + "]\n{\n" + changes +
                      "    CharacterCollides = 1\n    BigProjectileCollides = 1\n    SmallProjectileCollides = 1\n"
                      "    CameraCollides = 1\n    SmallProjectilePenetrates = 0\n    AINodeCollides = 1\n"
                      "    SkyBox = 0\n    AvailableInDetailLevels = 0\n    DefaultMaxEdgeLength = 6.0\n"
                      "    DefaultMaxAngle = 20.0\n}\n";
        };
        const std::string plain = "    DrawPolygons = 1\n    DetailOffset = 0\n    SortPriority = 0\n"
                                  "    AlphaReference = 0\n    BlendedAlphaTest = 0\n    WritesZBuffer = 1\n"
                                  "    DetailTilesPerMeter = 0.0\n    DetailColorTextureName = \"\"\n"
                                  "    DetailAlphaTextureName = \"\"\n";
        const auto with = [](std::string s, const std::string& key, const std::string& value) {
            const std::size_t at = s.find("    " + key + " = ");
            const std::size_t end = s.find('\n', at);
            return s.replace(at, end - at, "    " + key + " = " + value);
        };
        block("plain", plain);
        block("nozwrite", with(plain, "WritesZBuffer", "0"));
        block("offset", with(plain, "DetailOffset", "4000"));
        block("sorted", with(plain, "SortPriority", "4"));
        block("blended", with(plain, "BlendedAlphaTest", "1"));
        block("hidden", with(with(plain, "DrawPolygons", "0"), "AlphaReference", "77"));
        block("detail",
              with(with(with(plain, "DetailTilesPerMeter", "2.0"), "DetailColorTextureName", "\"" + detail + "\""),
                   "DetailAlphaTextureName", "\"" + detailAlpha + "\""));
        block("missingdetail", with(with(with(plain, "DetailTilesPerMeter", "2.0"), "DetailColorTextureName",
                                         "\"" + (m_dir.path() / "absent.tga").string() + "\""),
                                    "DetailAlphaTextureName", "\"" + detailAlpha + "\""));
        m_dir.write("SharedDB/Materials.txt", script);
        m_sharedDB = std::make_unique<X_SharedDB>((m_dir.path() / "SharedDB").string().c_str());
    }

    ScratchDir m_dir;
    std::unique_ptr<X_SharedDB> m_sharedDB;
};

// The recording driver with a window open, a level loaded through the importer, objects built from it; and on
// the way out everything released through the importer and printStatistics, the settings back at start.
class MeshBuildTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RecordingConfig::reset();
        RecordingLog::instance().clear();
        resetSettings();
        m_engine = std::make_unique<RecordingEngine>();
    }
    void TearDown() override
    {
        releaseObjects();
        m_db.reset();
        X_LevelDBImportStaticMesh::printStatistics();
        m_file.reset();
        m_engine.reset();
        RecordingConfig::reset();
        resetSettings();
    }

    static void resetSettings()
    {
        X_LevelDBImportStaticMesh::setTessellationRatio(1.0f);
        X_LevelDBImportStaticMesh::setDetailTexturesEnabled(false);
        X_LevelDBImportStaticMesh::setPreloadGeometry(false);
        X_LevelDBImportMeshPolygon::setDrawPrimitives(false);
        X_LevelDBImportMeshPolygon::setTextureFilter(P_MaterialDefinitions::FILTER_LINEAR_POINT);
    }

    // Loads the level; without a shared database the categories get the surface materials of Surfaces.
    X_LevelDBImportLevel& load(const lw::LevelDesc& level, X_SharedDB* sharedDB = nullptr)
    {
        releaseObjects();
        m_db.reset();
        m_file = std::make_unique<leveltest::NamedFile>(
            "mesh.lvl", [&level](O_MemoryFile& f) { lw::writeImportLevel(f, level, lw::GeometryDesc()); });
        m_db = std::make_unique<X_LevelDBImportLevel>(sharedDB);
        m_db->load(m_file->file());
        if (!sharedDB) {
            Surfaces::instance().assign(*m_db);
        }
        return *m_db;
    }

    X_LevelDBImportStaticMesh& mesh(int key = 0)
    {
        return *static_cast<X_LevelDBImportStaticMesh*>(m_db->getStaticMeshContainer()->find(key));
    }
    X_LevelDBImportMeshPolygon& polygon(int key, int meshKey = 0)
    {
        return *static_cast<X_LevelDBImportMeshPolygon*>(mesh(meshKey).getPolygons()->find(key));
    }

    // Built from static mesh key and deleted by the fixture.
    P_VirtualObject* build(const char* name = "Mesh", int key = 0)
    {
        P_VirtualObject* object = mesh(key).buildEngineObject(name);
        m_objects.push_back({object, &mesh(key)});
        return object;
    }
    void releaseObjects()
    {
        for (const auto& [object, owner] : m_objects) {
            owner->deleteEngineObject(object);
        }
        m_objects.clear();
    }

    std::unique_ptr<RecordingEngine> m_engine;
    std::unique_ptr<leveltest::NamedFile> m_file;
    std::unique_ptr<X_LevelDBImportLevel> m_db;
    std::vector<std::pair<P_VirtualObject*, X_LevelDBImportStaticMesh*>> m_objects;
};

} // namespace meshtest
