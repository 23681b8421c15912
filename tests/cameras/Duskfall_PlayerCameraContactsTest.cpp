// The follow camera against what stands in its room: only a dynamic object that blocks characters gives it contact
// planes and stops its moves; one that only stops projectiles, one that stops nothing, an item and a character
// neither.

#include "cameras/Duskfall_PlayerCamera.h"

#include "tests/cameras/CameraTestSupport.h"
#include "tests/cameras/PlayerCameraTestSupport.h"

#include "characters/X_Character.h"
#include "scripting/X_LevelItem.h"
#include "tests/support/SampleCharacters.h"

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

enum class Thing
{
    Door,
    Item,
    Character,
};

TEST(DuskfallPlayerCameraContactsTest, onlyADynamicObjectThatBlocksCharactersStopsTheCameraAndGivesItPlanes)
{
    struct Row
    {
        const char* name;
        Thing thing;
        // The door's flags; without a door it is not in the room.
        bool charactersCollide, projectilesCollide;
        bool blocks;
    };
    const Row rows[] = {
        {"a door blocking characters", Thing::Door, true, true, true},
        {"a door stopping projectiles only", Thing::Door, false, true, false},
        {"a door stopping nothing", Thing::Door, false, false, false},
        {"an item where the door would be", Thing::Item, true, true, false},
        {"a character where the door would be", Thing::Character, true, true, false},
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
        const V3 centre(5, 5, 5);
        X_LevelRuntimeDynamicObject door;
        X_LevelItem item;
        SampleCharacters sample;
        X_Character character;
        X_LevelRuntimeObjectBase* thing = nullptr;
        switch (row.thing) {
        case Thing::Door:
            door.init("Door.DO", world.world().level().getDynamicMeshContainer()->find(std::os("Door.DO")), room,
                      nullptr, nullptr, nullptr, nullptr, 3.0f);
            ASSERT_EQ(door.blocksCharacters(), row.charactersCollide);
            thing = &door;
            break;
        case Thing::Item:
            // The sphere and flags an item of a definition gets, without its mesh and messages.
            item.reinitialise(0.5f, X_LevelRuntimeObjectBase::kNoCollisionClasses);
            item.setSensesContacts(true);
            item.setTouchable(true);
            item.place(room, centre, M43(M3(), centre));
            thing = &item;
            break;
        case Thing::Character:
            sample.place(character, "Bystander", room, centre);
            thing = &character;
            break;
        }
        ASSERT_TRUE(thing->isInRoom());
        ASSERT_TRUE(row.thing == Thing::Door || thing->isTouchable()) << "met by the camera's contacts";
        Duskfall_PlayerCamera camera;
        camera.init(nullptr, {}, false, {}, 0.0f, 0.0f, room, V3(4.3f, 5, 5), M3(), settings.get(), nullptr);

        bool ownPlane = false;
        for (const X_LevelRuntimeContactPlane& plane : camera.gatherContactPlanes()) {
            ownPlane = ownPlane || plane.object == thing;
        }
        EXPECT_EQ(ownPlane, row.blocks);

        X_LevelRuntimeCollisionInfo record;
        camera.place(room, V3(2, 5, 5), M3());
        camera.moveTo(V3(8, 5, 5), record);
        if (row.blocks) {
            EXPECT_LT(camera.getPosition().x, 4.5f) << "pushed back before it";
        } else {
            EXPECT_FLOAT_EQ(camera.getPosition().x, 8.0f) << "through it";
        }
        camera.release();
        door.release();
        item.release();
    }
}

} // namespace
