/*
 * Builds a walking network for a described world and writes it through the memory file's
 * operators. Each room's polygons are first reduced to a ground plan of floors, blocks and walls;
 * NetworkBuilder then lays nodes on the floors and along the exits and keeps those where the
 * capsule can stand. Node IDs tie the grids together: links, incoming lists and the builder's node
 * index hold or look up IDs, and 0 means no link. The order inside build() matters, since areas,
 * incoming lists and openness are worked out from finished links. Tests are made in level space,
 * while node positions stay in their room's frame. The write functions put the finished
 * description out field by field, counts before entries.
 */
#include "tools/levelwriter/NetworkWriter.h"

#include "tools/levelwriter/CollisionTreeBuilder.h"

#include "O_MemoryFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace levelwriter {

namespace {

constexpr float kExitSpacingFactor = 0.3f;
// Slack for cross products, for the upright test and for lengths near zero. In the ground tests a
// point this close to a line counts as on it.
constexpr float kEpsilon = 1e-4f;

// Works on a copy because invert() changes the matrix it is called on.
M43 networkInverseOf(const M43& m)
{
    M43 inverse = m;
    inverse.invert();
    return inverse;
}

// A wall as the capsule meets it: its trace on the ground and the heights it spans, in level space.
struct Wall
{
    // The two ends of the trace on the ground, taken from the pair of vertices that lie farthest
    // apart in x and z.
    float ax, az, bx, bz;
    float bottom, top;
};

// What a capsule standing in one room meets, in level space.
struct RoomShape
{
    float floor = 0.0f; // the height of the room's floor
    // Up-facing polygons within 0.01 of the lowest one. A room without any up-facing polygon
    // leaves this empty, and then nothing can stand in it.
    std::vector<std::vector<V3>> floors;
    std::vector<std::vector<V3>> blocks; // faces looking up above the floor: the tops of what stands on it
    // Nearly upright polygons only; slopes and ceilings end up in none of the lists.
    std::vector<Wall> walls;
};

// The sign tells on which side of the direction a the vector b lies; 0 means they are parallel.
// Callers use only the sign against kEpsilon, never the orientation itself.
float cross2(float ax, float az, float bx, float bz)
{
    return ax * bz - az * bx;
}

// The point is inside when it lies on the same side of all edges, so either winding works but the
// polygon must be convex. A point on an edge adds no sign and counts as inside. Both signs
// together mean outside.
bool insideXZ(const std::vector<V3>& polygon, float x, float z)
{
    bool positive = false;
    bool negative = false;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const V3& a = polygon[i];
        const V3& b = polygon[(i + 1) % polygon.size()];
        const float c = cross2(b.x - a.x, b.z - a.z, x - a.x, z - a.z);
        positive = positive || c > kEpsilon;
        negative = negative || c < -kEpsilon;
    }
    return !(positive && negative);
}

float segmentDistanceXZ(float px, float pz, float ax, float az, float bx, float bz)
{
    const float dx = bx - ax;
    const float dz = bz - az;
    const float lengthSquared = dx * dx + dz * dz;
    // A segment without length would divide by zero; t = 0 then measures the distance to its
    // single point.
    float t = lengthSquared > 0.0f ? ((px - ax) * dx + (pz - az) * dz) / lengthSquared : 0.0f;
    // Keeps the nearest point between the ends. Without the clamp the distance would be to the
    // endless line, and a wall would block ground far past its end.
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(px - (ax + t * dx), pz - (az + t * dz));
}

// Zero anywhere inside the polygon or on its rim, otherwise the distance to the nearest edge.
float distanceToPolygonXZ(const std::vector<V3>& polygon, float x, float z)
{
    if (insideXZ(polygon, x, z)) {
        return 0.0f;
    }
    float nearest = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const V3& a = polygon[i];
        const V3& b = polygon[(i + 1) % polygon.size()];
        nearest = std::min(nearest, segmentDistanceXZ(x, z, a.x, a.z, b.x, b.z));
    }
    return nearest;
}

// Whether the ground segments p0-p1 and q0-q1 meet, ends included.
bool segmentsMeetXZ(float p0x, float p0z, float p1x, float p1z, float q0x, float q0z, float q1x, float q1z)
{
    // 1 or -1 for the side of the line a-b that c lies on, 0 when c is on the line within
    // kEpsilon.
    const auto side = [](float ax, float az, float bx, float bz, float cx, float cz) {
        const float c = cross2(bx - ax, bz - az, cx - ax, cz - az);
        return c > kEpsilon ? 1 : (c < -kEpsilon ? -1 : 0);
    };
    const int a = side(p0x, p0z, p1x, p1z, q0x, q0z);
    const int b = side(p0x, p0z, p1x, p1z, q1x, q1z);
    const int c = side(q0x, q0z, q1x, q1z, p0x, p0z);
    const int d = side(q0x, q0z, q1x, q1z, p1x, p1z);
    // Both ends of one segment strictly on one side of the other's line rule out a meeting. For
    // (0,0)-(2,0) and (1,-1)-(1,1) the sides are -1, 1 and 1, -1, both products are -1, and the
    // segments meet. A product of 0 is a touch and passes.
    if (a * b > 0 || c * d > 0) {
        return false;
    }
    if (a == 0 && b == 0) { // on one line: they meet where their extents overlap
        const auto overlap = [](float u0, float u1, float v0, float v1) {
            return std::max(std::min(u0, u1), std::min(v0, v1)) <= std::min(std::max(u0, u1), std::max(v0, v1));
        };
        return overlap(p0x, p1x, q0x, q1x) && overlap(p0z, p1z, q0z, q1z);
    }
    return true;
}

