/*
 * Exercises D3DXLoadSurfaceFromMemory and the mip filters on small surfaces whose results can be
 * worked out by hand. A test usually creates a surface through the fixture, fills it with load,
 * and reads it back either as stored elements with raw or as ARGB with pixelsOf, which itself goes
 * through D3DX. The fixture keeps the surfaces it creates until teardown, so a test may hold
 * several references at once. Tables of formats and compressed blocks supply the expected values.
 */
#include "tests/d3d8/D3D8Fixture.h"

#include <d3dx8.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {
class D3DX8SurfaceTest : public D3D8Fixture
{
protected:
    // A system-memory surface of the given format and size.
    D3D8Ref<IDirect3DSurface8>& surface(D3DFORMAT format, UINT width, UINT height)
    {
        // Holding each reference object through a unique_ptr keeps its address fixed when the
        // vector grows. Tests rely on this: pixelsOf adds a surface while its caller still uses a
        // reference returned earlier.
        m_surfaces.emplace_back(std::make_unique<D3D8Ref<IDirect3DSurface8>>());
        // EXPECT is used because the ASSERT macros return without a value and so cannot appear in
        // a function that returns one.
        EXPECT_EQ(m_device->CreateImageSurface(width, height, format, m_surfaces.back()->out()), D3D_OK);
        return *m_surfaces.back();
    }

    void TearDown() override
    {
        // The surfaces go before the base fixture is taken down, so that none of them outlives
        // what the base tears down.
        m_surfaces.clear();
        D3D8Fixture::TearDown();
    }

    // Loads ARGB pixels (rows of `width`) into a surface, in its format.
    static HRESULT load(IDirect3DSurface8* target, const std::vector<DWORD>& pixels, UINT width, UINT height,
                        DWORD filter = D3DX_FILTER_NONE)
    {
        // The pixels must be tightly packed, width * 4 bytes to a row, and hold at least width *
        // height entries. The null destination rectangle means the whole target, so a target of
        // another size makes D3DX resample. The final 0 turns the colour key off.
        const RECT rect{0, 0, LONG(width), LONG(height)};
        return D3DXLoadSurfaceFromMemory(target, nullptr, nullptr, pixels.data(), D3DFMT_A8R8G8B8, width * 4, nullptr,
                                         &rect, filter, 0);
    }

