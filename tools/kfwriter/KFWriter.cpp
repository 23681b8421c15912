/*
 * Serialises plain descriptions of meshes, materials and animation tracks into a memory file as
 * nested chunks, and builds a few ready-made descriptions to feed in. A writer that opens a chunk
 * closes it before returning, so whatever it calls in between lands inside that chunk. The memory
 * file and its current position are the only state the writers share. The order of the << calls is
 * the format itself, so moving one, or changing the type handed to it, can change the bytes.
 * Nothing is validated: an inconsistent description goes out as given.
 */
#include "tools/kfwriter/KFWriter.h"

#include "O_MemoryFile.h"

#include <cmath>

namespace kfwriter {

namespace {

// Only the number written is replaced. Callers still loop over the whole container, so an override
// of 5 on 3 entries announces 5 and stores 3. An override of 0 counts as set, because the test is
// on the optional and not on its value.
template <class T> unsigned countOf(const std::vector<T>& values, const std::optional<unsigned>& override)
{
    return override ? *override : static_cast<unsigned>(values.size());
}

void writePolygons(O_MemoryFile& f, const std::vector<PolygonDesc>& polygons, const std::optional<unsigned>& count)
{
    // The count is signed here, so an override of 0xFFFFFFFF is written as -1.
    f << static_cast<int>(countOf(polygons, count));
    for (const PolygonDesc& polygon : polygons) {
        f.createChunk(polygon.chunkId, 0);
        // The corner count comes from the data even when the polygon count is overridden, so each
        // child chunk stays consistent in itself.
        f << static_cast<int>(polygon.corners.size());
        for (int corner : polygon.corners) {
            f << corner;
        }
        f.closeChunk();
    }
    f << 0 << 0; // two ints the reader skips
}

// Raw blocks: three little-endian floats per vector, the same bytes the float operator writes.
void writeRawVectors(O_MemoryFile& f, const std::vector<V3>& vectors)
{
    for (const V3& v : vectors) {
        f << v.x << v.y << v.z;
    }
}

// The list carries its own count, which no override reaches; an empty list still writes a 0.
void writeCounts(O_MemoryFile& f, const std::vector<unsigned>& counts)
{
    f << static_cast<unsigned>(counts.size());
    for (unsigned count : counts) {
        f << count;
    }
}

void writeVertices(O_MemoryFile& f, const VerticesDesc& v)
{
    f.createChunk(0x10006, v.version);
    if (v.version == 0) {
        f << static_cast<int>(countOf(v.positions, v.countOverride));
        for (const V3& p : v.positions) {
            f << p;
        }
    } else {
        f << countOf(v.positions, v.countOverride);
        writeRawVectors(f, v.positions);
        // Normals have no count of their own and follow the positions directly. With 3 positions
        // and 2 normals, the material counts would begin where the third normal belongs.
        writeRawVectors(f, v.normals);
        writeCounts(f, v.materialCounts);
    }
    f.closeChunk();
}

void writeFaces(O_MemoryFile& f, const FacesDesc& faces)
{
    f.createChunk(0x10007, faces.version);
    if (faces.version == 0) {
        writePolygons(f, faces.polygons, faces.countOverride);
    } else {
        // This counts indices, not triangles: one triangle gives 3.
        f << countOf(faces.indices, faces.countOverride);
        for (std::uint16_t index : faces.indices) {
            // Splitting the index by hand fixes the order as low byte first on any machine: 0x1234
            // goes out as 0x34, 0x12.
            f << static_cast<unsigned char>(index & 0xFF) << static_cast<unsigned char>(index >> 8);
        }
        writeCounts(f, faces.materialTriangleCounts);
    }
    f.closeChunk();
}

// The masks are not compared with the mesh's faces; the builders below keep one mask per triangle
// by pushing both lists in step.
void writeSmoothingGroups(O_MemoryFile& f, const SmoothingGroupsDesc& groups)
{
    f.createChunk(0x1000B, groups.version);
    f << static_cast<int>(countOf(groups.masks, groups.countOverride));
    for (unsigned mask : groups.masks) {
        f << mask;
    }
    f.closeChunk();
}

void writeMeshMaterials(O_MemoryFile& f, const MeshMaterialsDesc& materials)
{
    f.createChunk(0x1000C, materials.version);
    f << static_cast<int>(materials.names.size());
    for (const std::os& name : materials.names) {
        f << name;
    }
    // A version 0 chunk has one material index per face after the names, with a count of its own;
    // later versions end after the names, even if faceMaterials is filled.
    if (materials.version == 0) {
        f << static_cast<int>(materials.faceMaterials.size());
        for (int material : materials.faceMaterials) {
            f << material;
        }
    }
    f.closeChunk();
}

void writeTexCoordSet(O_MemoryFile& f, const TexCoordSetDesc& set)
{
    f.createChunk(0x1000E, set.version);
    if (set.version == 0) {
        f << set.setNumber;
        // In version 0 the override lands on the polygon count, and the coordinate count below
        // stays true. In later versions the same field replaces the coordinate count instead.
        writePolygons(f, set.polygons, set.countOverride);
        f << static_cast<int>(set.coordinates.size());
        for (const V3& c : set.coordinates) {
            f << c;
        }
    } else {
        f << static_cast<unsigned>(set.setNumber) << countOf(set.coordinates, set.countOverride);
        writeRawVectors(f, set.coordinates);
        writeCounts(f, set.materialCounts);
    }
    f.closeChunk();
}

// Bits 0, 1 and 2 of i choose the sign of x, y and z: i = 5 (binary 101) gives (1, -1, 1).
V3 cubeCorner(int i)
{
    return V3(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
}

} // namespace

void writeNodeHeader(O_MemoryFile& f, const NodeHeaderDesc& header)
{
    // The header's version is independent of the enclosing chunk's: makeNodeMesh puts a version 0
    // header into a version 2 mesh.
    f.createChunk(header.chunkId, header.version);
    f << header.name << header.parentName << header.transform << header.hasParent;
    if (header.version >= 1) {
        f << header.extraName;
    }
    f.closeChunk();
}

void writeCamera(O_MemoryFile& f, const CameraDesc& camera)
{
    f.createChunk(0x10001, 0);
    writeNodeHeader(f, camera.header);
    f << camera.fieldOfView << camera.frontPlane << camera.backPlane;
    f.closeChunk();
}

// mesh.version only goes into the outer chunk and selects no layout here, since each part follows
// its own version. An absent part leaves no chunk at all, whereas a part that is present but empty
// writes a chunk with zero counts.
void writeMesh(O_MemoryFile& f, const MeshDesc& mesh)
{
    f.createChunk(0x10005, mesh.version);
    if (mesh.header) {
        writeNodeHeader(f, *mesh.header);
    }
    if (mesh.vertices) {
        writeVertices(f, *mesh.vertices);
    }
    if (mesh.faces) {
        writeFaces(f, *mesh.faces);
    }
    for (const SmoothingGroupsDesc& groups : mesh.smoothingGroups) {
        writeSmoothingGroups(f, groups);
    }
    if (mesh.materials) {
        writeMeshMaterials(f, *mesh.materials);
    }
    for (const TexCoordSetDesc& set : mesh.texCoordSets) {
        writeTexCoordSet(f, set);
    }
    if (mesh.text) {
        f.createChunk(0x1001A, 0);
        f << *mesh.text;
        f.closeChunk();
    }
    f.closeChunk();
}

void writeMap(O_MemoryFile& f, const MapDesc& map)
{
    f.createChunk(0x10011, 0);
    f << map.name << map.mipLevelCount << map.filterKind << countOf(map.frameNames, map.countOverride);
    for (const std::os& frame : map.frameNames) {
        f << frame;
    }
    // The test uses the real number of names, not the override. One name with an override of 2
    // announces two frames but still leaves out the animation fields.
    if (map.frameNames.size() > 1) {
        f << map.flagA << map.randomStart << map.startFrame << map.frameRate << map.loopKind;
    }
    f.closeChunk();
}

void writeMaterial(O_MemoryFile& f, const MaterialDesc& m)
{
    f.createChunk(m.chunkId, m.version);
    f << m.name << m.twoSided << m.fogged << m.reflectionFirst << m.instanceFlag << m.transparent;
    f << m.colourKind << m.specularKind << m.projectionKind;
    f << m.ambient << m.colour << m.specular << m.opacity << m.specularExponent;
    f << m.baseBlend << m.reflectionBlend << m.keptValue;
    // Version 0 has four map slots, so a map placed in slot 4 is dropped without notice.
    const int maps = m.version >= 1 ? 5 : 4;
    for (int i = 0; i < maps; ++i) {
        // The flag is written for an empty slot too, so a slot's role follows from its position.
        f << m.maps[i].has_value();
        if (m.maps[i]) {
            writeMap(f, *m.maps[i]);
        }
        // These two values belong to the fifth slot's place in the sequence and are written
        // whether or not that slot holds a map.
        if (i == 4) {
            f << m.detailCoordinates << m.sixthFlag;
        }
    }
    f.closeChunk();
}

void writeMaterialList(O_MemoryFile& f, const MaterialListDesc& list)
{
    f.createChunk(0x1000F, 0);
    // The override is a signed int here, unlike the unsigned ones that countOf takes, so a
    // negative count can be written directly.
    f << list.searchPaths << (list.countOverride ? *list.countOverride : static_cast<int>(list.materials.size()));
    for (const MaterialDesc& material : list.materials) {
        writeMaterial(f, material);
    }
    f.closeChunk();
}

void writeKeyframeHeader(O_MemoryFile& f, const KeyframeHeaderDesc& header)
{
    f.createChunk(header.chunkId, 0);
    f << header.name << header.framesPerSecond << header.looping;
    f.closeChunk();
}

void writeKeyframe(O_MemoryFile& f, const KeyframeDesc& k)
{
    f.createChunk(0x10012, k.version);
    writeKeyframeHeader(f, k.header);
    // Only the count of transform keys can be overridden; the float keys further down write their
    // real count. Keys go out in the order given, without sorting or a check against frameCount.
    f << k.secondName << k.closedLoop << k.frameCount << countOf(k.keys, k.keyCountOverride);
    for (const TransformKeyDesc& key : k.keys) {
        f << key.frame << key.transform;
    }
    // The version steps add up: a version 2 track has float keys and loopStart but no
    // normalisationMode. Version 5 adds no field to version 4; what differs is the meaning of
    // frameCount.
    if (k.version >= 1) {
        f << static_cast<unsigned>(k.floatKeys.size());
        for (const FloatKeyDesc& key : k.floatKeys) {
            f << key.frame << key.value;
        }
    }
    if (k.version >= 2) {
        f << k.loopStart;
    }
    if (k.version >= 3) {
        f << k.normalisationMode;
    }
    if (k.version >= 4) {
        f << k.keepScale;
    }
    f.closeChunk();
}

void writeColouredNode(O_MemoryFile& f, const ColouredNodeDesc& node)
{
    f.createChunk(node.id, 0);
    writeNodeHeader(f, node.header);
    f << node.colour;
    // No count precedes the values, so their number must fit the identifier: three for 0x10002,
    // one for 0x10003, five for 0x10004.
    for (float value : node.values) {
        f << value;
    }
    f.closeChunk();
}

void writeColourPair(O_MemoryFile& f, const ColourPairDesc& pair)
{
    f.createChunk(0x10015, 0);
    for (const std::array<unsigned char, 4>* c : {&pair.first, &pair.second}) {
        // Components 0 and 2 change places: {10, 20, 30, 40} is written as 30, 20, 10, 40.
        f << (*c)[2] << (*c)[1] << (*c)[0] << (*c)[3];
    }
    f.closeChunk();
}

void writeNamedNode(O_MemoryFile& f, const NamedNodeDesc& node)
{
    f.createChunk(0x10016, 0);
    writeNodeHeader(f, node.header);
    f << node.text;
    f.closeChunk();
}

void writeColourTrack(O_MemoryFile& f, const ColourTrackDesc& track)
{
    f.createChunk(track.id, track.version);
    writeKeyframeHeader(f, track.header);
    f << track.frameCount << track.flag << static_cast<int>(track.colourKeys.size());
    for (const auto& [frame, colour] : track.colourKeys) {
        f << frame << colour;
    }
    // Each scalar track writes its own key count, but the number of tracks is not stored. It must
    // match the identifier, and a track without keys still needs an empty entry to hold its place.
    for (const std::vector<FloatKeyDesc>& scalars : track.scalarTracks) {
        f << static_cast<int>(scalars.size());
        for (const FloatKeyDesc& key : scalars) {
            f << key.frame << key.value;
        }
    }
    if (track.version >= 1) {
        f << track.extra;
    }
    f.closeChunk();
}

void writeRawChunk(O_MemoryFile& f, unsigned id, unsigned version, const std::vector<unsigned char>& body)
{
    f.createChunk(id, version);
    // The body is copied as it stands, with no count in front; any inner counts or child chunks
    // must already be in the bytes.
    f.write(body.data(), static_cast<unsigned>(body.size()));
    f.closeChunk();
}

MeshDesc makeCubeMesh(const std::os& name, const std::array<unsigned, 6>& sideMasks)
{
    // Corner i has x from bit 0, y from bit 1, z from bit 2; each side as two triangles wound outwards.
    static constexpr int kSides[6][4] = {
        {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5},
    };
    MeshDesc mesh;
    mesh.header = NodeHeaderDesc{.name = name};
    VerticesDesc vertices;
    for (int i = 0; i < 8; ++i) {
        vertices.positions.push_back(cubeCorner(i));
    }
    mesh.vertices = vertices;
    FacesDesc faces;
    SmoothingGroupsDesc groups;
    for (int side = 0; side < 6; ++side) {
        const int* q = kSides[side];
        // The side is cut along the diagonal from q[0] to q[2], which keeps the winding: {0, 2, 3,
        // 1} becomes 0, 2, 3 and 0, 3, 1.
        faces.polygons.push_back({{q[0], q[1], q[2]}});
        faces.polygons.push_back({{q[0], q[2], q[3]}});
        // The mask is pushed twice because masks run per triangle and each side has two;
        // sideMasks[1] ends up on triangles 2 and 3.
        groups.masks.push_back(sideMasks[side]);
        groups.masks.push_back(sideMasks[side]);
    }
    mesh.faces = faces;
    mesh.smoothingGroups.push_back(groups);
    // Twelve zeros, one per triangle, all pointing at the single name.
    mesh.materials = MeshMaterialsDesc{.names = {"cube"}, .faceMaterials = std::vector<int>(12, 0)};
    return mesh;
}

MeshDesc makeTriangleMesh(const std::os& name, const std::vector<V3>& positions, const std::vector<int>& corners,
                          const std::vector<V3>& cornerCoordinates)
{
    MeshDesc mesh;
    mesh.header = NodeHeaderDesc{.name = name};
    mesh.vertices = VerticesDesc{.positions = positions};
    FacesDesc faces;
    TexCoordSetDesc set;
    SmoothingGroupsDesc groups;
    // Integer division drops an incomplete last triangle: 7 corners give 2 faces.
    const int faceCount = static_cast<int>(corners.size() / 3);
    for (int f = 0; f < faceCount; ++f) {
        faces.polygons.push_back({{corners[3 * f], corners[3 * f + 1], corners[3 * f + 2]}});
        // Coordinates are addressed by corner, not by vertex, so face 1 uses coordinates 3, 4 and
        // 5 even where it shares vertices with face 0. cornerCoordinates therefore needs three
        // entries per face, which is not checked here.
        set.polygons.push_back({{3 * f, 3 * f + 1, 3 * f + 2}});
        groups.masks.push_back(1);
    }
    set.coordinates = cornerCoordinates;
    mesh.faces = faces;
    mesh.smoothingGroups.push_back(groups);
    mesh.materials = MeshMaterialsDesc{.names = {"surface"}, .faceMaterials = std::vector<int>(faceCount, 0)};
    // Without coordinates the set is left out entirely, since its polygons would index an empty
    // list.
    if (!cornerCoordinates.empty()) {
        mesh.texCoordSets.push_back(set);
    }
    return mesh;
}

MeshDesc makeNodeMesh(const std::os& name, const std::os& parent, const std::os& material)
{
    MeshDesc mesh;
    mesh.version = 2;
    mesh.header = NodeHeaderDesc{.name = name, .parentName = parent, .hasParent = !parent.empty()};
    mesh.header->transform.t = V3(0.0f, 1.0f, 0.0f);
    // The counts describe one material run covering all 3 vertices and the 1 triangle. They must
    // be changed together with the data, and they stay in place when no material name is given.
    mesh.vertices = VerticesDesc{.version = 1,
                                 .positions = {V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)},
                                 .normals = {V3(0, 0, 1), V3(0, 0, 1), V3(0, 0, 1)},
                                 .materialCounts = {3}};
    mesh.faces = FacesDesc{.version = 1, .indices = {0, 1, 2}, .materialTriangleCounts = {1}};
    if (!material.empty()) {
        mesh.materials = MeshMaterialsDesc{.version = 1, .names = {material}};
    }
    mesh.texCoordSets.push_back(
        TexCoordSetDesc{.version = 1, .coordinates = {V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)}, .materialCounts = {3}});
    return mesh;
}

