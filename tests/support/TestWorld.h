#pragma once

// Small levels described in code for the tests of the runtime world and everything built on it. A world is
// described in one level space: rooms are lists of named convex polygons, each room with a rigid frame (room
// frame -> level frame); exits join rooms through square portals. The description is written with the level
// writer into a real level file and loaded through the real importer, so every sweep and contact in a test
// asks the real collision queries of a real tree.
//
// Only one level may be alive at a time (the level database refuses a second), so a test holds one
// LoadedWorld at a time.

#include "tests/support/ScratchDir.h"
#include "tools/levelwriter/LevelWriter.h"

#include "leveldb/X_CollisionMask.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class X_LevelDBImportBSP;
class X_LevelDBImportDynamicMesh;
class X_LevelDBImportExit;
class X_LevelDBImportLevel;
class X_LevelDBImportRoom;
class X_LevelPolygon;
class X_SharedDB;
class X_SharedDBSurfaceMaterial;

namespace testworld {

using V3 = levelwriter::V3;
using M3 = levelwriter::M3;
using M43 = levelwriter::M43;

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

struct RoomSpec
{
    std::string name{};
    M43 frame{}; // room frame -> level frame
    std::vector<NamedPolygon> polygons{};
    levelwriter::RoomDesc record{}; // the object lists; key, name, meshes and tree are filled when written
};

// A level file's descriptions and where each named collision polygon landed in the geometry's polygon array.
struct WrittenWorld
{
    levelwriter::LevelDesc level{};
    levelwriter::GeometryDesc geometry{};
    std::map<std::string, int> polygonIndex{};
};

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
    // identity.
    void joinRooms(int a, int b, const Portal& portal, const std::string& aToB, const std::string& bToA);

    // A start point at a level-space position (kind 1 or 2), an object placement for the records of later
    // tests: the room-frame transform of a level-space position, axes along the room's.
    void addStartpoint(int room, const std::string& name, const V3& position, int kind);
    levelwriter::LevelObjectDesc placement(int room, const std::string& name, const V3& position) const;

    // A level state machine with the given states (the first is the default) placed at a level-space position;
    // the caller fills in its handlers through the returned record, which stays valid until the next record is
    // added.
    levelwriter::FSMDesc& addStateMachine(int room, const std::string& name, const V3& position,
                                          const std::vector<std::string>& states);
    // A trigger "<name>.TRIGGER" of the given radius and activation kind, with its state machine "<name>".
    levelwriter::FSMDesc& addTrigger(int room, const std::string& name, const V3& position, float radius,
                                     int activationKind, const std::vector<std::string>& states);

    // A dynamic mesh (key "<name>.DO", with a state machine "<name>") that is the outside of the box from
    // -halfSize to halfSize in its own frame, with its own collision tree, placed at a level-space centre.
    // Its collision polygons are named "<name>.<face>".
    void addDynamicBox(int room, const std::string& name, const V3& centre, const V3& halfSize);

    RoomSpec& room(int index) { return m_rooms.at(static_cast<std::size_t>(index)); }
    const RoomSpec& room(int index) const { return m_rooms.at(static_cast<std::size_t>(index)); }
    int getRoomCount() const { return static_cast<int>(m_rooms.size()); }
    // Records of later tests (state machines, triggers, items) go here before the world is written.
    levelwriter::LevelDesc& records() { return m_records; }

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

    std::vector<RoomSpec> m_rooms;
    std::vector<DynamicBox> m_dynamicBoxes;
    levelwriter::LevelDesc m_records;
};

// The sample shared database of the staged content, loaded on first use and kept for the test program.
X_SharedDB* sampleSharedDB();

// A world written into a scratch level file and loaded through the importer, with or without a shared
// database. Look-ups of names the world does not have throw std::invalid_argument.
class LoadedWorld
{
public:
    explicit LoadedWorld(const WorldDesc& desc, X_SharedDB* sharedDB = nullptr);
    ~LoadedWorld();
    LoadedWorld(const LoadedWorld&) = delete;
    LoadedWorld& operator=(const LoadedWorld&) = delete;

    X_LevelDBImportLevel& level() { return *m_level; }
    const std::string& fileName() const { return m_fileName; }

    X_LevelDBImportRoom& room(const std::string& name) const;
    X_LevelDBImportBSP& tree(const std::string& roomName) const;
    X_LevelDBImportExit& exit(const std::string& name) const;
    X_LevelDBImportDynamicMesh& dynamicMesh(const std::string& name) const;
    X_LevelPolygon& polygon(const std::string& name) const;

    // After the load: a class of its own for a wall, or a sky material for a ceiling.
    void setMask(const std::string& polygonName, X_CollisionMask mask) const;
    void setMaterial(const std::string& polygonName, X_SharedDBSurfaceMaterial* material) const;

private:
    ScratchDir m_dir;
    std::string m_fileName;
    std::map<std::string, int> m_polygonIndex;
    std::unique_ptr<X_LevelDBImportLevel> m_level;
};

} // namespace testworld
