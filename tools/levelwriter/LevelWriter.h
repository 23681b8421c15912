#pragma once

// Writes level files from plain descriptions, value by value with the memory file's operators, without the
// level database's own code: tests build levels (and broken ones) in code and compare what the database
// reads with what was described; generators write sample levels and fuzzer seeds with it.
//
// Entries are written in the order given. The database writes each container in key order, so a description
// whose entries are already in key order (names case-insensitively) round-trips byte for byte.

#include "M_Matrix3Template.h"
#include "M_Matrix4x3Template.h"
#include "M_Vector2Template.h"
#include "M_Vector3Template.h"
#include "M_Vector4Template.h"
#include "O_String.h"

#include <optional>
#include <utility>
#include <vector>

class O_MemoryFile;

namespace levelwriter {

using V2 = M_Vector2Template<float>;
using V3 = M_Vector3Template<float>;
using V4 = M_Vector4Template<float>;
using M3 = M_Matrix3Template<float>;
using M43 = M_Matrix4x3Template<float>;
using Texts = std::ov<std::os>;

// The fields every placed record starts with.
struct LevelObjectDesc
{
    std::os name{};
    M43 transform{};
    M43 secondTransform{};
    int roomIndex = -1;
    std::os parentName{};
};

// Named entries are keyed by their object's name unless key is given.
struct StartpointDesc
{
    LevelObjectDesc object{};
    int kind = -1;
    std::optional<std::os> key{};
};

struct TriggerDesc
{
    LevelObjectDesc object{};
    float radius = 0.0f;
    int activationKind = -1;
    std::optional<std::os> key{};
};

struct FSMHandlerDesc
{
    Texts alwaysBefore{};
    std::vector<std::pair<std::os, Texts>> perState{};
    Texts alwaysAfter{};
};

using FSMHandlerTableDesc = std::vector<std::pair<std::os, FSMHandlerDesc>>;

struct FSMDesc
{
    LevelObjectDesc object{};
    Texts stateNames{};
    std::os defaultState{};
    FSMHandlerDesc onInit{};
    FSMHandlerTableDesc switchHandlers{};
    FSMHandlerTableDesc sendHandlers{};
    FSMHandlerTableDesc otherHandlers{};
    std::optional<std::os> key{};
};

struct CharacterDesc
{
    LevelObjectDesc object{};
    std::os skinName{};
    Texts onInit{};
    Texts onDeath{};
    Texts onActivate{};
    Texts special{};
    std::optional<std::os> key{};
};

struct LevelItemDesc
{
    LevelObjectDesc object{};
    std::os itemName{};
    std::optional<std::os> key{};
};

struct StaticLightDesc
{
    LevelObjectDesc object{};
    M3 orientation{};
    V4 colour{0.0f, 0.0f, 0.0f, 255.0f};
    float extra0 = 0.0f;
    float extra1 = 0.0f;
    float hotspotAngle = 0.0f;
    float falloffAngle = 0.0f;
    float falloffRange = 0.0f;
    float intensity = 1.0f;
    std::optional<std::os> key{};
};

struct PointLightDesc
{
    int key = 0;
    LevelObjectDesc object{};
    V4 colour{0.0f, 0.0f, 0.0f, 255.0f};
    float falloffRange = 0.0f;
    float intensity = 1.0f;
};

struct ExitDesc
{
    std::os key{};
    std::vector<V3> outline{};
    V3 normal{};
    M43 transform{};
    int roomIndex = -1;
    int destinationRoomIndex = -1;
    std::os pairedExitName{};
    std::vector<std::vector<int>> indexLists{};
};

// A collision tree description: ranges into the geometry's polygons and nodes.
struct TreeDesc
{
    int firstPolygon = -1;
    int polygonCount = 0;
    int firstNode = -1;
    int nodeCount = 0;
};

struct RoomDesc
{
    int key = 0;
    std::vector<int> staticMeshes{};
    Texts staticLights{};
    Texts exits{};
    Texts startpoints{};
    Texts fsms{};
    Texts characters{};
    Texts triggers{};
    Texts dynamicMeshes{};
    Texts levelItems{};
    std::vector<int> pointLights{};
    std::os name{};
    float properties = 1.0f;
    TreeDesc tree{}; // written after the room in the import layout only
};

struct ImageDesc
{
    unsigned format = 0;
    std::vector<unsigned char> bytes{};
};

// An uncompressed 32-bit TGA picture of one colour (the graphics library's format code 1).
ImageDesc tgaImage(int width, int height, unsigned char blue, unsigned char green, unsigned char red,
                   unsigned char alpha = 255);

struct TextureImageDesc
{
    std::os key{};
    ImageDesc image{};
};

struct LightmapDesc
{
    int key = 0;
    ImageDesc image{};
};

struct MaterialDesc
{
    std::os key{};
    std::os textureName{};
    std::os alphaTextureName{};
    bool alphaTest = false;
    bool adultContent = false;
};

struct CategoryDesc
{
    std::os key{};
    std::vector<MaterialDesc> materials{};
};

struct MaterialNames
{
    std::os category{};
    std::os material{};
};

struct MaterialsDesc
{
    std::vector<TextureImageDesc> images{};
    std::vector<std::pair<int, MaterialNames>> indexTable{};
    std::vector<std::pair<MaterialNames, int>> nameTable{};
    std::vector<CategoryDesc> categories{};
};

struct CornerDesc
{
    int vertexIndex = 0;
    V2 textureCoordinate{};
    V2 lightmapCoordinate{};
    unsigned adjacency = 0xFFFFFFFFu;
    unsigned char smooth = 0;
};

struct PolygonDesc
{
    int key = 0;
    int firstCorner = -1;
    int cornerCount = 0;
    V3 vector{};
    unsigned templateKind = 0;
    int materialIndex = -1;
    int lightmapIndex = -1;
    float maxEdgeLength = 0.0f;
    float maxAngle = 0.0f;
    int curved = 0;
};

struct StaticMeshDesc
{
    int key = 0; // in the level's static-mesh container; unused inside a dynamic mesh
    std::vector<V3> vertices{};
    std::vector<V3> normals{};
    M43 transform{};
    std::vector<PolygonDesc> polygons{};
    std::vector<std::pair<int, V3>> vectorMap{};
};

struct DynamicMeshFlags
{
    bool charactersCollide = false;
    bool projectilesCollide = false;
    bool setsCollisionGroup = false;
    bool continuousUpdate = false;
    bool keepsDefaultCollisionGroup = false;
    bool probesCollide = false;
};

// A value curve block: samples sample-major, each with one value per channel.
struct CurveDesc
{
    int channels = 1;
    std::vector<std::vector<float>> samples{{0.0f}, {1.0f}};
    int id = 0x71;
    int version = 3;
};

struct AnimationDesc
{
    std::os key{};
    float duration = 1.0f;
    M43 start{};
    M43 end{};
    Texts startMessages{};
    Texts backAtStartMessages{};
    Texts endMessages{};
    CurveDesc pathCurve{};
    CurveDesc rotationCurve{};
};

struct DynamicMeshDesc
{
    StaticMeshDesc mesh{};
    LevelObjectDesc object{};
    std::vector<AnimationDesc> animations{};
    DynamicMeshFlags flags{};
    std::optional<std::os> key{};
    TreeDesc tree{}; // written after the mesh in the import layout only
};

struct LevelDesc
{
    int version = 32;
    MaterialsDesc materials{};
    std::vector<LightmapDesc> lightmaps{};
    std::vector<ExitDesc> exits{};
    std::vector<CornerDesc> staticMeshCorners{};
    std::vector<StaticMeshDesc> staticMeshes{};
    std::vector<StaticLightDesc> staticLights{};
    std::vector<StartpointDesc> startpoints{};
    std::vector<FSMDesc> fsms{};
    std::vector<CharacterDesc> characters{};
    std::vector<TriggerDesc> triggers{};
    std::vector<CornerDesc> dynamicMeshCorners{};
    std::vector<DynamicMeshDesc> dynamicMeshes{};
    std::vector<LevelItemDesc> levelItems{};
    std::vector<PointLightDesc> pointLights{};
    std::vector<RoomDesc> rooms{};
};

// The collision geometry that the importer reads in front of the level record.
struct CollisionPolygonDesc
{
    int firstVertex = 0;
    int vertexCount = 0;
    int meshPolygonKey = -1;
    int staticMeshKey = -1;
    V3 normal{};
    V3 planePoint{};
};

struct TreeSideDesc
{
    int firstEntry = -1;
    int entryCount = 0;
    int childNode = -1;
};

struct TreeNodeDesc
{
    V3 normal{0.0f, 1.0f, 0.0f};
    V3 point{};
    TreeSideDesc front{};
    TreeSideDesc back{};
};

struct GeometryDesc
{
    std::vector<V3> vertices{};
    std::vector<CollisionPolygonDesc> polygons{};
    std::vector<TreeNodeDesc> nodes{};
    std::vector<int> indices{};
};

// The containers of the level record in file order.
enum class Container
{
    Materials,
    Lightmaps,
    Exits,
    StaticMeshes,
    StaticLights,
    Startpoints,
    FSMs,
    Characters,
    Triggers,
    DynamicMeshes,
    LevelItems,
    PointLights,
    Rooms,
    End
};

// The level record: the version and the thirteen containers in file order.
void writeLevel(O_MemoryFile& f, const LevelDesc& level);
// The version and the containers before stop, so that a test can write the rest by hand.
void writeLevelHead(O_MemoryFile& f, const LevelDesc& level, Container stop);

// The level file as the game loads it: the collision geometry, then the level record with the description of
// each room's and each dynamic mesh's collision tree right after its record.
void writeImportLevel(O_MemoryFile& f, const LevelDesc& level, const GeometryDesc& geometry);
void writeImportLevelHead(O_MemoryFile& f, const LevelDesc& level, const GeometryDesc& geometry, Container stop);

// Single records, each after its key, for files broken on purpose.
void writeLevelObject(O_MemoryFile& f, const LevelObjectDesc& object);
void writeStartpoint(O_MemoryFile& f, const StartpointDesc& startpoint);
void writeTrigger(O_MemoryFile& f, const TriggerDesc& trigger);
void writeFSM(O_MemoryFile& f, const FSMDesc& fsm);
void writeCharacter(O_MemoryFile& f, const CharacterDesc& character);
void writeLevelItem(O_MemoryFile& f, const LevelItemDesc& item);
void writeStaticLight(O_MemoryFile& f, const StaticLightDesc& light);
void writePointLight(O_MemoryFile& f, const PointLightDesc& light);
void writeExit(O_MemoryFile& f, const ExitDesc& exit);
void writeRoom(O_MemoryFile& f, const RoomDesc& room);
void writeImage(O_MemoryFile& f, const ImageDesc& image);
void writeMaterials(O_MemoryFile& f, const MaterialsDesc& materials);
void writeCorners(O_MemoryFile& f, const std::vector<CornerDesc>& corners);
void writePolygon(O_MemoryFile& f, const PolygonDesc& polygon);
void writeStaticMesh(O_MemoryFile& f, const StaticMeshDesc& mesh);
void writeGeometry(O_MemoryFile& f, const GeometryDesc& geometry);
void writeCollisionPolygon(O_MemoryFile& f, const CollisionPolygonDesc& polygon);
void writeTreeNode(O_MemoryFile& f, const TreeNodeDesc& node);
void writeTree(O_MemoryFile& f, const TreeDesc& tree);
void writeCurve(O_MemoryFile& f, const CurveDesc& curve);
void writeAnimation(O_MemoryFile& f, const AnimationDesc& animation);
void writeDynamicMesh(O_MemoryFile& f, const DynamicMeshDesc& mesh);
// The room or dynamic mesh followed by its tree description.
void writeImportRoom(O_MemoryFile& f, const RoomDesc& room);
void writeImportDynamicMesh(O_MemoryFile& f, const DynamicMeshDesc& mesh);

// A small level with records in all thirteen containers: two rooms joined by a pair of exits, each with a
// floor mesh of two textured and lightmapped triangles; start points of each kind, a spot light and a point
// light, a character and a level item of the sample shared database, a trigger and a lift (a dynamic mesh
// with two animations) with their state machines. Keyed in key order, so that it round-trips byte for byte.
LevelDesc makeSampleLevel();
// The sample level with the collision geometry of its two floors and of the lift, each a one-node tree over the
// floor's two triangles, their keys pointing at the mesh polygons they come from.
LevelDesc makeSampleImportLevel(GeometryDesc& geometry);

// A flat grid of columns × rows cells, two triangles each, as one room's static mesh (with corners and the
// diagonal neighbours) and as the same triangles in collision geometry under a one-node tree listing them all.
void makeGridLevel(int columns, int rows, LevelDesc& level, GeometryDesc& geometry, TreeDesc& tree);

// A level as the game's are: `rooms` rooms in a row joined by pairs of exits, each a floor of cells x cells and
// four walls of small tiles in four materials over a lightmap of its own, with a lamp; the collision geometry holds
// every triangle, and each room's tree (in `trees`, room by room) splits it down to leaves of a few polygons.
void makeBuildingLevel(int rooms, int cells, LevelDesc& level, GeometryDesc& geometry, std::vector<TreeDesc>& trees);

} // namespace levelwriter
