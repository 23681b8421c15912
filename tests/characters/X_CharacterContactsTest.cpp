// What a character's moves meet besides the walls: other characters stop it unless one of the two is dying, and
// its line of sight to another object ends at a wall.

#include "characters/X_Character.h"

#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/SampleCharacters.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

using V3c = X_Character::V3;

struct ContactsWorld
{
    explicit ContactsWorld(testworld::WorldDesc desc) : world(std::move(desc), testworld::sampleSharedDB())
    {
        rooms.build(&world.level(), {0, 1, 0});
    }
    X_LevelRuntimeRoom* roomA() { return rooms.findRoomByName("A"); }

    RecordingEngine engine;
    testworld::LoadedWorld world;
    X_LevelRuntimeRoomContainer rooms;
    SampleCharacters sample;
};

// Glides the character along +x at speed for a second of lower-body steps: no gravity, a hand's width above the
// floor, so that nothing but what it meets changes its path.
void contactsGlide(X_Character& character, float speed)
{
    character.getBallisticMotion().setAcceleration(V3c(0.0f, 0.0f, 0.0f));
    character.getBallisticMotion().setGrounded(false);
    character.getBallisticMotion().setVelocity(V3c(speed, 0.0f, 0.0f));
    character.getProperties().setAirborne(true);
    X_TimeUpdate step(0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 20; ++i) {
        step.set(0.05f, step.getTime() + 0.05f, 1.0f);
        character.updateLowerBodyAndCollisions(step, 0.05f);
    }
}

TEST(CharacterContacts, aMovingCharacterStopsAtAnotherUnlessOneOfThemIsDying)
{
    struct Row
    {
        const char* what;
        std::function<void(X_Character& mover, X_Character& standing)> prepare;
        float endX;
    };
    // Capsules of radius 0.35: the mover from x = 2 stops with its axis 0.7 short of the other's at x = 5; passing
    // through, it glides on to x = 6.
    const Row rows[] = {
        {"both alive", [](X_Character&, X_Character&) {}, 4.3f},
        {"the one in the way is dying", [](X_Character&, X_Character& standing) { standing.die(); }, 6.0f},
        {"the mover is dying", [](X_Character& mover, X_Character&) { mover.die(); }, 6.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ContactsWorld w(testworld::fourRooms());
        X_Character standing;
        w.sample.place(standing, "Standing", w.roomA(), V3c(5.0f, 1.0f, 5.0f));
        X_Character mover;
        w.sample.place(mover, "Mover", w.roomA(), V3c(2.0f, 1.0f, 5.0f));
        row.prepare(mover, standing);
        contactsGlide(mover, 4.0f);
        EXPECT_NEAR(mover.getPosition().x, row.endX, 0.03f);
        EXPECT_NEAR(mover.getPosition().z, 5.0f, 1e-3f);
        EXPECT_NEAR(standing.getPosition().x, 5.0f, 1e-4f) << "the one met is not pushed";
    }
}

TEST(CharacterContacts, aWallBlocksTheLineOfSightAndNothingElseInTheRoomDoes)
{
    struct Row
    {
        const char* what;
        V3c observer, target;
        bool seen;
    };
    // The wall at x = 5 splits the room; the pillar stands at x 7..8, z 7..8.
    const Row rows[] = {
        {"the same side of the wall", V3c(2.0f, 1.0f, 2.0f), V3c(4.0f, 1.0f, 8.0f), true},
        {"across the wall", V3c(2.0f, 1.0f, 5.0f), V3c(8.0f, 1.0f, 5.0f), false},
        {"behind the pillar", V3c(6.0f, 1.0f, 6.0f), V3c(9.0f, 1.0f, 9.0f), false},
        {"beside the pillar", V3c(6.0f, 1.0f, 6.0f), V3c(9.0f, 1.0f, 6.0f), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ContactsWorld w(testworld::classTwoWall());
        X_Character observer;
        w.sample.place(observer, "Observer", w.roomA(), row.observer);
        X_Character target;
        w.sample.place(target, "Target", w.roomA(), row.target);
        // The characters and their crosshairs.
        const int placed = w.roomA()->getObjectCount();
        EXPECT_EQ(observer.testContactWith(target), row.seen);
        // The probe leaves nothing behind in the rooms.
        EXPECT_EQ(w.roomA()->getObjectCount(), placed);
    }
}

} // namespace
