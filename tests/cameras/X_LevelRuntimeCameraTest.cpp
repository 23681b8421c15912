// The level camera's life: set up, released, set up again, a failure part-way; its settings; its listener; the view's
// chunk.

#include "cameras/Duskfall_PlayerCamera.h"

#include "tests/cameras/CameraTestSupport.h"
#include "tests/cameras/ChunkForgeries.h"
#include "tests/cameras/PlayerCameraTestSupport.h"
#include "tests/support/MemoryFileBytes.h"
#include "tests/support/TestWorlds.h"

#include "O_Memory.h"
#include "O_MemoryFile.h"
#include "P_Camera.h"
#include "P_Material.h"
#include "P_Scene.h"
#include "S_Listener.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace cameratest;

// Takes a level camera through set-up, release, set-ups that fail part-way, changed settings, and
// the saving and loading of its view. The fixture gives each test a fresh corridor world, the room
// R0 and a listener that init is handed and the camera copies. The room's object count serves as a
// second witness: it shows whether the camera entered or left the room's list, whatever its own
// getters say. Tests that activate a camera's listener make the fixture's listener active again at
// their end, while that camera still exists. The chunk tests work on raw bytes of a memory file,
// so they depend on the exact layout saveView writes.
class XLevelRuntimeCameraTest : public ::testing::Test
{
protected:
    // GoogleTest calls this after the fixture's members are built, so the world and the listener
    // already exist when manual mixing is chosen.
    void SetUp() override { S_Test::useManualMixing(2, 8000); }

    CameraWorld m_world{testworld::corridor(2, 4.0f, false)};
    // Looked up in m_world, so it must be declared after it: members are initialised in the order
    // of their declaration.
    X_LevelRuntimeRoom* m_room = m_world.room("R0");
    S_Listener m_listener{{0.0f, 0.0f, 0.0f}, M3(), {0.0f, 0.0f, 0.0f}, 1.0f, 1.0f};

    // A camera released or never set up holds no scene, frame or listener and stands in no room.
    void expectNothingHeld(const TestCamera& camera, int objectsInRoom) const
    {
        EXPECT_FALSE(camera.isSetUp());
        EXPECT_EQ(camera.getScene(), nullptr);
        EXPECT_EQ(camera.getRoomFrame(), nullptr);
        EXPECT_EQ(camera.getListener(), nullptr);
        EXPECT_EQ(camera.getRoom(), nullptr);
        // The caller passes the count it took before its first init, so a camera still in the
        // room's list shows as one object too many.
        EXPECT_EQ(m_room->getObjectCount(), objectsInRoom);
    }
};

TEST_F(XLevelRuntimeCameraTest, itsLifeFromConstructionThroughInitToRelease)
{
    TestCamera camera;
    EXPECT_FALSE(camera.isSetUp());
    camera.release();
    EXPECT_FALSE(camera.isSetUp()) << "released before it was set up: nothing to do";
    EXPECT_EQ(camera.getScene(), nullptr);

    struct Row
    {
        const char* name;
        G_FColor ambient;
        G_FColor expected;
    };
    // Each channel is clamped by itself to 0 to 255: in the second row -5 becomes 0, both 300s
    // become 255, and 128 stays.
    const Row rows[] = {
        {"within range", {10, 20, 30, 255}, {10, 20, 30, 255}},
        {"below 0 and above 255, alpha too", {-5, 300, 128, 300}, {0, 255, 128, 255}},
    };
    // Taken once, before the first init. The second pass expects this count plus one again, which
    // holds only if the second init took the camera out of the room before putting it back.
    const int objectsBefore = m_room->getObjectCount();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set up twice: the second init releases what the first made.
        camera.init(&m_listener, 0.1f, row.ambient, true, {1, 2, 3, 255}, 5.0f, 50.0f, m_room, {3, 5, 5}, M3());
        ASSERT_TRUE(camera.isSetUp());
        ASSERT_NE(camera.getScene(), nullptr);
        ASSERT_NE(camera.getRoomFrame(), nullptr);
        ASSERT_NE(camera.getListener(), nullptr);
        EXPECT_NE(camera.getListener(), &m_listener) << "a copy of its own";
        EXPECT_EQ(camera.getAmbientColour(), row.expected);
        EXPECT_EQ(camera.getScene()->getFogStart(), 5.0f);
        EXPECT_EQ(camera.getScene()->getFogEnd(), 50.0f);
        EXPECT_EQ(camera.getRoom(), m_room);
        EXPECT_EQ(m_room->getObjectCount(), objectsBefore + 1) << "the camera stands in its room once";
        EXPECT_FLOAT_EQ(camera.getFrontPlane(), 0.05f);
        EXPECT_FLOAT_EQ(camera.getBackPlane(), 100.0f);
        EXPECT_FLOAT_EQ(camera.getMinimumBackPlane(), 10.0f);
        EXPECT_FLOAT_EQ(camera.getFOV(), P_Camera().getFOV()) << "the engine's own";
        EXPECT_TRUE(camera.isFogEnabled());
        EXPECT_TRUE(camera.sensesContacts());
        EXPECT_FALSE(camera.isTouchable());
        EXPECT_TRUE(camera.keepsOverlapsOut()) << "it pulls nothing into the rooms it sees";
    }

    // One release is enough after two inits, because nothing of the first set-up is left by then.
    camera.release();
    expectNothingHeld(camera, objectsBefore);
}

