/*
 * Turns a world of rooms, blocks, exits and objects laid out in one level space into the
 * descriptions a level file is made from. The add and join calls only collect: polygons and name
 * lists go into the room plans, object records into one shared record set, dynamic box sizes into
 * a list. write() then copies those records and builds meshes and collision trees from the same
 * polygon lists, room polygons being moved into their room's frame first. Rooms must be added
 * first, because the other calls look them up by index, and giveMaterial() works on the result of
 * write().
 */
#include "tools/levelwriter/WorldDesc.h"

#include "tools/levelwriter/CollisionTreeBuilder.h"

#include <algorithm>

namespace levelwriter {

namespace {

// Reduces a face to an axis number, a side and a direction, so that the box and portal code
// handles the six faces with one set of index arithmetic.
struct FaceInfo
{
    int axis;   // the axis the face closes
    bool atMax; // at the box's maximum on that axis
    V3 inward;  // the face's normal seen from inside the box
};

FaceInfo infoOf(Face face)
{
    switch (face) {
    case Face::West:
        return {0, false, {1, 0, 0}};
    case Face::East:
        return {0, true, {-1, 0, 0}};
    case Face::Floor:
        return {1, false, {0, 1, 0}};
    case Face::Ceiling:
        return {1, true, {0, -1, 0}};
    case Face::North:
        return {2, false, {0, 0, 1}};
    case Face::South:
        return {2, true, {0, 0, -1}};
    }
    // Reached only by a value outside the enumerators, since each named face returns above; such a
    // value is treated as west.
    return {0, false, {1, 0, 0}};
}

// This order also fixes the order in which a box's polygons enter the meshes and collision trees.
constexpr Face kFaces[] = {Face::West, Face::East, Face::Floor, Face::Ceiling, Face::North, Face::South};

// The rectangle [u0, u1] × [v0, v1] of the plane where the axis has value c (u and v are the next two axes in
// turn), facing towards.
std::vector<V3> rectangle(int axis, float c, float u0, float u1, float v0, float v1, const V3& towards)
{
    // The modulo wraps the axes: axis 0 gives u = y and v = z, axis 1 gives u = z and v = x, axis
    // 2 gives u = x and v = y. Callers must pick their ranges with the same formula.
    const auto at = [axis, c](float u, float v) {
        V3 p;
        p[axis] = c;
        p[(axis + 1) % 3] = u;
        p[(axis + 2) % 3] = v;
        return p;
    };
    // The corners run round the rectangle in the same sense for both sides of a box, so facing()
    // settles the winding: a floor and a ceiling of equal extent end up in opposite orders.
    return facing({at(u0, v0), at(u1, v0), at(u1, v1), at(u0, v1)}, towards);
}

M43 worldInverseOf(const M43& m)
{
    // invert() works in place, so a copy is inverted and the caller's frame stays as it was.
    M43 inverse = m;
    inverse.invert();
    return inverse;
}

// The plain material and lightmap that every mesh polygon carries, so the engine objects of the rooms build.
void addPlainMaterial(LevelDesc& level)
{
    // These are assignments, so they replace whatever the level already held in these lists,
    // including materials set through records(). Entry 0 of the index table and lightmap 0 must
    // exist because addMeshPolygons() gives each polygon material 0 and lightmap 0.
    level.materials.images = {{"plain", tgaImage(2, 2, 128, 128, 128)}};
    level.materials.indexTable = {{0, {"concrete", "Plain"}}};
    level.materials.nameTable = {{{"concrete", "Plain"}, 0}};
    level.materials.categories = {{"concrete", {{"Plain", "plain", "", false, false}}}};
    level.lightmaps = {{0, tgaImage(2, 2, 255, 255, 255)}};
}

// Appends the polygons to the mesh (one vertex per corner, the polygon's normal at each) with corners in the
// corner store; mesh polygon keys follow the mesh's polygon order.
void addMeshPolygons(StaticMeshDesc& mesh, std::vector<CornerDesc>& corners,
                     const std::vector<std::vector<V3>>& polygons)
{
    for (const std::vector<V3>& vertices : polygons) {
        const V3 normal = polygonNormal(vertices);
        // The corner store is shared by several meshes while vertex indices start at 0 in each
        // mesh. After a plain six-faced room with 24 corners, the next room's first polygon has
        // firstCorner 24 but vertexIndex 0.
        const int firstCorner = static_cast<int>(corners.size());
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            // Corners 0 to 3 get (0,0), (1,0), (1,1) and (0,1), which spreads the picture once
            // over a quad. Further corners of a larger polygon repeat (0,1).
            const float u = (i == 1 || i == 2) ? 1.0f : 0.0f;
            const float v = i >= 2 ? 1.0f : 0.0f;
            corners.push_back({.vertexIndex = static_cast<int>(mesh.vertices.size()),
                               .textureCoordinate = {u, v},
                               .lightmapCoordinate = {u, v}});
            mesh.vertices.push_back(vertices[i]);
            mesh.normals.push_back(normal);
        }
        mesh.polygons.push_back({.key = static_cast<int>(mesh.polygons.size()),
                                 .firstCorner = firstCorner,
                                 .cornerCount = static_cast<int>(vertices.size()),
                                 .templateKind = 1,
                                 .materialIndex = 0,
                                 .lightmapIndex = 0});
    }
}

std::vector<ConvexPolygonDesc> collisionPolygons(const std::vector<std::vector<V3>>& polygons, int staticMeshKey)
{
    // Each polygon carries its position in the list, which is also its key in the mesh built from
    // the same list; both must be made from one unchanged order.
    std::vector<ConvexPolygonDesc> out;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        out.push_back({polygons[i], static_cast<int>(i), staticMeshKey});
    }
    return out;
}

