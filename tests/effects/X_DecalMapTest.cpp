// The decal bitmaps packed into pages: where each bitmap lands and which rectangle its entry learns, the checks
// of each bitmap in their order, shared and clashing alpha files, the key order, and the pages written as pictures.

#include "effects/X_DecalMap.h"
#include "effects/X_DecalInterface.h"
#include "tests/effects/ParticleTestSupport.h"

#include "G_Image.h"
#include "O_File.h"
#include "P_Map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// A bitmap of the test: its file name, its size and its alpha bitmap's size.
struct Bitmap
{
    std::string name;
    int width;
    int height = -1; // square
    int alphaWidth = -1; // as the bitmap
};

// Where a bitmap is expected: the index of its page in m_pages and its rectangle as fractions of
// the trimmed page. On a 64x32 page, origin (0.25, 0.5) and size (0.25, 0.5) mean the 16x16 pixels
// at (16, 16).
struct Placed
{
    std::string name;
    int page;
    float originU, originV, sizeU, sizeV;
};

class XDecalMapTest : public particletest::ParticleTest
{
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        m_previousRoot = File.getContentRoot();
        // The pictures of the pages are written below the content root, so it points at the
        // scratch folder for the length of each test.
        File.setContentRoot(m_folder.path().string().c_str());
    }
    void TearDown() override
    {
        File.setContentRoot(m_previousRoot.c_str());
        ParticleTest::TearDown();
    }

    // Writes each bitmap and its alpha ("<name>_a.tga") under "Decals" and enters it.
    X_DecalMapSet write(const std::vector<Bitmap>& bitmaps)
    {
        std::filesystem::create_directories(decals());
        X_DecalMapSet set;
        for (const Bitmap& b : bitmaps) {
            const int height = b.height < 0 ? b.width : b.height;
            // An alpha width left at -1 gives the alpha the bitmap's own size, so a 32x64 bitmap
            // gets a 32x64 alpha and fails only for its shape. A different width gives a square
            // alpha: "mask" is 32x32 with one of 16x16.
            const int alpha = b.alphaWidth < 0 ? b.width : b.alphaWidth;
            G_Image(b.width, height).save((decals() / (b.name + ".tga")).string().c_str());
            G_Image(alpha, alpha == b.width ? height : alpha).save((decals() / (b.name + "_a.tga")).string().c_str());
            X_DecalMapPacker::enter(set, b.name + ".tga", b.name + "_a.tga");
        }
        return set;
    }
    std::filesystem::path decals() const { return m_folder.path() / "Decals"; }

    // Hides the folder of the same name in ParticleTest, as write() hides the helper there. The
    // base class's own helpers keep using their folder.
    ScratchDir m_folder;
    std::os m_previousRoot;
    // The packer appends its finished pages here, and an entry's page number is an index into this
    // list, so tests that pack repeatedly clear it first.
    std::vector<std::unique_ptr<P_Map>> m_pages;
};

