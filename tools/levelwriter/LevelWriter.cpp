/*
 * Serialises level descriptions into a memory file field by field, and builds small levels to feed
 * those writers. The record writers nest: writeLevelRecord walks through the containers in the
 * order of their enum and calls a writer per entry, and these share helpers for lists, tables and
 * level objects. The import form puts the collision geometry in front and adds a tree to each room
 * and dynamic mesh. Nothing is checked or sorted on the way, so the order of the statements is the
 * layout of the file, and keys and numbers must already agree in the description.
 */
#include "tools/levelwriter/LevelWriter.h"

#include "O_MemoryFile.h"

namespace levelwriter {
namespace {
// Marks written ahead of certain counts and pairs: the first before a list, the second before a
// table, the third before a pair of category and material name. They are part of the byte stream,
// so a writer that drops one shifts all that follows.
constexpr int kTagList = 28;
constexpr int kTagTable = 31;
constexpr int kTagSecondTable = 37;

// Tag, count, then the texts. An empty list still writes its tag and a count of 0.
void writeTexts(O_MemoryFile& f, const Texts& texts)
{
    f.writeTag(kTagList);
    f << static_cast<int>(texts.size());
    for (const std::os& text : texts) {
        f << text;
    }
}

void writeInts(O_MemoryFile& f, const std::vector<int>& values)
{
    f.writeTag(kTagList);
    f << static_cast<int>(values.size());
    for (const int v : values) {
        f << v;
    }
}

// An entry may carry a key of its own; without one it goes by its object's name. Own keys let
// entries of different containers share an object name: the sample's trigger on Door1 is stored as
// "Door1.TRIGGER". The result refers into desc, so desc must outlive it.
template <class Desc> const std::os& keyOf(const Desc& desc)
{
    return desc.key ? *desc.key : desc.object.name;
}

// A named container: int count, then key and record per entry.
template <class Desc, class Write> void writeNamed(O_MemoryFile& f, const std::vector<Desc>& entries, Write write)
{
    // Unlike the tagged lists, a container starts with its bare count. The key is written here, so
    // the record writers passed in leave it out.
    f << static_cast<int>(entries.size());
    for (const Desc& e : entries) {
        f << keyOf(e);
        write(f, e);
    }
}

// Three parts in a fixed order: the texts run before, a table of texts per state, and the texts
// run after. Empty parts are written too, with a count of 0.
void writeHandler(O_MemoryFile& f, const FSMHandlerDesc& handler)
{
    writeTexts(f, handler.alwaysBefore);
    f.writeTag(kTagTable);
    f << static_cast<int>(handler.perState.size());
    for (const auto& [state, texts] : handler.perState) {
        f << state;
        writeTexts(f, texts);
    }
    writeTexts(f, handler.alwaysAfter);
}

void writeHandlerTable(O_MemoryFile& f, const FSMHandlerTableDesc& table)
{
    f.writeTag(kTagTable);
    f << static_cast<int>(table.size());
    // Entries go out in the order the table yields them; the key comes first, then the whole
    // handler.
    for (const auto& [key, handler] : table) {
        f << key;
        writeHandler(f, handler);
    }
}

M43 writerTranslation(float x, float y, float z)
{
    M43 m;
    m.t = V3(x, y, z);
    return m;
}
} // namespace

// Makes a one-coloured TGA picture in memory: 18 bytes of header and four bytes per pixel, so 2 x
// 2 pixels take 34 bytes. Width and height are stored as two bytes each, low byte first (300
// becomes 44 and 1), which limits both to 65535.
ImageDesc tgaImage(int width, int height, unsigned char blue, unsigned char green, unsigned char red,
                   unsigned char alpha)
{
    ImageDesc image;
    image.format = 1;
    // Header: no id, no colour map, uncompressed true colour, origin (0, 0), size, 32 bits, top-left origin
    // with 8 alpha bits.
    image.bytes = {0,
                   0,
                   2,
                   0,
                   0,
                   0,
                   0,
                   0,
                   0,
                   0,
                   0,
                   0,
                   static_cast<unsigned char>(width),
                   static_cast<unsigned char>(width >> 8),
                   static_cast<unsigned char>(height),
                   static_cast<unsigned char>(height >> 8),
                   32,
                   0x28};
    // TGA stores true colour pixels as blue, green, red, alpha, which is also the order of the
    // parameters.
    for (int i = 0; i < width * height; ++i) {
        image.bytes.insert(image.bytes.end(), {blue, green, red, alpha});
    }
    return image;
}

// The common start of the records placed in the level, from startpoints and lights to dynamic
// meshes. A change here changes all those records at once.
void writeLevelObject(O_MemoryFile& f, const LevelObjectDesc& object)
{
    f << object.name << object.transform << object.secondTransform << object.roomIndex << object.parentName;
}

// An own key of the startpoint isn't part of the record; writeNamed has already written it.
void writeStartpoint(O_MemoryFile& f, const StartpointDesc& startpoint)
{
    writeLevelObject(f, startpoint.object);
    f << startpoint.kind;
}

void writeTrigger(O_MemoryFile& f, const TriggerDesc& trigger)
{
    writeLevelObject(f, trigger.object);
    f << trigger.radius << trigger.activationKind;
}

// The default state is written by name, not by number, so it should be one of stateNames. The
// switch, send and other handlers share one table layout and are told apart just by their order.
void writeFSM(O_MemoryFile& f, const FSMDesc& fsm)
{
    writeLevelObject(f, fsm.object);
    writeTexts(f, fsm.stateNames);
    f << fsm.defaultState;
    writeHandler(f, fsm.onInit);
    writeHandlerTable(f, fsm.switchHandlers);
    writeHandlerTable(f, fsm.sendHandlers);
    writeHandlerTable(f, fsm.otherHandlers);
}

// The four text lists have the same form, so their order alone tells which event they belong to.
void writeCharacter(O_MemoryFile& f, const CharacterDesc& character)
{
    writeLevelObject(f, character.object);
    f << character.skinName;
    writeTexts(f, character.onInit);
    writeTexts(f, character.onDeath);
    writeTexts(f, character.onActivate);
    writeTexts(f, character.special);
}

void writeLevelItem(O_MemoryFile& f, const LevelItemDesc& item)
{
    writeLevelObject(f, item.object);
    f << item.itemName;
}

// The angles and the range are written in the order hotspot, falloff, range; all are plain floats,
// so a swap would go unnoticed in the stream.
void writeStaticLight(O_MemoryFile& f, const StaticLightDesc& light)
{
    writeLevelObject(f, light.object);
    f << light.orientation << light.colour << light.extra0 << light.extra1 << light.hotspotAngle << light.falloffAngle
      << light.falloffRange << light.intensity;
}

// A point light has no orientation or angles, and its container is keyed by number, so it doesn't
// go through writeNamed.
void writePointLight(O_MemoryFile& f, const PointLightDesc& light)
{
    writeLevelObject(f, light.object);
    f << light.colour << light.falloffRange << light.intensity;
}

// The outline is written as an unsigned count without a tag, while the index lists form a tagged
// list of tagged lists. {{0, 1}, {}} becomes tag, 2, then tag, 2, 0, 1, then tag, 0.
void writeExit(O_MemoryFile& f, const ExitDesc& exit)
{
    f << static_cast<unsigned>(exit.outline.size());
    for (const V3& point : exit.outline) {
        f << point;
    }
    f << exit.normal << exit.transform << exit.roomIndex << exit.destinationRoomIndex << exit.pairedExitName;
    f.writeTag(kTagList);
    f << static_cast<int>(exit.indexLists.size());
    for (const std::vector<int>& list : exit.indexLists) {
        writeInts(f, list);
    }
}

// Writes references, not contents: static meshes and point lights by number, the other members by
// their container keys. The tree is left to writeImportRoom, as plain level files don't hold one.
void writeRoom(O_MemoryFile& f, const RoomDesc& room)
{
    writeInts(f, room.staticMeshes);
    // The order of these pointers is the order in the file. The lists look alike there, so a swap
    // would still be well formed but put the names under the wrong kind.
    for (const Texts* names : {&room.staticLights, &room.exits, &room.startpoints, &room.fsms, &room.characters,
                               &room.triggers, &room.dynamicMeshes, &room.levelItems}) {
        writeTexts(f, *names);
    }
    writeInts(f, room.pointLights);
    f << room.name << room.properties;
}

void writeImage(O_MemoryFile& f, const ImageDesc& image)
{
    f << image.format << static_cast<int>(image.bytes.size());
    // An empty picture is just its format and a length of 0; the data pointer of an empty vector
    // may be null and isn't passed on.
    if (!image.bytes.empty()) {
        f.write(image.bytes.data(), static_cast<unsigned>(image.bytes.size()));
    }
}

// Pictures come first, then the two tables between numbers and names, then the categories with
// their materials. The two tables are written as given, so the caller has to keep them inverse to
// each other.
void writeMaterials(O_MemoryFile& f, const MaterialsDesc& materials)
{
    f << static_cast<int>(materials.images.size());
    for (const TextureImageDesc& image : materials.images) {
        f << image.key;
        writeImage(f, image.image);
    }
    f.writeTag(kTagTable);
    f << static_cast<int>(materials.indexTable.size());
    for (const auto& [index, names] : materials.indexTable) {
        f << index;
        f.writeTag(kTagSecondTable);
        f << names.category << names.material;
    }
    f.writeTag(kTagTable);
    f << static_cast<int>(materials.nameTable.size());
    // Here the pair is the key and the number the value, so the pair's tag comes first and the
    // index last, the reverse of the table above.
    for (const auto& [names, index] : materials.nameTable) {
        f.writeTag(kTagSecondTable);
        f << names.category << names.material << index;
    }
    f << static_cast<int>(materials.categories.size());
    for (const CategoryDesc& category : materials.categories) {
        f << category.key << static_cast<int>(category.materials.size());
        for (const MaterialDesc& m : category.materials) {
            f << m.key << m.textureName << m.alphaTextureName << m.alphaTest << m.adultContent;
        }
    }
}

// One list serves all the static meshes of a level and a second all the dynamic ones. Polygons
// refer to it by firstCorner, so entries must not be reordered or removed without renumbering
// them.
void writeCorners(O_MemoryFile& f, const std::vector<CornerDesc>& corners)
{
    f.writeTag(kTagList);
    f << static_cast<int>(corners.size());
    for (const CornerDesc& c : corners) {
        f << c.vertexIndex << c.textureCoordinate << c.lightmapCoordinate << c.adjacency << c.smooth;
    }
}

// The polygon's key isn't written here; writeStaticMesh puts it in front of the record.
void writePolygon(O_MemoryFile& f, const PolygonDesc& p)
{
    f << p.firstCorner << p.cornerCount << p.vector << p.templateKind << p.materialIndex << p.lightmapIndex
      << p.maxEdgeLength << p.maxAngle << p.curved;
}

// The layout mixes forms: vertices have an unsigned count without a tag, normals a tagged list,
// polygons a bare count with keys, and the vector map a tagged table. The mesh's own key is left
// to the caller, and the corners stand outside the record.
void writeStaticMesh(O_MemoryFile& f, const StaticMeshDesc& mesh)
{
    f << static_cast<unsigned>(mesh.vertices.size());
    for (const V3& v : mesh.vertices) {
        f << v;
    }
    f.writeTag(kTagList);
    f << static_cast<int>(mesh.normals.size());
    for (const V3& n : mesh.normals) {
        f << n;
    }
    f << mesh.transform;
    f << static_cast<int>(mesh.polygons.size());
    for (const PolygonDesc& p : mesh.polygons) {
        f << p.key;
        writePolygon(f, p);
    }
    f.writeTag(kTagTable);
    f << static_cast<int>(mesh.vectorMap.size());
    for (const auto& [key, value] : mesh.vectorMap) {
        f << key << value;
    }
}

void writeCollisionPolygon(O_MemoryFile& f, const CollisionPolygonDesc& p)
{
    f << p.firstVertex << p.vertexCount << p.meshPolygonKey << p.staticMeshKey << p.normal << p.planePoint;
}

// Both sides are written in full, front before back, even when a side has no entries and no child,
// so a node has a fixed number of fields.
void writeTreeNode(O_MemoryFile& f, const TreeNodeDesc& n)
{
    f << n.normal << n.point;
    for (const TreeSideDesc* side : {&n.front, &n.back}) {
        f << side->firstEntry << side->entryCount << side->childNode;
    }
}

// A tree is just two ranges, polygons and nodes, in the arrays that writeGeometry stores for the
// whole level.
void writeTree(O_MemoryFile& f, const TreeDesc& t)
{
    f << t.firstPolygon << t.polygonCount << t.firstNode << t.nodeCount;
}

// Four tagged lists in a fixed order. Polygons point into the vertices and node sides into the
// indices, so the arrays belong together and must come from the same build as the trees.
void writeGeometry(O_MemoryFile& f, const GeometryDesc& g)
{
    f.writeTag(kTagList);
    f << static_cast<int>(g.vertices.size());
    for (const V3& v : g.vertices) {
        f << v;
    }
    f.writeTag(kTagList);
    f << static_cast<int>(g.polygons.size());
    for (const CollisionPolygonDesc& p : g.polygons) {
        writeCollisionPolygon(f, p);
    }
    f.writeTag(kTagList);
    f << static_cast<int>(g.nodes.size());
    for (const TreeNodeDesc& n : g.nodes) {
        writeTreeNode(f, n);
    }
    writeInts(f, g.indices);
}

// Just the channel count and the number of samples are stored, not the length of a sample. So each
// sample should hold exactly as many values as channels says, or the values after it are out of
// step.
void writeCurve(O_MemoryFile& f, const CurveDesc& curve)
{
    f << curve.id << curve.version << curve.channels << static_cast<int>(curve.samples.size());
    for (const std::vector<float>& sample : curve.samples) {
        for (const float value : sample) {
            f << value;
        }
    }
}

// Messages are grouped by moment: at the start, back at the start, and at the end. The path curve
// goes before the rotation curve, and both have the same form.
void writeAnimation(O_MemoryFile& f, const AnimationDesc& a)
{
    f << a.duration << a.start << a.end;
    writeTexts(f, a.startMessages);
    writeTexts(f, a.backAtStartMessages);
    writeTexts(f, a.endMessages);
    writeCurve(f, a.pathCurve);
    writeCurve(f, a.rotationCurve);
}

// The mesh record comes before the object's name and transforms, unlike in the other named
// records, which begin with the object.
void writeDynamicMesh(O_MemoryFile& f, const DynamicMeshDesc& mesh)
{
    writeStaticMesh(f, mesh.mesh);
    writeLevelObject(f, mesh.object);
    f << static_cast<int>(mesh.animations.size());
    for (const AnimationDesc& animation : mesh.animations) {
        f << animation.key;
        writeAnimation(f, animation);
    }
    // The flags are written in this order whatever their order in the struct, so the list here is
    // what fixes the layout.
    const DynamicMeshFlags& d = mesh.flags;
    f << d.charactersCollide << d.projectilesCollide << d.setsCollisionGroup << d.continuousUpdate
      << d.keepsDefaultCollisionGroup << d.probesCollide;
}

// A plain room record with its tree appended, so the two forms differ just at the end.
void writeImportRoom(O_MemoryFile& f, const RoomDesc& room)
{
    writeRoom(f, room);
    writeTree(f, room.tree);
}

// Has the same parameters as writeDynamicMesh, so that writeLevelRecord can choose between the two
// and hand either to writeNamed.
void writeImportDynamicMesh(O_MemoryFile& f, const DynamicMeshDesc& mesh)
{
    writeDynamicMesh(f, mesh);
    writeTree(f, mesh.tree);
}

namespace {
// Declared ahead, as the public functions below share this one body, which is defined after them.
void writeLevelRecord(O_MemoryFile& f, const LevelDesc& level, Container stop, bool withTrees);
} // namespace

// End as the stop lets all the containers through.
void writeLevel(O_MemoryFile& f, const LevelDesc& level)
{
    writeLevelRecord(f, level, Container::End, false);
}

// Writes the version and the containers before stop, and leaves stop itself out, which gives a
// file that breaks off at a container boundary.
void writeLevelHead(O_MemoryFile& f, const LevelDesc& level, Container stop)
{
    writeLevelRecord(f, level, stop, false);
}

// The full import file is the head written up to End, so both forms come from the same code.
void writeImportLevel(O_MemoryFile& f, const LevelDesc& level, const GeometryDesc& geometry)
{
    writeImportLevelHead(f, level, geometry, Container::End);
}

void writeImportLevelHead(O_MemoryFile& f, const LevelDesc& level, const GeometryDesc& geometry, Container stop)
{
    // The geometry stands before even the version number, so an import file doesn't start like a
    // plain level file.
    writeGeometry(f, geometry);
    writeLevelRecord(f, level, stop, true);
}

namespace {
void writeLevelRecord(O_MemoryFile& f, const LevelDesc& level, Container stop, bool withTrees)
{
    f << level.version;
    // The enum values, not the order of the cases, decide the order in the file. A new container
    // needs its value at the right place before End as well as a case here. A stop of value 0
    // leaves just the version.
    for (int c = 0; c < static_cast<int>(stop); ++c) {
        switch (static_cast<Container>(c)) {
        case Container::Materials:
            writeMaterials(f, level.materials);
            break;
        case Container::Lightmaps:
            f << static_cast<int>(level.lightmaps.size());
            for (const LightmapDesc& lightmap : level.lightmaps) {
                f << lightmap.key;
                writeImage(f, lightmap.image);
            }
            break;
        case Container::Exits:
            f << static_cast<int>(level.exits.size());
            for (const ExitDesc& exit : level.exits) {
                f << exit.key;
                writeExit(f, exit);
            }
            break;
        case Container::StaticMeshes:
            // The shared corners precede the meshes whose polygons point into them, and they are
            // written even when there are no meshes.
            writeCorners(f, level.staticMeshCorners);
            f << static_cast<int>(level.staticMeshes.size());
            for (const StaticMeshDesc& mesh : level.staticMeshes) {
                f << mesh.key;
                writeStaticMesh(f, mesh);
            }
            break;
        case Container::StaticLights:
            writeNamed(f, level.staticLights, writeStaticLight);
            break;
        case Container::Startpoints:
            writeNamed(f, level.startpoints, writeStartpoint);
            break;
        case Container::FSMs:
            writeNamed(f, level.fsms, writeFSM);
            break;
        case Container::Characters:
            writeNamed(f, level.characters, writeCharacter);
            break;
        case Container::Triggers:
            writeNamed(f, level.triggers, writeTrigger);
            break;
        case Container::DynamicMeshes:
            writeCorners(f, level.dynamicMeshCorners);
            // Both functions have the same signature, so the conditional gives one function
            // pointer for writeNamed. Trees go in for the import form only.
            writeNamed(f, level.dynamicMeshes, withTrees ? writeImportDynamicMesh : writeDynamicMesh);
            break;
        case Container::LevelItems:
            writeNamed(f, level.levelItems, writeLevelItem);
            break;
        case Container::PointLights:
            // Keyed by number like rooms and lightmaps, so the loop writes the key itself rather
            // than through keyOf.
            f << static_cast<int>(level.pointLights.size());
            for (const PointLightDesc& light : level.pointLights) {
                f << light.key;
                writePointLight(f, light);
            }
            break;
        case Container::Rooms:
            f << static_cast<int>(level.rooms.size());
            for (const RoomDesc& room : level.rooms) {
                f << room.key;
                if (withTrees) {
                    writeImportRoom(f, room);
                } else {
                    writeRoom(f, room);
                }
            }
            break;
        case Container::End:
            break;
        }
    }
}
} // namespace

namespace {
// A floor of two triangles from (0, 0, 0) to (size, 0, size), its corners appended to the store.
StaticMeshDesc floorMesh(int key, float size, std::vector<CornerDesc>& corners, int materialIndex)
{
    // Adds six corners to the shared list and a mesh of four vertices and two triangles pointing
    // at them. The mesh is of use only together with the list it was built on.
    StaticMeshDesc mesh;
    mesh.key = key;
    mesh.vertices = {{0, 0, 0}, {0, 0, size}, {size, 0, size}, {size, 0, 0}};
    mesh.normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    // Corner numbers count through the shared list: for a second floor in the same list first is
    // 6, and its triangles start at 6 and 9.
    const int first = static_cast<int>(corners.size());
    // Triangles 0-1-2 and 0-2-3 meet on the diagonal: edge 2 of the first, edge 0 of the second.
    corners.push_back({.vertexIndex = 0, .textureCoordinate = {0, 0}, .lightmapCoordinate = {0, 0}});
    corners.push_back({.vertexIndex = 1, .textureCoordinate = {0, 1}, .lightmapCoordinate = {0, 1}});
    // Adjacency packs the neighbour's edge from bit 24 upwards and its polygon number below: 1u is
    // edge 0 of polygon 1. Corners on the outer edges keep the default value.
    corners.push_back(
        {.vertexIndex = 2, .textureCoordinate = {1, 1}, .lightmapCoordinate = {1, 1}, .adjacency = 1u, .smooth = 1});
    // The way back across the diagonal: edge 2 of polygon 0. Both ends must be changed together,
    // or the two triangles disagree about their shared edge.
    corners.push_back(
        {.vertexIndex = 0, .textureCoordinate = {0, 0}, .lightmapCoordinate = {0, 0}, .adjacency = (2u << 24) | 0u});
    corners.push_back({.vertexIndex = 2, .textureCoordinate = {1, 1}, .lightmapCoordinate = {1, 1}});
    corners.push_back({.vertexIndex = 3, .textureCoordinate = {1, 0}, .lightmapCoordinate = {1, 0}});
    // The loop number is the key, picks the three corners and sets curved, so the two triangles
    // cover both values of that field.
    for (int t = 0; t < 2; ++t) {
        mesh.polygons.push_back({.key = t,
                                 .firstCorner = first + 3 * t,
                                 .cornerCount = 3,
                                 .vector = {0, 1, 0},
                                 .templateKind = 2,
                                 .materialIndex = materialIndex,
                                 .lightmapIndex = 0,
                                 .maxEdgeLength = 4.0f,
                                 .maxAngle = 0.5f,
                                 .curved = t});
    }
    mesh.vectorMap = {{0, {0, 1, 0}}};
    return mesh;
}
} // namespace

// Builds two rooms, a cellar and a hall, with at least one entry in each container, so that a
// written file has all the record kinds. Entries refer to each other by key, name and room number,
// and those strings are typed out by hand; renaming one means changing it in the room lists and
// paired exits too.
LevelDesc makeSampleLevel()
{
    LevelDesc level;

    // Materials of two categories of the sample shared database, their pictures and one lightmap.
    level.materials.images = {{"floor", tgaImage(2, 2, 90, 90, 90)},
                              {"grate", tgaImage(1, 1, 40, 40, 40)},
                              {"gratealpha", tgaImage(1, 1, 0, 0, 0, 100)}};
    level.materials.indexTable = {{0, {"concrete", "Floor"}}, {1, {"metal", "Grate"}}};
    level.materials.nameTable = {{{"concrete", "Floor"}, 0}, {{"metal", "Grate"}, 1}};
    level.materials.categories = {{"concrete", {{"Floor", "floor", "", false, false}}},
                                  {"metal", {{"Grate", "grate", "gratealpha", true, false}}}};
    level.lightmaps = {{0, tgaImage(2, 2, 200, 200, 200)}};
    // The list is evaluated left to right, so the first floor takes corners 0 to 5 and the second
    // 6 to 11. The keys 0 and 1 are what the rooms list as their static meshes.
    level.staticMeshes = {floorMesh(0, 10.0f, level.staticMeshCorners, 0),
                          floorMesh(1, 6.0f, level.staticMeshCorners, 1)};
    level.staticLights = {{{"Lamp", writerTranslation(5, 3, 5), M43(), 0, ""},
                           M3(),
                           {255, 200, 150, 255},
                           0.0f,
                           0.0f,
                           0.5f,
                           1.0f,
                           12.0f,
                           1.5f,
                           {}}};
    // Referred to by its number 0 from the hall's list, not by the name Bulb.
    level.pointLights = {{0, {"Bulb", writerTranslation(3, 2, 3), M43(), 1, ""}, {255, 255, 255, 255}, 6.0f, 1.0f}};
    // The third list is left empty on purpose of coverage: a character record then holds both
    // filled and empty text lists.
    level.characters = {{{"Guard", writerTranslation(4, 0, 4), M43(), 1, ""},
                         "Thug",
                         {"Guard->C_SetAlerted(0);"},
                         {"Door1->FSM_Switch(Open);"},
                         {},
                         {"Guard->C_Say(Halt);"},
                         {}}};
    level.levelItems = {{{"Medkit", writerTranslation(1, 0, 8), M43(), 0, ""}, "Health", {}}};

    // Room 0 and room 1 meet at the plane x = 10 of room 0, which is x = 0 of room 1.
    M43 toHall = writerTranslation(-10.0f, 0.0f, 0.0f);
    // The two translations undo each other: (10, 0, 1) in the cellar becomes (0, 0, 1) in the hall
    // and comes back by adding 10.
    M43 toCellar = writerTranslation(10.0f, 0.0f, 0.0f);
    const std::vector<V3> doorway{{10, 0, -1}, {10, 0, 1}, {10, 2, 1}, {10, 2, -1}};
    // One index list is filled and one empty, while the other exit has none, so the nested lists
    // are written in all three forms.
    level.exits.push_back({"CellarToHall", doorway, V3(1, 0, 0), toHall, 0, 1, "HallToCellar", {{0, 1}, {}}});
    // The same doorway in the hall's frame, shifted by -10 in x and run through the other way
    // round, with the opposite normal. Each exit names the other as its pair.
    level.exits.push_back({"HallToCellar",
                           {{0, 0, 1}, {0, 0, -1}, {0, 2, -1}, {0, 2, 1}},
                           V3(-1, 0, 0),
                           toCellar,
                           1,
                           0,
                           "CellarToHall",
                           {}});

    // The three startpoints have different kinds, and just the first lies in room 0.
    level.startpoints.push_back({{"Entry", writerTranslation(1, 0, 1), M43(), 0, ""}, 2, {}});
    level.startpoints.push_back({{"Guardpost", writerTranslation(3, 0, 2), M43(), 1, ""}, 1, {}});
    level.startpoints.push_back({{"Marker", writerTranslation(2, 0, 0), M43(), 1, ""}, 0, {}});

    FSMDesc door;
    // The second transform differs from the first by half a unit in y, so a mix-up of the two
    // shows in the file.
    door.object = {"Door1", writerTranslation(9, 0, 0), writerTranslation(9, 0.5f, 0), 0, ""};
    door.stateNames = {"Closed", "Open"};
    door.defaultState = "Closed";
    door.onInit.alwaysBefore = {"Door1->DO_Hide();"};
    door.onInit.perState = {{"Closed", {"Door1.DO->DO_Animate(Close);"}}};
    // This handler fills all three parts, before, per state and after, and so covers the whole
    // handler layout.
    FSMHandlerDesc toOpen;
    toOpen.alwaysBefore = {"A_PlaySound(DoorCreak);"};
    toOpen.perState = {{"Closed", {"Lift.DO->FSM_Send(Go);"}}};
    toOpen.alwaysAfter = {"HUD_Tip(DoorOpened);"};
    door.switchHandlers = {{"Open", toOpen}};
    // The door has switch and other handlers and the lift has a send handler, so each of the three
    // tables is filled once and empty at least once.
    door.otherHandlers = {{"T_Activate", {{"Door1->FSM_Switch(Open);"}, {}, {}}}};
    FSMDesc lift;
    lift.object = {"Lift", writerTranslation(2, 0, 3), M43(), 1, ""};
    lift.stateNames = {"Down", "Up"};
    lift.defaultState = "Down";
    lift.sendHandlers = {{"Go", {{"Lift->FSM_Randomize();"}, {}, {}}}};
    level.fsms = {door, lift};

    // The object is called Door1 like the state machine above. The trigger therefore has a key of
    // its own, and that key is what the cellar lists.
    level.triggers.push_back({{"Door1", writerTranslation(9, 1, 0), M43(), 0, ""}, 1.5f, 0, std::os("Door1.TRIGGER")});

    DynamicMeshDesc liftMesh;
    liftMesh.object = {"Lift", writerTranslation(2, 0, 3), M43(), 1, ""};
    liftMesh.flags.charactersCollide = true;
    liftMesh.flags.projectilesCollide = true;
    liftMesh.flags.probesCollide = true;
    // Again a key of its own, as the state machine Lift has the same object name; the hall lists
    // the mesh as Lift.DO.
    liftMesh.key = std::os("Lift.DO");
    // The corners go into the dynamic list, which starts empty, so this mesh's numbers begin at 0
    // apart from those of the static meshes.
    liftMesh.mesh = floorMesh(0, 2.0f, level.dynamicMeshCorners, 1);
    // Up: four units along y while turning a quarter around y; down: back again.
    const M43 low = writerTranslation(2, 0, 3);
    // Nine rotation values, then the position (2, 4, 3), four above low. The animations use the
    // same two transforms in opposite order.
    M43 high(0, 0, -1, 0, 1, 0, 1, 0, 0, 2, 4, 3);
    // The path curve ends at 4, the distance between the two transforms, and the rotation curve
    // ends at 1.
    liftMesh.animations.push_back({"Down",
                                   2.0f,
                                   high,
                                   low,
                                   {"Lift->A_Play(Hum);"},
                                   {},
                                   {"Lift->A_Stop(Hum);"},
                                   {1, {{0.0f}, {1.0f}, {4.0f}}},
                                   {1, {{0.0f}, {1.0f}}}});
    // The stop message sits in the back-at-start list here and in the end list of Down, so both
    // lists occur filled and empty.
    liftMesh.animations.push_back({"Up",
                                   2.0f,
                                   low,
                                   high,
                                   {"Lift->A_Play(Hum);"},
                                   {"Lift->A_Stop(Hum);"},
                                   {},
                                   {1, {{0.0f}, {3.0f}, {4.0f}}},
                                   {1, {{0.0f}, {1.0f}}}});
    level.dynamicMeshes.push_back(liftMesh);

    // A room's lists must match the room numbers stored in the entries themselves: the cellar
    // lists what was given room 0, the hall what was given room 1.
    RoomDesc cellar;
    cellar.key = 0;
    cellar.exits = {"CellarToHall"};
    cellar.startpoints = {"Entry"};
    cellar.fsms = {"Door1"};
    cellar.triggers = {"Door1.TRIGGER"};
    cellar.staticMeshes = {0};
    cellar.staticLights = {"Lamp"};
    cellar.levelItems = {"Medkit"};
    cellar.name = "Cellar";
    cellar.properties = 2.5f;
    RoomDesc hall;
    hall.key = 1;
    hall.exits = {"HallToCellar"};
    hall.startpoints = {"Guardpost", "Marker"};
    hall.fsms = {"Lift"};
    hall.dynamicMeshes = {"Lift.DO"};
    hall.staticMeshes = {1};
    hall.characters = {"Guard"};
    hall.pointLights = {0};
    hall.name = "Hall";
    level.rooms = {cellar, hall};
    return level;
}

namespace {
// The two triangles of a floor mesh made by floorMesh as collision polygons under a one-node tree of their own.
TreeDesc addFloorCollision(GeometryDesc& geometry, const StaticMeshDesc& mesh, int staticMeshKey)
{
    // Taken before anything is appended, so the current sizes are the numbers of this tree's first
    // polygon and node. The counts 2 and 1 are fixed by what follows.
    const TreeDesc tree{static_cast<int>(geometry.polygons.size()), 2, static_cast<int>(geometry.nodes.size()), 1};
    const int firstEntry = static_cast<int>(geometry.indices.size());
    const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int t = 0; t < 2; ++t) {
        // The record notes where its vertices will start and so precedes the inner loop. The two
        // triangles get copies of their corners, six vertices for a floor of four.
        geometry.polygons.push_back({static_cast<int>(geometry.vertices.size()), 3, mesh.polygons[t].key, staticMeshKey,
                                     V3(0.0f, 1.0f, 0.0f), mesh.vertices[0]});
        for (const int v : triangles[t]) {
            geometry.vertices.push_back(mesh.vertices[static_cast<std::size_t>(v)]);
        }
        // The entry is the polygon's number within its tree, 0 or 1, not its position in the array
        // of all polygons.
        geometry.indices.push_back(t);
    }
    // The floors lie at y = 0, so the node's plane through the origin holds both triangles. Their
    // normals agree with the plane's, which puts both entries on the front side; the back side
    // stays empty and there are no children.
    geometry.nodes.push_back({V3(0.0f, 1.0f, 0.0f), V3(), {firstEntry, 2, -1}, {}});
    return tree;
}
} // namespace