// The outside of the box without its bottom face (blocks) or with it (dynamic boxes).
std::vector<std::pair<Face, std::vector<V3>>> outsideFaces(const V3& min, const V3& max, bool withBottom)
{
    std::vector<std::pair<Face, std::vector<V3>>> faces;
    for (const Face face : kFaces) {
        if (face == Face::Floor && !withBottom) {
            continue;
        }
        const FaceInfo info = infoOf(face);
        const int u = (info.axis + 1) % 3;
        const int v = (info.axis + 2) % 3;
        // The inward normal is negated, so the winding is the reverse of a room wall's on the same
        // plane.
        faces.emplace_back(face, rectangle(info.axis, info.atMax ? max[info.axis] : min[info.axis], min[u], max[u],
                                           min[v], max[v], info.inward * -1.0f));
    }
    return faces;
}

} // namespace

const char* faceName(Face face)
{
    switch (face) {
    case Face::West:
        return "west";
    case Face::East:
        return "east";
    case Face::Floor:
        return "floor";
    case Face::Ceiling:
        return "ceiling";
    case Face::North:
        return "north";
    case Face::South:
        return "south";
    }
    return "?";
}

M3 rotation(const V3& axis, float angle)
{
    M3 r;
    r.setRotation(axis, angle);
    return r;
}

M43 frameAt(const M3& rotation, const V3& origin)
{
    return M43(rotation, origin);
}

std::vector<V3> facing(std::vector<V3> vertices, const V3& towards)
{
    // A negative dot product means the polygon looks away from the wanted direction. A product of
    // zero, with the polygon edge-on to it, leaves the order alone.
    if (polygonNormal(vertices).dot(towards) < 0.0f) {
        std::reverse(vertices.begin(), vertices.end());
    }
    return vertices;
}

int WorldDesc::addRoom(const std::string& name, const M43& frame)
{
    RoomPlan room;
    room.name = name;
    room.frame = frame;
    // Growing this vector can move the plans, so a reference obtained from room() must not be kept
    // across addRoom().
    m_rooms.push_back(room);
    return static_cast<int>(m_rooms.size()) - 1;
}

void WorldDesc::addPolygon(int room, const std::string& name, const std::vector<V3>& vertices)
{
    this->room(room).polygons.push_back({name, vertices});
}

