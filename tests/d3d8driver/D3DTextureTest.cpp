// Maps becoming Direct3D textures through P_Map::validate on the loaded plug-in: plain maps with their mip
// levels, DDS images, render targets and the map types a device may lack; pixels in and out of levels, render
// targets, texture memory, and maps that follow the driver from one display mode to the next.

#include "tests/d3d8driver/D3DDriverFixture.h"

#include "P_D3DMap.h"

#include "P_Map.h"

#include "G_Image.h"

#include <cstring>

namespace {

// Sends small pictures of known colours through map validation and checks the format, size, mip
// levels and texels that come out. The helpers build solid images and DDS files in memory, and
// texel() reads a level back through the driver in the 32-bit format declared here, so results
// compare as 0xAARRGGBB whatever the texture's own format. Tests set a map's type, kind and limits
// before validate(), since that is when the texture is made, and set device capabilities before
// the window opens. The bump encodings are tested directly on memory, with no device.
constexpr P_TextureFormat kArgb32{32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_A8R8G8B8, 0};

// Writes in the machine's byte order, little-endian on the platforms Direct3D 8 runs on, as DDS
// headers need. The four bytes must already exist: nothing is grown here.
void putWord(std::vector<unsigned char>& bytes, std::size_t offset, std::uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}

// A DDS file of one solid colour: DXT1, DXT3 or DXT5 blocks (pure red), or uncompressed A8R8G8B8 (any depth).
std::vector<unsigned char> ddsFile(std::uint32_t fourCC, int width, int height, int levels, int depth = 1)
{
    // The 4-byte magic and the 124-byte header; texel data is appended behind them, largest level
    // first.
    std::vector<unsigned char> bytes(128, 0);
    std::memcpy(bytes.data(), "DDS ", 4);
    putWord(bytes, 4, 124);
    putWord(bytes, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | (depth > 1 ? 0x800000 : 0));
    putWord(bytes, 12, std::uint32_t(height));
    putWord(bytes, 16, std::uint32_t(width));
    putWord(bytes, 24, std::uint32_t(depth));
    putWord(bytes, 28, std::uint32_t(levels));
    putWord(bytes, 76, 32);
    putWord(bytes, 108, 0x1000);
    if (fourCC) {
        putWord(bytes, 80, 0x4);
        putWord(bytes, 84, fourCC);
        // Both end colours are 0xF800, full red in 5-6-5, so index 0 gives red in each of the 16
        // texels.
        const unsigned char colour[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}; // red, every index 0
        const unsigned char dxt3Alpha[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        // Both alpha ends are 255 and the indices are 0, so the block is opaque.
        const unsigned char dxt5Alpha[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
        for (int level = 0; level < levels; ++level) {
            // Sizes round up to whole 4 x 4 blocks, and a level smaller than a block still takes
            // one. An 8 x 8 image with 4 levels has 4 + 1 + 1 + 1 = 7 blocks, so the DXT1 file is
            // 128 + 7 * 8 = 184 bytes.
            const int blocks = std::max(1, (std::max(1, width >> level) + 3) / 4) *
                               std::max(1, (std::max(1, height >> level) + 3) / 4);
            for (int b = 0; b < blocks; ++b) {
                // In DXT3 and DXT5 the alpha half comes before the colour half, making 16 bytes a
                // block.
                if (fourCC == D3DFMT_DXT3) {
                    bytes.insert(bytes.end(), dxt3Alpha, dxt3Alpha + 8);
                } else if (fourCC == D3DFMT_DXT5) {
                    bytes.insert(bytes.end(), dxt5Alpha, dxt5Alpha + 8);
                }
                bytes.insert(bytes.end(), colour, colour + 8);
            }
        }
    } else {
        putWord(bytes, 80, 0x41);
        putWord(bytes, 88, 32);
        putWord(bytes, 92, 0xFF0000);
        putWord(bytes, 96, 0xFF00);
        putWord(bytes, 100, 0xFF);
        putWord(bytes, 104, 0xFF000000);
        for (int level = 0; level < levels; ++level) {
            // Depth halves with the level as well. A 4 x 4 x 2 volume of one level has 32 texels,
            // 128 bytes.
            const int texels = std::max(1, width >> level) * std::max(1, height >> level) * std::max(1, depth >> level);
            for (int t = 0; t < texels; ++t) {
                // Read back as a little-endian word this is 0xFF102030, the value the volume test
                // looks for.
                const unsigned char texel[4] = {0x30, 0x20, 0x10, 0xFF}; // blue, green, red, alpha
                bytes.insert(bytes.end(), texel, texel + 4);
            }
        }
    }
    return bytes;
}

G_Image ddsImage(const std::vector<unsigned char>& bytes)
{
    G_Image image;
    image.construct(G_Image::FORMAT_DDS, bytes.data(), bytes.size());
    return image;
}

// The parameters run red, green, blue, but the image stores blue first, four bytes a texel with no
// padding between rows.
G_Image solidImage(int width, int height, unsigned char red, unsigned char green, unsigned char blue,
                   unsigned char alpha = 255)
{
    G_Image image(width, height);
    for (int i = 0; i < width * height; ++i) {
        unsigned char* p = image.getPixels() + i * 4;
        p[0] = blue;
        p[1] = green;
        p[2] = red;
        p[3] = alpha;
    }
    return image;
}

// One texel of a level read back as A8R8G8B8 through the driver: 0xAARRGGBB.
std::uint32_t texel(P_D3D& driver, P_Map& map, int level, int x, int y)
{
    // Halving stops at 1, so level 3 of an 8 x 8 map is 1 x 1. The whole level is read even for
    // one texel, and x and y must lie inside that level, not inside the map.
    const int w = std::max(1, map.getWidth() >> level), h = std::max(1, map.getHeight() >> level);
    std::vector<std::uint32_t> pixels(std::size_t(w) * h);
    driver.DRV_unconvertMap(&map, level, kArgb32, pixels.data(), w * 4, w, h);
    return pixels[std::size_t(y) * w + x];
}

D3DFORMAT deviceFormatOf(const P_Map& map)
{
    return D3DFORMAT(map.getDriverMap()->getTextureFormat().deviceFormat);
}

// The cast holds because the loaded driver is the Direct3D plug-in. Tests also call this after a
// refused validation, when the driver's record exists but its texture is null.
P_D3DMap& driverMapOf(const P_Map& map)
{
    return *static_cast<P_D3DMap*>(map.getDriverMap());
}

// Width and height are passed by reference, so halving them here changes the size the driver goes
// on with. The modes are kept to show how often it was asked and with what.
class HalvingCallback : public P_MapScalingCallback
{
public:
    void scaleMap(P_Map*, int mode, int& width, int& height) override
    {
        modes.push_back(mode);
        width /= 2;
        height /= 2;
    }
    std::vector<int> modes;
};

// Returns false for every level but 1, which leaves those levels to the driver's own filtering.
// Each level asked for is recorded first, so the test can see that a refusal does not end the
// questions.
class LevelOneGenerator : public P_MapLevelGenerator
{
public:
    bool generate(void* pixels, int level, int width, int height, int depth, int face) override
    {
        calls.push_back(level);
        EXPECT_EQ(depth, 1);
        EXPECT_EQ(face, 0);
        if (level != 1) {
            return false;
        }
        for (int i = 0; i < width * height; ++i) {
            // Blue, green, red, alpha: the texel reads back as 0x010203.
            const unsigned char texel[4] = {3, 2, 1, 255};
            std::memcpy(static_cast<unsigned char*>(pixels) + i * 4, texel, 4);
        }
        return true;
    }
    std::vector<int> calls;
};

class D3DTextureTest : public D3DDriverTest
{
protected:
    void TearDown() override
    {
        // The maps are destroyed before the base class tears down, so their textures are not left
        // for after it.
        m_maps.clear();
        // The pointer is static and may refer to a callback on a finished test's stack; left set,
        // it would reach into the next test.
        P_Map::m_scalingCallback = nullptr;
        D3DDriverTest::TearDown();
    }

    P_Map& map(const G_Image& image)
    {
        // Held by pointer, so references handed out earlier stay valid when the vector grows; some
        // tests keep two at once. The fixture owns the maps until teardown.
        m_maps.push_back(std::make_unique<P_Map>(image, nullptr));
        // The name shows up in the expected error texts.
        m_maps.back()->setName("test map");
        return *m_maps.back();
    }

    P_D3D& openFullscreen16()
    {
        load();
        P_D3D& driver = *firstDriver();
        driver.init(level(driver, P_Driver::HWACCELERATION_HAL_TNL));
        m_window = D3D8_Test::createWindow(0, 0, 640, 480);
        driver.setFullscreenMode(m_window, 640, 480, 16, 2, P_DisplayMode::REFRESHRATE_DEFAULT, nullptr, false,
                                 P_DisplayMode::MULTISAMPLE_NONE, false, false);
        return driver;
    }

    std::vector<std::unique_ptr<P_Map>> m_maps;
};

TEST_F(D3DTextureTest, aPlainMapGetsABoxFilteredMipChain)
{
    P_D3D& driver = openWindow();
    G_Image image = solidImage(8, 8, 0, 0, 0);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Colours the left four columns only, so a filtered level shows which columns it was
            // averaged from.
            unsigned char* p = image.getPixels() + (y * 8 + x) * 4;
            p[0] = 50, p[1] = 100, p[2] = 200;
        }
    }
    P_Map& m = map(image);
    // Asks for the deepest format. Without it the default window gives a 16-bit texture, which
    // could not hold these colours exactly.
    m.m_bitsPerTexel = P_Map::BITS_PER_TEXEL_MAXIMUM;
    m.validate();
    ASSERT_EQ(m.getState(), P_Map::STATE_ON_DEVICE);
    EXPECT_EQ(deviceFormatOf(m), D3DFMT_X8R8G8B8);
    EXPECT_EQ(m.getMipLevelCount(), 4);
    // The size is an estimate for the chain: 256 * 1.34 cut to 343, where the four levels really
    // add up to 340 bytes.
    EXPECT_EQ(m.getSize(), unsigned(8 * 8 * 4 * 1.34));
    EXPECT_FALSE(m.m_alpha);
    // The top byte of an X8R8G8B8 texel carries no alpha, so it is masked off.
    EXPECT_EQ(texel(driver, m, 0, 0, 0) & 0xFFFFFF, 0xC86432u);
    EXPECT_EQ(texel(driver, m, 0, 7, 7) & 0xFFFFFF, 0u);
    EXPECT_EQ(texel(driver, m, 1, 1, 1) & 0xFFFFFF, 0xC86432u) << "2 x 2 boxes inside the left half";
    // Half of the texels are 200, 100, 50 and half are 0, so the 1 x 1 level is 100, 50, 25, or
    // 0x643219.
    EXPECT_EQ(texel(driver, m, 3, 0, 0) & 0xFFFFFF, 0x643219u) << "the last level averages both halves";
}

TEST_F(D3DTextureTest, aLevelGeneratorWritesItsOwnLevels)
{
    P_D3D& driver = openWindow();
    LevelOneGenerator generator;
    P_Map& m = map(solidImage(8, 8, 40, 40, 40));
    m.m_bitsPerTexel = P_Map::BITS_PER_TEXEL_MAXIMUM;
    m.m_levelGenerator = &generator;
    m.validate();
    // Level 0 is offered to the generator too, although the map already has a picture for it.
    EXPECT_EQ(generator.calls, (std::vector<int>{0, 1, 2, 3}));
    // The generator refused level 0, so the source grey of 40 (0x28) is still there.
    EXPECT_EQ(texel(driver, m, 0, 0, 0) & 0xFFFFFF, 0x282828u);
    EXPECT_EQ(texel(driver, m, 1, 3, 3) & 0xFFFFFF, 0x010203u);
}

TEST_F(D3DTextureTest, aMapOnASixteenBitModeTakesTheNormalFormat)
{
    P_D3D& driver = openFullscreen16();
    P_Map& m = map(solidImage(16, 16, 255, 0, 255));
    m.validate();
    EXPECT_EQ(deviceFormatOf(m), D3DFMT_R5G6B5);
    EXPECT_EQ(m.getSize(), unsigned(16 * 16 * 2 * 1.34));
    // Full and zero channels survive 5-6-5 exactly, and a format without alpha reads back as
    // opaque, so no mask is needed.
    EXPECT_EQ(texel(driver, m, 0, 5, 5), 0xFFFF00FFu);
}

struct DdsCase
{
    const char* name;
    std::uint32_t fourCC;
    // Whether the adapter's list of texture formats includes the three DXT formats; without them
    // the image has to be unpacked.
    bool dxtProfile;
    D3DFORMAT format;
    bool alpha;
    // When true the expected size is that of the whole file, header included, and the texels are
    // not read back.
    bool keptCompressed;
};

void PrintTo(const DdsCase& c, std::ostream* os)
{
    *os << c.name;
}

class D3DDdsTable : public D3DTextureTest, public ::testing::WithParamInterface<DdsCase>
{
};

TEST_P(D3DDdsTable, ddsImagesAreKeptCompressedOnlyWhereTheModeHasTheFormat)
{
    const DdsCase& c = GetParam();
    if (c.dxtProfile) {
        D3D8_Test::setProfile(0, {std::nullopt,
                                  std::vector<D3DFORMAT>{D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                                                         D3DFMT_A4R4G4B4, D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5},
                                  std::nullopt});
    }
    P_D3D& driver = openWindow();
    const std::vector<unsigned char> file = ddsFile(c.fourCC, 8, 8, 4);
    P_Map& m = map(ddsImage(file));
    m.validate();
    ASSERT_EQ(m.getState(), P_Map::STATE_ON_DEVICE);
    EXPECT_EQ(deviceFormatOf(m), c.format);
    EXPECT_EQ(m.m_alpha, c.alpha);
    EXPECT_EQ(m.getMipLevelCount(), 4);
    EXPECT_EQ(m.getWidth(), 8);
    if (c.keptCompressed) {
        // For DXT1 that is 184 bytes, the 128 of the header among them.
        EXPECT_EQ(m.getSize(), unsigned(file.size()));
        return;
    }
    // Both fallback formats take two bytes a texel, so the size is 171 whether or not the image
    // has alpha.
    EXPECT_EQ(m.getSize(), unsigned(8 * 8 * 2 * 1.34));
    EXPECT_EQ(texel(driver, m, 0, 7, 7), 0xFFFF0000u);
    // Level 2 is 2 x 2, so this is its last texel; it shows that the smaller levels were unpacked
    // as well.
    EXPECT_EQ(texel(driver, m, 2, 1, 1), 0xFFFF0000u);
}

INSTANTIATE_TEST_SUITE_P(
    Images, D3DDdsTable,
    ::testing::Values(DdsCase{"dxt1Decompressed", D3DFMT_DXT1, false, D3DFMT_R5G6B5, false, false},
                      DdsCase{"dxt3Decompressed", D3DFMT_DXT3, false, D3DFMT_A4R4G4B4, true, false},
                      DdsCase{"dxt5Decompressed", D3DFMT_DXT5, false, D3DFMT_A4R4G4B4, true, false},
                      DdsCase{"dxt1Kept", D3DFMT_DXT1, true, D3DFMT_DXT1, false, true},
                      DdsCase{"dxt3Kept", D3DFMT_DXT3, true, D3DFMT_DXT3, true, true},
                      DdsCase{"dxt5Kept", D3DFMT_DXT5, true, D3DFMT_DXT5, true, true}),
    [](const ::testing::TestParamInfo<DdsCase>& info) { return std::string(info.param.name); });

TEST_F(D3DTextureTest, theScalingCallbackResizesADecompressedDdsImage)
{
    P_D3D& driver = openWindow();
    HalvingCallback callback;
    P_Map::m_scalingCallback = &callback;
    // The file holds one 16 x 16 level, so the smaller levels of the result cannot come from it.
    P_Map& m = map(ddsImage(ddsFile(D3DFMT_DXT1, 16, 16, 1)));
    m.validate();
    EXPECT_EQ(callback.modes, (std::vector<int>{1}));
    EXPECT_EQ(m.getWidth(), 8);
    EXPECT_EQ(m.getHeight(), 8);
    // 8 * 8 * 2 * 1.34 cut to 171, counted from the halved size and not from the 16 x 16 of the
    // file.
    EXPECT_EQ(m.getSize(), unsigned(8 * 8 * 2 * 1.34)) << "the whole chain of the new size";
    EXPECT_EQ(texel(driver, m, 0, 7, 7), 0xFFFF0000u);
}

TEST_F(D3DTextureTest, renderTargetsCountTheirDepthSurface)
{
    openWindow();
    P_Map& colour = map(solidImage(32, 16, 0, 0, 0));
    colour.m_renderTargetKind = P_Map::RENDER_TARGET_COLOR;
    colour.validate();
    // 2048 bytes exactly: a render target is counted without the 1.34 for mip levels.
    EXPECT_EQ(colour.getSize(), 32u * 16u * 4u);
    EXPECT_EQ(deviceFormatOf(colour), D3DFMT_A8R8G8B8);
    EXPECT_NE(driverMapOf(colour).m_texture, nullptr);
    EXPECT_EQ(driverMapOf(colour).m_depthSurface, nullptr);

    P_Map& both = map(solidImage(32, 16, 0, 0, 0));
    both.m_renderTargetKind = P_Map::RENDER_TARGET_COLOR_DEPTH;
    both.validate();
    // The depth surface is counted at four bytes a texel like the colour, which gives 4096.
    EXPECT_EQ(both.getSize(), 2u * 32u * 16u * 4u);
    EXPECT_NE(driverMapOf(both).m_depthSurface, nullptr);
}

struct RefusedCase
{
    const char* name;
    int mapType;
    // 0 stands for an ordinary map that is not drawn into.
    int renderTargetKind;
    const char* text;
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class D3DRefusedMapTable : public D3DTextureTest, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(D3DRefusedMapTable, whatTheDeviceCannotDoFailsBeforeAnyResourceIsMade)
{
    openWindow();
    const int liveBefore = D3D8_Test::liveObjects();
    // 8 x 48 is six 8 x 8 faces, so the cube rows have a proper picture and are refused for the
    // device's sake, not the picture's.
    P_Map& m = map(solidImage(8, 48, 1, 2, 3));
    m.m_mapType = GetParam().mapType;
    m.m_renderTargetKind = GetParam().renderTargetKind;
    EXPECT_EQ(messageOf<P_DriverException_Failed>([&] { m.validate(); }), GetParam().text);
    EXPECT_NE(m.getState(), P_Map::STATE_ON_DEVICE);
    EXPECT_EQ(driverMapOf(m).m_texture, nullptr);
    EXPECT_EQ(D3D8_Test::liveObjects(), liveBefore);
    // The log puts its own prefix in front of the exception's text, and the line must appear once.
    EXPECT_EQ(linesContaining(std::string("P_D3D::allocateMap - ") + GetParam().text + "\n"), 1);
}

// A render target of a special type is refused for being a render target, before the device is
// asked about the type: the cube row with a colour target gets a different text from the plain
// cube row. Type 6 is outside the known types and gets as far as the texture-making step, but
// still leaves nothing behind.
INSTANTIATE_TEST_SUITE_P(
    Types, D3DRefusedMapTable,
    ::testing::Values(
        RefusedCase{"renderTargetCube", P_Map::MAP_CUBE, P_Map::RENDER_TARGET_COLOR,
                    "P_D3D::DRV_allocateMap\t- rendering to a cube map not supported"},
        RefusedCase{"renderTargetBumpNormal", P_Map::MAP_BUMP_NORMAL, P_Map::RENDER_TARGET_COLOR_DEPTH,
                    "P_D3D::DRV_allocateMap\t- rendering to a bump normal map not supported"},
        RefusedCase{"bump", P_Map::MAP_ENVIRONMENT_BUMP, 0,
                    "P_D3D::DRV_allocateMap\t- device does not support bump maps"},
        RefusedCase{"luminanceBump", P_Map::MAP_LUMINANCE_BUMP, 0,
                    "P_D3D::DRV_allocateMap\t- device does not support luminance bump maps"},
        RefusedCase{"cube", P_Map::MAP_CUBE, 0, "P_D3D::DRV_allocateMap\t- device does not support cube maps"},
        RefusedCase{"volume", P_Map::MAP_VOLUME, 0, "P_D3D::DRV_allocateMap\t- device does not support volume maps"},
        RefusedCase{"bumpNormal", P_Map::MAP_BUMP_NORMAL, 0,
                    "P_D3D::DRV_allocateMap\t- device does not support bump normal maps"},
        RefusedCase{"unknownType", 6, 0, "P_D3D::DRV_createAndLoadTexture - an unknown P_Map style "}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

void cubesAndVolumes(D3DCAPS8& caps, UINT)
{
    // Added to the existing bits, so the device keeps its other texture capabilities.
    caps.TextureCaps |= D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_VOLUMEMAP;
}

TEST_F(D3DTextureTest, aCubeMapIsMadeFromSixFacesOneAfterAnother)
{
    D3D8_Test::setCapsAdjuster(cubesAndVolumes);
    openWindow();
    // Six 4 x 4 faces stacked in one picture; face n starts at texel n * 16.
    G_Image faces(4, 24);
    for (int face = 0; face < 6; ++face) {
        for (int i = 0; i < 16; ++i) {
            unsigned char* p = faces.getPixels() + (face * 16 + i) * 4;
            // The red value names the face, from 0 to 200, so a swapped or repeated face is
            // noticed.
            p[0] = 0, p[1] = 0, p[2] = static_cast<unsigned char>(40 * face), p[3] = 255;
        }
    }
    P_Map& m = map(faces);
    m.m_mapType = P_Map::MAP_CUBE;
    m.m_bitsPerTexel = P_Map::BITS_PER_TEXEL_MAXIMUM;
    // One level is enough here, because only the top level of each face is read.
    m.m_levelLimit = 1;
    m.validate();
    auto* cube = static_cast<IDirect3DCubeTexture8*>(driverMapOf(m).m_texture);
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(cube->GetType(), D3DRTYPE_CUBETEXTURE);
    for (int face = 0; face < 6; ++face) {
        IDirect3DSurface8* surface = nullptr;
        ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &surface), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // The map asked for the maximum depth, so a texel is four bytes and byte 2 is red.
        EXPECT_EQ(static_cast<const unsigned char*>(locked.pBits)[2], 40 * face) << face;
        surface->UnlockRect();
        // GetCubeMapSurface adds a reference, which has to be given back for each face.
        surface->Release();
    }
}

TEST_F(D3DTextureTest, aCubeMapWhosePictureLacksFacesIsRefused)
{
    D3D8_Test::setCapsAdjuster(cubesAndVolumes);
    openWindow();
    // The edge of a face is the picture's width, so an 8 x 8 picture holds one face where 8 x 48
    // is needed. The device does support cubes here, so the complaint is about the picture.
    P_Map& m = map(solidImage(8, 8, 1, 1, 1));
    m.m_mapType = P_Map::MAP_CUBE;
    EXPECT_EQ(messageOf<P_DriverException_Failed>([&] { m.validate(); }),
              "P_D3D::allocateMap - the picture of cube map test map does not hold six 8x8 faces");
    EXPECT_EQ(driverMapOf(m).m_texture, nullptr);
}

TEST_F(D3DTextureTest, aVolumeMapIsCopiedFromDdsData)
{
    D3D8_Test::setCapsAdjuster(cubesAndVolumes);
    openWindow();
    // A fourCC of 0 makes an uncompressed file; the last argument gives it two slices.
    P_Map& m = map(ddsImage(ddsFile(0, 4, 4, 1, 2)));
    m.m_mapType = P_Map::MAP_VOLUME;
    m.validate();
    auto* volume = static_cast<IDirect3DVolumeTexture8*>(driverMapOf(m).m_texture);
    ASSERT_NE(volume, nullptr);
    ASSERT_EQ(volume->GetType(), D3DRTYPE_VOLUMETEXTURE);
    D3DVOLUME_DESC description{};
    volume->GetLevelDesc(0, &description);
    EXPECT_EQ(description.Depth, 2u);
    D3DLOCKED_BOX box;
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
    std::uint32_t last;
    // The last texel of all: second slice, fourth row, fourth column at 3 * 4 = 12 bytes. The
    // pitches come from the lock, since the device may pad rows and slices.
    std::memcpy(&last, static_cast<unsigned char*>(box.pBits) + box.SlicePitch + 3 * box.RowPitch + 12, 4);
    EXPECT_EQ(last, 0xFF102030u);
    volume->UnlockBox(0);
}

TEST_F(D3DTextureTest, aVolumeShorterThanItsLevelsIsRefused)
{
    D3D8_Test::setCapsAdjuster(cubesAndVolumes);
    openWindow();
    std::vector<unsigned char> file = ddsFile(0, 4, 4, 1, 2);
    // The header now asks for 3 * 64 = 192 bytes, and the file has 128.
    putWord(file, 24, 3); // three slices announced, two present
    P_Map& m = map(ddsImage(file));
    m.m_mapType = P_Map::MAP_VOLUME;
    // The failure comes from creating and loading the texture, so it is reported with a result
    // code and as another exception type than a missing capability.
    EXPECT_EQ(messageOf<P_DriverException_DirectDrawError>([&] { m.validate(); }),
              "P_D3D::allocateMap - DRV_createAndLoadTexture failed  : E_FAIL");
}

struct BumpCase
{
    D3DFORMAT format;
    int bytes;
    // The luminance formats also hold brightness, 127 for heights 0 and 1 and 63 above. L6V5U5
    // keeps the top bits: differences lose three bits and luminance two, so texel 5 with du 4, dv
    // -6 and 63 becomes 0, -1 and 15, which packs to 0x3FE0.
    std::vector<std::uint32_t> texels; // row by row, as little-endian words of `bytes` bytes
};

class D3DBumpTable : public ::testing::TestWithParam<BumpCase>
{
};

// Heights 0 1 2 / 3 9 5 / 6 7 8 (the blue byte).
G_Image heightMap()
{
    const int heights[9] = {0, 1, 2, 3, 9, 5, 6, 7, 8};
    G_Image image(3, 3);
    for (int i = 0; i < 9; ++i) {
        image.getPixels()[i * 4] = static_cast<unsigned char>(heights[i]);
    }
    return image;
}

TEST_P(D3DBumpTable, heightMapsBecomeBumpTexelsInEachEncoding)
{
    const BumpCase& c = GetParam();
    const G_Image image = heightMap();
    // Filled with a pattern no result should contain, so a byte left unwritten shows up as a wrong
    // word.
    std::vector<unsigned char> bits(3 * 3 * std::size_t(c.bytes), 0xEE);
    P_D3D::writeBumpTexels(c.format, image.getPixels(), 3, 3, bits.data(), 3 * c.bytes);
    for (int i = 0; i < 9; ++i) {
        std::uint32_t word = 0;
        // The word starts at 0 and is little-endian, so a two-byte texel lands in its low half and
        // the upper half stays 0.
        std::memcpy(&word, bits.data() + i * c.bytes, std::size_t(c.bytes));
        EXPECT_EQ(word, c.texels[i]) << "texel " << i;
    }
}

// du = l - r (or max(l - c, c - r) in a valley), dv = up - down; the ends are their own neighbours, rows wrap
// through memory. Texel 3 (height 3) has the 2 of the row above on its left: du -7. Texel 5 (height 5) lies in
// a valley between 9 and 6: du 4. Texel 4 (height 9): du -2, dv 1 - 7 = -6.
INSTANTIATE_TEST_SUITE_P(
    Encodings, D3DBumpTable,
    ::testing::Values(
        BumpCase{D3DFMT_V8U8, 2, {0xFDFF, 0xF8FE, 0xFDFE, 0xFAF9, 0xFAFE, 0xFA04, 0xFDFE, 0x02FE, 0xFDFF}},
        BumpCase{D3DFMT_Q8W8V8U8, 4, {0xFDFF, 0xF8FE, 0xFDFE, 0xFAF9, 0xFAFE, 0xFA04, 0xFDFE, 0x02FE, 0xFDFF}},
        BumpCase{D3DFMT_X8L8V8U8,
                 4,
                 {0x7FFDFF, 0x7FF8FE, 0x3FFDFE, 0x3FFAF9, 0x3FFAFE, 0x3FFA04, 0x3FFDFE, 0x3F02FE, 0x3FFDFF}},
        BumpCase{D3DFMT_V16U16,
                 4,
                 {0xFFFDFFFF, 0xFFF8FFFE, 0xFFFDFFFE, 0xFFFAFFF9, 0xFFFAFFFE, 0xFFFA0004, 0xFFFDFFFE, 0x0002FFFE,
                  0xFFFDFFFF}},
        BumpCase{D3DFMT_W11V11U10,
                 4,
                 {0x1FF7FF, 0x1FE3FE, 0x1FF7FE, 0x1FEBF9, 0x1FEBFE, 0x1FE804, 0x1FF7FE, 0x000BFE, 0x1FF7FF}},
        BumpCase{D3DFMT_L6V5U5, 2, {0x7FFF, 0x7FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FE0, 0x3FFF, 0x3C1F, 0x3FFF}}));

TEST(D3DBumpTest, aConstantHeightMapIsFlatAndBrightOnlyAtTheBottom)
{
    // 1 and 2 sit on either side of the step where the luminance drops from 127 to 63. Equal
    // neighbours give no slope at any height, at the edges too.
    for (int height : {0, 1, 2, 200}) {
        G_Image image(4, 4);
        for (int i = 0; i < 16; ++i) {
            image.getPixels()[i * 4] = static_cast<unsigned char>(height);
        }
        std::vector<unsigned char> bits(16 * 4, 0xEE);
        P_D3D::writeBumpTexels(D3DFMT_X8L8V8U8, image.getPixels(), 4, 4, bits.data(), 16);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(bits[i * 4], 0) << "du " << height;
            EXPECT_EQ(bits[i * 4 + 1], 0) << "dv " << height;
            EXPECT_EQ(bits[i * 4 + 2], height <= 1 ? 127 : 63) << "luminance " << height;
        }
    }
}

void environmentBump(D3DCAPS8& caps, UINT)
{
    caps.TextureOpCaps |= D3DTEXOPCAPS_BUMPENVMAP;
}

TEST_F(D3DTextureTest, aBumpMapIsBuiltOnAProfileThatHasTheFormat)
{
    // A bump map needs both the format in the adapter's list and the capability bit below; the
    // refused-map table shows the device turning it down without them.
    D3D8_Test::setProfile(0, {std::nullopt,
                              std::vector<D3DFORMAT>{D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_V8U8},
                              std::nullopt});
    D3D8_Test::setCapsAdjuster(environmentBump);
    openWindow();
    P_Map& m = map(heightMap());
    m.m_mapType = P_Map::MAP_ENVIRONMENT_BUMP;
    m.m_levelLimit = 1;
    m.validate();
    auto* texture = static_cast<IDirect3DTexture8*>(driverMapOf(m).m_texture);
    ASSERT_NE(texture, nullptr);
    D3DSURFACE_DESC description{};
    texture->GetLevelDesc(0, &description);
    EXPECT_EQ(description.Format, D3DFMT_V8U8);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // One pitch down is the middle row. V8U8 takes two bytes a texel, du first, so the centre is
    // at bytes 2 and 3 and matches 0xFAFE in the table.
    const auto* row = static_cast<const unsigned char*>(locked.pBits) + locked.Pitch;
    EXPECT_EQ(row[2], 0xFE); // the centre: du -2
    EXPECT_EQ(row[3], 0xFA); // dv -6
    texture->UnlockRect(0);
}

TEST_F(D3DTextureTest, aMapWhoseColourFormatTheModeLacksIsRefusedByName)
{
    D3D8_Test::setProfile(0, {std::nullopt, std::vector<D3DFORMAT>{D3DFMT_R5G6B5, D3DFMT_X8R8G8B8}, std::nullopt});
    openWindow();
    P_Map& m = map(solidImage(8, 8, 1, 2, 3, 128)); // translucent: an argb format is needed, and there is none
    // Alpha is found when the map is built from its image, before any validation; the alpha of 128
    // is what rules out both formats in the list.
    ASSERT_TRUE(m.m_alpha);
    EXPECT_EQ(messageOf<P_DriverException_Failed>([&] { m.validate(); }),
              "P_D3D::allocateMap - the display mode has no texture format for map test map");
    EXPECT_EQ(driverMapOf(m).m_texture, nullptr);
}

TEST_F(D3DTextureTest, convertingAndUnconvertingGivesThePixelsBack)
{
    P_D3D& driver = openWindow();
    // Colours every uncompressed format holds exactly: 0 and full channels, opaque.
    const std::uint32_t pattern[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                             D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4}) {
        P_Map& m = map(solidImage(2, 2, 0, 0, 0));
        m.m_levelLimit = 1;
        // Gives the map a driver record and a texture, which are then replaced by ones in the
        // format under test.
        m.validate();
        // The texture keeps the format the driver chose; the map's own record says which.
        m.getDriverMap()->setTextureFormat(P_D3D::getTextureFormat(format));
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(driver.getD3DDevice()->CreateTexture(2, 2, 1, 0, format, D3DPOOL_MANAGED, &texture), D3D_OK);
        // The old texture is released before its pointer is overwritten, and the map takes over
        // the one reference of the new texture, so the test does not release it.
        driverMapOf(m).m_texture->Release();
        driverMapOf(m).m_texture = texture;

        // The row pitch is 8 bytes, two texels of four bytes each.
        driver.DRV_convertMap(&m, 0, kArgb32, const_cast<std::uint32_t*>(pattern), 8, 2, 2);
        // Starts at 0, so a conversion that wrote nothing would fail on each texel.
        std::uint32_t back[4] = {};
        driver.DRV_unconvertMap(&m, 0, kArgb32, back, 8, 2, 2);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(back[i], pattern[i]) << "format " << format << " texel " << i;
        }
    }
}