// Adds collision data to the sample level: a tree per room from its floor and one per dynamic
// mesh, all in the one geometry. Level and geometry must be written together, since the trees hold
// positions in it.
LevelDesc makeSampleImportLevel(GeometryDesc& geometry)
{
    LevelDesc level = makeSampleLevel();
    geometry = GeometryDesc();
    for (RoomDesc& room : level.rooms) {
        for (const StaticMeshDesc& mesh : level.staticMeshes) {
            // A room's tree covers just its first static mesh, and front() needs that list to have
            // an entry. The sample's rooms have exactly one mesh each.
            if (mesh.key == room.staticMeshes.front()) {
                room.tree = addFloorCollision(geometry, mesh, mesh.key);
            }
        }
    }
    for (DynamicMeshDesc& mesh : level.dynamicMeshes) {
        // A static mesh key of -1, as these polygons belong to a dynamic mesh; the vertices stay
        // in the mesh's own frame.
        mesh.tree = addFloorCollision(geometry, mesh.mesh, -1);
    }
    return level;
}

// Builds a single room with a flat floor of columns x rows unit cells, two triangles each, under
// one tree node that lists them all. The size of the level grows with the arguments while its
// structure stays the same: 2 x 1 cells give 6 mesh vertices, 4 triangles and 12 corners.
void makeGridLevel(int columns, int rows, LevelDesc& level, GeometryDesc& geometry, TreeDesc& tree)
{
    level = LevelDesc();
    geometry = GeometryDesc();
    StaticMeshDesc mesh;
    // Vertices lie row by row along x, columns + 1 to a row: with columns = 2, vertexAt(1, 1) is
    // 4.
    const auto vertexAt = [columns](int x, int z) { return z * (columns + 1) + x; };
    for (int z = 0; z <= rows; ++z) {
        for (int x = 0; x <= columns; ++x) {
            mesh.vertices.push_back(V3(static_cast<float>(x), 0.0f, static_cast<float>(z)));
            mesh.normals.push_back(V3(0.0f, 1.0f, 0.0f));
        }
    }
    // The collision polygons append their own vertices after this copy, so for 2 x 1 cells their
    // first vertices are 6, 9, 12 and 15.
    geometry.vertices = mesh.vertices;
    for (int z = 0; z < rows; ++z) {
        for (int x = 0; x < columns; ++x) {
            const int a = vertexAt(x, z);
            const int b = vertexAt(x, z + 1);
            const int c = vertexAt(x + 1, z + 1);
            const int d = vertexAt(x + 1, z);
            // The number of the cell's first triangle, which is 2 * (z * columns + x). The second
            // is first + 1, and both are used for keys, adjacency and index entries.
            const int first = static_cast<int>(mesh.polygons.size());
            // Triangle a-b-c and triangle a-c-d share the diagonal: edge 2 of the first, edge 0 of the second.
            const int corner = static_cast<int>(level.staticMeshCorners.size());
            level.staticMeshCorners.push_back({.vertexIndex = a});
            level.staticMeshCorners.push_back({.vertexIndex = b});
            // The edge number starts at bit 24, so polygon numbers have to stay below 16777216 to
            // leave it intact.
            level.staticMeshCorners.push_back({.vertexIndex = c, .adjacency = static_cast<unsigned>(first + 1)});
            level.staticMeshCorners.push_back(
                {.vertexIndex = a, .adjacency = (2u << 24) | static_cast<unsigned>(first)});
            level.staticMeshCorners.push_back({.vertexIndex = c});
            level.staticMeshCorners.push_back({.vertexIndex = d});
            for (int t = 0; t < 2; ++t) {
                mesh.polygons.push_back({.key = first + t,
                                         .firstCorner = corner + 3 * t,
                                         .cornerCount = 3,
                                         .templateKind = 1,
                                         .materialIndex = 0,
                                         .lightmapIndex = 0});
                const int vertices[2][3] = {{a, b, c}, {a, c, d}};
                // The key is the same number as the collision polygon's position, and 0 is the key
                // of the one static mesh, which keeps its default position in the list.
                geometry.polygons.push_back({static_cast<int>(geometry.vertices.size()), 3, first + t, 0,
                                             V3(0.0f, 1.0f, 0.0f), mesh.vertices[static_cast<std::size_t>(a)]});
                for (const int v : vertices[t]) {
                    geometry.vertices.push_back(mesh.vertices[static_cast<std::size_t>(v)]);
                }
                // The tree starts at polygon 0, so numbers within the tree and in the array are
                // the same here.
                geometry.indices.push_back(first + t);
            }
        }
    }
    // Moved only now, since the loops above still read the vertices and the polygon count from
    // mesh.
    level.staticMeshes.push_back(std::move(mesh));
    const int polygonCount = static_cast<int>(geometry.polygons.size());
    // All triangles lie in the plane y = 0 and face up, so one node is enough: its front side
    // takes the entries from 0 to polygonCount - 1, and -1 means no child.
    geometry.nodes.push_back({V3(0.0f, 1.0f, 0.0f), V3(), {0, polygonCount, -1}, {}});
    tree = {0, polygonCount, 0, 1};

    RoomDesc room;
    room.key = 0;
    room.staticMeshes = {0};
    room.name = "Grid";
    level.rooms.push_back(room);
}

} // namespace levelwriter