void WorldDesc::addBox(int room, const V3& min, const V3& max, const BoxFaces& faces)
{
    const std::string& roomName = this->room(room).name;
    for (const Face face : kFaces) {
        // Leaving a face out wins over a portal on it: the face is skipped before the portals are
        // looked at.
        if (std::find(faces.leftOut.begin(), faces.leftOut.end(), face) != faces.leftOut.end()) {
            continue;
        }
        const FaceInfo info = infoOf(face);
        const int u = (info.axis + 1) % 3;
        const int v = (info.axis + 2) % 3;
        const float c = info.atMax ? max[info.axis] : min[info.axis];
        const std::string name = roomName + "." + faceName(face);
        // Only the first portal listed for a face is cut into it.
        const auto portal = std::find_if(faces.portals.begin(), faces.portals.end(),
                                         [face](const Portal& p) { return p.face == face; });
        if (portal == faces.portals.end()) {
            addPolygon(room, name, rectangle(info.axis, c, min[u], max[u], min[v], max[v], info.inward));
            continue;
        }
        // The wall around the hole: full-height strips beside it, then the pieces below and above it.
        const float half = portal->size * 0.5f;
        // The hole is clamped to the wall, so a portal reaching past an edge cuts only up to that
        // edge. The centre's coordinate along the face's axis is not used here, though joinRooms()
        // places the exit square by it.
        const float a0 = std::max(min[u], portal->centre[u] - half);
        const float a1 = std::min(max[u], portal->centre[u] + half);
        const float b0 = std::max(min[v], portal->centre[v] - half);
        const float b1 = std::min(max[v], portal->centre[v] + half);
        // The first two pieces span the whole v range and the last two fill the u range of the
        // hole. For an east wall with y 0 to 4 and z 0 to 10, and a portal of size 2 centred at y
        // 1, z 5, the hole is y 0 to 2, z 4 to 6. The pieces are y 0 to 0 (empty), y 2 to 4 over
        // all z, then y 0 to 2 with z 0 to 4 and with z 6 to 10.
        const float pieces[4][4] = {
            {min[u], a0, min[v], max[v]}, {a1, max[u], min[v], max[v]}, {a0, a1, min[v], b0}, {a0, a1, b1, max[v]}};
        int n = 0;
        for (const auto& p : pieces) {
            // Pieces without area are dropped, as where the hole touches an edge. The number
            // advances only for pieces kept, so the wall in the example above gets ".0" to ".2",
            // and moving a portal can renumber the names.
            if (p[1] > p[0] && p[3] > p[2]) {
                addPolygon(room, name + "." + std::to_string(n++),
                           rectangle(info.axis, c, p[0], p[1], p[2], p[3], info.inward));
            }
        }
    }
}

void WorldDesc::addBlock(int room, const std::string& name, const V3& min, const V3& max)
{
    for (const auto& [face, vertices] : outsideFaces(min, max, false)) {
        addPolygon(room, name + "." + faceName(face), vertices);
    }
}

void WorldDesc::joinRooms(int a, int b, const Portal& portal, const std::string& aToB, const std::string& bToA,
                          const V3& shift)
{
    const FaceInfo info = infoOf(portal.face);
    const int u = (info.axis + 1) % 3;
    const int v = (info.axis + 2) % 3;
    const float half = portal.size * 0.5f;
    // The square is built once in level space from the unclamped portal size; both exits derive
    // their outlines from it.
    const std::vector<V3> square =
        rectangle(info.axis, portal.centre[info.axis], portal.centre[u] - half, portal.centre[u] + half,
                  portal.centre[v] - half, portal.centre[v] + half, info.inward);
    // at: where the own side of the portal lies from the square; across: from there to the far side's place.
    const auto side = [&](int own, int beyond, const V3& normal, const std::string& name, const std::string& paired,
                          const V3& at, const V3& across) {
        const M43& ownFrame = room(own).frame;
        const M43 toOwn = worldInverseOf(ownFrame);
        ExitDesc exit;
        exit.key = name;
        // facing() works on a copy, so the two sides get opposite windings from the one square,
        // each matching its own normal.
        for (const V3& p : facing(square, normal)) {
            exit.outline.push_back(toOwn.transformPoint(p + at));
        }
        // A direction is only rotated; the frame's origin must not enter into it as it does for
        // the outline's points.
        exit.normal = toOwn.rotateDirection(normal);
        // The product is own frame, shift, then the inverse of the far room's frame. Without a
        // shift the middle factor is the identity. The order matters as soon as a room is turned.
        exit.transform.multiply(ownFrame, M43(M3(), across));
        exit.transform.multiply(exit.transform, worldInverseOf(room(beyond).frame));
        exit.roomIndex = own;
        exit.destinationRoomIndex = beyond;
        exit.pairedExitName = paired;
        m_records.exits.push_back(exit);
        room(own).record.exits.push_back(name);
    };
    // With a shift of (100, 0, 0) and a portal at x 10, room a's outline lies at x 10 and its
    // transform crosses by +100. Room b's outline lies at x 110 and crosses by -100, so the two
    // undo each other.
    side(a, b, info.inward, aToB, bToA, V3(), shift);
    side(b, a, info.inward * -1.0f, bToA, aToB, shift, shift * -1.0f);
}

