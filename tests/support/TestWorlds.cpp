/*
 * Describes each world by adding rooms, boxes, polygons and objects to a new WorldDesc in level
 * coordinates, then joining rooms whose walls were given matching portals. Rooms are addressed by
 * number in the order they were added. Some code counts on that order instead of keeping the
 * number: ledgeIntoTurnedRoom() takes room A as 0, and corridor() takes room i as i.
 */
#include "tests/support/TestWorlds.h"

#include <cmath>
#include <string>

namespace testworld {

namespace {
constexpr float kPi = 3.14159265358979f;

// min and max are in level space whatever the frame: room B's box starts at x = 10 although its
// frame's origin is there too.
int boxRoom(WorldDesc& world, const std::string& name, const V3& min, const V3& max, const M43& frame,
            const BoxFaces& faces = {})
{
    const int room = world.addRoom(name, frame);
    world.addBox(room, min, max, faces);
    return room;
}
} // namespace

WorldDesc fourRooms()
{
    WorldDesc world;
    // Each opening is listed twice, once in each room's box, with the same centre and size but
    // opposite faces. This one spans y 0..4 and z 3..7, so it reaches down to the floor.
    const Portal aToB{Face::East, {10, 2, 5}, 4};
    const Portal bToC{Face::South, {15, 2, 10}, 4};
    const int a = boxRoom(world, "A", {0, 0, 0}, {10, 10, 10}, M43(), {{}, {aToB}});
    const int b = boxRoom(world, "B", {10, 0, 0}, {20, 10, 10}, frameAt(rotation({0, 1, 0}, kPi / 2), {10, 0, 0}),
                          {{}, {{Face::West, aToB.centre, 4}, bToC}});
    const int c =
        boxRoom(world, "C", {10, 0, 10}, {20, 10, 20}, frameAt(rotation({1, 0, 0}, 20.0f * kPi / 180.0f), {10, 0, 10}),
                {{}, {{Face::North, bToC.centre, 4}}});
    boxRoom(world, "D", {100, 0, 0}, {110, 10, 10}, frameAt(M3(), {100, 0, 0}));
    world.joinRooms(a, b, aToB, "AToB", "BToA");
    world.joinRooms(b, c, bToC, "BToC", "CToB");
    world.addStartpoint(a, "Entry", {2, 0, 2}, 2);
    world.addStartpoint(a, "Lookout", {8, 5, 8}, 1);
    return world;
}

WorldDesc ledgeIntoTurnedRoom()
{
    WorldDesc world = fourRooms();
    // The block is as wide as the portal, z 3..7, and its top at y = 2 leaves the upper half of
    // the opening free.
    world.addBlock(0, "Ledge", {6, 0, 3}, {10, 2, 7});
    return world;
}

WorldDesc wideRoom(float extent)
{
    WorldDesc world;
    boxRoom(world, "Wide", {0, 0, 0}, {extent, 10, 10}, M43());
    return world;
}

WorldDesc skyRoom()
{
    WorldDesc world;
    boxRoom(world, "Sky", {0, 0, 0}, {10, 10, 10}, M43());
    return world;
}

WorldDesc slopes()
{
    WorldDesc world;
    const int room = boxRoom(world, "Slopes", {0, 0, 0}, {20, 20, 20}, M43());
    const auto ramp = [&](const std::string& name, float degrees, float run, float z0, float z1) {
        // The rise follows from the run, so both ramps end at nearly the same height: 3 × tan 30°
        // and 1 × tan 60° are both about 1.73.
        const float rise = run * std::tan(degrees * kPi / 180.0f);
        world.addPolygon(room, name,
                         facing({{2, 0, z0}, {2 + run, rise, z0}, {2 + run, rise, z1}, {2, 0, z1}}, {0, 1, 0}));
    };
    ramp("Ramp30", 30.0f, 3.0f, 1.0f, 4.0f);
    ramp("Ramp60", 60.0f, 1.0f, 6.0f, 9.0f);
    world.addBlock(room, "Step", {10, 0, 1}, {12, 0.3f, 4});
    // Fine steps, so that a probe rides their edges along one slope.
    for (int i = 0; i < 24; ++i) {
        // The steps meet without gaps: the last, i = 23, starts at x = 4.875, ends at 5 and is 24
        // × 0.0625 = 1.5 high.
        const float x = 2.0f + 0.125f * static_cast<float>(i);
        world.addBlock(room, "Stair" + std::to_string(i), {x, 0, 11},
                       {x + 0.125f, 0.0625f * static_cast<float>(i + 1), 14});
    }
    return world;
}

WorldDesc classTwoWall()
{
    WorldDesc world;
    // The wall comes first, so its plane is the tree's root and the floor, ceiling and side walls straddle it.
    const int room = world.addRoom("A");
    world.addPolygon(room, "Wall", facing({{5, 0, 0}, {5, 10, 0}, {5, 10, 10}, {5, 0, 10}}, {-1, 0, 0}));
    world.addBox(room, {0, 0, 0}, {10, 10, 10});
    world.addBlock(room, "Pillar", {7, 0, 7}, {8, 10, 8});
    return world;
}

WorldDesc dynamicBox()
{
    WorldDesc world;
    const int room = boxRoom(world, "A", {0, 0, 0}, {10, 10, 10}, M43());
    // With its centre at y = 1 and a half size of 1, the box stands exactly on the floor.
    world.addDynamicBox(room, "Crate", {5, 1, 5}, {1, 1, 1});
    world.addTrigger(room, "Switch", {2, 1, 8}, 1.0f, 0, {"Off", "On"});
    world.addStateMachine(room, "Door", {8, 0, 2}, {"Closed", "Open"});
    return world;
}

WorldDesc corridor(int rooms, float portalSize, bool wraps)
{
    WorldDesc world;
    const auto name = [](int i) { return "R" + std::to_string(i); };
    // Room i's east wall is at x = 10 (i + 1), which is also room i + 1's west wall: for i = 0
    // both lie at x = 10.
    const auto eastPortal = [portalSize](int i) {
        return Portal{Face::East, {10.0f * static_cast<float>(i + 1), 5, 5}, portalSize};
    };
    for (int i = 0; i < rooms; ++i) {
        BoxFaces faces;
        // The outer walls of the row open only when it wraps. Three rooms without wrapping give R0
        // an east portal, R1 both and R2 a west one.
        if (i + 1 < rooms || wraps) {
            faces.portals.push_back(eastPortal(i));
        }
        if (i > 0 || wraps) {
            faces.portals.push_back({Face::West, {10.0f * static_cast<float>(i), 5, 5}, portalSize});
        }
        const V3 corner(10.0f * static_cast<float>(i), 0, 0);
        boxRoom(world, name(i), corner, corner + V3(10, 10, 10), frameAt(M3(), corner), faces);
    }
    // Joining waits until all rooms are added, because each join also names the room after it.
    for (int i = 0; i + 1 < rooms; ++i) {
        world.joinRooms(i, i + 1, eastPortal(i), name(i) + "To" + name(i + 1), name(i + 1) + "To" + name(i));
    }
    if (wraps) {
        const int last = rooms - 1;
        // These two walls do not touch, so the join carries an offset: with four rooms the last
        // east portal is at x = 40 and the first west portal at x = 0, hence -40.
        world.joinRooms(last, 0, eastPortal(last), name(last) + "To" + name(0), name(0) + "To" + name(last),
                        V3(-10.0f * static_cast<float>(rooms), 0, 0));
    }
    return world;
}

std::vector<std::pair<std::string, WorldDesc>> catalogue()
{
    // The looping corridor's portals of side 8 leave a rim of 1 around the opening in a 10 × 10
    // wall; the side of 4 in the other leaves 3.
    return {{"four rooms", fourRooms()},
            {"extent 5000", wideRoom(5000.0f)},
            {"extent 5000.01", wideRoom(5000.01f)},
            {"sky", skyRoom()},
            {"slopes", slopes()},
            {"class-2 wall", classTwoWall()},
            {"dynamic box", dynamicBox()},
            {"ledge into a turned room", ledgeIntoTurnedRoom()},
            {"corridor", corridor(3, 4.0f, false)},
            {"corridor looping round", corridor(4, 8.0f, true)}};
}

} // namespace testworld
