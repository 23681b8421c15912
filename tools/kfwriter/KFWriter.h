#pragma once

// Writes keyframe files from plain descriptions, value by value with the memory file's operators and without
// the keyframe reader's own code: tests build files (and broken ones) in code and compare what the reader
// hands over with what was described; generators write sample content and fuzzer seeds with it.
//
// Every description carries the chunk version to write; the fields a version does not have are left out.
// Broken variants: countOverride writes another count than the data has (short or oversize), chunkId writes
// another identifier than the kind's own.

#include "M_Matrix4x3Template.h"
#include "M_Vector3Template.h"
#include "M_Vector4Template.h"
#include "O_String.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class O_MemoryFile;

namespace kfwriter {

using V3 = M_Vector3Template<float>;
using V4 = M_Vector4Template<float>;
using M43 = M_Matrix4x3Template<float>;
using Texts = std::ov<std::os>;

struct NodeHeaderDesc
{
    unsigned version = 0;
    std::os name{};
    std::os parentName{};
    M43 transform{};
    bool hasParent = false;
    std::os extraName{}; // written from version 1 on
    unsigned chunkId = 0x10000;
};

struct CameraDesc
{
    NodeHeaderDesc header{};
    float fieldOfView = 0.0f;
    float frontPlane = 0.0f;
    float backPlane = 0.0f;
};

// Version 0 keeps triangles as polygon chunks; counts other than 3 are broken files.
struct PolygonDesc
{
    std::vector<int> corners{};
    unsigned chunkId = 0x10008;
};

struct VerticesDesc
{
    unsigned version = 0;
    std::vector<V3> positions{};
    std::vector<V3> normals{};              // version 1 on, one per position
    std::vector<unsigned> materialCounts{}; // version 1 on
    std::optional<unsigned> countOverride{};
};

struct FacesDesc
{
    unsigned version = 0;
    std::vector<PolygonDesc> polygons{};            // version 0
    std::vector<std::uint16_t> indices{};           // version 1 on
    std::vector<unsigned> materialTriangleCounts{}; // version 1 on
    std::optional<unsigned> countOverride{};
};

struct SmoothingGroupsDesc
{
    unsigned version = 0;
    std::vector<unsigned> masks{};
    std::optional<unsigned> countOverride{};
};

struct MeshMaterialsDesc
{
    unsigned version = 0;
    Texts names{};
    std::vector<int> faceMaterials{}; // version 0 only
};

struct TexCoordSetDesc
{
    unsigned version = 0;
    int setNumber = 0;
    std::vector<PolygonDesc> polygons{}; // version 0
    std::vector<V3> coordinates{};
    std::vector<unsigned> materialCounts{}; // version 1 on
    std::optional<unsigned> countOverride{};
};

// Parts are written in the order header, vertices, faces, smoothing groups, materials, sets, text.
struct MeshDesc
{
    unsigned version = 0;
    std::optional<NodeHeaderDesc> header{};
    std::optional<VerticesDesc> vertices{};
    std::optional<FacesDesc> faces{};
    std::vector<SmoothingGroupsDesc> smoothingGroups{};
    std::optional<MeshMaterialsDesc> materials{};
    std::vector<TexCoordSetDesc> texCoordSets{};
    std::optional<std::os> text{};
};

struct MapDesc
{
    std::os name{};
    int mipLevelCount = 0;
    int filterKind = 0;
    Texts frameNames{};
    bool flagA = false;
    bool randomStart = false;
    int startFrame = 0;
    int frameRate = 0;
    int loopKind = 2;
    std::optional<unsigned> countOverride{};
};

// Maps by role: 0 base, 1 reflection, 2 base alpha, 3 kept, 4 detail (version 1 on).
struct MaterialDesc
{
    unsigned version = 1;
    std::os name{};
    bool twoSided = false;
    bool fogged = false;
    bool reflectionFirst = false;
    bool instanceFlag = false;
    bool transparent = false;
    int colourKind = 1;
    int specularKind = 0;
    int projectionKind = 0;
    V4 ambient{0.0f, 0.0f, 0.0f, 255.0f};
    V4 colour{0.0f, 0.0f, 0.0f, 255.0f};
    V4 specular{0.0f, 0.0f, 0.0f, 255.0f};
    float opacity = 0.0f;
    float specularExponent = 0.0f;
    int baseBlend = 0;
    int reflectionBlend = 0;
    float keptValue = 0.0f;
    std::array<std::optional<MapDesc>, 5> maps{};
    int detailCoordinates = 0; // version 1 on
    bool sixthFlag = false;    // version 1 on
    unsigned chunkId = 0x10010;
};

struct MaterialListDesc
{
    std::os searchPaths{};
    std::vector<MaterialDesc> materials{};
    std::optional<int> countOverride{};
};

struct KeyframeHeaderDesc
{
    std::os name{};
    int framesPerSecond = 30;
    bool looping = false;
    unsigned chunkId = 0x10013;
};

struct TransformKeyDesc
{
    unsigned frame = 0;
    M43 transform{};
};

struct FloatKeyDesc
{
    unsigned frame = 0;
    float value = 0.0f;
};

// frameCount is written as stored: versions below 5 store one less than the animation has.
struct KeyframeDesc
{
    unsigned version = 5;
    KeyframeHeaderDesc header{};
    std::os secondName{};
    bool closedLoop = false;
    unsigned frameCount = 0;
    std::vector<TransformKeyDesc> keys{};
    std::vector<FloatKeyDesc> floatKeys{}; // version 1 on
    unsigned loopStart = 0;                // version 2 on
    int normalisationMode = 0;             // version 3 on
    bool keepScale = false;                // version 4 on
    std::optional<unsigned> keyCountOverride{};
};

// The kinds the game installs no handler for.
struct ColouredNodeDesc // 0x10002 (three values), 0x10003 (one), 0x10004 (five)
{
    unsigned id = 0x10002;
    NodeHeaderDesc header{};
    V4 colour{0.0f, 0.0f, 0.0f, 255.0f};
    std::vector<float> values{};
};

struct ColourPairDesc // 0x10015; components in natural order, written 2, 1, 0, 3
{
    std::array<unsigned char, 4> first{};
    std::array<unsigned char, 4> second{};
};

struct NamedNodeDesc // 0x10016
{
    NodeHeaderDesc header{};
    std::os text{};
};

using ScalarTracks = std::vector<std::vector<FloatKeyDesc>>;

struct ColourTrackDesc // 0x10017 (three scalar tracks), 0x10018 (one), 0x10019 (five)
{
    unsigned id = 0x10017;
    unsigned version = 2;
    KeyframeHeaderDesc header{};
    int frameCount = 0;
    bool flag = false;
    std::vector<std::pair<unsigned, V4>> colourKeys{};
    ScalarTracks scalarTracks{};
    unsigned extra = 0; // version 1 on
};

void writeNodeHeader(O_MemoryFile& f, const NodeHeaderDesc& header);
void writeCamera(O_MemoryFile& f, const CameraDesc& camera);
void writeMesh(O_MemoryFile& f, const MeshDesc& mesh);
void writeMap(O_MemoryFile& f, const MapDesc& map);
void writeMaterial(O_MemoryFile& f, const MaterialDesc& material);
void writeMaterialList(O_MemoryFile& f, const MaterialListDesc& list);
void writeKeyframeHeader(O_MemoryFile& f, const KeyframeHeaderDesc& header);
void writeKeyframe(O_MemoryFile& f, const KeyframeDesc& keyframe);
void writeColouredNode(O_MemoryFile& f, const ColouredNodeDesc& node);
void writeColourPair(O_MemoryFile& f, const ColourPairDesc& pair);
void writeNamedNode(O_MemoryFile& f, const NamedNodeDesc& node);
void writeColourTrack(O_MemoryFile& f, const ColourTrackDesc& track);
// A chunk of any identifier holding the given bytes.
void writeRawChunk(O_MemoryFile& f, unsigned id, unsigned version, const std::vector<unsigned char>& body);

// Samples. A cube of 8 vertices and 12 triangles (two per side, sides in the order -z, +z, -y, +y, -x, +x),
// version 0, one material name, with one smoothing mask per side.
MeshDesc makeCubeMesh(const std::os& name, const std::array<unsigned, 6>& sideMasks);
// A version-0 triangle list with one material and one coordinate per corner (a set of version 0).
MeshDesc makeTriangleMesh(const std::os& name, const std::vector<V3>& positions, const std::vector<int>& corners,
                          const std::vector<V3>& cornerCoordinates);
// A version-2 mesh of one triangle with one coordinate set, hanging under parent (directly under the object
// when parent is empty), with the material reference when material is not empty.
MeshDesc makeNodeMesh(const std::os& name, const std::os& parent, const std::os& material = {});
// A version-5 track for the node from the identity at frame 0 to a turn of angle radians about z and a move by
// (1, 2, 3) at the last frame.
KeyframeDesc makeTurnKeyframe(const std::os& node, int framesPerSecond, unsigned frameCount, float angle);
// An object's geometry and animation in one file: a flat-colour material, a version-2 root, a version-0 arm
// under it, an instance of the arm, and a keyframe track for the root and the arm.
void writeSampleObjectFile(O_MemoryFile& f);
// A small file with every handled kind: a material list, a textured mesh and two keyframe animations.
void writeSampleFile(O_MemoryFile& f);

} // namespace kfwriter