LevelObjectDesc WorldDesc::placement(int room, const std::string& name, const V3& position) const
{
    // Only the position is converted. The rotation stays the identity in the room's frame, so in a
    // turned room the object turns with the room.
    const M43 toRoom = worldInverseOf(this->room(room).frame);
    return {name, M43(M3(), toRoom.transformPoint(position)), M43(), room, ""};
}

void WorldDesc::addStartpoint(int room, const std::string& name, const V3& position, int kind)
{
    m_records.startpoints.push_back({placement(room, name, position), kind, {}});
    this->room(room).record.startpoints.push_back(name);
}

FSMDesc& WorldDesc::addStateMachine(int room, const std::string& name, const V3& position,
                                    const std::vector<std::string>& states)
{
    FSMDesc fsm;
    fsm.object = placement(room, name, position);
    for (const std::string& state : states) {
        fsm.stateNames.push_back(state);
    }
    // Without states the default state keeps its initial value; front() on an empty list would be
    // undefined.
    if (!states.empty()) {
        fsm.defaultState = states.front();
    }
    m_records.fsms.push_back(fsm);
    this->room(room).record.fsms.push_back(name);
    return m_records.fsms.back();
}

FSMDesc& WorldDesc::addTrigger(int room, const std::string& name, const V3& position, float radius, int activationKind,
                               const std::vector<std::string>& states)
{
    // The suffix keeps the trigger's key apart from its state machine, which has the bare name.
    // The returned record is the state machine's, not the trigger's.
    const std::string key = name + ".TRIGGER";
    m_records.triggers.push_back({placement(room, name, position), radius, activationKind, std::os(key)});
    this->room(room).record.triggers.push_back(key);
    return addStateMachine(room, name, position, states);
}

void WorldDesc::addDynamicBox(int room, const std::string& name, const V3& centre, const V3& halfSize)
{
    // Only the sizes are kept here; the mesh and its tree are made in write(). The room's list
    // gets the ".DO" name at once, so write() has to form the same name.
    m_dynamicBoxes.push_back({room, name, centre, halfSize});
    addStateMachine(room, name, centre, {"Idle"});
    this->room(room).record.dynamicMeshes.push_back(name + ".DO");
}

void giveMaterial(WrittenWorld& world, const std::string& polygonName, const std::string& category,
                  const std::string& material)
{
    // An unknown name throws here, before the materials have been touched.
    const int polygon = world.polygonIndex.at(polygonName);
    MaterialsDesc& materials = world.level.materials;
    // The new index is the table's size, so the first call after write() gets 1, next to the plain
    // material's 0.
    const int index = static_cast<int>(materials.indexTable.size());
    const std::string image = "plain_" + material;
    materials.images.push_back({image, tgaImage(2, 2, 128, 128, 128)});
    materials.indexTable.push_back({index, {category, material}});
    materials.nameTable.push_back({{category, material}, index});
    materials.categories.push_back({category, {{material, image, "", false, false}}});
    for (std::size_t r = 0; r < world.level.rooms.size(); ++r) {
        const TreeDesc& tree = world.level.rooms[r].tree;
        // Finds the room whose tree holds the polygon; rooms and static meshes are paired by
        // position. With firstPolygon 12 and polygonCount 6, polygon 14 is the mesh's polygon 2. A
        // dynamic box's polygon lies in no room's range, so no mesh polygon changes for it.
        if (polygon >= tree.firstPolygon && polygon < tree.firstPolygon + tree.polygonCount) {
            world.level.staticMeshes[r].polygons[static_cast<std::size_t>(polygon - tree.firstPolygon)].materialIndex =
                index;
        }
    }
}