KeyframeDesc makeTurnKeyframe(const std::os& node, int framesPerSecond, unsigned frameCount, float angle)
{
    KeyframeDesc track;
    track.header = {.name = node, .framesPerSecond = framesPerSecond};
    track.frameCount = frameCount;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // The second key sits on the last frame, so 30 frames put it at 29. For a frameCount of 0 or 1
    // it goes to frame 1, which avoids unsigned wrap-around at 0 and keeps the two keys from
    // sharing frame 0. The last three matrix arguments are the move.
    track.keys = {{0, M43()}, {frameCount > 1 ? frameCount - 1 : 1, M43(c, s, 0, -s, c, 0, 0, 0, 1, 1, 2, 3)}};
    return track;
}

void writeSampleObjectFile(O_MemoryFile& f)
{
    MaterialDesc paint;
    paint.name = "paint";
    paint.colour = V4(200.0f, 40.0f, 40.0f, 255.0f);
    writeMaterialList(f, {.materials = {paint}});
    writeMesh(f, makeNodeMesh("root", "", "paint"));
    MeshDesc arm = makeTriangleMesh("arm", {V3(0, 0, 0), V3(1, 0, 0), V3(0, 2, 0)}, {0, 1, 2},
                                    {V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)});
    arm.header->parentName = "root";
    arm.header->hasParent = true;
    // Replaces the builder's "surface" so that the arm refers to the material in the list written
    // above.
    arm.materials->names = {"paint"};
    writeMesh(f, arm);
    // The instance has no geometry of its own: just a header and the text naming the mesh it
    // repeats.
    MeshDesc copy;
    copy.version = 2;
    copy.header = NodeHeaderDesc{.name = "arm copy", .parentName = "root", .hasParent = true};
    copy.text = "arm";
    writeMesh(f, copy);
    writeKeyframe(f, makeTurnKeyframe("root", 30, 30, 1.0f));
    // With 20 frames the keys fall on 0 and 19, so the loop start at 5 and the float key at 10 lie
    // between them.
    KeyframeDesc swing = makeTurnKeyframe("arm", 30, 20, 0.5f);
    swing.header.looping = true;
    swing.closedLoop = true;
    swing.loopStart = 5;
    swing.normalisationMode = 2;
    swing.floatKeys = {{0, 0.0f}, {10, 1.0f}};
    writeKeyframe(f, swing);
}