    // A surface's pixels as ARGB, converted by D3DX from the surface's own format.
    std::vector<DWORD> pixelsOf(IDirect3DSurface8* source)
    {
        D3DSURFACE_DESC desc;
        source->GetDesc(&desc);
        D3D8Ref<IDirect3DSurface8>& argb = surface(D3DFMT_A8R8G8B8, desc.Width, desc.Height);
        D3DLOCKED_RECT locked;
        // The source stays locked across the D3DX call because its own memory is the input. It is
        // unlocked before the converted copy is read.
        EXPECT_EQ(source->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const RECT rect{0, 0, LONG(desc.Width), LONG(desc.Height)};
        EXPECT_EQ(D3DXLoadSurfaceFromMemory(argb.get(), nullptr, nullptr, locked.pBits, desc.Format, UINT(locked.Pitch),
                                            nullptr, &rect, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        source->UnlockRect();
        return raw<DWORD>(argb.get());
    }

    // Element must be exactly as large as one pixel of the surface's format, for example WORD for
    // R5G6B5 or BYTE for L8. It does not suit block-compressed formats, whose rows do not hold
    // separate pixels.
    template <class Element> static std::vector<Element> raw(IDirect3DSurface8* source)
    {
        D3DSURFACE_DESC desc;
        source->GetDesc(&desc);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(source->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<Element> out;
        for (UINT y = 0; y < desc.Height; ++y) {
            // Rows are found through the pitch because a row in memory may be longer than its
            // pixels. The padding is left out of the result.
            const auto* row =
                reinterpret_cast<const Element*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch);
            out.insert(out.end(), row, row + desc.Width);
        }
        source->UnlockRect();
        return out;
    }

    // Owns what surface() creates, including the ARGB copies made by pixelsOf.
    std::vector<std::unique_ptr<D3D8Ref<IDirect3DSurface8>>> m_surfaces;
};

// One row of the conversion table. For R3G3B2, red 0x12 gives 18 * 7 / 255 = 0.49 and falls to 0,
// green 0x34 gives 1.43, stored as 1 and read as 36 (0x24), and blue 0x56 gives 1.01, stored as 1
// and read as 85 (0x55). For A4L4 the luminance 47.2 becomes 3 of 15, which reads as 51 (0x33).
struct Conversion
{
    D3DFORMAT format;
    DWORD roundTrip; // 0x80123456 stored in the format and read back
};

// Each channel scales to its width and back, rounded to nearest; no alpha reads as opaque; luminance takes
// 0.2126 R + 0.7152 G + 0.0722 B (in 1/256) of the colour; alpha-only formats read black.
constexpr Conversion kConversions[] = {
    {D3DFMT_A8R8G8B8, 0x80123456}, {D3DFMT_X8R8G8B8, 0xFF123456}, {D3DFMT_R8G8B8, 0xFF123456},
    {D3DFMT_R5G6B5, 0xFF103552},   {D3DFMT_X1R5G5B5, 0xFF103152}, {D3DFMT_A1R5G5B5, 0xFF103152},
    {D3DFMT_A4R4G4B4, 0x88113355}, {D3DFMT_X4R4G4B4, 0xFF113355}, {D3DFMT_R3G3B2, 0xFF002455},
    {D3DFMT_A8R3G3B2, 0x80002455}, {D3DFMT_A8, 0x80000000},       {D3DFMT_L8, 0xFF2F2F2F},
    {D3DFMT_A8L8, 0x802F2F2F},     {D3DFMT_A4L4, 0x88333333},
};

TEST_F(D3DX8SurfaceTest, everyUncompressedFormatConvertsAndRoundTrips)
{
    for (const Conversion& row : kConversions) {
        SCOPED_TRACE(testing::Message() << "format " << row.format);
        // Three pixels go in at once: the value from the table, all channels full, and all
        // channels empty.
        D3D8Ref<IDirect3DSurface8>& target = surface(row.format, 3, 1);
        ASSERT_EQ(load(target.get(), {0x80123456, 0xFFFFFFFF, 0x00000000}, 3, 1), D3D_OK);
        const std::vector<DWORD> back = pixelsOf(target.get());
        EXPECT_EQ(back[0], row.roundTrip);
        // An alpha-only format has no colour to give back, so white returns as opaque black.
        const DWORD opaque = row.format == D3DFMT_A8 ? 0xFF000000 : 0xFFFFFFFF;
        EXPECT_EQ(back[1], opaque) << "full channels stay full";
        // Alpha is masked out because formats without alpha read as opaque even when the stored
        // pixel is zero.
        EXPECT_EQ(back[2] & 0x00FFFFFF, 0u) << "empty channels stay empty";
    }
    // A round trip would still pass if both directions swapped the same channels, so the stored
    // word itself is checked here. It is 4096 + 416 + 10 = 0x11AA.
    D3D8Ref<IDirect3DSurface8>& rgb = surface(D3DFMT_R5G6B5, 1, 1);
    ASSERT_EQ(load(rgb.get(), {0xFF123456}, 1, 1), D3D_OK);
    EXPECT_EQ(raw<WORD>(rgb.get())[0], (2 << 11) | (13 << 5) | 10)
        << "red 0x12 -> 2, green 0x34 -> 13, blue 0x56 -> 10";
}

// Every word of a 16-bit format read as ARGB and written back is the same word: no value is lost, and each
// channel's expansion lands on the 8-bit value that rounds back to it.
TEST_F(D3DX8SurfaceTest, everyWordOfASixteenBitFormatSurvivesTheTripThroughARGB)
{
    struct Row
    {
        D3DFORMAT format;
        WORD kept; // the bits that carry a channel
    };
    // The mask drops bits that belong to no channel: the top bit of X1R5G5B5 and the top four bits
    // of X4R4G4B4. They may come back different without any loss.
    constexpr Row kRows[] = {
        {D3DFMT_R5G6B5, 0xFFFF},   {D3DFMT_X1R5G5B5, 0x7FFF}, {D3DFMT_A1R5G5B5, 0xFFFF}, {D3DFMT_A4R4G4B4, 0xFFFF},
        {D3DFMT_X4R4G4B4, 0x0FFF}, {D3DFMT_A8R3G3B2, 0xFFFF}, {D3DFMT_A8L8, 0xFFFF},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "format " << row.format);
        // 256 x 256 pixels hold each of the 65536 possible words once. Word y * 256 + x sits at
        // column x of row y, so a pixel's index in the flat vectors equals its original word.
        D3D8Ref<IDirect3DSurface8>& words = surface(row.format, 256, 256);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(words->LockRect(&locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < 256; ++y) {
            auto* line = reinterpret_cast<WORD*>(static_cast<BYTE*>(locked.pBits) + y * UINT(locked.Pitch));
            for (UINT x = 0; x < 256; ++x)
                line[x] = WORD(y * 256 + x);
        }
        words->UnlockRect();
        const std::vector<DWORD> argb = pixelsOf(words.get());
        D3D8Ref<IDirect3DSurface8>& back = surface(row.format, 256, 256);
        ASSERT_EQ(load(back.get(), argb, 256, 256), D3D_OK);
        const std::vector<WORD> result = raw<WORD>(back.get());
        // The count goes up only on a mismatch, and just the first three are reported in detail. A
        // broken format then gives a short log, and the total still fails the test below.
        int wrong = 0;
        for (UINT word = 0; word < 65536; ++word) {
            // A luminance word keeps its grey; the colour formats keep every channel bit.
            if ((result[word] & row.kept) != (word & row.kept) && ++wrong <= 3)
                ADD_FAILURE() << "word " << word << " came back as " << result[word] << " through " << argb[word];
        }
        EXPECT_EQ(wrong, 0);
        // Setting the alpha bits limits this check to the colour channels.
        EXPECT_EQ(argb[0xFFFF] | 0xFF000000u, 0xFFFFFFFFu) << "full channels read full";
    }
}

TEST_F(D3DX8SurfaceTest, bumpDataIsCopiedBitForBit)
{
    // U = -3, V = +100, W = -128, Q = 1 as the plug-in writes them.
    const std::vector<DWORD> source = {0x018064FD};
    const RECT rect{0, 0, 1, 1};
    // U is the lowest byte (0xFD) and V the next (0x64), so V8U8 keeps the low word 0x64FD and
    // drops W and Q. Treating these signed bytes as unsigned colours would change them.
    D3D8Ref<IDirect3DSurface8>& uv = surface(D3DFMT_V8U8, 1, 1);
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(uv.get(), nullptr, nullptr, source.data(), D3DFMT_Q8W8V8U8, 4, nullptr, &rect,
                                        D3DX_FILTER_NONE, 0),
              D3D_OK);
    EXPECT_EQ(raw<WORD>(uv.get())[0], 0x64FD);
    D3D8Ref<IDirect3DSurface8>& same = surface(D3DFMT_Q8W8V8U8, 1, 1);
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(same.get(), nullptr, nullptr, source.data(), D3DFMT_Q8W8V8U8, 4, nullptr, &rect,
                                        D3DX_FILTER_NONE, 0),
              D3D_OK);
    EXPECT_EQ(raw<DWORD>(same.get())[0], 0x018064FDu);
}

TEST_F(D3DX8SurfaceTest, changedSizesAreResampledNeverCropped)
{
    const DWORD a = 0xFF0000FF, b = 0xFF00FF00, c = 0xFFFF0000, d = 0xFFFFFFFF;
    D3D8Ref<IDirect3DSurface8>& big = surface(D3DFMT_A8R8G8B8, 4, 4);
    ASSERT_EQ(load(big.get(), {a, b, c, d}, 2, 2, D3DX_FILTER_NONE), D3D_OK);
    // The centre of target column x falls at (x + 0.5) / 2 in the source: 0.25 and 0.75 take
    // column 0, 1.25 and 1.75 take column 1. Rows work the same way.
    const std::vector<DWORD> expected = {a, a, b, b, a, a, b, b, c, c, d, d, c, c, d, d};
    EXPECT_EQ(raw<DWORD>(big.get()), expected) << "D3DX_FILTER_NONE takes the nearest sample";

    // Columns alternating black and white become grey at half the width; a flat picture stays flat.
    std::vector<DWORD> stripes(8 * 2);
    // The width of 8 is even, so both rows start with black and the stripes run straight down.
    for (UINT i = 0; i < stripes.size(); ++i)
        stripes[i] = (i % 2) ? 0xFFFFFFFF : 0xFF000000;
    for (DWORD filter : {D3DX_FILTER_TRIANGLE, D3DX_FILTER_BOX, D3DX_FILTER_LINEAR}) {
        SCOPED_TRACE(testing::Message() << "filter " << filter);
        D3D8Ref<IDirect3DSurface8>& half = surface(D3DFMT_A8R8G8B8, 4, 1);
        ASSERT_EQ(load(half.get(), stripes, 8, 2, filter), D3D_OK);
        const std::vector<DWORD> pixels = raw<DWORD>(half.get());
        // Black and white average to 127.5, so the tolerance admits 127 and 128. The outer pixels
        // are skipped because a filter may reach past the border there.
        for (UINT x : {1u, 2u}) {
            EXPECT_NEAR(double(pixels[x] & 0xFF), 127.5, 1.0) << "pixel " << x << " away from the edges";
            EXPECT_EQ(pixels[x] >> 24, 0xFFu);
        }
        // Going from 4 x 4 to 5 x 3 gives uneven sample positions. The colour stays exact only if
        // the filter weights add up to one at each pixel, for alpha as well.
        D3D8Ref<IDirect3DSurface8>& flat = surface(D3DFMT_A8R8G8B8, 5, 3);
        ASSERT_EQ(load(flat.get(), std::vector<DWORD>(16, 0x80402010), 4, 4, filter), D3D_OK);
        for (DWORD pixel : raw<DWORD>(flat.get()))
            EXPECT_EQ(pixel, 0x80402010u);
    }
}

TEST_F(D3DX8SurfaceTest, rectanglesAndTheColourKeyApply)
{
    std::vector<DWORD> source(4 * 4);
    // Each pixel stores its own index, 4 * row + column, so a result tells where it was read from.
    for (UINT i = 0; i < source.size(); ++i)
        source[i] = 0xFF000000 | i;
    D3D8Ref<IDirect3DSurface8>& target = surface(D3DFMT_A8R8G8B8, 4, 4);
    ASSERT_EQ(load(target.get(), std::vector<DWORD>(16, 0xFFAAAAAA), 4, 4), D3D_OK);
    // The source rectangle covers columns 1 and 2 of rows 2 and 3, that is pixels 9, 10, 13 and
    // 14. They land on target pixels 2, 3, 6 and 7. Pixel 14 (0x0E) matches the colour key.
    const RECT from{1, 2, 3, 4}, to{2, 0, 4, 2};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(target.get(), nullptr, &to, source.data(), D3DFMT_A8R8G8B8, 16, nullptr, &from,
                                        D3DX_FILTER_NONE, 0xFF00000E),
              D3D_OK);
    const std::vector<DWORD> pixels = raw<DWORD>(target.get());
    EXPECT_EQ(pixels[0], 0xFFAAAAAAu) << "outside the destination rectangle";
    EXPECT_EQ(pixels[2], 0xFF000009u);
    EXPECT_EQ(pixels[3], 0xFF00000Au);
    EXPECT_EQ(pixels[6], 0xFF00000Du);
    EXPECT_EQ(pixels[7], 0u) << "the colour key turns into transparent black";

