/*
 * Builds small KF2 files in memory terms with the kfwriter descriptors, reads them back and
 * compares the resulting records field by field. Material lists and keyframe animations go through
 * the whole-file reader into a Recorder, while record kinds that the reader does not dispatch are
 * read straight from an open O_MemoryFile. The descriptors give fields distinct values and mostly
 * vary only the version or one field, so a mismatch points at one step of the layout. The last
 * test feeds damaged records and expects an error that names the file, with nothing handed to a
 * handler.
 */
#include "kf2/KF_KeyframeAnimationData.h"
#include "kf2/KF_MaterialData.h"
#include "kf2/KF_OtherChunkData.h"

#include "kf2/KF_Exception.h"
#include "tests/kf2/KFTestSupport.h"

namespace {

using KF2::KF_MaterialData;
using kftest::errorOf;
using kftest::KFFile;
namespace kw = kfwriter;

// Wraps the round trip of one descriptor: write it to a file, read that file with every handler
// recording, and return the single record that arrived.
class KFChunkRecordsTest : public kftest::ReaderTest
{
protected:
    // The material list of a file holding one list with the given materials.
    KF2::KF_MaterialListData readMaterials(const std::vector<kw::MaterialDesc>& materials,
                                           const std::os& searchPaths = "")
    {
        // The lambda runs while the KFFile is being built, so capturing the parameters by
        // reference is enough. The file has to outlive the read below, hence a named local and not
        // a temporary.
        KFFile file("materials.kf", [&](O_MemoryFile& f) {
            kw::writeMaterialList(f, {.searchPaths = searchPaths, .materials = materials});
        });
        kftest::Recorder recorder = readAll(file.c_str());
        // EXPECT and not ASSERT, since a fatal gtest assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(recorder.materialLists.size(), 1u);
        // With no list recorded, indexing would be undefined; a default record lets the caller's
        // own size checks report the failure instead.
        return recorder.materialLists.empty() ? KF2::KF_MaterialListData() : recorder.materialLists[0];
    }