void writeSampleFile(O_MemoryFile& f)
{
    MaterialDesc material;
    material.name = "cube";
    // One frame name here and two in the detail map below make the sample cover both forms of a
    // map, without and with the animation fields.
    material.maps[0] = MapDesc{.name = "base", .frameNames = {"cube.tga"}};
    material.maps[4] = MapDesc{.name = "detail",
                               .filterKind = 2,
                               .frameNames = {"d0.tga", "d1.tga"},
                               .startFrame = 1,
                               .frameRate = 10,
                               .loopKind = 0};
    writeMaterialList(f, {.searchPaths = "textures;..\\shared", .materials = {material}});

    MeshDesc cube = makeCubeMesh("box", {1, 2, 4, 8, 16, 32});
    TexCoordSetDesc set;
    for (int face = 0; face < 12; ++face) {
        // Even faces take coordinates 0, 1, 2 and odd ones 2, 3, 0, so all twelve triangles share
        // the four coordinates below.
        set.polygons.push_back({{face % 2 == 0 ? 0 : 2, face % 2 == 0 ? 1 : 3, face % 2 == 0 ? 2 : 0}});
    }
    set.coordinates = {V3(0, 0, 0), V3(1, 0, 0), V3(1, 1, 0), V3(0, 1, 0)};
    cube.texCoordSets.push_back(set);
    writeMesh(f, cube);

    KeyframeDesc spin;
    spin.header = {.name = "box", .framesPerSecond = 30, .looping = true};
    spin.frameCount = 30;
    // The middle key is a half turn about y, and the last returns to the identity at frame 29, the
    // final one of 30.
    spin.keys = {{0, M43()}, {15, M43(-1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0)}, {29, M43()}};
    spin.floatKeys = {{0, 0.0f}, {29, 1.0f}};
    spin.loopStart = 10;
    spin.normalisationMode = 1;
    writeKeyframe(f, spin);
    // The copy keeps its float keys, loop start and normalisation mode, but version 0 writes none
    // of them. Its frame count drops to 29 because versions below 5 store one less than the 30
    // frames meant.
    KeyframeDesc old = spin;
    old.version = 0;
    old.frameCount = 29;
    writeKeyframe(f, old);
}

} // namespace kfwriter