TEST_F(XDecalMapTest, bitmapsLandInTheirQuartersAndPagesAreTrimmedToWhatTheyUse)
{
    struct Case
    {
        const char* what;
        std::vector<Bitmap> bitmaps;
        std::vector<std::string> pages;
        std::vector<Placed> placed;
    };
    // Bitmaps fill a quarter before the next one starts. Of the five 16s, a to d fill the 32x32 at
    // the origin and e opens the next quarter at x = 32. That uses 48 x 32 pixels, the page is
    // 64x32, and e starts at 32/64 = 0.5. A 128 and a 64 use 192 pixels across on a page of 256,
    // so b is 64/256 = 0.25 wide and 64/128 = 0.5 high.
    const Case cases[] = {
        {"one 64 alone", {{"a", 64}}, {"64x64 (1 bitmaps)"}, {{"a", 0, 0.0f, 0.0f, 1.0f, 1.0f}}},
        {"five 16s",
         {{"a", 16}, {"b", 16}, {"c", 16}, {"d", 16}, {"e", 16}},
         {"64x32 (5 bitmaps)"},
         {{"a", 0, 0.0f, 0.0f, 0.25f, 0.5f},
          {"b", 0, 0.25f, 0.0f, 0.25f, 0.5f},
          {"c", 0, 0.0f, 0.5f, 0.25f, 0.5f},
          {"d", 0, 0.25f, 0.5f, 0.25f, 0.5f},
          {"e", 0, 0.5f, 0.0f, 0.25f, 0.5f}}},
        {"a 256 is a page at its turn, the smaller ones close later",
         {{"a", 16}, {"b", 256}, {"c", 16}},
         {"256x256 (1 bitmaps)", "32x16 (2 bitmaps)"},
         {{"a", 1, 0.0f, 0.0f, 0.5f, 1.0f}, {"b", 0, 0.0f, 0.0f, 1.0f, 1.0f}, {"c", 1, 0.5f, 0.0f, 0.5f, 1.0f}}},
        {"a 128 beside a 64",
         {{"a", 128}, {"b", 64}},
         {"256x128 (2 bitmaps)"},
         {{"a", 0, 0.0f, 0.0f, 0.5f, 1.0f}, {"b", 0, 0.5f, 0.0f, 0.25f, 0.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_pages.clear();
        // Removes the files of the case before, since the same names come back in other sizes.
        std::filesystem::remove_all(decals());
        X_DecalMapSet set = write(c.bitmaps);
        X_DecalMapPacker(m_pages, false).pack(set, decals().string());
        std::vector<std::string> pages;
        for (const auto& page : m_pages) {
            pages.push_back(page->getName());
        }
        std::vector<std::string> expected;
        for (const std::string& page : c.pages) {
            expected.push_back("Decal map combination " + page);
        }
        // Comparing whole lists checks the number and order of the pages too: a full 256 page is
        // listed before the shared page of 16s, although "a" came first.
        EXPECT_EQ(pages, expected);
        for (const Placed& p : c.placed) {
            const X_DecalMapEntry& e = set.at(p.name + ".tga");
            EXPECT_EQ(e.page, p.page) << p.name;
            EXPECT_FLOAT_EQ(e.originU, p.originU) << p.name;
            EXPECT_FLOAT_EQ(e.originV, p.originV) << p.name;
            EXPECT_FLOAT_EQ(e.sizeU, p.sizeU) << p.name;
            EXPECT_FLOAT_EQ(e.sizeV, p.sizeV) << p.name;
            EXPECT_EQ(e.alphaFilename, p.name + "_a.tga");
        }
    }
}

TEST_F(XDecalMapTest, theChecksRunInTheirOrderAndNameTheBitmap)
{
    struct Case
    {
        Bitmap bitmap;
        // A type_info cannot be copied, so the case keeps a reference; the object lasts as long as
        // the program.
        const std::type_info& type;
        const char* text;
    };
    // Two cases break two rules and so fix the order. 300 is out of range and no power of 2, and
    // the range is reported; 48x32 is neither square nor a power of 2 in width, and the shape is
    // reported.
    const Case cases[] = {
        {{"huge", 300}, typeid(X_DecalException_SizeOutOfRange),
         "X_Decal: Decal map \"huge.tga\" size out of range (16-256)"},
        {{"tiny", 8}, typeid(X_DecalException_SizeOutOfRange),
         "X_Decal: Decal map \"tiny.tga\" size out of range (16-256)"},
        {{"odd", 48}, typeid(X_DecalException_SizeNotPowerOf2),
         "X_Decal: Decal map \"odd.tga\" size (48) is not a power of 2"},
        {{"tall", 32, 64}, typeid(X_DecalException_NotASquareMap), "X_Decal: Decal map \"tall.tga\" is not square"},
        {{"wide", 48, 32}, typeid(X_DecalException_NotASquareMap), "X_Decal: Decal map \"wide.tga\" is not square"},
        {{"mask", 32, 32, 16}, typeid(X_DecalException_AlphaImageSizeDiffers),
         "X_Decal: Decal alpha map's \"mask_a.tga\" size differs from map \"mask.tga\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitmap.name);
        m_pages.clear();
        std::filesystem::remove_all(decals());
        // A good bitmap first, in a page of its own, and one after the bad one that must not be packed.
        X_DecalMapSet set = write({{"a", 256}, c.bitmap, {"zz", 256}});
        try {
            X_DecalMapPacker(m_pages, false).pack(set, decals().string());
            ADD_FAILURE() << "packed";
        } catch (X_DecalException* e) {
            // typeid of the object gives its actual class, so a different exception derived from
            // X_DecalException does not pass.
            EXPECT_EQ(typeid(*e), c.type);
            EXPECT_STREQ(e->getErrorMessage(), c.text);
        }
        // Bitmaps are packed in key order, and the bad names all sort between "a" and "zz". A 256
        // fills its page and is handed over at once, so it is already in the list when the next
        // bitmap throws.
        EXPECT_EQ(m_pages.size(), 1u) << "the bitmap before it was packed";
        // -1 is the page of an entry that has not been placed.
        EXPECT_EQ(set.at("zz.tga").page, -1) << "nothing after it";
    }
}

TEST_F(XDecalMapTest, aBitmapThatCannotBeReadFailsNamingItsFile)
{
    X_DecalMapSet set;
    // Entering only records the names; the missing file is noticed when pack() opens it.
    X_DecalMapPacker::enter(set, "holes\\gone.tga", "holes\\gone_a.tga");
    try {
        X_DecalMapPacker(m_pages, false).pack(set, decals().string());
        ADD_FAILURE() << "packed";
    } catch (O_Exception* e) {
        // Only the file's own name is looked for, because the folder before it differs from run to
        // run.
        EXPECT_NE(std::string(e->getErrorMessage()).find("gone.tga"), std::string::npos) << e->getErrorMessage();
    }
    EXPECT_TRUE(m_pages.empty());
}

TEST_F(XDecalMapTest, oneBitmapTakesOneAlphaAndKeysIgnoreCaseWithPrefixesFirst)
{
    X_DecalMapSet set;
    X_DecalMapPacker::enter(set, "b.tga", "b_a.tga");
    X_DecalMapPacker::enter(set, "ab.tga", "x.tga");
    X_DecalMapPacker::enter(set, "a", "x.tga");
    X_DecalMapPacker::enter(set, "A.tga", "x.tga");
    // Matches the existing "b.tga" and has the same alpha, so it adds nothing and the first
    // spelling stays as the key.
    X_DecalMapPacker::enter(set, "B.TGA", "b_a.tga");
    std::vector<std::string> keys;
    for (const auto& [key, entry] : set) {
        keys.push_back(key);
    }
    // "a" is a prefix of "A.tga" and comes first; "A.tga" precedes "ab.tga" because the dot sorts
    // before the letter b. Three of the bitmaps share x.tga, which is allowed: only one bitmap
    // with two alphas is refused.
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "A.tga", "ab.tga", "b.tga"})) << "one entry for b.tga, any case";
    try {
        X_DecalMapPacker::enter(set, "b.tga", "other_a.tga");
        ADD_FAILURE() << "entered";
    } catch (X_DecalException_UsingMultipleAlphas* e) {
        EXPECT_STREQ(e->getErrorMessage(), "X_Decal: Multiple alpha files used with decal map \"b.tga\"");
    }
    // The refused entry leaves the first alpha in place.
    EXPECT_EQ(set.at("b.tga").alphaFilename, "b_a.tga");
}

TEST_F(XDecalMapTest, pagesAreWrittenAsPicturesOnlyWhenAsked)
{
    for (const bool saving : {false, true}) {
        SCOPED_TRACE(saving);
        m_pages.clear();
        std::filesystem::remove_all(m_folder.path() / "CombinationMaps");
        // The 256 fills a page alone, so the 16 needs a second one and there are two pages to
        // write.
        X_DecalMapSet set = write({{"a", 256}, {"b", 16}});
        X_DecalMapPacker(m_pages, saving).pack(set, decals().string());
        ASSERT_EQ(m_pages.size(), 2u);
        if (!saving) {
            EXPECT_FALSE(std::filesystem::exists(m_folder.path() / "CombinationMaps"));
            continue;
        }
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.path() / "CombinationMaps")) {
            names.push_back(entry.path().filename().string());
        }
        // A directory is listed in no particular order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"DecalCombination00.tga", "DecalCombination00Alpha.tga",
                                                   "DecalCombination01.tga", "DecalCombination01Alpha.tga"}));
        // Page 01 holds only the 16-pixel bitmap, so its picture shows that the trimmed size is
        // what gets written.
        const G_Image second((m_folder.path() / "CombinationMaps" / "DecalCombination01.tga").string().c_str());
        EXPECT_EQ(second.getWidth(), 16);
        EXPECT_EQ(second.getHeight(), 16);
    }
}

} // namespace
