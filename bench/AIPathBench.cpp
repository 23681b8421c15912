// Path requests over the movement network the network writer lays over a row of ten 40 x 40 rooms, 16,000 room
// nodes: an enemy's request as the behaviours make it (the search over the exit grids, then the first leg through
// the start's room) from one end of the row to the other, and one leg from corner to corner of the first room, kept
// to its grid. Goals: 1 ms a request, 0.1 ms a leg.

#include "ai/navigation/X_GlobalAIObject.h"
#include "ai/network/X_MovementNode.h"
#include "tests/ai/AINetworkLevel.h"

#include "O_Exception.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {
namespace lw = levelwriter;
constexpr float kPathRoomSide = 40.0f;

// Rooms "Room0" to "Room<n-1>" side by side along x, each joined to the next through a 4 x 4 opening in their
// shared wall.
lw::WorldDesc roomRow(int rooms)
{
    lw::WorldDesc world;
    for (int i = 0; i < rooms; ++i) {
        const float x0 = kPathRoomSide * static_cast<float>(i);
        lw::BoxFaces faces;
        if (i > 0) {
            faces.portals.push_back({lw::Face::West, {x0, 2, kPathRoomSide / 2}, 4});
        }
        if (i + 1 < rooms) {
            faces.portals.push_back({lw::Face::East, {x0 + kPathRoomSide, 2, kPathRoomSide / 2}, 4});
        }
        const int room = world.addRoom("Room" + std::to_string(i));
        world.addBox(room, {x0, 0, 0}, {x0 + kPathRoomSide, 8, kPathRoomSide}, faces);
        if (i > 0) {
            world.joinRooms(room - 1, room, {lw::Face::East, {x0, 2, kPathRoomSide / 2}, 4},
                            "Room" + std::to_string(i - 1) + "Out", "Room" + std::to_string(i) + "In");
        }
    }
    world.addStartpoint(0, "Entry", {1, 0, 1}, 2);
    return world;
}

// The row loaded with its network; a failure ends the program, as no figure would mean anything.
class PathRow
{
public:
    explicit PathRow(int rooms) : m_level(roomRow(rooms))
    {
        m_level.writeNetworkFile(lw::makeNetwork(roomRow(rooms)));
        try {
            m_level.init();
        } catch (O_Exception* error) {
            std::fprintf(stderr, "AIPathBench: %s\n", error->getErrorMessage());
            std::exit(1);
        }
    }
    X_GlobalAIObject& ai() { return m_level.ai(); }
    // The room node nearest to the corner's position (room frame = level frame here).
    X_MovementNode* at(int room, float x, float z) { return m_level.ai().findNode(m_level.room(room), {x, 0, z}); }

private:
    aitest::AINetworkLevel m_level;
};

// One level at a time: the recording render driver takes one engine.
PathRow& tenRooms()
{
    static PathRow row(10);
    return row;
}

void BM_RequestAcrossTenRooms(benchmark::State& state)
{
    PathRow& row = tenRooms();
    X_MovementNode* start = row.at(0, 1, 1);
    X_MovementNode* goal = row.at(9, 9 * kPathRoomSide + 39, 39);
    X_MovementPath rooms;
    X_MovementPath leg;
    for (auto _ : state) {
        row.ai().findHighLevelPath(start, goal, rooms);
        if (rooms.size() < 2) {
            state.SkipWithError("no way across the rooms");
            break;
        }
        row.ai().findLowLevelPath(rooms[0], rooms[1], leg, false, true);
        benchmark::DoNotOptimize(leg.size());
    }
}
BENCHMARK(BM_RequestAcrossTenRooms)->Unit(benchmark::kMicrosecond);

void BM_LegAcrossOneRoom(benchmark::State& state)
{
    PathRow& row = tenRooms();
    X_MovementNode* start = row.at(0, 1, 1);
    X_MovementNode* goal = row.at(0, 39, 39);
    X_MovementPath leg;
    for (auto _ : state) {
        row.ai().findLowLevelPath(start, goal, leg, false, true);
        if (leg.empty()) {
            state.SkipWithError("no way across the room");
            break;
        }
        benchmark::DoNotOptimize(leg.size());
    }
}
BENCHMARK(BM_LegAcrossOneRoom)->Unit(benchmark::kMicrosecond);
} // namespace