TEST_F(D3DTextureTest, drawingIntoAMapSwitchesDepthOffUnlessItHasItsOwn)
{
    P_D3D& driver = openWindow();
    P_Map& colour = map(solidImage(16, 16, 0, 0, 0));
    colour.m_renderTargetKind = P_Map::RENDER_TARGET_COLOR;
    // The map has not been validated by the test; setting it as the target has to make its texture
    // first.
    driver.setRenderTarget(&colour);
    EXPECT_EQ(deviceState(driver).renderStates[D3DRS_ZENABLE], DWORD(D3DZB_FALSE));
    // The window's depth surface is taken off as well, not merely left unused.
    EXPECT_EQ(deviceState(driver).depthStencil, nullptr);
    // Null goes back to the window's own target, and depth testing returns with its surface.
    driver.setRenderTarget(nullptr);
    EXPECT_EQ(deviceState(driver).renderStates[D3DRS_ZENABLE], DWORD(D3DZB_TRUE));
    EXPECT_NE(deviceState(driver).depthStencil, nullptr);

    P_Map& both = map(solidImage(16, 16, 0, 0, 0));
    both.m_renderTargetKind = P_Map::RENDER_TARGET_COLOR_DEPTH;
    driver.setRenderTarget(&both);
    EXPECT_EQ(deviceState(driver).depthStencil, driverMapOf(both).m_depthSurface);
    EXPECT_EQ(deviceState(driver).renderStates[D3DRS_ZENABLE], DWORD(D3DZB_TRUE));
    // Back to the window before teardown, so the map is not the current target when it is
    // destroyed.
    driver.setRenderTarget(nullptr);
}

