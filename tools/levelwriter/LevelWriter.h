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
struct LevelObjectSpec
{
    std::os name{};
    M43 transform{};
    M43 secondTransform{};
    int roomIndex = -1;
    std::os parentName{};
};

// Named entries are keyed by their object's name unless key is given.
struct StartpointSpec
{
    LevelObjectSpec object{};
    int kind = -1;
    std::optional<std::os> key{};
};

struct TriggerSpec
{
    LevelObjectSpec object{};
    float radius = 0.0f;
    int activationKind = -1;
    std::optional<std::os> key{};
};

struct FSMHandlerSpec
{
    Texts alwaysBefore{};
    std::vector<std::pair<std::os, Texts>> perState{};
    Texts alwaysAfter{};
};

using FSMHandlerTableSpec = std::vector<std::pair<std::os, FSMHandlerSpec>>;

struct FSMSpec
{
    LevelObjectSpec object{};
    Texts stateNames{};
    std::os defaultState{};
    FSMHandlerSpec onInit{};
    FSMHandlerTableSpec switchHandlers{};
    FSMHandlerTableSpec sendHandlers{};
    FSMHandlerTableSpec otherHandlers{};
    std::optional<std::os> key{};
};

struct CharacterSpec
{
    LevelObjectSpec object{};
    std::os skinName{};
    Texts onInit{};
    Texts onDeath{};
    Texts onActivate{};
    Texts special{};
    std::optional<std::os> key{};
};

struct LevelItemSpec
{
    LevelObjectSpec object{};
    std::os itemName{};
    std::optional<std::os> key{};
};

struct StaticLightSpec
{
    LevelObjectSpec object{};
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

struct PointLightSpec
{
    int key = 0;
    LevelObjectSpec object{};
    V4 colour{0.0f, 0.0f, 0.0f, 255.0f};
    float falloffRange = 0.0f;
    float intensity = 1.0f;
};

struct ExitSpec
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

struct RoomSpec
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
};

struct ImageSpec
{
    unsigned format = 0;
    std::vector<unsigned char> bytes{};
};

// An uncompressed 32-bit TGA picture of one colour (the graphics library's format code 1).
ImageSpec tgaImage(int width, int height, unsigned char blue, unsigned char green, unsigned char red,
                   unsigned char alpha = 255);

struct TextureImageSpec
{
    std::os key{};
    ImageSpec image{};
};

struct LightmapSpec
{
    int key = 0;
    ImageSpec image{};
};

struct MaterialSpec
{
    std::os key{};
    std::os textureName{};
    std::os alphaTextureName{};
    bool alphaTest = false;
    bool adultContent = false;
};

struct CategorySpec
{
    std::os key{};
    std::vector<MaterialSpec> materials{};
};

struct MaterialNames
{
    std::os category{};
    std::os material{};
};

struct MaterialsSpec
{
    std::vector<TextureImageSpec> images{};
    std::vector<std::pair<int, MaterialNames>> indexTable{};
    std::vector<std::pair<MaterialNames, int>> nameTable{};
    std::vector<CategorySpec> categories{};
};

struct CornerSpec
{
    int vertexIndex = 0;
    V2 textureCoordinate{};
    V2 lightmapCoordinate{};
    unsigned adjacency = 0xFFFFFFFFu;
    unsigned char smooth = 0;
};

struct PolygonSpec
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