// Lets the first allocation of init fail, then the second, and so on, until init gets through.
// After each failure the camera must look as if it had never been set up, and the count of live
// allocations must be back where it was.
TEST_F(XLevelRuntimeCameraTest, anAllocationFailingAnywhereInInitLeavesNothingBehind)
{
    if (!allocationsAreCounted()) {
        GTEST_SKIP() << "allocation functions replaced by a sanitizer runtime";
    }
    const int objectsBefore = m_room->getObjectCount();
    TestCamera camera;
    // What lives on between inits: the scratch lists of the room code and the exception's text.
    camera.init(&m_listener, 0.1f, {}, true, {}, 5.0f, 50.0f, m_room, {3, 5, 5}, M3());
    camera.release();
    // One failure is provoked and caught before the counting starts, so that whatever the
    // exception keeps for good is not taken for a leak of init; -1 then switches the failing off.
    O_Memory::failAllocationAfter(0);
    try {
        delete new int(0);
    } catch (O_MemoryException_Allocation*) {
    }
    O_Memory::failAllocationAfter(-1);
    int failures = 0;
    // The first init that does not throw ends the loop. The bound of 200 only keeps the test
    // finite if init went on failing.
    for (int allocation = 0; allocation < 200; ++allocation) {
        // News less deletes gives the allocations now alive. The difference is compared rather
        // than either count, since both only grow.
        const std::int64_t live = O_Memory::getNewCount() - O_Memory::getDeleteCount();
        O_Memory::failAllocationAfter(allocation);
        try {
            camera.init(&m_listener, 0.1f, {10, 20, 30, 255}, true, {1, 2, 3, 255}, 5.0f, 50.0f, m_room, {3, 5, 5},
                        M3());
        } catch (O_MemoryException_Allocation* e) {
            // Read before anything else in the handler, so that allocations made by the trace and
            // the expectations do not enter the sum.
            const std::int64_t liveAfter = O_Memory::getNewCount() - O_Memory::getDeleteCount();
            O_Memory::failAllocationAfter(-1);
            SCOPED_TRACE(allocation);
            ++failures;
            EXPECT_STREQ(e->getErrorMessage(), "Out of system memory resources");
            expectNothingHeld(camera, objectsBefore);
            EXPECT_EQ(liveAfter, live) << "everything given back";
            continue;
        } catch (O_Exception* e) {
            // Switched off before FAIL, which leaves the test at once and would otherwise let the
            // setting reach later code.
            O_Memory::failAllocationAfter(-1);
            FAIL() << allocation << ": " << e->getErrorMessage();
        }
        O_Memory::failAllocationAfter(-1);
        break;
    }
    EXPECT_TRUE(camera.isSetUp()) << "once every allocation succeeds";
    // Each failed round adds one, so the count equals the number of the round that got through: if
    // init first succeeds with allocation at 3, rounds 0, 1 and 2 failed.
    EXPECT_GE(failures, 3) << "the scene, the room frame and the listener's copy each failed once";
}

