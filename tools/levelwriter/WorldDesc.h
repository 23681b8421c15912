#pragma once

// Levels described in one level space, for the sample content and for tests: rooms are lists of named convex
// polygons, each room with a rigid frame (room frame -> level frame); exits join rooms through square portals.
// write() turns the description into the level file's descriptions, with one static mesh and one collision tree
// per room, so that a level described here loads through the importer like any other.

#include "tools/levelwriter/LevelWriter.h"

#include <map>
#include <string>
#include <vector>

namespace levelwriter {

// The faces of a box room, named after the axis they close and the side: floor (min y), ceiling (max y),
// west (min x), east (max x), north (min z), south (max z).
enum class Face
{
    West,
    East,
    Floor,
    Ceiling,
    North,
    South
};

const char* faceName(Face face);

// A square opening of side size centred on centre, which lies in the plane of face.
struct Portal
{
    Face face = Face::East;
    V3 centre{};
    float size = 4.0f;
};

// How a box room's faces differ from six closed walls: faces left out (to be replaced by polygons of one's
// own, or to stay open) and faces opened by a portal (the wall split into convex pieces around it).
struct BoxFaces
{
    std::vector<Face> leftOut{};
    std::vector<Portal> portals{};
};

struct NamedPolygon
{
    std::string name{};
    std::vector<V3> vertices{}; // level space, counter-clockwise seen from the front
};

struct RoomPlan
{
    std::string name{};
    M43 frame{}; // room frame -> level frame
    std::vector<NamedPolygon> polygons{};
    RoomDesc record{}; // the object lists; key, name, meshes and tree are filled when written
};

// A level file's descriptions and where each named collision polygon landed in the geometry's polygon array.
struct WrittenWorld
{
    LevelDesc level{};
    GeometryDesc geometry{};
    std::map<std::string, int> polygonIndex{};
};

// Gives the named room polygon a material of its own, of that surface category with a plain picture; the polygon
// of the room's collision tree then takes the category's surface material when the level loads.
void giveMaterial(WrittenWorld& world, const std::string& polygonName, const std::string& category,
                  const std::string& material);

// A rotation of angle radians about axis.
M3 rotation(const V3& axis, float angle);
M43 frameAt(const M3& rotation, const V3& origin);
// The vertices in the order that makes their front face towards (reversed when needed).
std::vector<V3> facing(std::vector<V3> vertices, const V3& towards);

class WorldDesc
{
public:
    // Returns the room's index, which is also its key and its number among the rooms.
    int addRoom(const std::string& name, const M43& frame = M43());
    // A named polygon in level space, counter-clockwise seen from its front. Names are unique in the world.
    void addPolygon(int room, const std::string& name, const std::vector<V3>& vertices);
    // The inside of the box from min to max, faces facing in, named "<room>.<face>" ("<room>.<face>.<n>" for
    // the pieces around a portal).
    void addBox(int room, const V3& min, const V3& max, const BoxFaces& faces = {});
    // The outside of the box from min to max without its bottom face (a step or a pillar standing on the
    // floor), faces named "<name>.<face>".
    void addBlock(int room, const std::string& name, const V3& min, const V3& max);

    // A pair of exits through the portal (which lies in a wall shared by the two rooms and faces, by its face,
    // a wall of room a): each side's outline in its own room's frame with the normal pointing back into its own
    // room, and the transforms E = W_own · W_beyond⁻¹, so that one side's transform after the other's is the
    // identity. With a shift, room b's side of the portal lies that far from room a's in level space, and each
    // transform carries the one onto the other: a world that wraps round, where going on through the rooms leads
    // back to the first.
    void joinRooms(int a, int b, const Portal& portal, const std::string& aToB, const std::string& bToA,
                   const V3& shift = V3());

    // A start point at a level-space position (kind 1 or 2), an object placement for the records of later
    // tests: the room-frame transform of a level-space position, axes along the room's.
    void addStartpoint(int room, const std::string& name, const V3& position, int kind);
    LevelObjectDesc placement(int room, const std::string& name, const V3& position) const;

    // A level state machine with the given states (the first is the default) placed at a level-space position;
    // the caller fills in its handlers through the returned record, which stays valid until the next record is
    // added.
    FSMDesc& addStateMachine(int room, const std::string& name, const V3& position,
                             const std::vector<std::string>& states);
    // A trigger "<name>.TRIGGER" of the given radius and activation kind, with its state machine "<name>".
    FSMDesc& addTrigger(int room, const std::string& name, const V3& position, float radius, int activationKind,
                        const std::vector<std::string>& states);

    // A dynamic mesh (key "<name>.DO", with a state machine "<name>") that is the outside of the box from
    // -halfSize to halfSize in its own frame, with its own collision tree, placed at a level-space centre; its
    // own frame lines up with the level's axes whatever the turn of its room.
    // Its collision polygons are named "<name>.<face>".
    void addDynamicBox(int room, const std::string& name, const V3& centre, const V3& halfSize);

    RoomPlan& room(int index) { return m_rooms.at(static_cast<std::size_t>(index)); }
    const RoomPlan& room(int index) const { return m_rooms.at(static_cast<std::size_t>(index)); }
    int getRoomCount() const { return static_cast<int>(m_rooms.size()); }
    // Records of later tests (state machines, triggers, items) go here before the world is written.
    LevelDesc& records() { return m_records; }
    const LevelDesc& records() const { return m_records; }

    // The level file's descriptions: one static mesh per room (key = room index) whose polygons are the room's
    // polygons in the room frame, with one plain material and lightmap, and the room's collision tree over the
    // same polygons.
    WrittenWorld write() const;

private:
    struct DynamicBox
    {
        int room;
        std::string name;
        V3 centre;
        V3 halfSize;
    };

    std::vector<RoomPlan> m_rooms;
    std::vector<DynamicBox> m_dynamicBoxes;
    LevelDesc m_records;
};

} // namespace levelwriter
