#pragma once

// Movement networks for levels described with WorldDesc, written as the game's network file ("<level>.ai") value by
// value with the memory file's operators, without the AI's own code: the sample content ships the docks' network,
// and tests and benchmarks build networks (and broken ones) in code.
//
// makeNetwork lays what a calculation would find over flat floors: per room a grid at the room's AI spacing (its
// properties value), each node where the walking capsule rests, (top - bottom) / 2 above the floor, none where the
// capsule would touch a wall or stand on a block; four-neighbour links that cross no wall; per portal in a wall one
// exit grid at 0.3 of the smaller spacing of its two rooms along the opening's foot, each exit node linked both
// ways to the nearest free room node on either side; then the area sets, incoming lists, free runs, openness and the
// transforms between the rooms' frames. Rooms must stand upright (their frames turn about the vertical only).

#include "tools/levelwriter/WorldDesc.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

class O_MemoryFile;

namespace levelwriter {

struct NetworkNodeDesc
{
    int id = 0;
    int linkCount = 0;
    V3 position{}; // in the array's room frame
    std::array<int, 4> links{};
    std::array<float, 4> freeRuns{};
    float openness = 0.0f;
    int area = 0;
    std::vector<int> incoming{};
};

struct NetworkArrayDesc
{
    std::vector<NetworkNodeDesc> nodes{};
    int room = 0;
    float spacing = 1.0f;
    float probeStep = 0.05f;
    float maximumRise = 5.0f;
    float opennessRange = 3.0f;
    V3 gravity{0.0f, -9.81f, 0.0f};
    float capsuleTop = 1.8f;
    float capsuleBottom = 0.3f;
    float capsuleRadius = 0.3f;
    std::vector<std::pair<int, M43>> transforms{}; // (room index, this room's frame -> that room's frame)
    V3 boxMin{};
    V3 boxMax{};
    std::vector<std::vector<int>> areaSets{{}}; // exit-grid IDs; entry 0 is the empty set
};

struct NetworkRoomDesc
{
    NetworkArrayDesc grid{};
    int room = 0;
    std::vector<std::pair<int, int>> exitLinks{}; // (exit-grid ID, network ID of the room beyond)
};

struct NetworkDesc
{
    int mark = 123;
    std::vector<NetworkArrayDesc> exitGrids{}; // array IDs 0 to E - 1
    std::vector<NetworkRoomDesc> rooms{};      // network IDs 0 to R - 1, room grids E + i
    std::optional<int> roomCount{};            // written in place of the number of rooms when set
};

// The walking character's capsule, as the "character" block of globalconfig.txt gives it.
struct NetworkCapsule
{
    float bottom = 0.3f;
    float top = 1.8f;
    float radius = 0.3f;
};

// Throws std::invalid_argument for a room that does not stand upright.
NetworkDesc makeNetwork(const WorldDesc& world, const NetworkCapsule& capsule = {},
                        const V3& gravity = V3(0.0f, -9.81f, 0.0f));
void writeNetwork(O_MemoryFile& f, const NetworkDesc& network);

// A node by its ID, for tests that edit a network; null when none has it.
NetworkNodeDesc* findNetworkNode(NetworkDesc& network, int id);

} // namespace levelwriter
