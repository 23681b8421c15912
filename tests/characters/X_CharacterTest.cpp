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

namespace {
using namespace testworld;
using M3f = M_Matrix3Template<float>;
using V3f = M_Vector3Template<float>;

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
    const std::int32_t before = pool.getObjectCount();
    SampleCharacters sample;
    X_Character player;
    sample.place(player, "Player", w.rooms.findRoomByName("A"), V3f(5, 1, 5), M3f(), true);
    X_Character enemy;
    sample.place(enemy, "Enemy", w.rooms.findRoomByName("A"), V3f(2, 1, 2));

    EXPECT_EQ(player.getRoom(), w.rooms.findRoomByName("A"));
    EXPECT_EQ(player.getName(), "Player");
    const X_ObjectID activator = player.getActivator();
    ASSERT_TRUE(activator.isValid());
    EXPECT_EQ(activator.getClassID(), player.getClassID());
    EXPECT_EQ(pool.getObject(activator.getObjectNumber()), &player);
    EXPECT_NE(enemy.getActivator(), activator);
    EXPECT_EQ(*player.getObjectID(), activator);

    // What the scripting objects see of a runtime object that is a character.
    X_LevelRuntimeObjectBase* object = &player;
    const auto* link = dynamic_cast<X_LevelRuntimeCharacterLink*>(object);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isPlayerCharacter());
    EXPECT_FALSE(link->isDyingOrDead());
    EXPECT_EQ(link->getActivator(), activator);
    EXPECT_FALSE(enemy.isPlayerCharacter());

    player.release();
    EXPECT_FALSE(pool.isAlive(activator));
    EXPECT_FALSE(player.isInRoom());
    EXPECT_FALSE(player.isPlayerCharacter());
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

// Characters without an arsenal hand over the stand-in's selection: the weapon is taken up from the taker's own
// set, and one it lacks leaves it holding none.
TEST(XCharacterTest, aCharacterWithoutAnArsenalTakesOverTheWeaponFromItsOwnSet)
{
    X_Character guard;
    guard.setWeapon(3, true);
    guard.setWeapon(5, true);
    ASSERT_TRUE(guard.selectCarriedWeapon(3));
    X_Character player;
    player.setWeapon(5, true);
    ASSERT_TRUE(player.selectCarriedWeapon(5));
    guard.takeOverWeapon(player);
    EXPECT_EQ(guard.getSelectedWeapon(), 5);
    player.setWeapon(7, true);
    ASSERT_TRUE(player.selectCarriedWeapon(7));
    guard.takeOverWeapon(player);
    EXPECT_EQ(guard.getSelectedWeapon(), -1);
}

// What crosses a level change and a save game: read back whole, or refused with the character unchanged.
TEST(XCharacterTest, itsCarryOverAndStateReadBackAndAnotherVersionIsRefusedLeavingItAsItWas)
{
    X_Character saved;
    saved.setMaximumHealth(100.0f);
    saved.getProperties().setHealth(60.0f);
    saved.setWeapon(2, false);
    saved.setWeapon(4, true);
    ASSERT_TRUE(saved.selectCarriedWeapon(4));
    saved.update(X_TimeUpdate(2.5f, 2.5f, 1.0f));
    EXPECT_EQ(saved.getPlaySeconds(), 2.0f) << "whole seconds of play";
    EXPECT_EQ(saved.getHealthSecondsTotal(), 120.0f);

    X_LevelRuntimeRoomContainer rooms;
    struct Form
    {
        const char* what;
        std::function<void(X_Character&, O_MemoryFile&)> save;
        std::function<void(X_Character&, O_MemoryFile&)> load;
        unsigned refusedVersion;
    };
    const Form forms[] = {
        {"carry-over", [](X_Character& c, O_MemoryFile& f) { c.saveCarryOverState(f); },
         [](X_Character& c, O_MemoryFile& f) { c.loadCarryOverState(f); }, 3},
        {"state", [](X_Character& c, O_MemoryFile& f) { c.save(f); },
         [&rooms](X_Character& c, O_MemoryFile& f) { c.load(f, rooms); }, 14},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        O_MemoryFile file;
        form.save(saved, file);
        file.seek(0, O_MemoryFile::kSeekBegin);
        X_Character loaded;
        form.load(loaded, file);
        EXPECT_EQ(file.getPosition(), file.getSize());
        EXPECT_EQ(loaded.getHealth(), 60.0f);

        O_MemoryFile newer;
        newer.createChunk(X_Character::kChunk, form.refusedVersion);
        newer << 1.0f;
        newer.closeChunk();
        newer.seek(0, O_MemoryFile::kSeekBegin);
        X_Character untouched;
        try {
            form.load(untouched, newer);
            ADD_FAILURE() << "version " << form.refusedVersion << " was read";
        } catch (X_CharacterException_Version* error) {
            const std::string expected = "chunk at byte 0 has version " + std::to_string(form.refusedVersion);
            EXPECT_NE(std::strstr(error->getErrorMessage(), expected.c_str()), nullptr) << error->getErrorMessage();
        }
        EXPECT_EQ(newer.getPosition(), 0u);
        EXPECT_EQ(untouched.getHealth(), 0.0f);
        EXPECT_EQ(untouched.getSelectedWeapon(), -1);
    }
    {
        // The weapons the game mode still sets directly cross the level change only.
        O_MemoryFile file;
        saved.saveCarryOverState(file);
        file.seek(0, O_MemoryFile::kSeekBegin);
        X_Character next;
        next.loadCarryOverState(file);
        EXPECT_TRUE(next.hasWeapon(2));
        EXPECT_EQ(next.getSelectedWeapon(), 4);
    }
    EXPECT_EQ(saved.getPlaySeconds(), 2.0f);
}

} // namespace