    // Same round trip for a file that holds one keyframe chunk. An empty result has no keys, so
    // callers must ASSERT the key count before they index.
    KF2::KF_KeyframeAnimationData readKeyframe(const kw::KeyframeDesc& desc)
    {
        KFFile file("keys.kf", [&](O_MemoryFile& f) { kw::writeKeyframe(f, desc); });
        kftest::Recorder recorder = readAll(file.c_str());
        EXPECT_EQ(recorder.animations.size(), 1u);
        return recorder.animations.empty() ? KF2::KF_KeyframeAnimationData() : recorder.animations[0];
    }
};

// A map with three frames, because only a map of more than one frame has its animation settings
// read back. Its numbers differ from those of the other maps in distinctMaterial.
kw::MapDesc animatedMap(const char* name)
{
    // Designated initialisers must follow the declaration order of MapDesc. Start frame 2 is the
    // last of the three names, and so a valid index.
    return {.name = name,
            .mipLevelCount = 3,
            .filterKind = 4,
            .frameNames = {"a.tga", "b.tga", "c.tga"},
            .flagA = true,
            .randomStart = true,
            .startFrame = 2,
            .frameRate = 12,
            .loopKind = 1};
}

// Every field with a value of its own, so that two fields swapped in the reader show.
kw::MaterialDesc distinctMaterial(unsigned version)
{
    kw::MaterialDesc m;
    m.version = version;
    m.name = "hull";
    // The first five flags alternate true and false, so a reader that is off by one flag gets at
    // least one of them wrong.
    m.twoSided = true;
    m.fogged = false;
    m.reflectionFirst = true;
    m.instanceFlag = false;
    m.transparent = true;
    m.colourKind = 2;
    m.specularKind = 1;
    m.projectionKind = 3;
    // The twelve colour components count from 1 to 12 through the three colours; a component read
    // from the wrong place therefore shows which one was taken.
    m.ambient = {1, 2, 3, 4};
    m.colour = {5, 6, 7, 8};
    m.specular = {9, 10, 11, 12};
    m.opacity = 0.25f;
    m.specularExponent = 40.0f;
    m.baseBlend = 1;
    m.reflectionBlend = 2;
    m.keptValue = 7.5f;
    m.maps[0] = kw::MapDesc{.name = "base", .mipLevelCount = 1, .filterKind = 2, .frameNames = {"base.tga"}};
    // Slot 2 stays unset between two present maps. The test then also covers the step over an
    // absent map: were it mishandled, the map in slot 3 would not come back as \"kept\".
    m.maps[1] = animatedMap("reflection");
    m.maps[3] = kw::MapDesc{.name = "kept", .frameNames = {"kept.tga"}};
    // Slot 4, the detail coordinates and the sixth flag are set for either version, but only
    // version 1 carries them; a version 0 file must read back without them.
    m.maps[4] = kw::MapDesc{.name = "detail", .filterKind = 1, .frameNames = {"detail.tga"}};
    m.detailCoordinates = 1;
    m.sixthFlag = true;
    return m;
}

TEST_F(KFChunkRecordsTest, materialFieldsKeepTheirRolesInBothVersions)
{
    // Both versions stand in one list, version 0 first. If the reader took version 1 fields from
    // the version 0 material, it would run into the second material and spoil its values too.
    const KF2::KF_MaterialListData list = readMaterials({distinctMaterial(0), distinctMaterial(1)}, "tex;..\\more");
    EXPECT_EQ(list.searchPaths, "tex;..\\more");
    ASSERT_EQ(list.materials.size(), 2u);
    // The loop index is both the version and the position in the list, since the materials were
    // passed in the order 0, 1. What the two versions have in common is checked here, the
    // differences after the loop.
    for (int version = 0; version < 2; ++version) {
        SCOPED_TRACE(version);
        const KF_MaterialData& m = list.materials[version];
        EXPECT_EQ(m.name, "hull");
        EXPECT_TRUE(m.twoSided);
        EXPECT_FALSE(m.fogged);
        EXPECT_TRUE(m.reflectionFirst);
        EXPECT_FALSE(m.instanceFlag);
        EXPECT_TRUE(m.transparent);
        EXPECT_EQ(m.colourKind, 2);
        EXPECT_EQ(m.specularKind, 1);
        EXPECT_EQ(m.projectionKind, 3);
        EXPECT_EQ(m.ambient.x, 1.0f);
        EXPECT_EQ(m.ambient.w, 4.0f);
        EXPECT_EQ(m.colour.x, 5.0f);
        EXPECT_EQ(m.specular.z, 11.0f);
        EXPECT_EQ(m.opacity, 0.25f);
        EXPECT_EQ(m.specularExponent, 40.0f);
        EXPECT_EQ(m.baseBlend, 1);
        EXPECT_EQ(m.reflectionBlend, 2);
        EXPECT_EQ(m.keptValue, 7.5f);
        EXPECT_TRUE(m.hasMap(KF_MaterialData::kMapBase));
        EXPECT_TRUE(m.hasMap(KF_MaterialData::kMapReflection));
        // The absent slot has to read as absent, not as a map with empty fields.
        EXPECT_FALSE(m.hasMap(KF_MaterialData::kMapBaseAlpha));
        EXPECT_TRUE(m.hasMap(KF_MaterialData::kMapKept));
        EXPECT_EQ(m.getMap(KF_MaterialData::kMapBase)->frameNames, std::ov<std::os>{"base.tga"});
        EXPECT_EQ(m.getMap(KF_MaterialData::kMapKept)->name, "kept");

        // hasMap was only an EXPECT above, so this dereference relies on the reflection map really
        // having been read.
        const KF2::KF_MapData& reflection = *m.getMap(KF_MaterialData::kMapReflection);
        EXPECT_EQ(reflection.name, "reflection");
        EXPECT_EQ(reflection.mipLevelCount, 3);
        EXPECT_EQ(reflection.filterKind, 4);
        EXPECT_EQ(reflection.frameNames.size(), 3u);
        EXPECT_TRUE(reflection.flagA);
        EXPECT_TRUE(reflection.randomStart);
        EXPECT_EQ(reflection.startFrame, 2);
        EXPECT_EQ(reflection.frameRate, 12);
        EXPECT_EQ(reflection.loopKind, 1);
    }
    // The descriptor asked for a detail map, coordinates 1 and a true flag here as well; version 0
    // gives no map, 0 and false, which are the record's defaults.
    const KF_MaterialData& v0 = list.materials[0];
    EXPECT_FALSE(v0.hasMap(KF_MaterialData::kMapDetail)) << "version 0 has no detail map";
    EXPECT_EQ(v0.detailCoordinates, 0);
    EXPECT_FALSE(v0.sixthFlag);
    const KF_MaterialData& v1 = list.materials[1];
    // ASSERT, because the next line dereferences the map.
    ASSERT_TRUE(v1.hasMap(KF_MaterialData::kMapDetail));
    EXPECT_EQ(v1.getMap(KF_MaterialData::kMapDetail)->filterKind, 1);
    EXPECT_EQ(v1.detailCoordinates, 1);
    EXPECT_TRUE(v1.sixthFlag);
}

TEST_F(KFChunkRecordsTest, aOneFrameMapReadsNoAnimationSettings)
{
    kw::MaterialDesc m;
    // One frame name, yet start frame 5 and loop kind 1 are requested. They must not come back:
    // the record keeps its defaults, start frame 0 and loop kind 2.
    m.maps[0] = kw::MapDesc{.name = "still", .frameNames = {"still.tga"}, .startFrame = 5, .loopKind = 1};
    // A second map behind the first acts as a probe. If reader and layout disagreed about the
    // animation settings of a one-frame map, this map would be read from the wrong offset.
    m.maps[2] = kw::MapDesc{.name = "after", .frameNames = {"alpha.tga"}};
    const KF2::KF_MaterialListData list = readMaterials({m});
    ASSERT_EQ(list.materials.size(), 1u);
    const KF2::KF_MapData& still = *list.materials[0].getMap(KF_MaterialData::kMapBase);
    EXPECT_EQ(still.loopKind, 2);
    EXPECT_EQ(still.startFrame, 0);
    ASSERT_TRUE(list.materials[0].hasMap(KF_MaterialData::kMapBaseAlpha)) << "what follows the map still lines up";
    EXPECT_EQ(list.materials[0].getMap(KF_MaterialData::kMapBaseAlpha)->name, "after");
}

TEST_F(KFChunkRecordsTest, anEmptyMaterialListKeepsItsSearchPaths)
{
    // The search paths belong to the list and not to a material, so they have to survive a count
    // of zero.
    const KF2::KF_MaterialListData list = readMaterials({}, "only;paths");
    EXPECT_TRUE(list.materials.empty());
    EXPECT_EQ(list.searchPaths, "only;paths");
}

TEST_F(KFChunkRecordsTest, keyframeVersionsAddTheirFieldsAndOlderFramesCountOneMore)
{
    // One file version with what a reader must make of it. The descriptor is the same for each row
    // apart from version and stored frame count, so the remaining columns say which fields that
    // version holds.
    struct Row
    {
        unsigned version;
        unsigned storedFrames;
        unsigned frames;
        std::size_t floatKeys;
        unsigned loopStart;
        int mode;
        bool keepScale;
    };
    // Each version adds to the one before: 1 the float keys, 2 the loop start, 3 the mode, 4 the
    // scale flag. Version 5 changes the meaning of the frame count instead: 29 stored reads as 30
    // up to version 4, but as 29 from version 5 on.
    constexpr Row kRows[] = {
        {0, 29, 30, 0, 0, 0, false},  {1, 29, 30, 2, 0, 0, false}, {2, 29, 30, 2, 12, 0, false},
        {3, 29, 30, 2, 12, 2, false}, {4, 29, 30, 2, 12, 2, true}, {5, 29, 29, 2, 12, 2, true},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.version);
        kw::KeyframeDesc desc;
        desc.version = row.version;
        desc.header = {.name = "arm", .framesPerSecond = 25, .looping = true};
        desc.secondName = "second";
        desc.closedLoop = true;
        desc.frameCount = row.storedFrames;
        // The second transform is not symmetric, so a read that swaps rows and columns gives a
        // different matrix. The first key has the default transform.
        desc.keys = {{0, {}}, {20, kw::M43(0, 1, 0, -1, 0, 0, 0, 0, 1, 4, 5, 6)}};
        desc.floatKeys = {{0, 0.5f}, {10, 1.5f}};
        // From here on the values are set for old versions too; a row that expects 0 or false
        // shows that the field was not read and kept its default.
        desc.loopStart = 12;
        desc.normalisationMode = 2;
        desc.keepScale = true;
        const KF2::KF_KeyframeAnimationData a = readKeyframe(desc);
        EXPECT_EQ(a.header.name, "arm");
        EXPECT_EQ(a.header.framesPerSecond, 25);
        EXPECT_TRUE(a.header.looping);
        EXPECT_EQ(a.secondName, "second");
        EXPECT_TRUE(a.closedLoop);
        EXPECT_EQ(a.frameCount, row.frames);
        ASSERT_EQ(a.keys.size(), 2u);
        EXPECT_EQ(a.keys[1].frame, 20u);
        EXPECT_EQ(a.keys[1].transform, desc.keys[1].transform);
        // ASSERT guards the indexing below; for version 0 the list must be empty although the
        // descriptor has two float keys.
        ASSERT_EQ(a.floatKeys.size(), row.floatKeys);
        if (row.floatKeys > 0) {
            EXPECT_EQ(a.floatKeys[1].frame, 10u);
            EXPECT_EQ(a.floatKeys[1].value, 1.5f);
        }
        EXPECT_EQ(a.loopStart, row.loopStart);
        EXPECT_EQ(a.normalisationMode, row.mode);
        EXPECT_EQ(a.keepScale, row.keepScale);
    }
}