RoomShape shapeOf(const RoomPlan& plan)
{
    // The heights of floor and walls are compared as plain y values, and nodes are lifted straight
    // up in the room's frame. Both hold only when the frame's up axis is the level's, so a tilted
    // room is refused with an exception.
    const V3& up = plan.frame.R[1];
    if (std::fabs(up.x) > kEpsilon || std::fabs(up.z) > kEpsilon || up.y < 1.0f - kEpsilon) {
        throw std::invalid_argument("makeNetwork: room " + plan.name + " does not stand upright");
    }
    RoomShape shape;
    std::vector<std::vector<V3>> looksUp;
    for (const NamedPolygon& polygon : plan.polygons) {
        const V3 normal = polygonNormal(polygon.vertices);
        if (normal.y > 0.99f) {
            // Near-level faces are only gathered here, because floor and block can't be told apart
            // before the lowest height is known.
            looksUp.push_back(polygon.vertices);
        } else if (std::fabs(normal.y) < 0.1f) {
            // The heights start inverted so that the first vertex sets both.
            Wall wall{0, 0, 0, 0, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
            // Below zero, so that even a face whose vertices all share one ground point gets valid
            // ends.
            float widest = -1.0f;
            for (const V3& a : polygon.vertices) {
                wall.bottom = std::min(wall.bottom, a.y);
                wall.top = std::max(wall.top, a.y);
                // Trying all pairs finds the full trace whatever the order or number of vertices.
                for (const V3& b : polygon.vertices) {
                    const float width = std::hypot(b.x - a.x, b.z - a.z);
                    if (width > widest) {
                        widest = width;
                        wall.ax = a.x;
                        wall.az = a.z;
                        wall.bx = b.x;
                        wall.bz = b.z;
                    }
                }
            }
            shape.walls.push_back(wall);
        }
    }
    if (looksUp.empty()) {
        return shape;
    }
    shape.floor = std::numeric_limits<float>::max();
    for (const std::vector<V3>& polygon : looksUp) {
        // One vertex stands for the whole polygon's height, since faces kept here are almost
        // level.
        shape.floor = std::min(shape.floor, polygon.front().y);
    }
    // With faces at heights 0, 0.005 and 0.75 the floor is 0, the first two are floors and the
    // third is a block.
    for (std::vector<V3>& polygon : looksUp) {
        (std::fabs(polygon.front().y - shape.floor) < 0.01f ? shape.floors : shape.blocks).push_back(polygon);
    }
    return shape;
}

// The walls that reach into the height of a capsule standing on the floor.
bool meetsCapsule(const RoomShape& shape, const Wall& wall, float height)
{
    // For a floor at 0 and a height of 1.8, a wall from 2.0 to 3.0 passes overhead, as above a
    // doorway, and one from 0 to 0.005 is stepped over. Both are ignored, while one from 0 to 0.5
    // is met.
    return wall.top > shape.floor + 0.01f && wall.bottom < shape.floor + height;
}

// A capsule of the radius and height may stand at the ground point (level space).
bool standsAt(const RoomShape& shape, const V3& ground, float radius, float height)
{
    // Only the capsule's centre has to be over a floor polygon. The radius counts against blocks
    // and walls below, not against the rim of the floor.
    const bool onFloor = std::any_of(shape.floors.begin(), shape.floors.end(),
                                     [&ground](const auto& polygon) { return insideXZ(polygon, ground.x, ground.z); });
    if (!onFloor) {
        return false;
    }
    for (const std::vector<V3>& block : shape.blocks) {
        // Blocks take no height test, unlike walls. A distance equal to the radius is still
        // allowed, here and for walls.
        if (distanceToPolygonXZ(block, ground.x, ground.z) < radius) {
            return false;
        }
    }
    for (const Wall& wall : shape.walls) {
        if (meetsCapsule(shape, wall, height) &&
            segmentDistanceXZ(ground.x, ground.z, wall.ax, wall.az, wall.bx, wall.bz) < radius) {
            return false;
        }
    }
    return true;
}

// A capsule may walk straight between the ground points (level space): no wall of the room lies across the way.
bool walkable(const RoomShape& shape, const V3& a, const V3& b, float height)
{
    // Tests the centre line alone, without the radius and without the blocks; those are covered at
    // the nodes by standsAt. Touching a wall's end already bars the way.
    return std::none_of(shape.walls.begin(), shape.walls.end(), [&](const Wall& wall) {
        return meetsCapsule(shape, wall, height) &&
               segmentsMeetXZ(a.x, a.z, b.x, b.z, wall.ax, wall.az, wall.bx, wall.bz);
    });
}

// The room's box in its own frame, as the runtime room makes it: the bounds of its geometry scaled by 1.2 about
// their centre.
void roomBox(const RoomPlan& plan, const M43& toRoom, V3& min, V3& max)
{
    min = V3(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    max = min * -1.0f;
    for (const NamedPolygon& polygon : plan.polygons) {
        for (const V3& vertex : polygon.vertices) {
            // The vertices come in level space, and the box has to be aligned to the room's own
            // axes, so each is converted before it is measured.
            const V3 p = toRoom.transformPoint(vertex);
            for (int k = 0; k < 3; ++k) {
                min[k] = std::min(min[k], p[k]);
                max[k] = std::max(max[k], p[k]);
            }
        }
    }
    // Taken before either corner moves, as both are scaled about it. Bounds of 0 to 10 have their
    // centre at 5 and become -1 to 11.
    const V3 centre = (min + max) * 0.5f;
    min = centre + (min - centre) * 1.2f;
    max = centre + (max - centre) * 1.2f;
}

class NetworkBuilder
{
public:
    // Prepares shape and inverse frame of each room, indexed by room number. Throws when a room
    // does not stand upright. The world is held by reference and must outlive the builder.
    NetworkBuilder(const WorldDesc& world, const NetworkCapsule& capsule, const V3& gravity)
        : m_world(world), m_capsule(capsule), m_gravity(gravity)
    {
        const int rooms = world.getRoomCount();
        for (int r = 0; r < rooms; ++r) {
            m_shapes.push_back(shapeOf(world.room(r)));
            m_toRoom.push_back(networkInverseOf(world.room(r).frame));
        }
    }

    // Runs once per builder, as the result is moved out at the end. Exit grids are placed before
    // room grids, so exit nodes get the lower IDs. All grids must exist before connectExit joins
    // them.
    NetworkDesc build()
    {
        collectExits();
        for (std::size_t x = 0; x < m_exits.size(); ++x) {
            m_network.exitGrids.push_back(placeExitNodes(*m_exits[x]));
        }
        for (int r = 0; r < m_world.getRoomCount(); ++r) {
            NetworkRoomDesc room;
            // Rooms are appended in index order, so a room's index is also its position in
            // m_network.rooms; later steps rely on that.
            room.room = r;
            room.grid = placeRoomNodes(r);
            m_network.rooms.push_back(room);
        }
        for (std::size_t x = 0; x < m_exits.size(); ++x) {
            connectExit(static_cast<int>(x));
        }
        // Exit nodes that found no room node on one of the sides have no links and go. Nothing
        // points at them, because connectExit links both sides or neither. This has to come before
        // indexNodes, which stores pointers that an erasure would invalidate.
        for (NetworkArrayDesc& grid : m_network.exitGrids) {
            std::erase_if(grid.nodes, [](const NetworkNodeDesc& node) { return node.linkCount == 0; });
        }
        indexNodes();
        // Room areas come first, since exitAreas reads the sets of the room nodes it links to.
        for (NetworkRoomDesc& room : m_network.rooms) {
            roomAreas(room.grid, exitCount() + room.room);
        }
        for (int x = 0; x < exitCount(); ++x) {
            exitAreas(m_network.exitGrids[static_cast<std::size_t>(x)], x);
        }
        collectIncoming();
        computeOpenness();
        setTransformsAndExitLinks();
        return std::move(m_network);
    }

private:
    struct Located
    {
        // Points into m_network, so no node or grid may be added or removed after indexNodes.
        NetworkNodeDesc* node;
        const NetworkArrayDesc* array;
    };

    int exitCount() const { return static_cast<int>(m_exits.size()); }
    // The room record's properties value serves as the distance between nodes.
    float roomSpacing(int room) const { return m_world.room(room).record.properties; }
    // Nodes lie at half the capsule's height above the ground. A capsule from -0.9 to 0.9 gives
    // 0.9, and the same amount is taken off again to test the ground below a node.
    float restHeight() const { return (m_capsule.top - m_capsule.bottom) * 0.5f; }
    float capsuleHeight() const { return m_capsule.top - m_capsule.bottom; }

    // The agent's capsule and the gravity are repeated in every grid. Exits pass a rise of 3 and
    // an openness range of 5, rooms a rise of 5 and a range of 3.
    NetworkArrayDesc newArray(int room, float spacing, float rise, float range) const
    {
        NetworkArrayDesc array;
        array.room = room;
        array.spacing = spacing;
        array.maximumRise = rise;
        array.opennessRange = range;
        array.gravity = m_gravity;
        array.capsuleTop = m_capsule.top;
        array.capsuleBottom = m_capsule.bottom;
        array.capsuleRadius = m_capsule.radius;
        return array;
    }

    NetworkNodeDesc newNode(const V3& position)
    {
        NetworkNodeDesc node;
        // One counter serves all grids, so an ID is unique in the whole network. It starts at 1
        // because 0 marks an empty link slot.
        node.id = m_nextID++;
        node.position = position;
        return node;
    }

    // Each pair of exits once, met first from the room of the lower index, in the rooms' exit order.
    void collectExits()
    {
        const std::vector<ExitDesc>& exits = m_world.records().exits;
        for (int r = 0; r < m_world.getRoomCount(); ++r) {
            for (const std::os& name : m_world.room(r).record.exits) {
                const auto exit =
                    std::find_if(exits.begin(), exits.end(), [&name](const ExitDesc& e) { return e.key == name; });
                // A name without an exit record, or an exit that leads to no room, gets no grid.
                if (exit == exits.end() || exit->destinationRoomIndex < 0) {
                    continue;
                }
                // If room 0 lists exit A and room 1 lists its partner B, A is stored first; B then
                // names A as its pair and is skipped. The stored exit decides in which room's
                // frame the grid lies.
                const bool known = std::any_of(m_exits.begin(), m_exits.end(),
                                               [&exit](const ExitDesc* e) { return e->key == exit->pairedExitName; });
                if (!known) {
                    // The pointer refers to the world's own record, so the exit list must not
                    // change while the builder runs. The position in m_exits becomes the index of
                    // the exit grid.
                    m_exits.push_back(&*exit);
                }
            }
        }
    }

    // Either exit of a pair finds the same grid; -1 when neither name is known.
    int exitGridOf(const std::os& exitName) const
    {
        for (int x = 0; x < exitCount(); ++x) {
            const ExitDesc& e = *m_exits[static_cast<std::size_t>(x)];
            if (e.key == exitName || e.pairedExitName == exitName) {
                return x;
            }
        }
        return -1;
    }

    // Along the foot of an opening in a wall, just inside the room it was met from.
    NetworkArrayDesc placeExitNodes(const ExitDesc& exit)
    {
        const int a = exit.roomIndex;
        const float spacing = kExitSpacingFactor * std::min(roomSpacing(a), roomSpacing(exit.destinationRoomIndex));
        NetworkArrayDesc grid = newArray(a, spacing, 3.0f, 5.0f);
        V3 min(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
        V3 max = min * -1.0f;
        for (const V3& p : exit.outline) {
            for (int k = 0; k < 3; ++k) {
                min[k] = std::min(min[k], p[k]);
                max[k] = std::max(max[k], p[k]);
            }
        }
        // Shifted 0.1 along the normal, the same distance as the nodes below. The box is set
        // before the early return, so an opening without nodes has one too.
        grid.boxMin = min + exit.normal * 0.1f;
        grid.boxMax = max + exit.normal * 0.1f;

        // The level part of the normal gives the walking direction through the opening; turned by
        // a right angle it gives the line along the foot.
        V3 across(exit.normal.x, 0.0f, exit.normal.z);
        if (std::fabs(exit.normal.y) > 0.1f || across.length() < kEpsilon) {
            return grid; // an opening in a floor or a ceiling: no one walks through it
        }
        across.normalize();
        const V3 along(-across.z, 0.0f, across.x);
        float from = std::numeric_limits<float>::max();
        // From here the outline is measured along the foot line, which works for walls at any
        // angle to the room's axes.
        float to = -from;
        for (const V3& p : exit.outline) {
            from = std::min(from, p.dot(along));
            to = std::max(to, p.dot(along));
        }
        const float plane = exit.outline.front().dot(across) + 0.1f;
        // Whole steps only, with the rest split between both ends. An opening 2.0 wide at spacing
        // 0.3 takes 6 nodes, leaves a margin of 0.1 and puts them from 0.25 to 1.75. One narrower
        // than the spacing takes none.
        const int count = static_cast<int>(std::floor((to - from) / spacing));
        const float margin = (to - from - static_cast<float>(count) * spacing) * 0.5f;
        const M43& frame = m_world.room(a).frame;
        for (int k = 0; k < count; ++k) {
            const float s = from + margin + (static_cast<float>(k) + 0.5f) * spacing;
            const V3 foot = along * s + across * plane + V3(0.0f, min.y, 0.0f);
            // The foot must lie at floor height, which leaves out windows above the floor, and the
            // capsule must fit there, which drops places too near the sides of a doorway. The
            // outline is in the room's frame, so points are converted to level space for both
            // tests.
            if (std::fabs(frame.transformPoint(foot).y - m_shapes[static_cast<std::size_t>(a)].floor) > 0.01f ||
                !standsAt(m_shapes[static_cast<std::size_t>(a)], frame.transformPoint(foot), m_capsule.radius,
                          capsuleHeight())) {
                continue;
            }
            grid.nodes.push_back(newNode(foot + V3(0.0f, restHeight(), 0.0f)));
        }
        return grid;
    }

    // Rows run from the far side of the room's floor (largest z of its frame) to the near one, columns along x;
    // links in slot order to the previous row, the next column, the next row and the previous column.
    NetworkArrayDesc placeRoomNodes(int r)
    {
        const RoomPlan& plan = m_world.room(r);
        const RoomShape& shape = m_shapes[static_cast<std::size_t>(r)];
        const M43& toRoom = m_toRoom[static_cast<std::size_t>(r)];
        const float spacing = roomSpacing(r);
        NetworkArrayDesc grid = newArray(r, spacing, 5.0f, 3.0f);
        roomBox(plan, toRoom, grid.boxMin, grid.boxMax);
        // The box is already set, so a room without floor or usable spacing still gets a valid
        // empty grid. The negated comparison also catches a NaN spacing.
        if (shape.floors.empty() || !(spacing > 0.0f)) {
            return grid;
        }
        // The extent covers floor polygons only, in the room's frame, so that rows and columns
        // follow the room when it is turned in the level.
        float minX = std::numeric_limits<float>::max();
        float minZ = minX;
        float maxX = -minX;
        float maxZ = -minX;
        for (const auto& polygon : shape.floors) {
            for (const V3& v : polygon) {
                const V3 p = toRoom.transformPoint(v);
                minX = std::min(minX, p.x);
                maxX = std::max(maxX, p.x);
                minZ = std::min(minZ, p.z);
                maxZ = std::max(maxZ, p.z);
            }
        }
        // At least one node is tried on a small floor. A width of 0.6 at spacing 1.0 gives a
        // margin of -0.2 and a place at -0.2 + 0.5 = 0.3, the middle.
        const int columns = std::max(1, static_cast<int>(std::floor((maxX - minX) / spacing)));
        const int rows = std::max(1, static_cast<int>(std::floor((maxZ - minZ) / spacing)));
        const float marginX = (maxX - minX - static_cast<float>(columns) * spacing) * 0.5f;
        const float marginZ = (maxZ - minZ - static_cast<float>(rows) * spacing) * 0.5f;
        // Upright rooms keep heights: the floor lies as high in the room's frame at every point of it.
        const float floorY = toRoom.transformPoint(V3(0.0f, shape.floor, 0.0f)).y;
        // Maps a cell of the raster to its position in grid.nodes, with -1 where the capsule
        // cannot stand. Positions are used because pointers would break while the node list grows.
        std::vector<int> cells(static_cast<std::size_t>(rows * columns), -1);
        std::vector<V3> grounds;
        for (int i = 0; i < rows; ++i) {
            for (int j = 0; j < columns; ++j) {
                // The middle of the cell. For z from 0 to 10 at spacing 1.0 the first row lies at
                // 9.5 and the last at 0.5.
                const V3 ground(minX + marginX + (static_cast<float>(j) + 0.5f) * spacing, floorY,
                                maxZ - marginZ - (static_cast<float>(i) + 0.5f) * spacing);
                const V3 inLevel = plan.frame.transformPoint(ground);
                if (!standsAt(shape, inLevel, m_capsule.radius, capsuleHeight())) {
                    continue;
                }
                cells[static_cast<std::size_t>(i * columns + j)] = static_cast<int>(grid.nodes.size());
                grid.nodes.push_back(newNode(ground + V3(0.0f, restHeight(), 0.0f)));
                // Grows in step with grid.nodes, so one position reads both: the node in the
                // room's frame and its ground point in level space.
                grounds.push_back(inLevel);
            }
        }
        // Cells beyond the border answer -1 like blocked ones, so border nodes need no special
        // case.
        const auto cell = [&](int i, int j) {
            return (i < 0 || j < 0 || i >= rows || j >= columns) ? -1
                                                                 : cells[static_cast<std::size_t>(i * columns + j)];
        };
        // Links need a second pass, because the IDs of the next row and column exist only once all
        // nodes are placed.
        for (int i = 0; i < rows; ++i) {
            for (int j = 0; j < columns; ++j) {
                const int n = cell(i, j);
                if (n < 0) {
                    continue;
                }
                NetworkNodeDesc& node = grid.nodes[static_cast<std::size_t>(n)];
                // The slot is a direction: 0 and 2 are opposite, as are 1 and 3. computeOpenness
                // walks along one slot from node to node and depends on this order.
                const int neighbours[4] = {cell(i - 1, j), cell(i, j + 1), cell(i + 1, j), cell(i, j - 1)};
                for (int slot = 0; slot < 4; ++slot) {
                    const int m = neighbours[slot];
                    const bool linked = m >= 0 && walkable(shape, grounds[static_cast<std::size_t>(n)],
                                                           grounds[static_cast<std::size_t>(m)], capsuleHeight());
                    node.links[static_cast<std::size_t>(slot)] =
                        linked ? grid.nodes[static_cast<std::size_t>(m)].id : 0;
                }
                // Counts the slots, not the neighbours: a room node has 4 even when some of them
                // hold 0.
                node.linkCount = 4;
            }
        }
        return grid;
    }

    // The first empty slot, or -1 when all are taken. A room node has one only where a neighbour
    // is missing, as beside a wall, and each exit node linked to it uses one up.
    static int freeSlot(const NetworkNodeDesc& node)
    {
        for (int slot = 0; slot < 4; ++slot) {
            if (node.links[static_cast<std::size_t>(slot)] == 0) {
                return slot;
            }
        }
        return -1;
    }

    // The nearest room node of the side's grid with a free slot, on the side's side of the opening and reachable in
    // a straight walk; none when none lies within max(2 x spacing, 0.5).
    NetworkNodeDesc* chooseRoomNode(const NetworkArrayDesc& exitGrid, const V3& exitPosition, NetworkArrayDesc& side,
                                    const M43& toSide, const M43& fromSide, const V3& centre, const V3& normal)
    {
        // Distance is measured in the side's own frame, where its nodes are stored; the exit node
        // comes in the frame of the first room.
        const V3 k = toSide.transformPoint(exitPosition);
        const RoomShape& shape = m_shapes[static_cast<std::size_t>(side.room)];
        const M43& frame = m_world.room(side.room).frame;
        const V3 drop(0.0f, restHeight(), 0.0f);
        // Shrinks to the nearest accepted distance as the search goes on. At equal distance the
        // earlier node stays.
        float best = std::max(2.0f * side.spacing, 0.5f);
        NetworkNodeDesc* chosen = nullptr;
        for (NetworkNodeDesc& candidate : side.nodes) {
            const float distance = (k - candidate.position).length();
            if (freeSlot(candidate) < 0 || !(distance < best)) {
                continue;
            }
            // Back into the exit's frame, where centre and normal are given.
            const V3 r = fromSide.transformPoint(candidate.position);
            const bool ownSide = side.room == exitGrid.room;
            // The normal points into the room the exit was met from. There a node must be more
            // than 0.2 in front of the opening: at 0.3 beyond is 0.1 and passes, at 0.15 it is
            // -0.05 and fails. On the other side it must be more than 0.1 behind.
            const float beyond = ownSide ? (r - (centre + normal * 0.2f)).dot(normal)
                                         : (r - (centre - normal * 0.1f)).dot(normal * -1.0f);
            if (!(beyond > 0.0f) || !walkable(shape, frame.transformPoint(k - drop),
                                              frame.transformPoint(candidate.position - drop), capsuleHeight())) {
                continue;
            }
            chosen = &candidate;
            best = distance;
        }
        return chosen;
    }

    void connectExit(int x)
    {
        const ExitDesc& exit = *m_exits[static_cast<std::size_t>(x)];
        NetworkArrayDesc& grid = m_network.exitGrids[static_cast<std::size_t>(x)];
        NetworkArrayDesc& first = m_network.rooms[static_cast<std::size_t>(exit.roomIndex)].grid;
        NetworkArrayDesc& second = m_network.rooms[static_cast<std::size_t>(exit.destinationRoomIndex)].grid;
        // The exit's transform leads from the first room's frame to that of the room beyond.
        const M43 toSecond = exit.transform;
        const M43 fromSecond = networkInverseOf(toSecond);
        V3 min = exit.outline.front();
        V3 max = min;
        for (const V3& p : exit.outline) {
            for (int k = 0; k < 3; ++k) {
                min[k] = std::min(min[k], p[k]);
                max[k] = std::max(max[k], p[k]);
            }
        }
        const V3 centre = max - (max - min) * 0.5f;
        V3 normal = exit.normal;
        // The limits of 0.2 and 0.1 in chooseRoomNode are distances only if the normal has length
        // 1.
        normal.normalize();
        for (NetworkNodeDesc& node : grid.nodes) {
            // The first room's nodes share the exit grid's frame, so default matrices stand in for
            // both conversions. The far side is searched only when the near side has a node.
            NetworkNodeDesc* low = chooseRoomNode(grid, node.position, first, M43(), M43(), centre, normal);
            NetworkNodeDesc* high =
                low ? chooseRoomNode(grid, node.position, second, toSecond, fromSecond, centre, normal) : nullptr;
            if (!low || !high) {
                continue;
            }
            // Slot 0 leads to the room the exit was met from, slot 1 to the room beyond.
            node.links[0] = low->id;
            node.links[1] = high->id;
            node.linkCount = 2;
            // chooseRoomNode accepts only nodes with a free slot, so the index is valid here. The
            // links back are what make the exit reachable from the rooms, and they take slots that
            // later exit nodes can no longer use.
            low->links[static_cast<std::size_t>(freeSlot(*low))] = node.id;
            high->links[static_cast<std::size_t>(freeSlot(*high))] = node.id;
        }
    }

    void indexNodes()
    {
        const auto add = [this](NetworkArrayDesc& array) {
            for (NetworkNodeDesc& node : array.nodes) {
                m_nodes[node.id] = {&node, &array};
            }
        };
        for (NetworkArrayDesc& grid : m_network.exitGrids) {
            add(grid);
        }
        for (NetworkRoomDesc& room : m_network.rooms) {
            add(room.grid);
        }
    }

    // Numbers the grids in one row, exits first and rooms after them: with 3 exits, room 0 is 3.
    // Grids are told apart by address, so the pointer must refer to an element of m_network.
    int arrayID(const NetworkArrayDesc* array) const
    {
        for (int x = 0; x < exitCount(); ++x) {
            if (&m_network.exitGrids[static_cast<std::size_t>(x)] == array) {
                return x;
            }
        }
        for (const NetworkRoomDesc& room : m_network.rooms) {
            if (&room.grid == array) {
                return exitCount() + room.room;
            }
        }
        return -1;
    }

    // An empty slot's 0 is never in the map, so callers can pass any link and test the node for
    // null.
    Located find(int id) const
    {
        const auto it = m_nodes.find(id);
        return it == m_nodes.end() ? Located{nullptr, nullptr} : it->second;
    }

    // The first stored set that holds every ID of the set (entry 0 for the empty set); appended when none does.
    static int areaIndex(NetworkArrayDesc& array, const std::vector<int>& set)
    {
        // With {0, 1} stored, a request for {1} returns that entry; with only {0} stored, {0, 1}
        // is appended. The outcome therefore depends on the order in which sets arrive.
        for (std::size_t i = 0; i < array.areaSets.size(); ++i) {
            const std::vector<int>& stored = array.areaSets[i];
            if (std::all_of(set.begin(), set.end(), [&stored](int id) {
                    return std::find(stored.begin(), stored.end(), id) != stored.end();
                })) {
                return static_cast<int>(i);
            }
        }
        array.areaSets.push_back(set);
        return static_cast<int>(array.areaSets.size()) - 1;
    }

    // Each connected part of the grid takes the set of exit grids its links lead into.
    void roomAreas(NetworkArrayDesc& grid, int ownID)
    {
        std::map<int, bool> marked;
        for (NetworkNodeDesc& seed : grid.nodes) {
            if (marked[seed.id]) {
                continue;
            }
            // Nodes are marked when they are queued, not when they are visited, so none enters the
            // frontier twice.
            marked[seed.id] = true;
            std::vector<NetworkNodeDesc*> part;
            std::vector<int> exits;
            std::vector<NetworkNodeDesc*> frontier{&seed};
            while (!frontier.empty()) {
                std::vector<NetworkNodeDesc*> next;
                for (NetworkNodeDesc* p : frontier) {
                    part.push_back(p);
                    for (const int id : p->links) {
                        const Located q = find(id);
                        if (!q.node || marked[q.node->id]) {
                            continue;
                        }
                        // The walk stays inside the room. An exit node is noted but not passed, so
                        // two parts of a room joined only through other rooms remain separate.
                        if (arrayID(q.array) == ownID) {
                            marked[q.node->id] = true;
                            next.push_back(q.node);
                        } else if (std::find(exits.begin(), exits.end(), arrayID(q.array)) == exits.end()) {
                            exits.push_back(arrayID(q.array));
                        }
                    }
                }
                frontier.swap(next);
            }
            // The set is known only after the whole part has been walked, so its nodes are
            // assigned together. A part without exits keeps the area it had.
            if (!exits.empty()) {
                const int index = areaIndex(grid, exits);
                for (NetworkNodeDesc* node : part) {
                    node->area = index;
                }
            }
        }
    }

    // An exit node leads where the room parts it joins lead, itself left out.
    void exitAreas(NetworkArrayDesc& grid, int ownID)
    {
        for (NetworkNodeDesc& node : grid.nodes) {
            std::vector<int> exits;
            for (const int id : node.links) {
                const Located q = find(id);
                if (!q.node) {
                    continue;
                }
                // A linked room node has a link back to this exit, so its part was given a set. If
                // the two sides hold {0} and {0, 1}, exit 0 gets {1}.
                for (const int exit : q.array->areaSets[static_cast<std::size_t>(q.node->area)]) {
                    if (exit != ownID && std::find(exits.begin(), exits.end(), exit) == exits.end()) {
                        exits.push_back(exit);
                    }
                }
            }
            // Where both sides lead only back through this exit there is no set to store, and the
            // area stays as it was.
            if (!exits.empty()) {
                node.area = areaIndex(grid, exits);
            }
        }
    }

    void collectIncoming()
    {
        const auto collect = [this](const NetworkArrayDesc& array) {
            for (const NetworkNodeDesc& p : array.nodes) {
                for (const int id : p.links) {
                    if (const Located q = find(id); q.node) {
                        q.node->incoming.push_back(p.id);
                    }
                }
            }
        };
        // Rooms before exits: the order fixes the sequence of IDs in each incoming list, and so
        // the written bytes.
        for (const NetworkRoomDesc& room : m_network.rooms) {
            collect(room.grid);
        }
        for (const NetworkArrayDesc& grid : m_network.exitGrids) {
            collect(grid);
        }
    }

    // The free run of a slot counts the spacing of every node stepped onto along that slot while each links back
    // and the run stays below the range; openness is their sum over four ranges, within 0 to 1.
    void computeOpenness()
    {
        const auto compute = [this](NetworkArrayDesc& array) {
            for (NetworkNodeDesc& node : array.nodes) {
                float sum = 0.0f;
                for (std::size_t slot = 0; slot < 4; ++slot) {
                    float run = 0.0f;
                    const NetworkNodeDesc* q = &node;
                    // Spacing differs between grids, so each step adds that of the node stepped
                    // onto, while the limit stays that of the starting grid.
                    Located p = find(node.links[slot]);
                    while (p.node) {
                        const bool linksBack =
                            std::find(p.node->links.begin(), p.node->links.end(), q->id) != p.node->links.end();
                        // The comparison is strict. At spacing 1.0 and range 3.0 a run goes 1, 2
                        // and stops, as 3 is not below 3. Linked nodes have positive spacing, so
                        // the run grows with each step and ends even if the links form a circle.
                        if (!linksBack || !(p.array->spacing + run < array.opennessRange)) {
                            break;
                        }
                        run += p.array->spacing;
                        q = p.node;
                        p = find(p.node->links[slot]);
                    }
                    node.freeRuns[slot] = run;
                    sum += run;
                }
                // Four free runs of 2 in a range of 3 give 8 / 12, about 0.67. The negated test
                // below also turns a NaN into 0.
                const float openness = sum / (4.0f * array.opennessRange);
                node.openness = !(openness > 0.0f) ? 0.0f : std::min(openness, 1.0f);
            }
        };
        for (NetworkRoomDesc& room : m_network.rooms) {
            compute(room.grid);
        }
        for (NetworkArrayDesc& grid : m_network.exitGrids) {
            compute(grid);
        }
    }

    // Keeps one transform per neighbouring room. When two exits join the same rooms, the later one
    // replaces the matrix but not the place in the list.
    static void setTransform(NetworkArrayDesc& array, int room, const M43& transform)
    {
        for (auto& [key, stored] : array.transforms) {
            if (key == room) {
                stored = transform;
                return;
            }
        }
        array.transforms.emplace_back(room, transform);
    }

    void setTransformsAndExitLinks()
    {
        for (int x = 0; x < exitCount(); ++x) {
            const ExitDesc& exit = *m_exits[static_cast<std::size_t>(x)];
            const int a = exit.roomIndex;
            const int b = exit.destinationRoomIndex;
            // The exit grid lies in the frame of room a, so it needs only the way to b; the two
            // rooms each get the way to the other.
            setTransform(m_network.exitGrids[static_cast<std::size_t>(x)], b, exit.transform);
            setTransform(m_network.rooms[static_cast<std::size_t>(a)].grid, b, exit.transform);
            setTransform(m_network.rooms[static_cast<std::size_t>(b)].grid, a, networkInverseOf(exit.transform));
        }
        const std::vector<ExitDesc>& exits = m_world.records().exits;
        // Follows each room's own exit list, so both exits of a pair name the same grid, each with
        // the room beyond as seen from its side. Names without a record or a grid are left out.
        for (NetworkRoomDesc& room : m_network.rooms) {
            for (const std::os& name : m_world.room(room.room).record.exits) {
                const auto exit =
                    std::find_if(exits.begin(), exits.end(), [&name](const ExitDesc& e) { return e.key == name; });
                const int grid = exitGridOf(name);
                if (exit != exits.end() && grid >= 0) {
                    room.exitLinks.emplace_back(grid, exit->destinationRoomIndex);
                }
            }
        }
    }

    const WorldDesc& m_world;
    NetworkCapsule m_capsule;
    V3 m_gravity;
    std::vector<RoomShape> m_shapes;
    std::vector<M43> m_toRoom;
    std::vector<const ExitDesc*> m_exits;
    NetworkDesc m_network;
    // Filled by indexNodes; looked up by ID for all steps that follow links after it.
    std::map<int, Located> m_nodes;
    int m_nextID = 1;
};

void writeArray(O_MemoryFile& f, const NetworkArrayDesc& array)
{
    // Sizes are cast so that the stream's operator for int writes them. Each count stands directly
    // before its entries.
    f << static_cast<int>(array.nodes.size());
    for (const NetworkNodeDesc& node : array.nodes) {
        f << node.id << node.linkCount << node.position;
        // All four slots are written whatever linkCount says, so an exit node with 2 links still
        // takes four pairs of link and free run.
        for (std::size_t slot = 0; slot < 4; ++slot) {
            f << node.links[slot] << node.freeRuns[slot];
        }
        f << node.openness << node.area << static_cast<int>(node.incoming.size());
        for (const int id : node.incoming) {
            f << id;
        }
    }
    // The builder leaves probeStep at its default; the other values come from newArray.
    f << array.room << array.spacing << array.probeStep << array.maximumRise << array.opennessRange << array.gravity
      << array.capsuleTop << array.capsuleBottom << array.capsuleRadius << static_cast<int>(array.transforms.size());
    for (const auto& [room, transform] : array.transforms) {
        f << room << transform;
    }
    f << array.boxMin << array.boxMax << static_cast<int>(array.areaSets.size());
    for (const std::vector<int>& set : array.areaSets) {
        f << static_cast<int>(set.size());
        for (const int id : set) {
            f << id;
        }
    }
}

} // namespace

// Throws std::invalid_argument, through the builder's constructor, when a room's frame is tilted.
NetworkDesc makeNetwork(const WorldDesc& world, const NetworkCapsule& capsule, const V3& gravity)
{
    return NetworkBuilder(world, capsule, gravity).build();
}

void writeNetwork(O_MemoryFile& f, const NetworkDesc& network)
{
    f << network.mark << static_cast<int>(network.exitGrids.size());
    for (const NetworkArrayDesc& grid : network.exitGrids) {
        writeArray(f, grid);
    }
    // A roomCount that is set replaces the real number in the file, while the loop still writes
    // all rooms, so the two can be made to disagree.
    f << network.roomCount.value_or(static_cast<int>(network.rooms.size()));
    for (const NetworkRoomDesc& room : network.rooms) {
        writeArray(f, room.grid);
        // The room's index and its exit links come after the grid, not before it.
        f << room.room << static_cast<int>(room.exitLinks.size());
        for (const auto& [grid, beyond] : room.exitLinks) {
            f << grid << beyond;
        }
    }
}

// Searches exit grids, then rooms, node by node, and returns null for an unknown ID. The pointer
// allows changing the node in place and holds until the node lists are changed.
NetworkNodeDesc* findNetworkNode(NetworkDesc& network, int id)
{
    const auto in = [id](NetworkArrayDesc& array) -> NetworkNodeDesc* {
        for (NetworkNodeDesc& node : array.nodes) {
            if (node.id == id) {
                return &node;
            }
        }
        return nullptr;
    };
    for (NetworkArrayDesc& grid : network.exitGrids) {
        if (NetworkNodeDesc* node = in(grid)) {
            return node;
        }
    }
    for (NetworkRoomDesc& room : network.rooms) {
        if (NetworkNodeDesc* node = in(room.grid)) {
            return node;
        }
    }
    return nullptr;
}

} // namespace levelwriter