WrittenWorld WorldDesc::write() const
{
    WrittenWorld out;
    LevelDesc& level = out.level;
    // The copy comes first, because the materials, meshes and rooms below are added to it;
    // m_records stays unchanged.
    level = m_records;
    addPlainMaterial(level);
    for (int r = 0; r < getRoomCount(); ++r) {
        const RoomPlan& plan = room(r);
        // Polygons were given in level space, while the mesh and the collision tree hold them in
        // the room's frame; the mesh's transform carries them back.
        const M43 toRoom = worldInverseOf(plan.frame);
        std::vector<std::vector<V3>> polygons;
        for (const NamedPolygon& p : plan.polygons) {
            std::vector<V3> vertices;
            for (const V3& v : p.vertices) {
                vertices.push_back(toRoom.transformPoint(v));
            }
            polygons.push_back(vertices);
        }
        StaticMeshDesc mesh;
        mesh.key = r;
        mesh.transform = plan.frame;
        addMeshPolygons(mesh, level.staticMeshCorners, polygons);
        level.staticMeshes.push_back(mesh);

        RoomDesc record = plan.record;
        record.key = r;
        record.name = plan.name;
        record.staticMeshes = {r};
        // The tree takes the same list as the mesh, and the index below counts on from
        // firstPolygon in that order. giveMaterial() relies on this to get from a collision
        // polygon to its mesh polygon.
        record.tree = addCollisionTree(out.geometry, collisionPolygons(polygons, r));
        for (std::size_t i = 0; i < plan.polygons.size(); ++i) {
            out.polygonIndex[plan.polygons[i].name] = record.tree.firstPolygon + static_cast<int>(i);
        }
        level.rooms.push_back(record);
    }
    for (const DynamicBox& box : m_dynamicBoxes) {
        DynamicMeshDesc mesh;
        // placement() gives an unturned object in the room's frame; the rotation is replaced next,
        // while the position stays.
        mesh.object = placement(box.room, box.name, box.centre);
        // The box's sizes are along the level's axes: in a turned room it is turned back by the room's turn, or a
        // door sized for its opening would stand across it.
        mesh.object.transform.R = worldInverseOf(room(box.room).frame).R;
        // The engine object built from the mesh carries the mesh's placement.
        mesh.mesh.transform = mesh.object.transform;
        mesh.key = std::os(box.name + ".DO");
        mesh.flags.charactersCollide = true;
        mesh.flags.projectilesCollide = true;
        mesh.flags.probesCollide = true;
        std::vector<std::vector<V3>> polygons;
        std::vector<std::string> names;
        // The box is described around its own origin, since the placement already holds the
        // centre. The bottom is included, as a dynamic box need not stand on a floor.
        for (const auto& [face, vertices] : outsideFaces(box.halfSize * -1.0f, box.halfSize, true)) {
            polygons.push_back(vertices);
            names.push_back(box.name + "." + faceName(face));
        }
        addMeshPolygons(mesh.mesh, level.dynamicMeshCorners, polygons);
        // The key -1 stands in for a static mesh key, since these polygons belong to no room's
        // mesh; room keys start at 0.
        mesh.tree = addCollisionTree(out.geometry, collisionPolygons(polygons, -1));
        for (std::size_t i = 0; i < names.size(); ++i) {
            out.polygonIndex[names[i]] = mesh.tree.firstPolygon + static_cast<int>(i);
        }
        level.dynamicMeshes.push_back(mesh);
    }
    return out;
}

} // namespace levelwriter
