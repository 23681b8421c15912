/*
 * Checks the reading of skin files, which list for each vertex of each skin object the bones that
 * influence it and their weights. Each test writes a file, mostly from a small description that it
 * can bend in one place, then loads it and queries the record by object, vertex and influence
 * index. Two layouts are covered: one with counts per vertex for several objects, and one with
 * triples in three groups for a single object. Broken files have to throw an exception that names
 * the file and leave the record unloaded.
 */
#include "kf2/KF_SkinData.h"

#include "kf2/KF_Exception.h"
#include "tests/kf2/KFTestSupport.h"
#include "tools/skdwriter/SKDWriter.h"

#include "O_MemoryFile.h"

#include <functional>
#include <string>
#include <typeinfo>

namespace {

using KF2::KF_SkinData;
namespace sw = skdwriter;

// The one-object file of three vertices with influence counts 1, 2 and 1.
sw::SkinDataDesc threeVertices()
{
    // The counts add up to 4, the length of the index and weight lists, which run on from vertex
    // to vertex. Vertex 1 owns entries 1 and 2, so bones 1 and 2 at 0.5 each; vertex 2 owns entry
    // 3.
    sw::SkinDataDesc d;
    d.vertexCounts = {3};
    d.influenceCounts = {1, 2, 1};
    d.boneIndices = {0, 1, 2, 1};
    d.weights = {1.0f, 0.5f, 0.5f, 1.0f};
    d.objectNames = {"body"};
    d.boneNames = {"hips", "spine", "neck"};
    return d;
}

// The description is captured by copy, because the returned function is called after a caller's
// local description is gone. The type of the description picks the writer overload and with it the
// layout.
template <class Desc> std::function<void(O_MemoryFile&)> writing(const Desc& d)
{
    return [d](O_MemoryFile& f) { sw::writeSkinData(f, d); };
}

TEST(KFSkinDataTest, readsTheMultiObjectLayoutIgnoringTheSkippedBlock)
{
    // Two different fills must give identical results, which shows that no byte of the skipped
    // block reaches the record.
    for (const unsigned char fill : {0x00, 0xAB}) {
        sw::SkinDataDesc d = threeVertices();
        d.skippedFill = fill;
        kftest::KFFile file("body.skd", writing(d));
        const KF_SkinData skin(file.c_str());

        ASSERT_TRUE(skin.isLoaded());
        EXPECT_TRUE(skin.isMultiObjectLayout());
        ASSERT_EQ(skin.getSkinObjectCount(), 1);
        EXPECT_EQ(skin.getVertexCount(0), 3);
        ASSERT_EQ(skin.getInfluenceCount(0, 1), 2) << "fill " << int(fill);
        EXPECT_EQ(skin.getBoneIndex(0, 1, 0), 1);
        EXPECT_FLOAT_EQ(skin.getWeight(0, 1, 0), 0.5f);
        EXPECT_EQ(skin.getBoneIndex(0, 1, 1), 2);
        EXPECT_FLOAT_EQ(skin.getWeight(0, 1, 1), 0.5f);
        EXPECT_EQ(skin.getBoneIndex(0, 2, 0), 1);
        EXPECT_FLOAT_EQ(skin.getWeight(0, 2, 0), 1.0f);
        EXPECT_EQ(skin.getSkinObjectName(0), "body");
        ASSERT_EQ(skin.getBoneCount(), 3);
        EXPECT_EQ(skin.getBoneName(2), "neck");
    }
}

TEST(KFSkinDataTest, addressesTheVerticesAndInfluencesOfLaterObjectsPastTheEarlierOnes)
{
    kftest::KFFile file("two.skd", sw::writeSampleSkinData);
    const KF_SkinData skin(file.c_str());
    ASSERT_EQ(skin.getSkinObjectCount(), 2);
    // Object 0 has three vertices, so object 1 starts at 3 in the common numbering. The other
    // queries take a vertex index that starts from 0 in each object.
    EXPECT_EQ(skin.getFirstVertex(1), 3);
    EXPECT_EQ(skin.getVertexCount(1), 2);
    ASSERT_EQ(skin.getInfluenceCount(1, 0), 2);
    EXPECT_EQ(skin.getBoneIndex(1, 0, 1), 2);
    EXPECT_FLOAT_EQ(skin.getWeight(1, 0, 1), 0.75f);
    EXPECT_EQ(skin.getBoneIndex(1, 1, 0), 2);
    EXPECT_EQ(skin.getSkinObjectName(1), "head");

    // Copies are whole and independent of the original.
    KF_SkinData copy = skin;
    KF_SkinData original = skin;
    original.clear();
    EXPECT_FALSE(original.isLoaded());
    EXPECT_EQ(original.getSkinObjectCount(), 0);
    EXPECT_EQ(copy.getBoneIndex(1, 0, 1), 2);
}

TEST(KFSkinDataTest, singleObjectLayoutSizesByTheLargestVertexAndOrdersInfluencesByGroup)
{
    sw::SingleObjectSkinDataDesc d;
    // Each triple is vertex, bone, weight. The largest vertex index is 4, so the object gets 5
    // vertices, of which 1 to 3 have no influence. Vertex 0 lists bone 2 from groups[0] before
    // bone 0 from groups[1]; vertex 4 lists bone 1 from groups[1] before bone 2 from groups[2].
    d.groups[1] = {{4, 1, 0.75f}, {0, 0, 0.5f}};
    d.groups[0] = {{0, 2, 0.5f}};
    d.groups[2] = {{4, 2, 0.25f}};
    d.objectNames = {"body"};
    d.boneNames = {"hips", "spine", "neck"};
    d.skippedVectors = {{1, 2, 3}, {4, 5, 6}};
    kftest::KFFile file("single.skd", writing(d));
    const KF_SkinData skin(file.c_str());

    EXPECT_FALSE(skin.isMultiObjectLayout());
    ASSERT_EQ(skin.getSkinObjectCount(), 1);
    ASSERT_EQ(skin.getVertexCount(0), 5);
    for (int v = 1; v <= 3; ++v) {
        EXPECT_EQ(skin.getInfluenceCount(0, v), 0) << v;
    }
    ASSERT_EQ(skin.getInfluenceCount(0, 0), 2);
    EXPECT_EQ(skin.getBoneIndex(0, 0, 0), 2) << "group 1 comes first although written after group 2";
    EXPECT_EQ(skin.getBoneIndex(0, 0, 1), 0);
    ASSERT_EQ(skin.getInfluenceCount(0, 4), 2);
    EXPECT_EQ(skin.getBoneIndex(0, 4, 0), 1);
    EXPECT_FLOAT_EQ(skin.getWeight(0, 4, 1), 0.25f);
    EXPECT_EQ(skin.getBoneName(1), "spine");
}

TEST(KFSkinDataTest, aFailedReadLeavesTheRecordCleared)
{
    kftest::KFFile good("good.skd", writing(threeVertices()));
    sw::SkinDataDesc cut = threeVertices();
    cut.truncateBy = 5;
    const std::string bad = good.add("cut.skd", writing(cut));

    // Loaded with good data first, so that the failed load has something to wipe. Keeping the old
    // content would fail the checks below.
    KF_SkinData skin(good.c_str());
    ASSERT_TRUE(skin.isLoaded());
    const std::string text = kftest::errorOf<O_MemoryFileException_ShortRead>([&] { skin.load(bad.c_str()); });
    EXPECT_NE(text.find("cut.skd"), std::string::npos) << text;
    EXPECT_FALSE(skin.isLoaded());
    EXPECT_EQ(skin.getSkinObjectCount(), 0);
    EXPECT_EQ(skin.getBoneCount(), 0);
}

TEST(KFSkinDataTest, brokenFilesAreRefusedNamingTheFile)
{
    // Exceptions are thrown as pointers, so the type is tested with dynamic_cast; a null result
    // converts to false in the Case's function.
    const auto geometry = [](O_Exception* e) { return dynamic_cast<KF2::KF_Exception_InvalidGeometry*>(e); };
    const auto shortRead = [](O_Exception* e) { return dynamic_cast<O_MemoryFileException_ShortRead*>(e); };
    const auto wrongChunk = [](O_Exception* e) { return dynamic_cast<O_MemoryFileException_WrongChunk*>(e); };
    struct Case
    {
        const char* name;
        std::function<void(O_MemoryFile&)> write;
        std::function<bool(O_Exception*)> expected;
        const char* fragment;
    };
    // Starts from a valid description and applies one change, so a refusal can be traced to that
    // change.
    const auto v1 = [](const std::function<void(sw::SkinDataDesc&)>& change) {
        sw::SkinDataDesc d = threeVertices();
        change(d);
        return writing(d);
    };
    // The smallest valid single-object file: one triple and one bone name, which makes 0 the only
    // valid bone index.
    const auto v0 = [](const std::function<void(sw::SingleObjectSkinDataDesc&)>& change) {
        sw::SingleObjectSkinDataDesc d;
        d.groups[0] = {{0, 0, 1.0f}};
        d.objectNames = {"body"};
        d.boneNames = {"hips"};
        change(d);
        return writing(d);
    };
    // The expected type shows which check has to stop the read. A count of 500000 vertices is
    // within the accepted range and fails only because the file ends too early, while 1 << 20 is
    // refused as geometry. The influence totals 5 and 3 lie on either side of the true sum 4.
    const Case cases[] = {
        {"total above the counts", v1([](auto& d) { d.influenceTotalOverride = 5; }), geometry, "influence total 5"},
        {"total below the counts", v1([](auto& d) { d.influenceTotalOverride = 3; }), geometry, "influence total 3"},
        {"counts beyond the total", v1([](auto& d) {
             // The counts now add up to 6, while the bone and weight lists still hold 4 entries.
             d.influenceCounts = {1, 2, 3};
         }),
         geometry, "influence total"},
        {"bone beyond the names", v1([](auto& d) { d.boneIndices[3] = 3; }), geometry, "bone index 3"},
        {"object count beyond the file", v1([](auto& d) { d.objectCountOverride = 1000000000u; }), shortRead,
         "short read"},
        {"vertex count beyond the file", v1([](auto& d) { d.vertexCounts = {500000}; }), shortRead, "short read"},
        {"vertex count beyond any skin", v1([](auto& d) { d.vertexCounts = {1u << 20}; }), geometry, "vertices"},
        {"name count beyond the file", v1([](auto& d) { d.boneNameCountOverride = 70000; }), shortRead, "bone names"},
        {"wrong chunk", v1([](auto& d) { d.chunkId = 0x10012; }), wrongChunk, "0x10014"},
        {"negative vertex", v0([](auto& d) {
             d.groups[1] = {{-1, 0, 1.0f}};
         }),
         geometry, "vertex index -1"},
        {"huge vertex", v0([](auto& d) {
             // This layout takes its vertex count from the largest index, so a single triple could
             // demand more than a million vertices. The index itself has to be refused.
             d.groups[2] = {{1 << 20, 0, 1.0f}};
         }),
         geometry, "vertex index 1048576"},
        {"negative bone", v0([](auto& d) {
             d.groups[0] = {{0, -2, 1.0f}};
         }),
         geometry, "bone index -2"},
        {"version-0 bone beyond the names", v0([](auto& d) {
             d.groups[0] = {{0, 1, 1.0f}};
         }),
         geometry, "bone index 1"},
        {"group count beyond the file", v0([](auto& d) { d.groupCountOverride[1] = 100000; }), shortRead,
         "influence triples"},
        {"negative group count", v0([](auto& d) { d.groupCountOverride[0] = -1; }), shortRead, "short read"},
        {"version 0 cut short", v0([](auto& d) { d.truncateBy = 6; }), shortRead, "short read"},
    };
    for (const Case& c : cases) {
        kftest::KFFile file("broken.skd", c.write);
        KF_SkinData skin;
        try {
            skin.load(file.c_str());
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (O_Exception* e) {
            const std::string text = e->getErrorMessage();
            EXPECT_TRUE(c.expected(e)) << c.name << ": " << typeid(*e).name() << " " << text;
            EXPECT_NE(text.find("broken.skd"), std::string::npos) << c.name << ": " << text;
            EXPECT_NE(text.find(c.fragment), std::string::npos) << c.name << ": " << text;
        }
        EXPECT_FALSE(skin.isLoaded()) << c.name;
    }
}

} // namespace