TEST_F(D3DTextureTest, aDeviceResetMakesTheRenderTargetsOfMapsAgain)
{
    P_D3D& driver = openWindow();
    P_Map& both = map(solidImage(16, 16, 0, 0, 0));
    both.m_renderTargetKind = P_Map::RENDER_TARGET_COLOR_DEPTH;
    both.validate();
    // Counted after the targets exist, so an equal count later means the old ones went and as many
    // new ones came.
    const int live = D3D8_Test::liveObjects();
    // Direct3D 8 will not reset a device while render targets are alive, so the driver has to
    // release them before and make them again after.
    driver.resetDevice();
    EXPECT_NE(driverMapOf(both).m_texture, nullptr);
    EXPECT_NE(driverMapOf(both).m_depthSurface, nullptr);
    EXPECT_EQ(both.getState(), P_Map::STATE_ON_DEVICE);
    EXPECT_EQ(D3D8_Test::liveObjects(), live) << "the old targets were released";
    // Binding the map once more shows that the new surfaces can be drawn into, not just that the
    // pointers are set.
    driver.setRenderTarget(&both);
    driver.setRenderTarget(nullptr);
}

TEST_F(D3DTextureTest, preloadingWritesItsLineAndClearingDiscards)
{
    P_D3D& driver = openWindow();
    m_device->setRuntimeVerbose(true);
    P_Map& m = map(solidImage(64, 64, 9, 9, 9));
    // One level keeps the size at 64 * 64 * 2 = 8192 bytes, the 8K in the expected line; a full
    // chain would count 1.34 times that.
    m.m_levelLimit = 1;
    m.validate();
    // Drops what was logged while the map was made, so the counts below cover the preload alone.
    verboseLines().clear();
    m.addToTextureMemory();
    EXPECT_EQ(linesContaining("map preload begin (8K) "), 1);
    EXPECT_EQ(linesContaining("end\n"), 1);
    EXPECT_LT(driver.getD3DDevice()->GetAvailableTextureMem(), 256u << 20);
    driver.clearTextureMemory();
    // Clearing texture memory leaves the map's state as it was, so it need not be validated again.
    EXPECT_EQ(m.getState(), P_Map::STATE_ON_DEVICE);
}

