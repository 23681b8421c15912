/*
 * Checks a character's identity, its health arithmetic and what it writes to and reads from a
 * file. The first test places a player and an enemy in a room of a small loaded world and follows
 * their IDs through the pool until one is released. The others work on characters that were never
 * placed, which is enough for health, for the lack of an arsenal and for saving. Saved data is
 * read into a new character, and data of a refused version must leave both the file position and
 * the character as they were.
 */
#include "characters/X_Character.h"

#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/SampleCharacters.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"

#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {
using namespace testworld;
using M3f = M_Matrix3Template<float>;
using V3f = M_Vector3Template<float>;

// The rooms are built from the loaded level, so world has to be declared before them and the
// engine before both.
struct CharacterWorld
{
    CharacterWorld() : world(fourRooms(), sampleSharedDB()) { rooms.build(&world.level(), {0, 1, 0}); }

    RecordingEngine engine;
    LoadedWorld world;
    X_LevelRuntimeRoomContainer rooms;
};

TEST(XCharacterTest, standsInItsRoomAndSetsHandlersOffWithAnIDOfItsOwnPool)
{
    CharacterWorld w;
    auto& pool = X_ObjectIDImplementation<X_Character>::instance();
    // Taken before any character of this test exists, so the count at the end can be compared with
    // it.
    const std::int32_t before = pool.getObjectCount();
    SampleCharacters sample;
    X_Character player;
    // The last argument makes this one the player character; the enemy is placed without it.
    sample.place(player, "Player", w.rooms.findRoomByName("A"), V3f(5, 1, 5), M3f(), true);
    X_Character enemy;
    sample.place(enemy, "Enemy", w.rooms.findRoomByName("A"), V3f(2, 1, 2));

    EXPECT_EQ(player.getRoom(), w.rooms.findRoomByName("A"));
    EXPECT_EQ(player.getName(), "Player");
    const X_ObjectID activator = player.getActivator();
    ASSERT_TRUE(activator.isValid());
    EXPECT_EQ(activator.getClassID(), player.getClassID());
    // The number inside the ID leads back to this very object, which is how a holder of the ID
    // finds the character.
    EXPECT_EQ(pool.getObject(activator.getObjectNumber()), &player);
    EXPECT_NE(enemy.getActivator(), activator);
    EXPECT_EQ(*player.getObjectID(), activator);

    // What the scripting objects see of a runtime object that is a character.
    X_LevelRuntimeObjectBase* object = &player;
    // Starts from the base pointer, since the caller knows only that it has some runtime object.
    // The cast yields null for an object that is no character.
    const auto* link = dynamic_cast<X_LevelRuntimeCharacterLink*>(object);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isPlayerCharacter());
    EXPECT_FALSE(link->isDyingOrDead());
    EXPECT_EQ(link->getActivator(), activator);
    EXPECT_FALSE(enemy.isPlayerCharacter());

    // Release ends the ID, the stay in the room and the player's role while the C++ object itself
    // lives on.
    player.release();
    EXPECT_FALSE(pool.isAlive(activator));
    EXPECT_FALSE(player.isInRoom());
    EXPECT_FALSE(player.isPlayerCharacter());
    // The one left over is the enemy, which has not been released.
    EXPECT_EQ(pool.getObjectCount(), before + 1);
}

