/*
 * Follows a P_Map from its picture to a device texture and back. A constructor takes or copies the
 * picture and merges an optional alpha image; validate() then scales it, chooses a format and, if
 * a mode is open, uploads it. Settings such as kind, level limit and bits per texel are therefore
 * made between construction and validation. The tests also cover the global list of maps, failures
 * on the way, and the texture figures P_Statistics derives from that list.
 */
#include "P_Map.h"
#include "P_Device.h"
#include "P_Driver.h"
#include "P_DriverException.h"
#include "P_DriverMap.h"
#include "P_Statistics.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ScratchDir.h"

#include "G_Image.h"
#include "G_ImageException.h"
#include "O_Memory.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The channel arguments are in memory order, blue first, so a test can compare them directly with
// p[0] to p[3].
G_Image filled(int width, int height, unsigned char b, unsigned char g, unsigned char r, unsigned char a)
{
    G_Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = image.getPixel(x, y);
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = a;
        }
    }
    return image;
}

// Halves maps of one kind, remembering what it was asked.
class HalvingCallback final : public P_MapScalingCallback
{
public:
    // Width and height come in as the map's current size and are changed in place; a map of
    // another kind keeps its size because they are left alone.
    void scaleMap(P_Map* map, int mode, int& width, int& height) override
    {
        kinds.push_back(map->m_mapKind);
        modes.push_back(mode);
        if (map->m_mapKind == 2) {
            width /= 2;
            height /= 2;
        }
    }
    std::vector<int> kinds;
    std::vector<int> modes;
};

// Keeps an engine with an open mode, which is what lets validate() go all the way to the device.
// Static P_Map settings outlive a test and are put back in TearDown.
class PMapTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        m_engine = std::make_unique<RecordingEngine>();
        // Starting the engine logs calls of its own; clearing them lets tests compare the complete
        // list of names.
        log().clear();
    }
    void TearDown() override
    {
        // The callback a test installs is a local object that is gone by now, so the static
        // pointer must not survive into the next test.
        P_Map::m_scalingCallback = nullptr;
        P_Map::m_defaultBitsPerTexel = P_Map::BITS_PER_TEXEL_NORMAL;
        m_engine.reset();
        EngineTest::TearDown();
    }

    std::unique_ptr<RecordingEngine> m_engine;
};

TEST_F(PMapTest, theAlphaImageBecomesTheMapsAlpha)
{
    const G_Image colour = filled(4, 2, 10, 20, 30, 255);
    // The alpha picture's colour supplies the alpha: 77 ends up in the map, while its own alpha
    // byte of 255 is ignored.
    const G_Image alpha = filled(4, 2, 77, 77, 77, 255);
    P_Map map(colour, &alpha);
    EXPECT_TRUE(map.m_alpha);
    map.validate();
    const unsigned char* p = map.getImage().getPixel(3, 1);
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[2], 30);
    EXPECT_EQ(p[3], 77);

    const P_Map opaque(colour, nullptr);
    EXPECT_FALSE(opaque.m_alpha);
    const P_Map translucent(filled(2, 2, 0, 0, 0, 128), nullptr);
    EXPECT_TRUE(translucent.m_alpha) << "the colour picture's own alpha counts";
}