TEST_F(D3DTextureTest, aMapFollowsTheDriverFromModeToMode)
{
    P_D3D& driver = openWindow();
    P_Map& m = map(solidImage(8, 8, 10, 200, 30));
    // In 32 bits the colour returns exactly; a 16-bit texture would round the red of 10.
    m.m_bitsPerTexel = P_Map::BITS_PER_TEXEL_MAXIMUM;
    m.validate();
    IDirect3DDevice8* first = driver.getD3DDevice();
    EXPECT_EQ(texel(driver, m, 0, 1, 1) & 0xFFFFFF, 0x0AC81Eu);

    driver.setFullscreenMode(m_window, 640, 480, 32, 2, P_DisplayMode::REFRESHRATE_DEFAULT, nullptr, false,
                             P_DisplayMode::MULTISAMPLE_NONE, false, false);
    EXPECT_NE(m.getState(), P_Map::STATE_ON_DEVICE) << "its texture went with the old device";
    // The map still has its picture, so a second validation can build the texture on the new
    // device.
    m.validate();
    EXPECT_EQ(texel(driver, m, 0, 1, 1) & 0xFFFFFF, 0x0AC81Eu);

    driver.setWindowMode(m_window, 320, 240, nullptr, false, P_DisplayMode::MULTISAMPLE_NONE, false);
    m.validate();
    // The same texel after going back to a window of another size: the colour does not drift as
    // the texture is rebuilt.
    EXPECT_EQ(texel(driver, m, 0, 1, 1) & 0xFFFFFF, 0x0AC81Eu);
    (void)first;
}

} // namespace