struct StaticMeshSpec
{
    int key = 0; // in the level's static-mesh container; unused inside a dynamic mesh
    std::vector<V3> vertices{};
    std::vector<V3> normals{};
    M43 transform{};
    std::vector<PolygonSpec> polygons{};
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
struct CurveSpec
{
    int channels = 1;
    std::vector<std::vector<float>> samples{{0.0f}, {1.0f}};
    int id = 0x71;
    int version = 3;
};

struct AnimationSpec
{
    std::os key{};
    float duration = 1.0f;
    M43 start{};
    M43 end{};
    Texts startMessages{};
    Texts backAtStartMessages{};
    Texts endMessages{};
    CurveSpec pathCurve{};
    CurveSpec rotationCurve{};
};

struct DynamicMeshSpec
{
    StaticMeshSpec mesh{};
    LevelObjectSpec object{};
    std::vector<AnimationSpec> animations{};
    DynamicMeshFlags flags{};
    std::optional<std::os> key{};
};

struct LevelSpec
{
    int version = 32;
    MaterialsSpec materials{};
    std::vector<LightmapSpec> lightmaps{};
    std::vector<ExitSpec> exits{};
    std::vector<CornerSpec> staticMeshCorners{};
    std::vector<StaticMeshSpec> staticMeshes{};
    std::vector<StaticLightSpec> staticLights{};
    std::vector<StartpointSpec> startpoints{};
    std::vector<FSMSpec> fsms{};
    std::vector<CharacterSpec> characters{};
    std::vector<TriggerSpec> triggers{};
    std::vector<CornerSpec> dynamicMeshCorners{};
    std::vector<DynamicMeshSpec> dynamicMeshes{};
    std::vector<LevelItemSpec> levelItems{};
    std::vector<PointLightSpec> pointLights{};
    std::vector<RoomSpec> rooms{};
};

// The collision geometry that the importer reads in front of the level record.
struct CollisionPolygonSpec
{
    int firstVertex = 0;
    int vertexCount = 0;
    int meshPolygonKey = -1;
    int staticMeshKey = -1;
    V3 normal{};
    V3 planePoint{};
};

struct TreeSideSpec
{
    int firstEntry = -1;
    int entryCount = 0;
    int childNode = -1;
};

struct TreeNodeSpec
{
    V3 normal{0.0f, 1.0f, 0.0f};
    V3 point{};
    TreeSideSpec front{};
    TreeSideSpec back{};
};

struct GeometrySpec
{
    std::vector<V3> vertices{};
    std::vector<CollisionPolygonSpec> polygons{};
    std::vector<TreeNodeSpec> nodes{};
    std::vector<int> indices{};
};

// A collision tree description: ranges into the geometry's polygons and nodes.
struct TreeSpec
{
    int firstPolygon = -1;
    int polygonCount = 0;
    int firstNode = -1;
    int nodeCount = 0;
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
void writeLevel(O_MemoryFile& f, const LevelSpec& level);
// The version and the containers before stop, so that a test can write the rest by hand.
void writeLevelHead(O_MemoryFile& f, const LevelSpec& level, Container stop);

// Single records, each after its key, for files broken on purpose.
void writeLevelObject(O_MemoryFile& f, const LevelObjectSpec& object);
void writeStartpoint(O_MemoryFile& f, const StartpointSpec& startpoint);
void writeTrigger(O_MemoryFile& f, const TriggerSpec& trigger);
void writeFSM(O_MemoryFile& f, const FSMSpec& fsm);
void writeCharacter(O_MemoryFile& f, const CharacterSpec& character);
void writeLevelItem(O_MemoryFile& f, const LevelItemSpec& item);
void writeStaticLight(O_MemoryFile& f, const StaticLightSpec& light);
void writePointLight(O_MemoryFile& f, const PointLightSpec& light);
void writeExit(O_MemoryFile& f, const ExitSpec& exit);
void writeRoom(O_MemoryFile& f, const RoomSpec& room);
void writeImage(O_MemoryFile& f, const ImageSpec& image);
void writeMaterials(O_MemoryFile& f, const MaterialsSpec& materials);
void writeCorners(O_MemoryFile& f, const std::vector<CornerSpec>& corners);
void writePolygon(O_MemoryFile& f, const PolygonSpec& polygon);
void writeStaticMesh(O_MemoryFile& f, const StaticMeshSpec& mesh);
void writeGeometry(O_MemoryFile& f, const GeometrySpec& geometry);
void writeCollisionPolygon(O_MemoryFile& f, const CollisionPolygonSpec& polygon);
void writeTreeNode(O_MemoryFile& f, const TreeNodeSpec& node);
void writeTree(O_MemoryFile& f, const TreeSpec& tree);
void writeCurve(O_MemoryFile& f, const CurveSpec& curve);
void writeAnimation(O_MemoryFile& f, const AnimationSpec& animation);
void writeDynamicMesh(O_MemoryFile& f, const DynamicMeshSpec& mesh);

// A small level with records in all thirteen containers: two rooms joined by a pair of exits, each with a
// floor mesh of two textured and lightmapped triangles; start points of each kind, a spot light and a point
// light, a character and a level item of the sample shared database, a trigger and a lift (a dynamic mesh
// with two animations) with their state machines. Keyed in key order, so that it round-trips byte for byte.
LevelSpec makeSampleLevel();

// A flat grid of columns × rows cells, two triangles each, as one room's static mesh (with corners and the
// diagonal neighbours) and as the same triangles in collision geometry under a one-node tree listing them all.
void makeGridLevel(int columns, int rows, LevelSpec& level, GeometrySpec& geometry, TreeSpec& tree);

} // namespace levelwriter