TEST_F(XLevelRuntimeCameraTest, itsSettingsFogAndListener)
{
    TestCamera camera;
    camera.init(&m_listener, 0.1f, {}, false, {}, 0.0f, 0.0f, m_room, {3, 5, 5}, M3());
    camera.setFOV(1.2f);
    camera.setFrontPlane(0.1f);
    camera.setMinimumBackPlane(200.0f);
    camera.setFogStart(7.0f);
    camera.setFogEnd(70.0f);
    // One material is made before the colour is set and one after, to show that the fog colour is
    // not kept by each material from its making.
    P_Material before;
    camera.setFogColour(G_FColor(40, 50, 60, 255));
    const P_Material after;
    EXPECT_EQ(before.getFogColor(), G_FColor(40, 50, 60, 255)) << "every material";
    EXPECT_EQ(after.getFogColor(), G_FColor(40, 50, 60, 255)) << "and those made later";
    EXPECT_EQ(camera.getFogColour(), G_FColor(40, 50, 60, 255));
    EXPECT_EQ(camera.getScene()->getFogStart(), 7.0f);
    EXPECT_EQ(camera.getScene()->getFogEnd(), 70.0f);

    // The pointer is kept over the frame below, and the listener is later expected to be attached
    // to this same object.
    P_Camera* engineCamera = camera.getCamera();
    EXPECT_FLOAT_EQ(engineCamera->getFOV(), 1.2f);
    EXPECT_FLOAT_EQ(engineCamera->getFrontPlane(), 0.1f);
    EXPECT_FLOAT_EQ(engineCamera->getBackPlane(), 100.0f) << "the back plane of the last walk, not the minimum";
    EXPECT_EQ(engineCamera->getPosition(), V3(3, 5, 5));
    walkFrame(camera);
    // Now that a walk has run, the minimum of 200 counts, as the room seen reaches less far than
    // that.
    EXPECT_FLOAT_EQ(camera.getBackPlane(), 200.0f);
    EXPECT_EQ(camera.getCamera()->getPosition(), V3(3, 5, 5)) << "where the camera stands, after the frame too";

    EXPECT_FALSE(camera.getListener()->isActive());
    camera.activate();
    EXPECT_TRUE(camera.getListener()->isActive());
    EXPECT_EQ(camera.getListener()->getAttachedObject(), engineCamera) << "it hears from the engine camera";
    camera.deactivate();
    EXPECT_TRUE(camera.getListener()->isActive()) << "until another listener takes over";
    m_listener.setActive();
}