TEST_F(PMapTest, aMapTakingItsPictureOverHoldsWhatACopyingOneHoldsWithoutACopy)
{
    // The four channels differ on purpose. The rows below expect 77, which shows that the first
    // byte is the one used as alpha.
    const G_Image alpha = filled(64, 64, 77, 1, 2, 3);
    struct Row
    {
        const char* name;
        unsigned char ownAlpha;
        const G_Image* alpha;
        unsigned char shownAlpha;
        bool mapAlpha;
    };
    const Row rows[] = {
        {"opaque", 255, nullptr, 255, false},
        {"translucent", 128, nullptr, 128, true},
        {"with an alpha image", 255, &alpha, 77, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const G_Image colour = filled(64, 64, 10, 20, 30, row.ownAlpha);
        P_Map copying(colour, row.alpha);
        G_Image given = colour;
        // Read after the copy into given, so that only what the constructor itself allocates is
        // counted.
        const auto before = O_Memory::getNewBytes();
        P_Map taking(std::move(given), row.alpha);
        // One copy of the picture would take 64 * 64 * 4 = 16384 bytes. Staying below that proves
        // there was none, even when an alpha image has to be merged in.
        EXPECT_LT(O_Memory::getNewBytes() - before, 64 * 64 * 4) << "the pixels are taken over";
        EXPECT_EQ(given.getPixelBytes(), 0u);
        EXPECT_EQ(taking.m_alpha, row.mapAlpha);
        EXPECT_EQ(copying.m_alpha, row.mapAlpha);
        copying.validate();
        taking.validate();
        ASSERT_EQ(taking.getImage().getPixelBytes(), copying.getImage().getPixelBytes());
        // Compares the whole pictures after validation: the two ways of construction must not
        // differ in a single byte.
        EXPECT_EQ(std::memcmp(taking.getImage().getPixels(), copying.getImage().getPixels(),
                              copying.getImage().getPixelBytes()),
                  0);
        const unsigned char* p = taking.getImage().getPixel(63, 63);
        EXPECT_EQ(p[0], 10);
        EXPECT_EQ(p[3], row.shownAlpha);
    }
}

TEST_F(PMapTest, oneTranslucentPixelAnywhereGivesThePictureAlpha)
{
    // 100 x 100 pixels: whole blocks of 64 and 16 left over; the colours vary so that only the alpha byte counts.
    struct Row
    {
        const char* name;
        int pixel; // the translucent one, or -1
        bool alpha;
    };
    // 10000 pixels are 156 blocks of 64, which end at index 9983, and 16 more. The rows put the
    // translucent pixel at the edges of that split, where a scan working in blocks could miss it.
    constexpr Row kRows[] = {
        {"opaque", -1, false},        {"the first pixel", 0, true},        {"the end of a block", 63, true},
        {"inside a block", 70, true}, {"the first left over", 9984, true}, {"the last pixel", 9999, true},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        G_Image picture(100, 100);
        for (int i = 0; i < 100 * 100; ++i) {
            unsigned char* p = picture.getPixel(i % 100, i / 100);
            p[0] = static_cast<unsigned char>(i);
            p[1] = static_cast<unsigned char>(i >> 8);
            p[2] = 0;
            // 254 is the smallest step away from opaque, so anything below 255 has to count as
            // alpha.
            p[3] = i == row.pixel ? 254 : 255;
        }
        const P_Map map(picture, nullptr);
        EXPECT_EQ(map.m_alpha, row.alpha);
    }
}

TEST_F(PMapTest, imagesOfDifferentSizesAreRefusedAndNoMapIsLeftBehind)
{
    const G_Image colour(8, 8), alpha(4, 4);
    const P_Map* before = P_Map::getFirstMap();
    messageOf<P_DriverException_Failed>([&] { P_Map map(colour, &alpha); });
    EXPECT_EQ(P_Map::getFirstMap(), before);
    // A temporary picture selects the constructor that takes pixels over, so this checks the size
    // test on that path as well.
    messageOf<P_DriverException_Failed>([&] { P_Map map(G_Image(8, 8), &alpha); });
    EXPECT_EQ(P_Map::getFirstMap(), before);

    const ScratchDir dir;
    const std::string colourFile = (dir.path() / "wall.tga").string(), alphaFile = (dir.path() / "wallA.tga").string();
    colour.save(colourFile.c_str());
    alpha.save(alphaFile.c_str());
    // Loading from files adds both names to the message, so that the mismatched pair can be found.
    const std::string text =
        messageOf<P_DriverException_Failed>([&] { P_Map map(colourFile.c_str(), alphaFile.c_str()); });
    EXPECT_NE(text.find("wall.tga"), std::string::npos) << text;
    EXPECT_NE(text.find("wallA.tga"), std::string::npos) << text;
    EXPECT_EQ(P_Map::getFirstMap(), before);
}

TEST_F(PMapTest, mapsLoadFromFilesAndAMissingFileThrowsFromTheConstructor)
{
    const ScratchDir dir;
    const std::string file = (dir.path() / "detail.tga").string();
    filled(16, 8, 1, 2, 3, 255).save(file.c_str());
    const P_Map map(file.c_str(), nullptr);
    EXPECT_EQ(map.getWidth(), 16);
    EXPECT_EQ(map.getHeight(), 8);
    EXPECT_STREQ(map.getName(), file.c_str());

    // The image loader's own exception passes through the constructor unchanged and is not turned
    // into a P_DriverException_Failed.
    const std::string text = messageOf<G_ImageLoaderException_FileNotFound>(
        [&] { P_Map missing((dir.path() / "nothere.tga").string().c_str(), nullptr); });
    EXPECT_NE(text.find("nothere.tga"), std::string::npos);
}

TEST_F(PMapTest, validationWithAModeOpenPutsTheTextureOnTheDevice)
{
    P_Map map(filled(32, 16, 0, 0, 0, 255), nullptr);
    map.setName("LDB lightmap 32x16");
    EXPECT_EQ(map.getState(), P_Map::STATE_NOT_VALIDATED);
    P_Statistics::reset();
    map.validate();
    EXPECT_EQ(map.getState(), P_Map::STATE_ON_DEVICE);
    // The order matters: the driver map is created, then allocated, and only then loaded with the
    // picture.
    EXPECT_EQ(log().names(),
              (std::vector<std::string>{"DRV_createDriverMap", "DRV_allocateMap", "DRV_addToTextureMemory"}));
    EXPECT_EQ(log().last("DRV_allocateMap")->text, "LDB lightmap 32x16");
    // 32 * 16 * 2 = 1024 bytes, which is the top level alone; the smaller mip levels are not part
    // of getSize().
    EXPECT_EQ(map.getSize(), 32u * 16u * 2u) << "the recording driver's 16-bit rgb format";
    // The longer side decides: 32, 16, 8, 4, 2 and 1 make six levels.
    EXPECT_EQ(map.getMipLevelCount(), 6);
    EXPECT_EQ(P_Statistics::m_textureUploads, 1);

    map.validate();
    EXPECT_EQ(log().count("DRV_allocateMap"), 1) << "a second validation does nothing";
}

TEST_F(PMapTest, withoutAModeValidationOnlyPreparesThePicture)
{
    // With the mode closed, validate() stops at STATE_CONVERTED and makes no device call. A later
    // validate() with a mode open can carry on from there.
    m_engine->driver().restoreDisplayMode();
    P_Map map(8, 8);
    map.validate();
    EXPECT_EQ(map.getState(), P_Map::STATE_CONVERTED);
    EXPECT_EQ(log().count("DRV_allocateMap"), 0);
    // A default-constructed map has no picture to prepare, so validating it throws even though no
    // device is involved.
    P_Map empty;
    messageOf<P_DriverException_Failed>([&] { empty.validate(); });
}

TEST_F(PMapTest, theScalingCallbackSizesEachMapByItsKind)
{
    HalvingCallback callback;
    // The callback is asked during validate(), not in the constructor, so setting m_mapKind
    // afterwards is early enough. It is called once for each of the two maps.
    P_Map::m_scalingCallback = &callback;
    P_Map level(filled(256, 128, 9, 9, 9, 255), nullptr);
    level.m_mapKind = 2;
    P_Map picture(filled(256, 128, 9, 9, 9, 255), nullptr);
    picture.m_mapKind = 3;
    level.validate();
    picture.validate();

    EXPECT_EQ(callback.kinds, (std::vector<int>{2, 3}));
    EXPECT_EQ(callback.modes, (std::vector<int>{0, 0}));
    EXPECT_EQ(level.getWidth(), 128);
    EXPECT_EQ(level.getHeight(), 64);
    EXPECT_EQ(level.getImage().getWidth(), 128);
    EXPECT_EQ(level.getImage().getPixel(127, 63)[0], 9) << "the picture is scaled, not cut";
    EXPECT_EQ(picture.getWidth(), 256);
    EXPECT_EQ(log().last("DRV_allocateMap")->numbers[0], 256);
}

TEST_F(PMapTest, preparingAPictureOfItsFinalSizeCopiesNoPixels)
{
    P_Map map(filled(256, 256, 1, 2, 3, 255), nullptr);
    // A single level means no mip chain has to be built, so the byte count below reflects the
    // handling of the picture itself.
    map.m_levelLimit = 1;
    const auto before = O_Memory::getNewBytes();
    map.validate();
    EXPECT_LT(O_Memory::getNewBytes() - before, 256 * 256 * 4) << "the prepared picture takes the given one's pixels";
    ASSERT_EQ(map.getImage().getWidth(), 256);
    EXPECT_EQ(map.getImage().getPixel(255, 255)[2], 3);
}

TEST_F(PMapTest, mapsLargerThanTheDriverAllowsAreHalvedToFit)
{
    P_Map map(filled(4096, 100, 0, 0, 0, 255), nullptr);
    map.validate();
    // Sides are halved separately: 4096 exceeds the limit and becomes 2048, while 100 fits and
    // stays, without being rounded to a power of two.
    EXPECT_EQ(map.getWidth(), 2048);
    EXPECT_EQ(map.getHeight(), 100);
}

struct FormatChoice
{
    const char* name;
    bool alpha;
    P_Map::BitsPerTexel bits;
    std::uint32_t deviceFormat; // the recording driver's choice for that slot
};

// Alpha and bits per texel together select one of four slots. The numbers are what the recording
// driver offers for them, so they change if its format list does.
constexpr FormatChoice kFormatChoices[] = {
    {"normal rgb", false, P_Map::BITS_PER_TEXEL_NORMAL, 23},
    {"normal argb", true, P_Map::BITS_PER_TEXEL_NORMAL, 26},
    {"maximum rgb", false, P_Map::BITS_PER_TEXEL_MAXIMUM, 22},
    {"maximum argb", true, P_Map::BITS_PER_TEXEL_MAXIMUM, 21},
};

TEST_F(PMapTest, theTextureFormatFollowsAlphaAndBitsPerTexel)
{
    for (const FormatChoice& row : kFormatChoices) {
        SCOPED_TRACE(row.name);
        P_Map map(8, 8);
        // Both settings are written before validate(), because that is where the format is chosen.
        map.m_alpha = row.alpha;
        map.m_bitsPerTexel = row.bits;
        map.validate();
        EXPECT_EQ(map.getDriverMap()->getTextureFormat().deviceFormat, row.deviceFormat);
    }
    // A new map picks the default up without setting m_bitsPerTexel itself. It has no alpha, so
    // the expected format is that of the "maximum rgb" row; TearDown restores the default.
    P_Map::m_defaultBitsPerTexel = P_Map::BITS_PER_TEXEL_MAXIMUM;
    P_Map later(8, 8);
    later.validate();
    EXPECT_EQ(later.getDriverMap()->getTextureFormat().deviceFormat, 22u) << "the default applies to new maps";
}

TEST_F(PMapTest, theLevelLimitCapsTheMipChain)
{
    // 64 x 16 goes 64, 32, 16, 8, 4, 2, 1 on the longer side, which makes seven levels; the
    // shorter side reaches 1 earlier and stays there.
    P_Map full(filled(64, 16, 0, 0, 0, 255), nullptr);
    P_Map single(filled(64, 16, 0, 0, 0, 255), nullptr);
    single.m_levelLimit = 1;
    P_Map three(filled(64, 16, 0, 0, 0, 255), nullptr);
    // m_mipLevels asks for a number of levels, where m_levelLimit caps them; either one shortens
    // the chain of seven.
    three.m_mipLevels = 3;
    full.validate();
    single.validate();
    three.validate();
    EXPECT_EQ(full.getMipLevelCount(), 7);
    EXPECT_EQ(single.getMipLevelCount(), 1);
    EXPECT_EQ(three.getMipLevelCount(), 3);
}

TEST_F(PMapTest, aFailedAllocationLeavesTheMapWithoutADeviceTexture)
{
    RecordingConfig::current().failingOperations = {"DRV_allocateMap"};
    P_Map map(8, 8);
    messageOf<P_DriverException_Failed>([&] { map.validate(); });
    // The converted picture survives the failure, and the size stays 0 so that the map is not
    // counted as occupying texture memory.
    EXPECT_EQ(map.getState(), P_Map::STATE_CONVERTED);
    EXPECT_EQ(map.getSize(), 0u);
    EXPECT_EQ(log().names().back(), "DRV_deallocateMap") << "whatever the driver made is released";
}

TEST_F(PMapTest, theListHoldsEveryMapAndDeletionReleasesTheTexture)
{
    // Counts the maps already in the list, so the checks below hold whatever was created before
    // this test.
    const int before = [] {
        int n = 0;
        for (P_Map* m = P_Map::getFirstMap(); m; m = P_Map::getNextMap(m)) {
            ++n;
        }
        return n;
    }();
    auto a = std::make_unique<P_Map>(4, 4);
    auto b = std::make_unique<P_Map>(4, 4);
    a->setName("a");
    b->setName("b");
    std::vector<std::string> names;
    for (P_Map* m = P_Map::getFirstMap(); m; m = P_Map::getNextMap(m)) {
        names.emplace_back(m->getName());
    }
    ASSERT_EQ(static_cast<int>(names.size()), before + 2);
    // New maps are appended, so the list is in order of creation and the two stand right behind
    // the earlier ones.
    EXPECT_EQ(names[before], "a");
    EXPECT_EQ(names[before + 1], "b");

    a->validate();
    // Taken after validate(), when the driver map exists, so that the drop by one is that object
    // being destroyed with its P_Map.
    const int live = log().liveObjects();
    a.reset();
    EXPECT_EQ(log().last("DRV_deallocateMap")->text, "a");
    EXPECT_EQ(log().liveObjects(), live - 1) << "the driver map went with it";
    // Deleting a map unlinks it: b is still the last entry and has no successor.
    EXPECT_EQ(P_Map::getNextMap(b.get()), nullptr);
}

TEST_F(PMapTest, preloadValidatesWaitingMapsAndCountsInTheStatistics)
{
    // Keeps the two maps waiting until preloadAll() is called. The switch is static, so the test
    // turns it on again below.
    P_Map::setAutomaticPreload(false);
    P_Map a(8, 8), b(16, 16);
    P_Map::preloadAll();
    EXPECT_EQ(a.getState(), P_Map::STATE_ON_DEVICE);
    EXPECT_EQ(b.getState(), P_Map::STATE_ON_DEVICE);
    EXPECT_EQ(log().count("DRV_addToTextureMemory"), 2);
    P_Map::setAutomaticPreload(true);

    // reset() does more than clear: it walks the maps and fills in the number and total size of
    // those on the device, hence 2 directly afterwards.
    P_Statistics::reset();
    EXPECT_EQ(P_Statistics::m_videoMemoryTextureCount, 2);
    EXPECT_EQ(P_Statistics::m_videoMemoryTextureAmount, static_cast<int>(a.getSize() + b.getSize()));
    // A map used twice in a frame still counts as one rendered texture, and its size is added
    // once.
    b.m_useCounter = 2;
    EXPECT_EQ(P_Statistics::getRenderedTextureCount(), 1);
    EXPECT_EQ(P_Statistics::getRenderedTextureAmount(), static_cast<int>(b.getSize()));
    P_Statistics::reset();
    EXPECT_EQ(P_Statistics::getRenderedTextureCount(), 0) << "use counters are per frame";
}

} // namespace
