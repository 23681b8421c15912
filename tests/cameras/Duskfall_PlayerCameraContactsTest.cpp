// The follow camera against dynamic objects: only one that blocks characters gives it contact planes and stops
// its moves; one that only stops projectiles, and one that stops nothing, neither.

#include "cameras/Duskfall_PlayerCamera.h"

#include "tests/cameras/CameraTestSupport.h"
#include "tests/cameras/PlayerCameraTestSupport.h"

#include "leveldb/X_LevelDBDynamicMesh.h"
#include "leveldb/X_LevelDBLevel.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"

#include <gtest/gtest.h>

namespace {

using namespace cameratest;

// Room "A", the box 0..10, with the dynamic box "Door" of half size 0.5 at its centre, its flags as given.
testworld::WorldDesc doorInARoom()
{
    testworld::WorldDesc desc;
    const int a = desc.addRoom("A");
    desc.addBox(a, {0, 0, 0}, {10, 10, 10});
    desc.addDynamicBox(a, "Door", {5, 5, 5}, {0.5f, 0.5f, 0.5f});
    return desc;
}

TEST(DuskfallPlayerCameraContactsTest, onlyADynamicObjectThatBlocksCharactersStopsTheCameraAndGivesItPlanes)
{
    struct Row
    {
        const char* name;
        bool charactersCollide, projectilesCollide;
        bool blocks;
    };
    const Row rows[] = {
        {"blocking characters", true, true, true},
        {"stopping projectiles only", false, true, false},
        {"stopping nothing", false, false, false},
    };
    const auto settings = makeCameraSettings();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CameraWorld world(doorInARoom(), [&row](testworld::WrittenWorld& written) {
            for (levelwriter::DynamicMeshDesc& mesh : written.level.dynamicMeshes) {
                mesh.flags.charactersCollide = row.charactersCollide;
                mesh.flags.projectilesCollide = row.projectilesCollide;
            }
        });
        X_LevelRuntimeRoom* room = world.room("A");
        X_LevelRuntimeDynamicObject door;
        door.init("Door.DO", world.world().level().getDynamicMeshContainer()->find(std::os("Door.DO")), room, nullptr,
                  nullptr, nullptr, nullptr, 3.0f);
        ASSERT_EQ(door.blocksCharacters(), row.charactersCollide);
        Duskfall_PlayerCamera camera;
        camera.init(nullptr, {}, false, {}, 0.0f, 0.0f, room, V3(4.3f, 5, 5), M3(), settings.get(), nullptr);

        bool doorPlane = false;
        for (const X_LevelRuntimeContactPlane& plane : camera.gatherContactPlanes()) {
            doorPlane = doorPlane || plane.object == &door;
        }
        EXPECT_EQ(doorPlane, row.blocks);

        X_LevelRuntimeCollisionInfo record;
        camera.place(room, V3(2, 5, 5), M3());
        camera.moveTo(V3(8, 5, 5), record);
        if (row.blocks) {
            EXPECT_LT(camera.getPosition().x, 4.5f) << "pushed back before the door";
        } else {
            EXPECT_FLOAT_EQ(camera.getPosition().x, 8.0f) << "through the door";
        }
        camera.release();
        door.release();
    }
}

} // namespace