TEST_F(XLevelRuntimeCameraTest, theViewsChunkReadsBackWhatWasSavedAndRefusesAnotherVersionOrAShortChunkUnchanged)
{
    const M43 place(lookingAlong({0, 0, 1}), V3(3, 5, 5));
    Duskfall_PlayerCamera saved;
    // The same settings object serves both the camera that saves and the one that loads.
    const auto settings = makeCameraSettings();
    saved.init(&m_listener, {}, true, G_FColor(40, 50, 60, 255), 5.0f, 50.0f, m_room, place.t, place.R, settings.get(),
               nullptr);
    saved.setFrontPlane(0.1f);
    saved.setMinimumBackPlane(200.0f);
    saved.setFOV(1.2f);
    saved.activate();
    O_MemoryFile file;
    saved.saveView(file);

    Duskfall_PlayerCamera loaded;
    // Place, fog flag, colour and distances all differ from the saved ones, so a value that
    // loadView skipped would show.
    loaded.init(&m_listener, {}, false, {}, 0.0f, 0.0f, m_room, V3(5, 5, 5), M3(), settings.get(), nullptr);
    file.seek(0, O_MemoryFile::kSeekBegin);
    loaded.loadView(file);
    // Reading must end exactly at the end of the chunk, with no byte left over.
    EXPECT_EQ(file.getPosition(), file.getSize());
    EXPECT_TRUE(loaded.getListener()->isActive());
    EXPECT_EQ(loaded.getMatrix(), place);
    EXPECT_EQ(loaded.getRoom(), m_room);
    EXPECT_EQ(loaded.getFrontPlane(), 0.1f);
    EXPECT_EQ(loaded.getMinimumBackPlane(), 200.0f);
    EXPECT_EQ(loaded.getFOV(), 1.2f);
    EXPECT_TRUE(loaded.isFogEnabled());
    EXPECT_EQ(loaded.getFogColour(), G_FColor(40, 50, 60, 255));
    EXPECT_EQ(loaded.getScene()->getFogStart(), 5.0f);

    O_MemoryFile newer;
    newer.createChunk(X_LevelRuntimeCamera::kChunk, 2);
    newer << 0;
    newer.closeChunk();
    newer.seek(0, O_MemoryFile::kSeekBegin);
    // Never set up, so its field of view of 0 and its default matrix are what both refused chunks
    // must leave in place.
    Duskfall_PlayerCamera untouched;
    try {
        untouched.loadView(newer);
        FAIL() << "version 2 was read";
    } catch (X_LevelRuntimeCameraException_Version* e) {
        EXPECT_NE(std::strstr(e->getErrorMessage(), "camera chunk at byte 0 has version 2"), nullptr)
            << e->getErrorMessage();
    }

    O_MemoryFile shortChunk;
    // The version is the right one here, but the body ends after a single flag; it is refused with
    // the same exception type as a wrong version.
    shortChunk.createChunk(X_LevelRuntimeCamera::kChunk, X_LevelRuntimeCamera::kChunkVersion);
    shortChunk << true;
    shortChunk.closeChunk();
    shortChunk.seek(0, O_MemoryFile::kSeekBegin);
    EXPECT_THROW(untouched.loadView(shortChunk), X_LevelRuntimeCameraException_Version*);
    EXPECT_EQ(untouched.getFOV(), 0.0f);
    EXPECT_TRUE(untouched.getMatrix() == M43());
    m_listener.setActive();
}

// A view's value no running game writes, forged where it stands: refused naming its byte, and the camera that reads
// it keeps its place, planes, field of view and fog.
TEST_F(XLevelRuntimeCameraTest, aViewsValueNoRunningGameWritesIsRefusedNamingItsByteUnchanged)
{
    const auto settings = makeCameraSettings();
    Duskfall_PlayerCamera saved;
    saved.init(&m_listener, {}, true, G_FColor(40, 50, 60, 255), 5.0f, 50.0f, m_room, V3(3, 5, 5), M3(), settings.get(),
               nullptr);
    saved.setFOV(1.2f);
    O_MemoryFile file;
    saved.saveView(file);
    const std::vector<unsigned char> chunk = bytesOf(file);
    // The header, the listener flag, the place, three planes and angles, the fog flag, colour, start and end.
    ASSERT_EQ(chunk.size(), 98u);

    // The offsets follow from the layout: header 0 to 11, listener flag 12, twelve floats of place
    // 13 to 60, three floats at 61, 65 and 69, fog flag 73, colour 74 to 89, fog start 90, fog end
    // 94 to 97. Byte 57 is thus the last float of the place. Any change to what saveView writes
    // moves these numbers.
    const std::vector<ChunkForgery> forgeries = {
        {"a listener flag of 2", 12, {2}, "(memory file): camera chunk: active-listener flag at byte 12 holds 2"},
        {"a place not a number", 57, bytesOfFloat(std::nanf("")), "placement at byte 57 holds nan"},
        {"a field of view of infinity", 69, bytesOfFloat(INFINITY), "field of view at byte 69 holds inf"},
        {"a fog flag of -1", 73, {0xFF}, "fog flag at byte 73 holds 255, expected 0 to 1"},
        {"a fog end beyond any level", 94, bytesOfFloat(-1e30f), "fog end at byte 94 holds -1e+30"},
    };
    Duskfall_PlayerCamera loaded;
    loaded.init(&m_listener, {}, false, {}, 0.0f, 0.0f, m_room, V3(5, 5, 5), M3(), settings.get(), nullptr);
    // Both callbacks work on the same camera: one reads a forged chunk into it, the other writes
    // its state out as bytes.
    expectEachForgeryRefusedUnchanged(
        chunk, forgeries, [&loaded](O_MemoryFile& f) { loaded.loadView(f); },
        [&loaded](O_MemoryFile& f) { loaded.saveView(f); });
    m_listener.setActive();
}

} // namespace
