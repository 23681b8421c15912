/*
 * Checks texture search paths, the shared map cache, the callback for new maps and the frame lists
 * of animated textures. Paths, cache and callback are reached through free functions and shared by
 * all textures, so the tests count on starting with empty lists. Image files are told apart by
 * pixel values: f0.tga to f3.tga in one folder have blue 10 to 13, and m0.tga to m2.tga have alpha
 * 100 to 102.
 */
#include "kf2/KF_Texture.h"

#include "kf2/KF_Exception.h"
#include "tests/kf2/KFMaterialTestSupport.h"
#include "tests/kf2/KFTestSupport.h"

#include "O_Random.h"

namespace {

using KF2::KF_Texture;
using KF2::KF_TextureFrames;
using KF2::KF_TextureInfo;
using kftest::alphaOf;
using kftest::blueOf;
using kftest::errorOf;

class KFTextureTest : public kftest::MaterialTest
{
};

TEST_F(KFTextureTest, searchPathsAreTrimmedSplitAndEndInASeparator)
{
    // Four pieces, of which the blank one is dropped. A backslash is added only where a path does
    // not already end in a slash or backslash.
    KF2::addTextureSearchPaths(" textures ;maps/; ;art\\");
    ASSERT_EQ(KF2::getTextureSearchPathCount(), 3);
    EXPECT_EQ(KF2::getTextureSearchPath(0), "textures\\");
    EXPECT_EQ(KF2::getTextureSearchPath(1), "maps/");
    EXPECT_EQ(KF2::getTextureSearchPath(2), "art\\");
    KF2::addTextureSearchPaths("more");
    EXPECT_EQ(KF2::getTextureSearchPathCount(), 4) << "added to the list";
    KF2::clearTextureSearchPaths();
    EXPECT_EQ(KF2::getTextureSearchPathCount(), 0);
}

TEST_F(KFTextureTest, texturesShareOneMapPerFilePairWhileAnyUsesIt)
{
    KF2::addTextureSearchPaths("nothing here;TEX;alpha");
    // Held by pointer so that it can be destroyed in the middle of the test while the other
    // textures live on.
    auto first = std::make_unique<KF_Texture>(KF_TextureInfo{.name = "a", .file = "f1.tga"});
    KF_Texture second(KF_TextureInfo{.name = "b", .file = "F1.TGA"});
    const KF_Texture withAlpha(KF_TextureInfo{.name = "c", .file = "f1.tga", .secondFile = "m2.tga"});
    EXPECT_EQ(first->getMap(), second.getMap()) << "one file in any letter case";
    EXPECT_NE(withAlpha.getMap(), first->getMap());
    EXPECT_EQ(KF2::getTextureCacheSize(), 2);
    EXPECT_EQ(blueOf(first->getMap()), 11);
    EXPECT_EQ(alphaOf(withAlpha.getMap()), 102);
    EXPECT_EQ(second.getName(), "b");

    first.reset();
    EXPECT_EQ(KF2::getTextureCacheSize(), 2) << "the second texture keeps the map";
    auto copy = std::make_unique<KF_Texture>(second);
    second.release();
    EXPECT_EQ(KF2::getTextureCacheSize(), 2) << "and its copy after it";
    EXPECT_EQ(blueOf(copy->getMap()), 11);
    // Kept only for comparing addresses: the map is gone after the reset, so the loop looks for
    // the pointer among the live maps and must not follow it.
    const P_Map* shared = copy->getMap();
    copy.reset();
    EXPECT_EQ(KF2::getTextureCacheSize(), 1) << "the last release destroys the map";
    bool listed = false;
    for (const P_Map* m = P_Map::getFirstMap(); m; m = P_Map::getNextMap(m)) {
        listed = listed || m == shared;
    }
    EXPECT_FALSE(listed);
}

TEST_F(KFTextureTest, equalNamesInTwoFoldersAreTwoMapsAndACachedNameNeedsNoPath)
{
    KF2::addTextureSearchPaths("tex");
    const KF_Texture fromTex(KF_TextureInfo{.file = "f0.tga"});
    KF2::clearTextureSearchPaths();
    KF2::addTextureSearchPaths("other");
    // The same name now resolves to another folder, so the cache may not answer with the map from
    // tex, although that one is still in use.
    const KF_Texture fromOther(KF_TextureInfo{.file = "f0.tga"});
    EXPECT_EQ(blueOf(fromTex.getMap()), 10);
    EXPECT_EQ(blueOf(fromOther.getMap()), 50);

    KF2::clearTextureSearchPaths();
    KF2::addTextureSearchPaths("nowhere");
    // Two cached maps bear this name; the one created first, from tex, is expected.
    const KF_Texture cached(KF_TextureInfo{.file = "f0.tga"});
    EXPECT_EQ(cached.getMap(), fromTex.getMap()) << "no path finds it, the cache has it under that name";
}

TEST_F(KFTextureTest, aFileOnNoSearchPathIsNotFound)
{
    const std::string text =
        errorOf<KF2::KF_Exception_TextureNotFound>([] { KF_Texture t(KF_TextureInfo{.file = "f0.tga"}); });
    EXPECT_EQ(text, "KF2: Texture \"f0.tga\" not found");
    KF2::addTextureSearchPaths("tex");
    // The first file is found and the second is not. The error names the second, and the cache
    // must not keep a map for the half-finished pair.
    const std::string alpha = errorOf<KF2::KF_Exception_TextureNotFound>(
        [] { KF_Texture t(KF_TextureInfo{.file = "f0.tga", .secondFile = "m0.tga"}); });
    EXPECT_EQ(alpha, "KF2: Texture \"m0.tga\" not found");
    EXPECT_EQ(KF2::getTextureCacheSize(), 0);
}

TEST_F(KFTextureTest, theTextureCallbackSeesEachNewMapWithItsFolders)
{
    struct Callback final : KF2::KF_TextureCallback
    {
        void onTexture(P_Map* map, const KF_TextureInfo* info) override
        {
            ++calls;
            // Copied, because the checks read it after the call has returned.
            seen = *info;
            mipLevels = map->m_mipLevels;
            map->m_mapKind = 5;
        }
        int calls = 0;
        KF_TextureInfo seen;
        int mipLevels = 0;
    } callback;
    KF2::setTextureCallback(&callback);
    KF2::addTextureSearchPaths("tex;alpha/");
    // The requested 3 mip levels are already set when the callback runs, and the kind it writes
    // stays on the map. The next texture asks for no mip count yet still shares this map, as the
    // file pair decides.
    const KF_Texture t(KF_TextureInfo{.name = "n", .file = "f2.tga", .secondFile = "m1.tga", .mipLevelCount = 3});
    const KF_Texture again(KF_TextureInfo{.name = "n", .file = "f2.tga", .secondFile = "m1.tga"});
    EXPECT_EQ(callback.calls, 1) << "a cached map is not new";
    EXPECT_EQ(callback.seen.file, "f2.tga");
    EXPECT_EQ(callback.seen.secondFile, "m1.tga");
    const std::string root = File.getCurrentDirectory();
    EXPECT_EQ(callback.seen.directory, root + "/tex\\");
    EXPECT_EQ(callback.seen.secondDirectory, root + "/alpha/");
    EXPECT_EQ(callback.mipLevels, 3);
    EXPECT_EQ(t.getMap()->m_mapKind, 5);
}

TEST_F(KFTextureTest, frameListsPairPlayAndPickTheirFrames)
{
    KF2::addTextureSearchPaths("tex;alpha");
    // Playing forth and back doubles the list to six entries, and the end frames appear twice: 0,
    // 1, 2, 2, 1, 0.
    const KF_TextureFrames pingPong(map("p", {"f0.tga", "f1.tga", "f2.tga"}, 1), nullptr);
    ASSERT_EQ(pingPong.getFrameCount(), 6);
    const int order[] = {10, 11, 12, 12, 11, 10};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(blueOf(pingPong.getFrame(i)->getMap()), order[i]) << i;
    }
    EXPECT_TRUE(pingPong.isLooping());
    EXPECT_EQ(pingPong.getFrame(0)->getName(), "p");

