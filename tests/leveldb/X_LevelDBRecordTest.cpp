/*
 * Checks single records outside a level: the bytes each takes at least, how start point kinds are
 * classified and which values a new record holds. Sizes are measured by letting the level writer
 * fill a memory file and comparing the result with the constants of the record classes, so writer
 * and classes have to agree on the layout. The start point test reads a record from a named file
 * and compares what it writes with the same bytes.
 */
#include "leveldb/X_LevelDBCharacter.h"
#include "leveldb/X_LevelDBDynamicMesh.h"
#include "leveldb/X_LevelDBExit.h"
#include "leveldb/X_LevelDBFSM.h"
#include "leveldb/X_LevelDBImage.h"
#include "leveldb/X_LevelDBLevelItem.h"
#include "leveldb/X_LevelDBMaterial.h"
#include "leveldb/X_LevelDBMeshPolygon.h"
#include "leveldb/X_LevelDBRoom.h"
#include "leveldb/X_LevelDBStartpoint.h"
#include "leveldb/X_LevelDBStaticLight.h"
#include "leveldb/X_LevelDBStaticMesh.h"
#include "leveldb/X_LevelDBStaticPointLight.h"
#include "leveldb/X_LevelDBTrigger.h"
#include "tests/leveldb/LevelTestSupport.h"
#include "tools/levelwriter/LevelWriter.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
using namespace leveltest;
namespace lw = levelwriter;

// The memory file starts empty, so its size after the call is exactly what the callback wrote.
unsigned sizeOf(const std::function<void(O_MemoryFile&)>& write)
{
    O_MemoryFile f;
    write(f);
    return f.getSize();
}

// The fixed records keep their stated sizes; every other record's smallest form is what the containers
// assume when they bound a count by the bytes left, so a larger assumption would refuse good files.
TEST(XLevelDBRecordTest, recordSizesHold)
{
    // One default corner is written; the 8 bytes beyond its 25 belong to the list around it, so
    // kFileSize leaves them out.
    EXPECT_EQ(sizeOf([](O_MemoryFile& f) { lw::writeCorners(f, {{}}); }), 8 + 25u);
    EXPECT_EQ(X_LevelDBPolygonCorner::kFileSize, 25u);
    EXPECT_EQ(sizeOf([](O_MemoryFile& f) { lw::writePolygon(f, {}); }), 44u);
    EXPECT_EQ(X_LevelDBMeshPolygon::kFileSize, 44u);

    struct Row
    {
        const char* name;
        unsigned assumed;
        std::function<void(O_MemoryFile&)> smallest;
    };
    // Each row but the last writes a default description through the level writer. The material
    // row spells its record out by hand as two empty strings and two flags, so it has to be
    // changed here if that layout changes.
    const Row kRows[] = {
        {"level object", X_LevelDBLevelObject::kMinimumFileSize, [](O_MemoryFile& f) { lw::writeLevelObject(f, {}); }},
        {"start point", X_LevelDBStartpoint::kMinimumFileSize, [](O_MemoryFile& f) { lw::writeStartpoint(f, {}); }},
        {"trigger", X_LevelDBTrigger::kMinimumFileSize, [](O_MemoryFile& f) { lw::writeTrigger(f, {}); }},
        {"FSM", X_LevelDBFSM::kMinimumFileSize, [](O_MemoryFile& f) { lw::writeFSM(f, {}); }},
        {"character", X_LevelDBCharacter::kMinimumFileSize, [](O_MemoryFile& f) { lw::writeCharacter(f, {}); }},
        {"level item", X_LevelDBLevelItem::kMinimumFileSize, [](O_MemoryFile& f) { lw::writeLevelItem(f, {}); }},
        {"spot light", X_LevelDBStaticLight::kMinimumFileSize, [](O_MemoryFile& f) { lw::writeStaticLight(f, {}); }},
        {"point light", X_LevelDBStaticPointLight::kMinimumFileSize,
         [](O_MemoryFile& f) { lw::writePointLight(f, {}); }},
        {"exit", X_LevelDBExit::kMinimumFileSize, [](O_MemoryFile& f) { lw::writeExit(f, {}); }},
        {"room", X_LevelDBRoom::kMinimumFileSize, [](O_MemoryFile& f) { lw::writeRoom(f, {}); }},
        {"image", X_LevelDBImage::kMinimumFileSize, [](O_MemoryFile& f) { lw::writeImage(f, {}); }},
        {"static mesh", X_LevelDBStaticMesh::kMinimumFileSize, [](O_MemoryFile& f) { lw::writeStaticMesh(f, {}); }},
        {"dynamic mesh", X_LevelDBDynamicMesh::kMinimumFileSize, [](O_MemoryFile& f) { lw::writeDynamicMesh(f, {}); }},
        {"material", X_LevelDBMaterial::kMinimumFileSize,
         [](O_MemoryFile& f) { f << std::os() << std::os() << false << false; }},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // Equality is asked for, not just "no larger": an assumption that is too small would let
        // through counts the remaining bytes cannot hold.
        EXPECT_EQ(row.assumed, sizeOf(row.smallest));
    }
}

TEST(XLevelDBRecordTest, startPointKindsMakeWaypointsAndJumpPoints)
{
    struct Row
    {
        int kind;
        bool waypoint;
        bool jumpPoint;
    };
    // Just 1 makes a waypoint and just 2 a jump point. The row with 3 shows that a kind which is
    // neither is still read, kept and written back, not refused.
    constexpr Row kRows[] = {
        {-1, false, false}, {0, false, false}, {1, true, false}, {2, false, true}, {3, false, false}};
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.kind);
        // The record is written bare, without count or key, because those belong to the container
        // and the record's own read does not expect them.
        NamedFile file("point.lvl", [&](O_MemoryFile& f) { lw::writeStartpoint(f, {{}, row.kind, {}}); });
        X_LevelDBStartpoint point;
        point.read(file.file());
        EXPECT_EQ(point.getKind(), row.kind);
        EXPECT_EQ(point.isWaypoint(), row.waypoint);
        EXPECT_EQ(point.isJumpPoint(), row.jumpPoint);
        O_MemoryFile out;
        point.write(out);
        EXPECT_EQ(bytesOf(out), file.bytes());
    }
}

TEST(XLevelDBRecordTest, newRecordsStartFromTheirStatedValues)
{
    // Links start as null and indices as -1, so a record that was never read does not seem to
    // refer to entry 0.
    const X_LevelDBTrigger trigger;
    EXPECT_EQ(trigger.getRadius(), 0.0f);
    EXPECT_EQ(trigger.getFSM(), nullptr);
    EXPECT_EQ(trigger.getActivationKind(), -1);
    EXPECT_EQ(trigger.getRoomIndex(), -1);
    EXPECT_EQ(trigger.getTransform(), M_Matrix4x3Template<float>());
    EXPECT_EQ(X_LevelDBStartpoint().getKind(), -1);
    // A new room already has its properties, so they can be used without a read. The temporary
    // room lives until the end of the statement, long enough for the call through the pointer.
    EXPECT_EQ(X_LevelDBRoom().getProperties()->getValue(), 1.0f);
    const X_LevelDBExit exit;
    EXPECT_EQ(exit.getDestinationRoomIndex(), -1);
    EXPECT_EQ(exit.getPairedExit(), nullptr);
}
} // namespace
