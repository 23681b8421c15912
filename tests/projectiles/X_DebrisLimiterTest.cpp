/*
 * Drives the debris limiter through filling, overflowing, removing and clearing. Each test calls
 * init with the rooms, a level cap and a room cap, then watches what add hands back: null while
 * there is space, otherwise the piece that has to retire. The counts per room and for the level
 * are checked beside it.
 */
#include "projectiles/X_DebrisLimiter.h"

#include "levelimport/X_LevelDBImportLevel.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include "O_Random.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// The limiter only keeps and hands back the pointers it is given, so stand-in addresses serve as projectiles.
class XDebrisLimiterTest : public ::testing::Test
{
protected:
    // Only the slot's address matters, and distinct indices give distinct pointers. The index must
    // stay below the 16 slots of m_pieces.
    X_Projectile* piece(int i) { return reinterpret_cast<X_Projectile*>(&m_pieces[static_cast<std::size_t>(i)]); }
    X_LevelRuntimeRoom* room(int i) const { return m_rooms.getRoom(i); }

    RecordingEngine m_engine; // the rooms make engine meshes
    testworld::LoadedWorld m_world{testworld::fourRooms(), testworld::sampleSharedDB()};
    X_LevelRuntimeRoomContainer m_rooms;
    // The comma expression runs build while the members are initialised, so this must stay
    // declared behind m_world and m_rooms.
    const bool m_roomsBuilt = (m_rooms.build(&m_world.level(), {0, 1, 0}), true);
    std::array<long, 16> m_pieces{};
    X_DebrisLimiter m_limiter;
};

TEST_F(XDebrisLimiterTest, aFullRoomRetiresTheSeededOneOfItsPieces)
{
    m_limiter.init(&m_rooms, 100, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_limiter.add(piece(i), room(0)), nullptr) << i;
    }
    O_Random::seed(7);
    const int drawn = O_Random::rand() % 3;
    // Seeding again rewinds the generator, so the limiter draws the number just predicted. The
    // modulus is 3 because the choice falls among the pieces already held and not on the newcomer.
    O_Random::seed(7);
    EXPECT_EQ(m_limiter.add(piece(3), room(0)), piece(drawn));
    EXPECT_EQ(m_limiter.getCount(room(0)), 3);
    EXPECT_EQ(m_limiter.getTotal(), 3);
}

TEST_F(XDebrisLimiterTest, aFullLevelRetiresFromAnotherRoomAndAnEmptiedRoomLeavesTheList)
{
    m_limiter.init(&m_rooms, 1, 5);
    EXPECT_EQ(m_limiter.add(piece(0), room(0)), nullptr);
    // The level's cap of 1 is reached while room 1 is still empty, so the piece to retire has to
    // come from room 0.
    EXPECT_EQ(m_limiter.add(piece(1), room(1)), piece(0));
    EXPECT_EQ(m_limiter.getCount(room(0)), 0);
    EXPECT_EQ(m_limiter.getCount(room(1)), 1);
    EXPECT_EQ(m_limiter.getRoomsWithDebrisCount(), 1);
    EXPECT_EQ(m_limiter.getTotal(), 1);
}

TEST_F(XDebrisLimiterTest, capsBelowOneCountAsOne)
{
    m_limiter.init(&m_rooms, 0, -2);
    EXPECT_EQ(m_limiter.getLevelCap(), 1);
    EXPECT_EQ(m_limiter.getRoomCap(), 1);
    EXPECT_EQ(m_limiter.add(piece(0), room(2)), nullptr);
    EXPECT_EQ(m_limiter.add(piece(1), room(2)), piece(0));
}

TEST_F(XDebrisLimiterTest, aRemovedPieceFreesItsSlotAndIsNeverRetiredLater)
{
    m_limiter.init(&m_rooms, 100, 2);
    m_limiter.add(piece(0), room(0));
    m_limiter.add(piece(1), room(0));
    m_limiter.remove(piece(0));
    m_limiter.remove(piece(5)); // never added: nothing happens
    EXPECT_EQ(m_limiter.getTotal(), 1);
    EXPECT_EQ(m_limiter.add(piece(2), room(0)), nullptr) << "the released piece's slot is free again";
    for (int seed = 0; seed < 4; ++seed) {
        O_Random::seed(static_cast<unsigned>(seed));
        // The room is full again with pieces 1 and 2, so each of these adds retires something.
        // Four seeds vary the choice.
        EXPECT_NE(m_limiter.add(piece(3 + seed), room(0)), piece(0)) << seed;
    }
}

TEST_F(XDebrisLimiterTest, aRoomOutsideTheLevelAndAClearedLimiterCountNothing)
{
    m_limiter.init(&m_rooms, 1, 1);
    EXPECT_EQ(m_limiter.add(piece(0), nullptr), nullptr);
    EXPECT_EQ(m_limiter.getTotal(), 0);
    m_limiter.add(piece(1), room(0));
    // After clear the limiter is uninitialised, and add then neither counts the piece nor retires
    // one.
    m_limiter.clear();
    EXPECT_FALSE(m_limiter.isInitialised());
    EXPECT_EQ(m_limiter.getTotal(), 0);
    EXPECT_EQ(m_limiter.add(piece(2), room(0)), nullptr);
    EXPECT_EQ(m_limiter.getTotal(), 0);
}

} // namespace
