// Reads arbitrary bytes as a level file the way the game loads it: through the level importer, geometry arrays
// and collision trees included. The first byte chooses whether the collision polygons get their materials and
// masks from the sample shared database. Whatever is read is queried (each room's tree with a few casts and
// contact queries, each exit's portal with the swept tests), flushed, written back and dumped, so every record's
// writer and printer runs on it too.

#include "levelimport/X_LevelDBImportExit.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "levelimport/X_LevelDBImportRoom.h"

#include "leveldb/X_LevelPolygon.h"

#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDB.h"
#include "tests/engine/recording_driver/RecordingDriver.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_System.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
// The rooms' engine meshes are built on the recording driver, which logs nothing here.
void openEngine()
{
    static RecordingEngine* engine = [] {
        RecordingLog::instance().setEnabled(false);
        return new RecordingEngine(); // lives until the process ends
    }();
    (void)engine;
}

X_SharedDB* sampleSharedDB()
{
    static std::unique_ptr<X_SharedDB> db = [] {
        try {
            return std::make_unique<X_SharedDB>(DF_CONTENT_DIR "/data/SharedDB");
        } catch (O_Exception* e) {
            // Without it the material pass would go unfuzzed without anyone noticing.
            std::fprintf(stderr, "fuzz_level: the sample shared database does not load: %s\n", e->getErrorMessage());
            std::abort();
        }
    }();
    return db.get();
}
// Queries only run on a level that loaded whole: a failed load leaves trees whose ranges nothing checked.
void query(X_LevelDBImportLevel& level)
{
    using V3 = M_Vector3Template<float>;
    std::vector<X_CollisionContact> contacts;
    X_CollisionHit hit;
    for (const auto& entry : level.getRoomContainer()->getEntries()) {
        X_LevelDBImportBSP& tree = *static_cast<X_LevelDBImportRoom*>(entry.second)->getCollisionTree();
        const V3 centre = tree.getPolygonCount() > 0 ? tree.getPolygon(0).getCentroid() : V3();
        const V3 above = centre + V3(0.1f, 1.0f, 0.2f);
        tree.collectSphereContacts(centre, 0.5f, X_CollisionMask::all, contacts);
        tree.collectCapsuleContacts(centre, 0.3f, V3(0, 0.5f, 0), X_CollisionMask::all, contacts);
        tree.castSphere(hit, above, centre - V3(0, 1, 0), 0.25f, X_CollisionMask::all);
        tree.castCapsule(hit, above, centre - V3(0.2f, 1, 0), 0.25f, V3(0, 0.5f, 0), X_CollisionMask::all);
    }
    for (const auto& entry : level.getExitContainer()->getEntries()) {
        const auto& exit = static_cast<const X_LevelDBImportExit&>(*entry.second);
        const V3 through = exit.getNormal();
        const V3 point = exit.getHull().empty() ? V3() : exit.getHull().front();
        X_LevelPolygon::sweptSphereTouches(exit.getHull(), exit.getNormal(), point, point + through, point - through,
                                           0.3f);
        X_LevelPolygon::sweptCapsuleTouches(exit.getHull(), exit.getNormal(), point, V3(0, 0.5f, 0), point + through,
                                            point - through, 0.3f);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    Sys.setVerboseCallback([](const char*) {});
    X_SharedDB* sharedDB = data[0] % 2 == 1 ? sampleSharedDB() : nullptr;
    O_MemoryFile f(data + 1, static_cast<unsigned>(size - 1));
    X_LevelDBImportLevel level(sharedDB);
    bool loaded = false;
    try {
        level.load(f);
        loaded = true;
    } catch (O_Exception*) {
        // Refused: what was read before stays usable and is written and dumped below.
    }
    if (loaded) {
        query(level);
        // The runtime rooms of the level: built whole or refused whole, and taken down before the level goes.
        openEngine();
        X_LevelRuntimeRoomContainer rooms;
        try {
            rooms.build(&level, M_Vector3Template<float>(0, 1, 0));
        } catch (O_Exception*) {
            if (rooms.isBuilt() || rooms.getEngineMeshCount() != 0) {
                std::abort(); // a failed build left rooms or engine meshes behind
            }
        }
        rooms.reset();
    }
    level.flush();
    O_MemoryFile out;
    level.write(out);
    level.getGeometry().write(out);
    level.dump();
    return 0;
}
