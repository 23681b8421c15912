/*
 * Builds small worlds in code and turns one into a level that is loaded from disk for the AI
 * tests. The world functions return plain descriptions; AINetworkLevel writes such a description
 * to a file, derives the network file's path from it and loads the level. A test then writes the
 * network file and calls init, in that order when the AI object is to find the file.
 */
#include "tests/ai/AINetworkLevel.h"

#include "O_MemoryFile.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace aitest {

lw::WorldDesc hallWorld(float width)
{
    lw::WorldDesc world;
    const int hall = world.addRoom("Hall");
    world.addBox(hall, {0, 0, 0}, {width, 10, 10});
    world.addStartpoint(hall, "Entry", {0.5f, 0, 0.5f}, 2);
    return world;
}

namespace {
// The wall at x (z 0 to 10, y 0 to 10) with square openings of side 2 at the floor centred on the z values, its
// pieces named "<name>.<n>", facing towards.
void addWallWithOpenings(lw::WorldDesc& world, int room, const std::string& name, const std::vector<float>& openings,
                         const lw::V3& towards, float x = 10.0f)
{
    int n = 0;
    const auto piece = [&](float z0, float z1, float y0, float y1) {
        world.addPolygon(room, name + "." + std::to_string(n++),
                         lw::facing({{x, y0, z0}, {x, y0, z1}, {x, y1, z1}, {x, y1, z0}}, towards));
    };
    // z is the edge reached so far, so the openings must be in rising order, must not overlap and
    // must lie within 1 to 9. Centres 3 and 7 give wall over 0..2, a lintel over 2..4, wall over
    // 4..6, a lintel over 6..8 and wall over 8..10.
    float z = 0.0f;
    for (const float centre : openings) {
        piece(z, centre - 1.0f, 0.0f, 10.0f);
        // The piece above the opening starts at y 2, which leaves the square from the floor to 2
        // free.
        piece(centre - 1.0f, centre + 1.0f, 2.0f, 10.0f);
        z = centre + 1.0f;
    }
    piece(z, 10.0f, 0.0f, 10.0f);
}
} // namespace

lw::WorldDesc twoRooms(bool secondPortal)
{
    lw::WorldDesc world;
    const std::vector<float> openings = secondPortal ? std::vector<float>{3.0f, 7.0f} : std::vector<float>{5.0f};
    const int west = world.addRoom("West");
    // The box leaves out its east face because the wall with the openings takes its place.
    world.addBox(west, {0, 0, 0}, {10, 10, 10}, {{lw::Face::East}, {}});
    addWallWithOpenings(world, west, "West.east", openings, {-1, 0, 0});
    // acos(-1) is pi, so the frame turns by 90 degrees; the box and wall below are still given in
    // the level's coordinates.
    const int east = world.addRoom("East", lw::frameAt(lw::rotation({0, 1, 0}, std::acos(-1.0f) / 2), {10, 0, 0}));
    world.addBox(east, {10, 0, 0}, {20, 10, 10}, {{lw::Face::West}, {}});
    addWallWithOpenings(world, east, "East.west", openings, {1, 0, 0});
    world.addStartpoint(west, "Entry", {1, 0, 1}, 2);
    const char* names[][2] = {{"WestToEast", "EastToWest"}, {"WestToEast2", "EastToWest2"}};
    for (std::size_t i = 0; i < openings.size(); ++i) {
        // Centred at y 1 with side 2, the portal fills exactly the gap from the floor to y 2 in
        // both walls.
        world.joinRooms(west, east, {lw::Face::East, {10, 1, openings[i]}, 2}, names[i][0], names[i][1]);
    }
    return world;
}

lw::WorldDesc threeRooms()
{
    lw::WorldDesc world;
    const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        const float x0 = 10.0f * static_cast<float>(i);
        lw::BoxFaces faces;
        // The outer walls, A's west and C's east, stay closed; an inner face is left out and built
        // again below with an opening.
        if (i > 0) {
            faces.leftOut.push_back(lw::Face::West);
        }
        if (i < 2) {
            faces.leftOut.push_back(lw::Face::East);
        }
        const int room = world.addRoom(names[i]);
        world.addBox(room, {x0, 0, 0}, {x0 + 10, 10, 10}, faces);
        if (i > 0) {
            addWallWithOpenings(world, room, std::string(names[i]) + ".west", {5.0f}, {1, 0, 0}, x0);
        }
        if (i < 2) {
            addWallWithOpenings(world, room, std::string(names[i]) + ".east", {5.0f}, {-1, 0, 0}, x0 + 10);
        }
    }
    world.addBlock(0, "Pillar", {4, 0, 7}, {6, 10, 9});
    world.addBox(world.addRoom("D"), {100, 0, 0}, {110, 10, 10});
    world.addStartpoint(0, "Entry", {1, 0, 1}, 2);
    // i serves as the room's index, which holds because A, B and C are the first rooms added.
    for (int i = 0; i < 2; ++i) {
        const std::string a = names[i];
        const std::string b = names[i + 1];
        world.joinRooms(i, i + 1, {lw::Face::East, {10.0f * static_cast<float>(i + 1), 1, 5}, 2}, a + "To" + b,
                        b + "To" + a);
    }
    return world;
}

std::vector<unsigned char> networkBytes(const lw::NetworkDesc& network)
{
    O_MemoryFile file;
    lw::writeNetwork(file, network);
    return {file.getData(), file.getData() + file.getSize()};
}

AINetworkLevel::AINetworkLevel(const lw::WorldDesc& world, const std::string& levelName)
{
    const std::string path = m_rig.files.write(world.write(), levelName);
    // Cuts the last four characters, so the level's name needs an ending like ".lvl": "world.lvl"
    // becomes "world.ai".
    m_networkFile = path.substr(0, path.size() - 4) + ".ai";
    m_rig.load(path);
}

AINetworkLevel::~AINetworkLevel()
{
    // Runs while the level still stands, since the members are destroyed after this body.
    m_ai.release();
}

void AINetworkLevel::writeNetworkFile(const std::vector<unsigned char>& bytes) const
{
    std::ofstream out(m_networkFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream bad as well, so that case also throws here.
    if (!out) {
        throw std::runtime_error("cannot write " + m_networkFile);
    }
}

std::vector<unsigned char> AINetworkLevel::readFile(const std::string& path) const
{
    // A file that cannot be opened yields no characters, so the result is empty and nothing is
    // thrown.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void AINetworkLevel::init(bool aiEnabled, bool calculate)
{
    m_ai.init(&m_rig.level, m_rig.level.getSharedLevel(), nullptr, 0.3f, 1.8f, 0.3f, aiEnabled, calculate);
}

} // namespace aitest