    // The right edge of 5 lies past the 4-pixel target, and the call is refused rather than
    // clipped.
    const RECT outside{0, 0, 5, 4};
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(target.get(), nullptr, &outside, source.data(), D3DFMT_A8R8G8B8, 16, nullptr,
                                        &from, D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(target.get(), nullptr, nullptr, source.data(), D3DFMT_A8R8G8B8, 16, nullptr,
                                        &from, 9, 0),
              D3DERR_INVALIDCALL)
        << "no such filter";
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(target.get(), nullptr, nullptr, source.data(), D3DFMT_P8, 4, nullptr, &from,
                                        D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL)
        << "palettes are not converted";
}

// Hand-worked blocks: endpoints expand by bit replication, the colours between them round to nearest.
struct Block
{
    const char* name;
    D3DFORMAT format;
    BYTE bytes[16];
    DWORD firstRow[4];
    DWORD elsewhere;
};

// Codes are read from the lowest bits up. 0xE4 holds the two-bit codes 0, 1, 2, 3, while 0x4E
// holds 2, 3, 0, 1. In DXT1 the first endpoint being the larger selects four colours, otherwise
// code 3 is transparent. In DXT5 the bytes 0x88, 0x0E hold the three-bit codes 0, 1, 2, 7, giving
// alphas 255, 0, 6/7 (219) and 1/7 (36). 0xBE, 0x02 hold 6, 7, 2, 1, giving 0, 255, 1/5 (51) and
// 255.
constexpr Block kBlocks[] = {
    {"DXT1 four colours: red, blue, 2/3 red, 1/3 red",
     D3DFMT_DXT1,
     {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0},
     {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA},
     0xFFFF0000},
    {"DXT1 three colours and transparent black",
     D3DFMT_DXT1,
     {0x1F, 0x00, 0x00, 0xF8, 0x4E, 0, 0, 0},
     {0xFF800080, 0x00000000, 0xFF0000FF, 0xFFFF0000},
     0xFF0000FF},
    {"DXT3 alpha nibbles times 17",
     D3DFMT_DXT3,
     {0xF0, 0x87, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
     {0x00FFFFFF, 0xFFFFFFFF, 0x77FFFFFF, 0x88FFFFFF},
     0x00FFFFFF},
    {"DXT5 eight alphas between 255 and 0",
     D3DFMT_DXT5,
     {255, 0, 0x88, 0x0E, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0},
     {0xFF0000FF, 0x000000FF, 0xDB0000FF, 0x240000FF},
     0xFF0000FF},
    {"DXT5 six alphas, then 0 and 255",
     D3DFMT_DXT5,
     {0, 255, 0xBE, 0x02, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0},
     {0x00FF0000, 0xFFFF0000, 0x33FF0000, 0xFFFF0000},
     0x00FF0000},
};

TEST_F(D3DX8SurfaceTest, dxtBlocksDecodeAsWorkedByHand)
{
    for (const Block& row : kBlocks) {
        SCOPED_TRACE(row.name);
        D3D8Ref<IDirect3DSurface8>& target = surface(D3DFMT_A8R8G8B8, 4, 4);
        const RECT rect{0, 0, 4, 4};
        // For compressed data the pitch is the size of one row of blocks, here a single block.
        const UINT pitch = row.format == D3DFMT_DXT1 ? 8 : 16;
        ASSERT_EQ(D3DXLoadSurfaceFromMemory(target.get(), nullptr, nullptr, row.bytes, row.format, pitch, nullptr,
                                            &rect, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        const std::vector<DWORD> pixels = raw<DWORD>(target.get());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(pixels[i], row.firstRow[i]) << "pixel " << i;
        EXPECT_EQ(pixels[15], row.elsewhere);
    }
}

TEST_F(D3DX8SurfaceTest, dxtSurfacesTakeBlocksAsTheyAre)
{
    // Both colour endpoints are equal, so the last four bytes do not affect the picture. They
    // survive only if the block is copied, not decoded and encoded again.
    const BYTE blocks[16] = {255, 0, 0x88, 0x0E, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 1, 2, 3, 4};
    D3D8Ref<IDirect3DSurface8>& compressed = surface(D3DFMT_DXT5, 4, 4);
    const RECT rect{0, 0, 4, 4};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(compressed.get(), nullptr, nullptr, blocks, D3DFMT_DXT5, 16, nullptr, &rect,
                                        D3DX_FILTER_NONE, 0),
              D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(compressed->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(locked.pBits, blocks, 16), 0);
    compressed->UnlockRect();
    const std::vector<DWORD> pixels(16, 0xFFFFFFFF);
    EXPECT_EQ(load(compressed.get(), pixels, 4, 4), D3DERR_INVALIDCALL) << "nothing compresses here";
}

TEST_F(D3DX8SurfaceTest, boxFilteringAveragesTwoByTwo)
{
    D3D8Ref<IDirect3DTexture8> texture;
    // Asking for 0 levels creates the full chain: 4 x 1, 2 x 1 and 1 x 1.
    ASSERT_EQ(m_device->CreateTexture(4, 1, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.out()), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    D3D8Ref<IDirect3DSurface8> top;
    ASSERT_EQ(texture->GetSurfaceLevel(0, top.out()), D3D_OK);
    ASSERT_EQ(load(top.get(), {0xFF00000A, 0xFF000014, 0xFF00001E, 0xFF000032}, 4, 1), D3D_OK);
    ASSERT_EQ(D3DXFilterTexture(texture.get(), nullptr, 0, D3DX_FILTER_BOX), D3D_OK);
    D3D8Ref<IDirect3DSurface8> middle, bottom;
    ASSERT_EQ(texture->GetSurfaceLevel(1, middle.out()), D3D_OK);
    ASSERT_EQ(texture->GetSurfaceLevel(2, bottom.out()), D3D_OK);
    // (10 + 20) / 2 = 15 and (30 + 50) / 2 = 40; the single row pairs with itself.
    EXPECT_EQ(raw<DWORD>(middle.get()), (std::vector<DWORD>{0xFF00000F, 0xFF000028}));
    EXPECT_EQ(raw<DWORD>(bottom.get()), (std::vector<DWORD>{0xFF00001C})) << "(15 + 40) / 2 = 27.5, rounded up";

    D3D8Ref<IDirect3DCubeTexture8> cube;
    ASSERT_EQ(m_device->CreateCubeTexture(2, 2, 0, D3DFMT_L8, D3DPOOL_MANAGED, cube.out()), D3D_OK);
    D3D8Ref<IDirect3DSurface8> face;
    // This is the last of the six faces, so the filter has to go through the whole cube to reach
    // it. Its rows of 100 and 200 average to 150.
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, face.out()), D3D_OK);
    ASSERT_EQ(load(face.get(), {0xFF646464, 0xFF646464, 0xFFC8C8C8, 0xFFC8C8C8}, 2, 2), D3D_OK);
    ASSERT_EQ(D3DXFilterCubeTexture(cube.get(), nullptr, 0, D3DX_FILTER_BOX), D3D_OK);
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 1, face.out()), D3D_OK);
    EXPECT_EQ(raw<BYTE>(face.get()), (std::vector<BYTE>{150}));
    // The texture has levels 0 to 2, so there is no level 3 to filter from.
    EXPECT_EQ(D3DXFilterTexture(texture.get(), nullptr, 3, D3DX_FILTER_BOX), D3DERR_INVALIDCALL);
}
} // namespace