TEST(XCharacterTest, healthIsNormalisedAndRescaledWithinItsMaximum)
{
    struct Case
    {
        const char* what;
        float maximum;
        float health;
        float regen;
        float normalised;
        float normalisedRegen;
        float rescaleHealth;
        float rescaleRegen;
        float rescaled;
    };
    // Normalised values are shares of the maximum: 50 / 200 = 0.25 and 20 / 200 = 0.1. Rescaling
    // adds both shares before multiplying: (0.3 + 0.2) * 200 = 100. A sum of 1.2 is cut to 1 and
    // one of -0.4 raised to 0. A maximum of 0 gives 0 throughout instead of a division by zero.
    const Case cases[] = {
        {"part of the maximum", 200.0f, 50.0f, 20.0f, 0.25f, 0.1f, 0.3f, 0.2f, 100.0f},
        {"above the maximum", 100.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.9f, 0.3f, 100.0f},
        {"below zero", 100.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f, 0.1f, 0.0f},
        {"no maximum", 0.0f, 10.0f, 5.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        X_Character character;
        character.setMaximumHealth(c.maximum);
        character.getProperties().setHealth(c.health);
        character.setPendingHealth(c.regen);
        EXPECT_FLOAT_EQ(character.getNormalizedHealth(), c.normalised);
        EXPECT_FLOAT_EQ(character.getNormalizedHealthRegen(), c.normalisedRegen);
        character.renormalizeHealth(c.rescaleHealth, c.rescaleRegen);
        EXPECT_FLOAT_EQ(character.getHealth(), c.rescaled);
        EXPECT_FLOAT_EQ(character.getMaximumHealth(), c.maximum);
    }
}

// A character placed as a bare capsule has no arsenal: it owns no weapon, takes no ammunition and takes no weapon
// over, nor hands one over.
TEST(XCharacterTest, aCharacterWithoutAnArsenalOwnsNoWeaponAndTakesNoneOver)
{
    X_Character guard;
    X_Character player;
    // Neither side has an arsenal, so the call must return without effect and without creating
    // one.
    guard.takeOverWeapon(player);
    EXPECT_EQ(guard.getWeaponArsenal(), nullptr);
    EXPECT_FALSE(guard.hasWeapon(0));
    EXPECT_FALSE(guard.canTakeAmmo(0));
}

// What crosses a level change and a save game: read back whole, or refused with the character unchanged.
TEST(XCharacterTest, itsCarryOverAndStateReadBackAndAnotherVersionIsRefusedLeavingItAsItWas)
{
    X_Character saved;
    saved.setMaximumHealth(100.0f);
    saved.getProperties().setHealth(60.0f);
    // Of the 2.5 seconds only the two whole ones count, and health is summed over those: 60 * 2 =
    // 120, not 150.
    saved.update(X_TimeUpdate(2.5f, 2.5f, 1.0f));
    EXPECT_EQ(saved.getPlaySeconds(), 2.0f) << "whole seconds of play";
    EXPECT_EQ(saved.getHealthSecondsTotal(), 120.0f);

    // Left empty: the state's load() requires a container, and the saved character stood in no
    // room.
    X_LevelRuntimeRoomContainer rooms;
    struct Form
    {
        const char* what;
        std::function<void(X_Character&, O_MemoryFile&)> save;
        std::function<void(X_Character&, O_MemoryFile&)> load;
        std::vector<unsigned> refusedVersions;
    };
    const Form forms[] = {
        {"carry-over", [](X_Character& c, O_MemoryFile& f) { c.saveCarryOverState(f); },
         [](X_Character& c, O_MemoryFile& f) { c.loadCarryOverState(f); }, {2, 4}},
        {"state", [](X_Character& c, O_MemoryFile& f) { c.save(f); },
         [&rooms](X_Character& c, O_MemoryFile& f) { c.load(f, rooms); }, {14}},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        O_MemoryFile file;
        form.save(saved, file);
        file.seek(0, O_MemoryFile::kSeekBegin);
        X_Character loaded;
        form.load(loaded, file);
        // Loading must use up exactly what saving wrote; a field missing on either side would show
        // here.
        EXPECT_EQ(file.getPosition(), file.getSize());
        EXPECT_EQ(loaded.getHealth(), 60.0f);

        // Version 2 of the carry-over held a weapon map of its own before the arsenal.
        for (const unsigned version : form.refusedVersions) {
            O_MemoryFile other;
            // The chunk is well formed apart from its version, with a single number as content.
            other.createChunk(X_Character::kChunk, version);
            other << 1.0f;
            other.closeChunk();
            other.seek(0, O_MemoryFile::kSeekBegin);
            X_Character untouched;
            try {
                form.load(untouched, other);
                ADD_FAILURE() << "version " << version << " was read";
            } catch (X_CharacterException_Version* error) {
                const std::string expected = "chunk at byte 0 has version " + std::to_string(version);
                EXPECT_NE(std::strstr(error->getErrorMessage(), expected.c_str()), nullptr) << error->getErrorMessage();
            }
            // The refusal puts the position back to the start of the chunk, and the health is
            // still that of a new character.
            EXPECT_EQ(other.getPosition(), 0u);
            EXPECT_EQ(untouched.getHealth(), 0.0f);
        }
    }
    // Being saved in both forms has not changed the source.
    EXPECT_EQ(saved.getPlaySeconds(), 2.0f);
}

} // namespace
