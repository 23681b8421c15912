// A level shaped like the ones the game loads: a row of rooms joined by pairs of exits, each room a floor and four
// walls of many small textured and lightmapped triangles, with a lamp, and a collision tree per room split down to
// small leaves. For benchmarks of reading a level.

#include "tools/levelwriter/LevelWriter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>

namespace levelwriter {
namespace {
constexpr int kWallCells = 4;    // a wall is this many cells high
constexpr int kLeafPolygons = 8; // a tree side lists at most this many polygons

M43 buildingTranslation(float x, float y, float z)
{
    M43 m;
    m.t = V3(x, y, z);
    return m;
}

// Fills one or two numbers into format: "R%02dtoR%02d" with 1 and 0 gives "R01toR00". A format
// with one conversion ignores b. snprintf cuts the result at 63 characters and the terminator.
std::os numbered(const char* format, int a, int b = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The triangles of one room being built, with their collision copies.
struct RoomBuilder
{
    // Shared by all rooms: corners, collision polygons, nodes and indices are appended here, so
    // positions in them must be taken from the current sizes.
    LevelDesc& level;
    GeometryDesc& geometry;
    // Belongs to this room until makeBuildingLevel moves it into the level.
    StaticMeshDesc mesh;
    // Grows in step with geometry.polygons, so entry n is the centre of the room's polygon n. This
    // holds because each room starts with a new builder.
    std::vector<V3> centres; // per collision polygon of the room

    // A grid of nu x nv quads from origin along u and v (one cell each), two triangles a quad; materials alternate
    // between two per cell like tiles.
    void addGrid(V3 origin, V3 u, V3 v, int nu, int nv, V3 normal, int material, int lightmap)
    {
        // Vertices of earlier grids are already in the mesh, so this grid's numbers start behind
        // them.
        const int base = static_cast<int>(mesh.vertices.size());
        // The loops run to nu and nv inclusive, as n cells need n + 1 points: a grid of 4 x 4
        // cells has 25 vertices.
        for (int j = 0; j <= nv; ++j) {
            for (int i = 0; i <= nu; ++i) {
                mesh.vertices.push_back(origin + u * static_cast<float>(i) + v * static_cast<float>(j));
                mesh.normals.push_back(normal);
            }
        }
        // Vertices were stored row by row, nu + 1 to a row: with nu = 4, at(1, 2) is base + 11.
        const auto at = [base, nu](int i, int j) { return base + j * (nu + 1) + i; };
        for (int j = 0; j < nv; ++j) {
            for (int i = 0; i < nu; ++i) {
                const int quad[4] = {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)};
                const V2 uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
                // The picture repeats in each cell, but the lightmap is stretched once over the
                // whole grid: with nu = 4, the cell i = 1 covers 0.25 to 0.5 of its width.
                const float lu = static_cast<float>(i) / static_cast<float>(nu);
                const float lv = static_cast<float>(j) / static_cast<float>(nv);
                // Both triangles start at corner 0 of the quad and share the diagonal to corner 2.
                for (const auto& triangle : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
                    // The key is the polygon's position in this mesh and restarts at 0 for each
                    // room, while the corner number below counts through the list shared by all
                    // the static meshes.
                    const int key = static_cast<int>(mesh.polygons.size());
                    const int corner = static_cast<int>(level.staticMeshCorners.size());
                    for (const int k : triangle) {
                        level.staticMeshCorners.push_back(
                            {.vertexIndex = quad[k],
                             .textureCoordinate = uv[k],
                             .lightmapCoordinate = {lu + uv[k].x / static_cast<float>(nu),
                                                    lv + uv[k].y / static_cast<float>(nv)}});
                    }
                    // The sum i + j makes a chequerboard: even cells take material, odd cells the
                    // one after it. So material + 1 must exist too; the floor uses 0 and 1, the
                    // walls 2 and 3.
                    mesh.polygons.push_back({.key = key,
                                             .firstCorner = corner,
                                             .cornerCount = 3,
                                             .vector = normal,
                                             .templateKind = 1,
                                             .materialIndex = material + (i + j) % 2,
                                             .lightmapIndex = lightmap});
                    const V3& a = mesh.vertices[static_cast<std::size_t>(quad[triangle[0]])];
                    const V3& b = mesh.vertices[static_cast<std::size_t>(quad[triangle[1]])];
                    const V3& c = mesh.vertices[static_cast<std::size_t>(quad[triangle[2]])];
                    // The first vertex number is the size before the insertion below, so this
                    // record has to be made first. Each collision polygon gets three vertices of
                    // its own, and its first one doubles as the point of its plane.
                    geometry.polygons.push_back(
                        {static_cast<int>(geometry.vertices.size()), 3, key, mesh.key, normal, a});
                    geometry.vertices.insert(geometry.vertices.end(), {a, b, c});
                    centres.push_back((a + b + c) * (1.0f / 3.0f));
                }
            }
        }
    }

    // Splits the polygons (numbers relative to the room's first) at the middle of their wider spread across x or
    // z until a side lists few enough; answers the node's number relative to the room's first node.
    int split(std::vector<int> polygons, int firstNode)
    {
        // The extreme starting values give way to the first centre. Height is left out of the
        // choice of axis. The list must not be empty, as the median is read from it further down.
        float low[2] = {1e30f, 1e30f}, high[2] = {-1e30f, -1e30f};
        for (const int p : polygons) {
            const V3& c = centres[static_cast<std::size_t>(p)];
            low[0] = std::min(low[0], c.x);
            high[0] = std::max(high[0], c.x);
            low[1] = std::min(low[1], c.z);
            high[1] = std::max(high[1], c.z);
        }
        // A tie goes to x.
        const bool alongX = high[0] - low[0] >= high[1] - low[1];
        const auto key = [&](int p) {
            return alongX ? centres[static_cast<std::size_t>(p)].x : centres[static_cast<std::size_t>(p)].z;
        };
        std::sort(polygons.begin(), polygons.end(), [&](int a, int b) { return key(a) < key(b); });
        // The cut is by count after sorting, not by coordinate, so even equal centres are shared
        // out and both halves are smaller than the list. That ends the recursion: 160 polygons go
        // down through 80, 40, 20 and 10 to leaves of 5.
        const std::size_t half = polygons.size() / 2;
        const float at = key(polygons[half]);
        // Taken before the node is added, so the root gets 0 and a parent has a lower number than
        // its children.
        const int node = static_cast<int>(geometry.nodes.size()) - firstNode;
        geometry.nodes.push_back({alongX ? V3(1, 0, 0) : V3(0, 0, 1), alongX ? V3(at, 0, 0) : V3(0, 0, at), {}, {}});
        // The median polygon goes to the front half, so an odd list gives the front one more: 9
        // polygons become 4 behind and 5 in front.
        const std::vector<int> back(polygons.begin(), polygons.begin() + static_cast<std::ptrdiff_t>(half));
        const std::vector<int> front(polygons.begin() + static_cast<std::ptrdiff_t>(half), polygons.end());
        for (const auto& [side, list] : {std::pair{0, &front}, std::pair{1, &back}}) {
            TreeSideDesc desc;
            if (static_cast<int>(list->size()) <= kLeafPolygons) {
                // The entries are polygon numbers relative to the room, but firstEntry is a
                // position in the index array shared by all rooms.
                desc.firstEntry = static_cast<int>(geometry.indices.size());
                desc.entryCount = static_cast<int>(list->size());
                geometry.indices.insert(geometry.indices.end(), list->begin(), list->end());
            } else {
                // The recursion appends the whole subtree before it returns the number of its
                // root.
                desc.childNode = split(*list, firstNode);
            }
            // Looked up after the recursion, because appended nodes can move the array and would
            // leave an earlier reference dangling.
            TreeNodeDesc& n = geometry.nodes[static_cast<std::size_t>(firstNode + node)];
            (side == 0 ? n.front : n.back) = desc;
        }
        return node;
    }
};
} // namespace

// Builds one room after another in its own frame, each with its mesh, tree, lamp and exits, into
// arrays shared by the level. A room has 2 * cells * cells floor triangles and 32 * cells wall
// triangles: 160 for cells = 4. At least one cell is needed, as split can't take an empty list,
// and two for the doorways to fit into their walls.
void makeBuildingLevel(int rooms, int cells, LevelDesc& level, GeometryDesc& geometry, std::vector<TreeDesc>& trees)
{
    // All three outputs are emptied first, so nothing from an earlier call shifts the numbers
    // taken from their sizes.
    level = LevelDesc();
    geometry = GeometryDesc();
    trees.clear();

    // Four materials of two categories (floor tiles and wall panels alternate), their pictures, and a lightmap
    // per room.
    level.materials.images = {{"floor", tgaImage(32, 32, 90, 90, 90)},
                              {"grate", tgaImage(32, 32, 40, 40, 40)},
                              {"gratealpha", tgaImage(32, 32, 0, 0, 0, 100)},
                              {"plate", tgaImage(32, 32, 70, 80, 90)},
                              {"wall", tgaImage(32, 32, 120, 110, 100)}};
    // This table and the next hold the same pairs in opposite directions and must agree. The
    // numbers matter to addGrid, which steps from a material to the next: 0 and 1 for floors, 2
    // and 3 for walls.
    level.materials.indexTable = {
        {0, {"concrete", "Floor"}}, {1, {"metal", "Grate"}}, {2, {"concrete", "Wall"}}, {3, {"metal", "Plate"}}};
    level.materials.nameTable = {
        {{"concrete", "Floor"}, 0}, {{"concrete", "Wall"}, 2}, {{"metal", "Grate"}, 1}, {{"metal", "Plate"}, 3}};
    level.materials.categories = {
        {"concrete", {{"Floor", "floor", "", false, false}, {"Wall", "wall", "", false, false}}},
        {"metal", {{"Grate", "grate", "gratealpha", true, false}, {"Plate", "plate", "", false, false}}}};

    const float size = static_cast<float>(cells);
    const float height = static_cast<float>(kWallCells);
    for (int r = 0; r < rooms; ++r) {
        // The blue value tells the rooms' lightmaps apart. It is cut to a byte, so it wraps to 0
        // at room 106 and repeats after 256 rooms.
        level.lightmaps.push_back({r, tgaImage(64, 64, static_cast<unsigned char>(150 + r), 180, 200)});
        RoomBuilder room{level, geometry, {}, {}};
        room.mesh.key = r;
        // Noted before the grids are added, as the room's polygons are the ones appended from here
        // on.
        const int firstPolygon = static_cast<int>(geometry.polygons.size());
        // The floor's u runs along z and its v along x. The four walls follow, 4 cells high, with
        // normals pointing into the room.
        room.addGrid(V3(0, 0, 0), V3(0, 0, 1), V3(1, 0, 0), cells, cells, V3(0, 1, 0), 0, r);
        room.addGrid(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), cells, kWallCells, V3(0, 0, 1), 2, r);
        room.addGrid(V3(size, 0, size), V3(-1, 0, 0), V3(0, 1, 0), cells, kWallCells, V3(0, 0, -1), 2, r);
        room.addGrid(V3(0, 0, size), V3(0, 0, -1), V3(0, 1, 0), cells, kWallCells, V3(1, 0, 0), 2, r);
        room.addGrid(V3(size, 0, 0), V3(0, 0, 1), V3(0, 1, 0), cells, kWallCells, V3(-1, 0, 0), 2, r);
        const int polygonCount = static_cast<int>(geometry.polygons.size()) - firstPolygon;
        const int firstNode = static_cast<int>(geometry.nodes.size());
        std::vector<int> all(static_cast<std::size_t>(polygonCount));
        // The tree works with numbers from 0 within the room; firstPolygon in the tree record
        // leads back to the shared array.
        std::iota(all.begin(), all.end(), 0);
        room.split(std::move(all), firstNode);
        // The node count is known only after split has appended the whole tree, so the record
        // comes last.
        trees.push_back({firstPolygon, polygonCount, firstNode, static_cast<int>(geometry.nodes.size()) - firstNode});
        // The mesh is moved out, so nothing below may use room.mesh.
        level.staticMeshes.push_back(std::move(room.mesh));

        // The light is stored under this name and the room lists it by the same name, so the
        // string is made once and used for both.
        const std::os lamp = numbered("Lamp%02d", r);
        level.staticLights.push_back({{lamp, buildingTranslation(size / 2, height - 0.5f, size / 2), M43(), r, ""},
                                      M3(),
                                      {255, 220, 180, 255},
                                      0.0f,
                                      0.0f,
                                      0.5f,
                                      1.0f,
                                      size,
                                      1.0f,
                                      {}});
        RoomDesc desc;
        desc.key = r;
        desc.staticMeshes = {r};
        desc.staticLights = {lamp};
        desc.name = numbered("Room%02d", r);
        // Rooms stand in a row: the wall x = size of room r is the wall x = 0 of room r + 1.
        if (r > 0) {
            // The doorway is 2 wide and 2 high around the middle of the wall x = 0. Its
            // translation adds size to x, which carries that wall onto x = size of the room
            // before. The pair's name is the same format with the numbers swapped: R01toR00 is
            // paired with R00toR01.
            const std::os name = numbered("R%02dtoR%02d", r, r - 1);
            level.exits.push_back(
                {name,
                 {{0, 0, size / 2 + 1}, {0, 0, size / 2 - 1}, {0, 2, size / 2 - 1}, {0, 2, size / 2 + 1}},
                 V3(-1, 0, 0),
                 buildingTranslation(size, 0, 0),
                 r,
                 r - 1,
                 numbered("R%02dtoR%02d", r - 1, r),
                 {}});
            desc.exits.push_back(name);
        }
        // The last room has no exit onwards, so n rooms have 2 * (n - 1) exits and a single room
        // has none.
        if (r + 1 < rooms) {
            const std::os name = numbered("R%02dtoR%02d", r, r + 1);
            // The mirror of the exit above: on the wall x = size, with the opposite normal, the
            // outline run through the other way and a translation that takes size off x.
            level.exits.push_back(
                {name,
                 {{size, 0, size / 2 - 1}, {size, 0, size / 2 + 1}, {size, 2, size / 2 + 1}, {size, 2, size / 2 - 1}},
                 V3(1, 0, 0),
                 buildingTranslation(-size, 0, 0),
                 r,
                 r + 1,
                 numbered("R%02dtoR%02d", r + 1, r),
                 {}});
            desc.exits.push_back(name);
        }
        level.rooms.push_back(std::move(desc));
    }
    level.startpoints.push_back({{"Entry", buildingTranslation(1, 0, 1), M43(), 0, ""}, 2, {}});
}

} // namespace levelwriter
