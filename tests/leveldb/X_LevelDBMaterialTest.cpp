/*
 * Builds small levels with the level writer, reads them back through X_LevelDBLevel and checks the
 * materials, engine maps, lightmaps and images that come out. Most material tests start from
 * materialLevel(), some changing one entry of it first, so its names, flags and order of entries
 * are relied on further down. Map ownership is checked by counting live maps before and after,
 * which works only if each level has left its scope by the time of the final count. The
 * bits-per-texel and level-limit settings are static and outlast a level, so a test that changes
 * them sets them again.
 */
#include "leveldb/X_LevelDBMaterial.h"
#include "leveldb/X_LevelDBImage.h"
#include "leveldb/X_LevelDBLevel.h"
#include "tests/leveldb/LevelTestSupport.h"
#include "tools/levelwriter/LevelWriter.h"

#include "G_Image.h"
#include "G_ImageException.h"
#include "P_Map.h"

#include <gtest/gtest.h>

#include <string>

namespace {
using namespace leveltest;
namespace lw = levelwriter;

// Walks the engine's global list of maps. Maps from elsewhere may be on that list, so callers
// compare with a count taken at their own start instead of expecting a fixed number.
int liveMaps()
{
    int count = 0;
    for (P_Map* map = P_Map::getFirstMap(); map; map = P_Map::getNextMap(map)) {
        ++count;
    }
    return count;
}

// Texture names "wall" + "" and "wal" + "l" would make one key if the names were simply joined.
lw::LevelDesc materialLevel()
{
    lw::LevelDesc desc;
    lw::MaterialsDesc& m = desc.materials;
    // "wall" is 4 wide and "wal" 2 wide, so a map's width tells which picture it was built from.
    // There is no image called "missing", which the Sign material names as its alpha. The order
    // matters too: a later test damages images[4], which is "wall".
    m.images = {{"glass", lw::tgaImage(2, 2, 200, 200, 200)},
                {"glassalpha", lw::tgaImage(2, 2, 0, 0, 0, 90)},
                {"l", lw::tgaImage(2, 2, 0, 0, 0, 128)},
                {"wal", lw::tgaImage(2, 2, 0, 255, 0)},
                {"wall", lw::tgaImage(4, 2, 0, 0, 255)}};
    // Index 2 points to marble/Floor, but no marble category exists below, so looking it up must
    // give null.
    m.indexTable = {
        {0, {"concrete", "Wall1"}}, {1, {"concrete", "Wall2"}}, {2, {"marble", "Floor"}}, {3, {"glass", "Pane"}}};
    m.nameTable = {{{"concrete", "Wall1"}, 0}, {{"concrete", "Wall2"}, 1}, {{"glass", "Pane"}, 3}};
    // Six materials use five different pairs of texture and alpha names, because Wall1 and Wall3
    // both use "wall" with no alpha. The last flag marks adult content: Pane and Poster have it,
    // Sign does not.
    m.categories = {{"concrete",
                     {{"Wall1", "wall", "", false, false},
                      {"Wall2", "wal", "l", true, false},
                      {"Wall3", "wall", "", false, false}}},
                    {"glass",
                     {{"Pane", "glass", "glassalpha", true, true},
                      {"Poster", "glass", "", false, true},
                      {"Sign", "glass", "missing", false, false}}}};
    return desc;
}

// The category and name must exist in the level, since the result is dereferenced; on a miss the
// failure message shows which pair was asked for.
const X_LevelDBMaterial& material(const X_LevelDBLevel& level, const char* category, const char* name)
{
    const X_LevelDBMaterial* m = level.getMaterialContainer()->findMaterial(category, name);
    EXPECT_NE(m, nullptr) << category << "/" << name;
    return *m;
}

TEST(XLevelDBMaterialTest, materialsShareOneMapPerPairOfNames)
{
    VerboseCapture quiet;
    const int before = liveMaps();
    // Both settings are put in place before the read, so that the maps made for this level carry
    // them; the checks below expect the maximum bits per texel and a limit of 1.
    X_LevelDBMaterial::setBitsPerTexel(2);
    X_LevelDBMaterial::setLevelLimit(1);
    {
        NamedFile file("materials.lvl", [](O_MemoryFile& f) { lw::writeLevel(f, materialLevel()); });
        X_LevelDBLevel level;
        level.read(file.file());

        P_Map* wall = material(level, "concrete", "Wall1").getEngineMap();
        P_Map* walL = material(level, "concrete", "Wall2").getEngineMap();
        ASSERT_TRUE(wall && walL);
        EXPECT_EQ(material(level, "concrete", "Wall3").getEngineMap(), wall);
        EXPECT_NE(walL, wall) << "\"wall\" + \"\" and \"wal\" + \"l\" are different pairs";
        EXPECT_STREQ(wall->getName(), "LDB: wall");
        EXPECT_EQ(wall->getWidth(), 4);
        EXPECT_FALSE(wall->m_alpha);
        EXPECT_TRUE(walL->m_alpha);
        // A missing alpha image is tolerated and gives an opaque map, whereas a missing texture
        // image makes the read throw, as imagesTheMaterialsCannotUseAreErrors shows.
        EXPECT_FALSE(material(level, "glass", "Sign").getEngineMap()->m_alpha) << "its alpha image is not there";
        EXPECT_EQ(wall->m_bitsPerTexel, P_Map::BITS_PER_TEXEL_MAXIMUM);
        EXPECT_EQ(wall->m_levelLimit, 1);
        EXPECT_EQ(wall->m_reserved, 0);
        EXPECT_EQ(wall->m_mapKind, 2);
        EXPECT_NE(wall->getState(), P_Map::STATE_NOT_VALIDATED) << "getEngineMap validates";
        // Five maps for six materials: wall, wal with l, glass with glassalpha, glass alone, and
        // glass with missing. Wall3 adds none because it shares the map of Wall1.
        EXPECT_EQ(liveMaps(), before + 5);

        // The round trip runs after the maps were built and validated, so it also shows that this
        // leaves the stored data unchanged.
        O_MemoryFile out;
        level.write(out);
        EXPECT_EQ(bytesOf(out), file.bytes());
    }
    // The values outlive the level above, so they are set here for the second read, which expects
    // 16, and for tests that run later in the same process.
    X_LevelDBMaterial::setBitsPerTexel(1);
    X_LevelDBMaterial::setLevelLimit(16);
    EXPECT_EQ(liveMaps(), before) << "the owners deleted their maps";

    // Nothing of the first level's cache is left: the same names build new maps.
    NamedFile again("again.lvl", [](O_MemoryFile& f) { lw::writeLevel(f, materialLevel()); });
    X_LevelDBLevel level;
    level.read(again.file());
    // No getEngineMap call has been made on this level yet, so the five maps come from the read
    // itself.
    EXPECT_EQ(liveMaps(), before + 5);
    EXPECT_EQ(material(level, "concrete", "Wall1").getEngineMap()->m_levelLimit, 16);
}

TEST(XLevelDBMaterialTest, adultContentTakesTheReplacementMapsWhileTheyAreSet)
{
    VerboseCapture quiet;
    const int before = liveMaps();
    NamedFile file("materials.lvl", [](O_MemoryFile& f) { lw::writeLevel(f, materialLevel()); });
    {
        // Control case: with no replacement maps set, Poster keeps its own map despite its flag.
        // The inner scope ends this level, so its maps are gone before the counts below.
        X_LevelDBLevel level;
        level.read(file.file());
        EXPECT_FALSE(level.getMaterialContainer()->hasAdultContentReplaceMaps());
        EXPECT_STREQ(material(level, "glass", "Poster").getEngineMap()->getName(), "LDB: glass");
    }
    G_Image colour(2, 2);
    G_Image alpha(2, 2);
    X_LevelDBLevel level;
    X_LevelDBMaterialContainer& materials = *level.getMaterialContainer();
    // The maps have to be set before the read, because materials pick their map while they are
    // read.
    materials.setAdultContentReplaceMaps(colour, alpha);
    materials.setAdultContentReplaceMaps(colour, alpha); // the first pair goes
    // Two calls make four maps, but no material has taken the first pair, so it is deleted and two
    // remain.
    EXPECT_EQ(liveMaps(), before + 2);
    // The first level already read this file, so the position must go back to the start.
    file.file().seek(0, O_MemoryFile::kSeekBegin);
    level.read(file.file());
    EXPECT_EQ(material(level, "glass", "Pane").getEngineMap(), materials.getAlphaReplaceMap());
    EXPECT_EQ(material(level, "glass", "Poster").getEngineMap(), materials.getOpaqueReplaceMap());
    EXPECT_TRUE(materials.getAlphaReplaceMap()->m_alpha);
    EXPECT_FALSE(materials.getOpaqueReplaceMap()->m_alpha);
    EXPECT_STREQ(material(level, "glass", "Sign").getEngineMap()->getName(), "LDB: glass");
}

TEST(XLevelDBMaterialTest, replacementMapsSetAgainAfterAReadStayAliveForTheMaterialsThatTookThem)
{
    VerboseCapture quiet;
    const int before = liveMaps();
    NamedFile file("materials.lvl", [](O_MemoryFile& f) { lw::writeLevel(f, materialLevel()); });
    G_Image colour(2, 2);
    G_Image alpha(2, 2);
    {
        X_LevelDBLevel level;
        X_LevelDBMaterialContainer& materials = *level.getMaterialContainer();
        materials.setAdultContentReplaceMaps(colour, alpha);
        level.read(file.file());
        // Kept to compare after the second set call, when the container no longer hands out this
        // map but Pane still does.
        P_Map* const taken = material(level, "glass", "Pane").getEngineMap();
        ASSERT_EQ(taken, materials.getAlphaReplaceMap());
        const int afterRead = liveMaps();

        materials.setAdultContentReplaceMaps(colour, alpha);
        // Pane holds the alpha map and Poster the opaque one, so neither of the old pair can go
        // and the count rises by two. With an unused pair it would stay the same.
        EXPECT_EQ(liveMaps(), afterRead + 2) << "the first pair is still in use";
        EXPECT_EQ(material(level, "glass", "Pane").getEngineMap(), taken);
        EXPECT_TRUE(material(level, "glass", "Pane").getEngineMap()->m_alpha);
        EXPECT_NE(materials.getAlphaReplaceMap(), taken) << "materials read from now on take the new pair";
    }
    EXPECT_EQ(liveMaps(), before) << "both pairs go with the level";
}

TEST(XLevelDBMaterialTest, indexLookupsFollowTheTablesAndForgetOnReread)
{
    VerboseCapture quiet;
    NamedFile first("first.lvl", [](O_MemoryFile& f) { lw::writeLevel(f, materialLevel()); });
    lw::LevelDesc swapped = materialLevel();
    // Index 0 moves from Wall1 to Wall2, so the texture name found through it changes from "wall"
    // to "wal".
    swapped.materials.indexTable[0].second.material = "Wall2";
    NamedFile second("second.lvl", [&](O_MemoryFile& f) { lw::writeLevel(f, swapped); });

    X_LevelDBLevel level;
    level.read(first.file());
    X_LevelDBMaterialContainer& materials = *level.getMaterialContainer();
    // This lookup before the second read matters: it gives the cache an entry for index 0 that
    // would show up as a stale "wall" later.
    ASSERT_NE(materials.getMaterialByIndex(0), nullptr);
    EXPECT_EQ(materials.getMaterialByIndex(0)->getTextureName(), "wall");
    EXPECT_EQ(materials.getMaterialByIndex(7), nullptr) << "not in the index table";
    EXPECT_EQ(materials.getMaterialByIndex(2), nullptr) << "its category is unknown";
    EXPECT_EQ(materials.getMaterialByIndex(2), nullptr) << "and stays so";
    EXPECT_EQ(materials.getNameTable().at({"glass", "Pane"}), 3);

    // The materials reference taken earlier is used again after this, so the read refills the same
    // container object.
    level.read(second.file());
    ASSERT_NE(materials.getMaterialByIndex(0), nullptr);
    EXPECT_EQ(materials.getMaterialByIndex(0)->getTextureName(), "wal") << "the cache was emptied by the read";
    materials.clear();
    EXPECT_EQ(materials.getMaterialByIndex(0), nullptr);
}

TEST(XLevelDBMaterialTest, imagesTheMaterialsCannotUseAreErrors)
{
    VerboseCapture quiet;
    // Each row breaks one thing in a good level, then names the exception type and a piece of the
    // message that must result.
    struct Row
    {
        const char* name;
        std::function<void(lw::LevelDesc&)> change;
        std::function<bool(O_Exception*)> isExpected;
        const char* fragment;
    };
    // The fragments spell out the path of records down to the failing material. Row one changes
    // materials[2], hence Wall3; row two cuts the "wall" picture to 20 bytes, and Wall1 is the
    // first material to use it. There the image loader's own exception type comes through with the
    // record path added to its text.
    const Row kRows[] = {
        {"texture image not in the level",
         [](lw::LevelDesc& s) { s.materials.categories[0].materials[2].textureName = "nothere"; },
         [](O_Exception* e) { return dynamic_cast<X_LevelDBException_BadRecord*>(e) != nullptr; },
         "X_LevelDBMaterialContainer, record 'concrete': X_LevelDBMaterialCategory, record 'Wall3': material: "
         "texture image 'nothere' is not in the level"},
        {"bytes that are no picture", [](lw::LevelDesc& s) { s.materials.images[4].image.bytes.resize(20); },
         [](O_Exception* e) { return dynamic_cast<G_ImageLoaderException*>(e) != nullptr; },
         "X_LevelDBMaterialContainer, record 'concrete': X_LevelDBMaterialCategory, record 'Wall1': "},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // A fresh description for each row keeps one row's damage out of the next.
        lw::LevelDesc desc = materialLevel();
        row.change(desc);
        NamedFile file("levels/bad.lvl", [&](O_MemoryFile& f) { lw::writeLevel(f, desc); });
        X_LevelDBLevel level;
        try {
            level.read(file.file());
            ADD_FAILURE() << "nothing was thrown";
        } catch (O_Exception* e) {
            EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
            const std::string text = e->getErrorMessage();
            EXPECT_NE(text.find("bad.lvl: "), std::string::npos) << text;
            EXPECT_NE(text.find(row.fragment), std::string::npos) << text;
        }
    }
}

TEST(XLevelDBMaterialTest, lightmapsBuildOneMapUntilTheirBytesAreReleased)
{
    VerboseCapture quiet;
    lw::LevelDesc desc;
    desc.lightmaps = {
        {0, lw::tgaImage(128, 64, 10, 20, 30)}, {1, lw::tgaImage(2, 2, 1, 1, 1)}, {5, lw::tgaImage(2, 2, 1, 1, 1)}};
    NamedFile file("lightmaps.lvl", [&](O_MemoryFile& f) { lw::writeLevel(f, desc); });
    X_LevelDBLightmap::setBitsPerTexel(2);
    X_LevelDBLevel level;
    level.read(file.file());
    X_LevelDBLightmapContainer& lightmaps = *level.getLightmapContainer();
    // The indices are 0, 1 and 5, so the next free one is one past the highest; the gap at 2 is
    // not filled.
    EXPECT_EQ(lightmaps.getNextFreeIndex(), 6);
    X_LevelDBLightmap& big = *lightmaps.find(0);
    // The first call builds the map and the next returns the same one. The bits-per-texel setting
    // must still be 2 here, so it is changed only after the checks.
    P_Map* map = big.getMap();
    EXPECT_EQ(big.getMap(), map);
    EXPECT_STREQ(map->getName(), "LDB lightmap 128x64");
    EXPECT_EQ(map->m_bitsPerTexel, P_Map::BITS_PER_TEXEL_MAXIMUM);
    EXPECT_EQ(map->m_levelLimit, 1);
    EXPECT_EQ(map->m_mapKind, 2);
    X_LevelDBLightmap::setBitsPerTexel(1);

    // Written before releaseImageData(), while the lightmaps still hold the bytes that the
    // comparison needs.
    O_MemoryFile out;
    level.write(out);
    EXPECT_EQ(bytesOf(out), file.bytes());

    lightmaps.releaseImageData();
    EXPECT_EQ(big.getFormat(), X_LevelDBImage::kReleasedFormat);
    EXPECT_FALSE(big.hasData());
    EXPECT_EQ(big.getMap(), map) << "a map built before stays";
    // Lightmap 1 was never asked for its map, so there is none to return and the bytes to build it
    // from are gone.
    failureOf<X_LevelDBException_DataReleased>([&] { lightmaps.find(1)->getMap(); });
}

TEST(XLevelDBMaterialTest, imagesStageThroughOneBufferThatOnlyGrows)
{
    // Writes the image container by hand, without a level around it: the count first, then a name
    // and an image record for each entry.
    NamedFile file("images.lvl", [](O_MemoryFile& f) {
        f << 4;
        // The order of sizes drives the test: 100 grows the buffer, 50 fits, 300 grows it again
        // and 0 needs no room, so two reallocations are logged.
        for (const auto& [name, size] : {std::pair{"a", 100}, {"b", 50}, {"c", 300}, {"d", 0}}) {
            f << std::os(name);
            lw::writeImage(f, {3, std::vector<unsigned char>(static_cast<std::size_t>(size), 7)});
        }
    });
    X_LevelDBTextureImageContainer images;
    // Must exist before the read, since the reallocation messages are written during it.
    VerboseCapture verbose;
    images.read(file.file());
    EXPECT_EQ(verbose.str(), "X_LevelDBImage decode buffer reallocate, 0 -> 100\n"
                             "X_LevelDBImage decode buffer reallocate, 100 -> 300\n");
    EXPECT_EQ(X_LevelDBImage::getDecodeBufferCapacity(), 0) << "the container's read frees it";
    EXPECT_EQ(images.find("c")->getSize(), 300);
    // The buffer has been freed by now, so the last of the 300 bytes being right shows that the
    // image keeps its own full copy.
    EXPECT_EQ(images.find("c")->getData()[299], 7);
    EXPECT_FALSE(images.find("d")->hasData());
    // Releasing empties the image but leaves it in the container, where it can still be found,
    // with size 0.
    images.find("a")->releaseData();
    EXPECT_EQ(images.find("a")->getFormat(), 6u);
    EXPECT_EQ(images.find("a")->getSize(), 0);
}
} // namespace