    KF2::KF_MapData once = map("o", {"f0.tga", "f1.tga", "f2.tga", "f3.tga"}, 2);
    once.startFrame = 1;
    // Frame numbers count from the start frame and stop at the last file: n = 2 gives 1 + 2 = 3,
    // blue 13, and n = 9 is held at 3 as well.
    const KF_TextureFrames held(once, nullptr);
    EXPECT_FALSE(held.isLooping());
    const std::pair<unsigned, int> heldRows[] = {{0, 11}, {1, 12}, {2, 13}, {3, 13}, {9, 13}};
    for (const auto& [n, blue] : heldRows) {
        EXPECT_EQ(blueOf(held.getFrame(n)->getMap()), blue) << n;
    }

    KF2::KF_MapData loop = once;
    loop.loopKind = 0;
    loop.startFrame = 3;
    // A looping list wraps: (3 + 2) % 4 = 1, so f1.tga with blue 11. The temporary list lives
    // until the end of the statement, long enough for the map to be read.
    EXPECT_EQ(blueOf(KF_TextureFrames(loop, nullptr).getFrame(2)->getMap()), 11);

    const KF2::KF_MapData alpha = map("a", {"m0.tga", "m1.tga", "m2.tga"});
    // The longer list sets the count and the shorter one starts over, so frame 2 pairs f0.tga (2 %
    // 2 = 0) with m2.tga.
    const KF_TextureFrames paired(map("c", {"f0.tga", "f1.tga"}), &alpha);
    ASSERT_EQ(paired.getFrameCount(), 3);
    const std::pair<int, int> pairs[] = {{10, 100}, {11, 101}, {10, 102}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(blueOf(paired.getFrame(i)->getMap()), pairs[i].first) << i;
        EXPECT_EQ(alphaOf(paired.getFrame(i)->getMap()), pairs[i].second) << i;
    }

    KF_TextureFrames copy = paired;
    EXPECT_EQ(copy.getFrame(2)->getMap(), paired.getFrame(2)->getMap()) << "copies share the maps";
    copy.release();
    EXPECT_EQ(copy.getFrameCount(), 0);
    EXPECT_EQ(copy.getFrameRate(), 1);
}

TEST_F(KFTextureTest, aRandomStartDrawsFromTheSeededGenerator)
{
    KF2::addTextureSearchPaths("tex");
    KF2::KF_MapData slot = map("r", {"f0.tga", "f1.tga", "f2.tga"});
    slot.randomStart = true;
    // Seeding twice rewinds the generator, so the constructor draws the same number as the test.
    // The start frame has to be the first draw modulo the three frames.
    O_Random::seed(77);
    const int expected = O_Random::rand() % 3;
    O_Random::seed(77);
    const KF_TextureFrames frames(slot, nullptr);
    EXPECT_EQ(frames.getStartFrame(), expected);
}

} // namespace