TEST_F(KFChunkRecordsTest, materialEqualityComparesTheSharedStateOnly)
{
    // Built by a lambda that is called at once, so that the reference material can be const and no
    // row can alter it for the next. It holds one map, in the base slot.
    const KF_MaterialData base = [] {
        KF2::KF_MaterialData m;
        m.name = "a";
        m.accessMap(KF_MaterialData::kMapBase).frameNames = {"a.tga"};
        return m;
    }();
    // A single change to a copy of the base material and whether the copy must still compare
    // equal. The change is a plain function pointer, so the lambdas cannot capture anything.
    struct Row
    {
        const char* name;
        void (*change)(KF_MaterialData&);
        bool equal;
    };
    // Name, colours, float values, texture names and frame rate do not count for equality. Flags,
    // kinds, blends, the set of present maps, and each map's mip level count and filter do. An
    // unequal row only works if its value differs from the default, so a changed default needs a
    // new value here. The row \"a map more\" relies on accessMap creating a missing map.
    const Row rows[] = {
        {"name", [](KF_MaterialData& m) { m.name = "b"; }, true},
        {"colours", [](KF_MaterialData& m) { m.ambient.x = m.colour.y = m.specular.z = 9.0f; }, true},
        {"floats", [](KF_MaterialData& m) { m.opacity = m.specularExponent = m.keptValue = 3.0f; }, true},
        {"map names",
         [](KF_MaterialData& m) {
             // Index 0 is the base slot, the one map the material has; any other index would add a
             // map and turn this row unequal.
             m.accessMap(0).frameNames = {"other.tga"};
             m.accessMap(0).name = "x";
         },
         true},
        {"map animation", [](KF_MaterialData& m) { m.accessMap(0).frameRate = 30; }, true},
        {"two-sided", [](KF_MaterialData& m) { m.twoSided = true; }, false},
        {"fogged", [](KF_MaterialData& m) { m.fogged = true; }, false},
        {"reflection first", [](KF_MaterialData& m) { m.reflectionFirst = true; }, false},
        {"instance flag", [](KF_MaterialData& m) { m.instanceFlag = true; }, false},
        {"transparent", [](KF_MaterialData& m) { m.transparent = true; }, false},
        {"sixth flag", [](KF_MaterialData& m) { m.sixthFlag = true; }, false},
        {"colour kind", [](KF_MaterialData& m) { m.colourKind = 2; }, false},
        {"specular kind", [](KF_MaterialData& m) { m.specularKind = 1; }, false},
        {"projection kind", [](KF_MaterialData& m) { m.projectionKind = 1; }, false},
        {"base blend", [](KF_MaterialData& m) { m.baseBlend = 1; }, false},
        {"reflection blend", [](KF_MaterialData& m) { m.reflectionBlend = 1; }, false},
        {"detail coordinates", [](KF_MaterialData& m) { m.detailCoordinates = 1; }, false},
        {"a map more", [](KF_MaterialData& m) { m.accessMap(KF_MaterialData::kMapDetail); }, false},
        {"a map less", [](KF_MaterialData& m) { m.removeMap(KF_MaterialData::kMapBase); }, false},
        {"mip levels", [](KF_MaterialData& m) { m.accessMap(0).mipLevelCount = 2; }, false},
        {"filter", [](KF_MaterialData& m) { m.accessMap(0).filterKind = 3; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row keeps the changes from adding up.
        KF_MaterialData changed = base;
        row.change(changed);
        // Compared from both sides, because a comparison that walked only the left material's maps
        // would miss a map that only the right one has.
        EXPECT_EQ(changed == base, row.equal);
        EXPECT_EQ(base == changed, row.equal);
    }
    // The copy has to hold maps of its own with equal content. With shared pointers, the changes
    // in the loop above would have reached the base material.
    const KF_MaterialData copy = base;
    EXPECT_NE(copy.getMap(0), base.getMap(0)) << "a copy owns its maps";
    EXPECT_EQ(copy.getMap(0)->frameNames, base.getMap(0)->frameNames);
}

TEST_F(KFChunkRecordsTest, theUnhandledKindsReadInTheirLayout)
{
    // Four chunks in one file, read back below in the same order. Each read must stop exactly at
    // its chunk's end, or the next one starts in the wrong place.
    KFFile file("other.kf", [](O_MemoryFile& f) {
        kw::writeColouredNode(
            f, {.id = 0x10004, .header = {.name = "lamp"}, .colour = {1, 2, 3, 4}, .values = {1, 2, 3, 4, 5}});
        kw::writeColourPair(f, {.first = {10, 20, 30, 40}, .second = {50, 60, 70, 80}});
        kw::writeNamedNode(f, {.header = {.name = "tag"}, .text = "hello"});
        kw::writeColourTrack(f, {.id = 0x10018,
                                 .version = 1,
                                 .header = {.name = "glow"},
                                 .frameCount = 9,
                                 .flag = true,
                                 .colourKeys = {{3, kw::V4(1, 2, 3, 4)}},
                                 .scalarTracks = {{{0, 1.0f}, {9, 2.0f}}},
                                 .extra = 77});
    });
    // Opened directly and not through readFile, which skips these kinds without handing them to a
    // handler.
    O_MemoryFile f(file.c_str());
    KF2::KF_ColouredNodeData node;
    // The chunk id is passed in as well, and must be the id the chunk was written with.
    node.read(f, 0x10004);
    EXPECT_EQ(node.header.name, "lamp");
    EXPECT_EQ(node.colour.w, 4.0f);
    EXPECT_EQ(node.values, (std::ov<float>{1, 2, 3, 4, 5}));
    KF2::KF_ColourPairData pair;
    pair.read(f);
    EXPECT_EQ(pair.first, (std::array<unsigned char, 4>{10, 20, 30, 40}));
    EXPECT_EQ(pair.second[3], 80);
    KF2::KF_NamedNodeData named;
    named.read(f);
    EXPECT_EQ(named.text, "hello");
    KF2::KF_ColourTrackData track;
    track.read(f, 0x10018);
    EXPECT_EQ(track.header.name, "glow");
    // Version 1 with 9 stored frames reads as 10, the same rule that keyframe chunks follow below
    // version 5.
    EXPECT_EQ(track.frameCount, 10) << "versions below 2 store one less";
    EXPECT_TRUE(track.flag);
    ASSERT_EQ(track.colourKeys.size(), 1u);
    EXPECT_EQ(track.colourKeys[0].frame, 3u);
    ASSERT_EQ(track.scalarTracks.size(), 1u);
    // Track 0, key 1: the key at frame 9 with the value 2.
    EXPECT_EQ(track.scalarTracks[0][1].value, 2.0f);
    EXPECT_EQ(track.extra, 77u);
    EXPECT_FALSE(f.peekChunk().isValid()) << "every record read to its chunk's end";
}

TEST_F(KFChunkRecordsTest, brokenRecordsNameTheFileAndReadNothingBeyondTheirChunk)
{
    // One damaged file and the error it must raise. The fragment is a piece of the message that
    // tells this failure from the others, so changing an error text means changing it here too.
    struct Row
    {
        const char* name;
        void (*write)(O_MemoryFile&);
        bool shortRead; // else an invalid material
        const char* fragment;
    };
    // The counts claim more than the chunk holds: a million materials where none are stored, or
    // 0x40000000 names where one is. A count of -1 has to end as the same short read and not as an
    // empty list.
    const Row rows[] = {
        {"oversize material count", [](O_MemoryFile& f) { kw::writeMaterialList(f, {.countOverride = 1000000}); }, true,
         "materials"},
        {"negative material count", [](O_MemoryFile& f) { kw::writeMaterialList(f, {.countOverride = -1}); }, true,
         "materials"},
        {"oversize frame-name count",
         [](O_MemoryFile& f) {
             kw::MaterialDesc m;
             m.maps[1] = kw::MapDesc{.name = "r", .frameNames = {"x.tga"}, .countOverride = 0x40000000};
             kw::writeMaterialList(f, {.materials = {m}});
         },
         true, "frame names"},
        {"oversize key count",
         [](O_MemoryFile& f) {
             kw::writeKeyframe(f, {.keys = {{0, {}}}, .keyCountOverride = 0x10000000});
         },
         true, "transform keys"},
        {"wrong nested material chunk",
         [](O_MemoryFile& f) {
             kw::MaterialDesc m;
             // A list must contain chunks of id 0x10010; the message names that expected id, not
             // the 0x10011 found.
             m.chunkId = 0x10011;
             kw::writeMaterialList(f, {.materials = {m}});
         },
         true, "0x10010"},
        {"present map without frame names",
         [](O_MemoryFile& f) {
             kw::MaterialDesc m;
             m.name = "visor";
             // The bytes are well formed but the content is not: a map that is present needs at
             // least one frame name. That is why this row expects the invalid material exception,
             // with material, slot and map named.
             m.maps[4] = kw::MapDesc{.name = "glass"};
             kw::writeMaterialList(f, {.materials = {m}});
         },
         false, "material \"visor\": detail map \"glass\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KFFile file("bad.kf", row.write);
        kftest::Recorder recorder;
        // Installed by hand, since the read is expected to throw and its error text is wanted
        // along with the recorder.
        recorder.install();
        std::string text;
        if (row.shortRead) {
            text = errorOf<O_MemoryFileException>([&] { KF2::readFile(file.c_str(), true); });
        } else {
            text = errorOf<KF2::KF_Exception_InvalidMaterial>([&] { KF2::readFile(file.c_str(), true); });
        }
        EXPECT_NE(text.find("bad.kf"), std::string::npos) << text;
        EXPECT_NE(text.find(row.fragment), std::string::npos) << text;
        // Not even a partly read record may reach a handler; it is delivered only once it is
        // complete.
        EXPECT_TRUE(recorder.order.empty());
        // A failed read leaves its handlers installed and its file cached. Both belong to this
        // pass, whose recorder and file end with the loop body, so they are dropped before the
        // next bad.kf is written.
        reset();
    }
}

} // namespace
