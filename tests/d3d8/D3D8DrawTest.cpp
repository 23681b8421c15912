// Golden images: a few primitives drawn through the Direct3D 8 interfaces into a 64 x 64 back buffer, read back
// and compared with values worked out by hand (exact where the arithmetic is exact, within a small tolerance where
// filtering, interpolation or lighting round).
#include "tests/d3d8/D3D8DrawFixture.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// These are opaque vertex and texel colours. frame() returns pixels with a zero top byte, so
// comparisons mask the alpha off first.
constexpr DWORD kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

TEST_F(D3D8DrawTest, aPretransformedSpriteLandsExactlyOnItsPixels)
{
    std::vector<DWORD> texels(8 * 8);
    // Each texel gets its own colour and no channel overflows: texel 10 is (40, 225, 20) and texel
    // 63 is (252, 66, 126). Green never falls below 66, so no texel can be mistaken for the black
    // background.
    for (UINT i = 0; i < texels.size(); ++i)
        texels[i] = 0xFF000000 | (i * 4 << 16) | ((255 - i * 3) << 8) | (i * 2);
    m_device->SetTexture(0, texture(8, 8, {texels}));
    // Linear filtering must give the same exact texels as point sampling, because each pixel
    // centre falls on a texel centre and the neighbours get no weight.
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        SCOPED_TRACE(filter == D3DTEXF_POINT ? "point" : "linear");
        m_device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
        m_device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
        // The quad runs from 15.5 to 23.5, which covers pixel centres 16 to 23. Pixel 16 then has
        // u = 0.5 / 8, the centre of texel 0; without the half pixel the linear pass would blend
        // neighbours.
        draw(kScreenFvf, screenQuad(16 - 0.5f, 24 - 0.5f, 24 - 0.5f, 32 - 0.5f));
        const std::vector<DWORD> pixels = frame();
        for (UINT y = 0; y < 8; ++y) {
            for (UINT x = 0; x < 8; ++x)
                ASSERT_EQ(pixels[(24 + y) * kWidth + 16 + x], texels[y * 8 + x] & 0xFFFFFF) << x << ", " << y;
        }
        // Row 23 and column 24 are the first ones outside two of the sprite's edges, so a sprite
        // that is one pixel too high or too wide shows here.
        EXPECT_EQ(pixels[23 * kWidth + 16], 0u) << "nothing above the sprite";
        EXPECT_EQ(pixels[24 * kWidth + 24], 0u) << "nothing right of it";
    }
}

TEST_F(D3D8DrawTest, filtersAndAddressModesSampleAsDirect3DDoes)
{
    // The rows are red, green on top and blue, white below. The first draw relies on Direct3D's
    // default sampler states, which are point filtering and wrapping.
    m_device->SetTexture(0, texture(2, 2, {{kRed, kGreen, kBlue, kWhite}}));
    draw(kScreenFvf, fullScreen());
    std::vector<DWORD> pixels = frame();
    EXPECT_EQ(pixels[10 * kWidth + 10], kRed & 0xFFFFFF) << "point: each texel fills its quarter";
    EXPECT_EQ(pixels[10 * kWidth + 50], kGreen & 0xFFFFFF);
    EXPECT_EQ(pixels[50 * kWidth + 10], kBlue & 0xFFFFFF);
    EXPECT_EQ(pixels[50 * kWidth + 50], kWhite & 0xFFFFFF);

    // Bilinear: the centre pixel (31, 31) samples 0.484 of the way from the first texels to the second ones.
    m_device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    m_device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    m_device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    m_device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    // The quads in this test share z = 0.5. Each new one replaces the last because the default
    // depth comparison, less or equal, lets equal depths pass.
    draw(kScreenFvf, fullScreen());
    pixels = frame();
    // Pixel 31 is 31.5 pixels from the quad's edge at -0.5, so it lies 0.984 texels into the
    // texture; taking off the half texel to the first texel's centre leaves 0.484.
    const double f = 31.5 / 64 * 2 - 0.5;
    // Takes one channel of the top left, top right, bottom left and bottom right texels, blends
    // each row by f, then the two rows by f. Here that gives (128, 124, 124).
    const auto lerp = [&](double a, double b, double c, double d) {
        return int(std::lround((a * (1 - f) + b * f) * (1 - f) + (c * (1 - f) + d * f) * f));
    };
    expectNear(pixels[31 * kWidth + 31], {lerp(255, 0, 0, 255), lerp(0, 255, 0, 255), lerp(0, 0, 255, 255)}, 2,
               "bilinear centre");
    expectNear(pixels[0], {255, 0, 0}, 1, "clamped corner keeps its texel");
    // Pixel 0 lies 0.484 texels before the first texel's centre. Wrapping fetches the opposite
    // column and row for that share, so blue rises from 0 to about 124, well over the limit of 80.
    m_device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    m_device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    draw(kScreenFvf, fullScreen());
    pixels = frame();
    EXPECT_GT(pixels[0] & 0xFF, 80u) << "the wrapped corner blends in the far texels";

    // Coordinates from 0 to 2: wrapping repeats the texture, clamping stretches its edge.
    m_device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    m_device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    // Column 37 has u = 37.5 / 64 x 2 = 1.17. Wrapped, that is 0.17, in the red texel; clamped, it
    // stays at the right edge, in the green one. Row 5 has v = 0.17, so both are read from the top
    // row.
    draw(kScreenFvf, fullScreen(kWhite, 2.0f, 2.0f));
    pixels = frame();
    EXPECT_EQ(pixels[5 * kWidth + 37], kRed & 0xFFFFFF) << "wrap";
    m_device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    m_device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    draw(kScreenFvf, fullScreen(kWhite, 2.0f, 2.0f));
    pixels = frame();
    EXPECT_EQ(pixels[5 * kWidth + 37], kGreen & 0xFFFFFF) << "clamp";
    // Both coordinates are 1.89 here, so clamping holds them in the last texel, the white one.
    EXPECT_EQ(pixels[60 * kWidth + 60], kWhite & 0xFFFFFF);
}

TEST_F(D3D8DrawTest, theMipFilterPicksTheSmallerLevel)
{
    // 4 x 4 red over a 2 x 2 green level, drawn into 2 x 2 pixels: minified by two.
    m_device->SetTexture(0, texture(4, 4, {std::vector<DWORD>(16, kRed), std::vector<DWORD>(4, kGreen)}));
    draw(kScreenFvf, screenQuad(-0.5f, -0.5f, 1.5f, 1.5f));
    EXPECT_EQ(frame()[0], kRed & 0xFFFFFF) << "no mip filter: level 0 only";
    // Direct3D's default mip filter is none, which keeps sampling at level 0 although a second
    // level exists. Point picks the nearest level instead.
    m_device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    draw(kScreenFvf, screenQuad(-0.5f, -0.5f, 1.5f, 1.5f));
    EXPECT_EQ(frame()[0], kGreen & 0xFFFFFF);
}

struct StageCase
{
    const char* name;
    // A plain function pointer is enough because the setup lambdas capture nothing; they get the
    // device as an argument.
    void (*setUp)(IDirect3DDevice8* device);
    Rgb expected;
};

TEST_F(D3D8DrawTest, textureStagesCombineTheirArguments)
{
    // With a single texel, neither filtering nor the coordinates affect the result, so the
    // expected colours depend on the stage arithmetic alone.
    IDirect3DTexture8* first = texture(1, 1, {{0x80C86432}});  // (200, 100, 50), alpha 128
    IDirect3DTexture8* second = texture(1, 1, {{0xFF0A141E}}); // (10, 20, 30)
    m_device->SetTexture(0, first);
    m_device->SetTexture(1, second);
    const StageCase cases[] = {
        {"modulate the diffuse, then add the second texture",
         [](IDirect3DDevice8* d) {
             // The first argument is still the texture, as useTextureOnly() left it before this
             // setup ran. Each case states only what differs from that start.
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
             d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
             d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
             d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
             d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
             // Selecting the second argument, which is the current value by default, carries the
             // first stage's alpha through this stage.
             d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
         },
         {110, 70, 55}}, // 128/255 x (200, 100, 50) = (100, 50, 25), plus (10, 20, 30)
        {"the complemented texture factor",
         [](IDirect3DDevice8* d) {
             // The complement is taken per channel: 255 - 64 = 191, 255 - 96 = 159 and 255 - 128 =
             // 127. The texture plays no part here.
             d->SetRenderState(D3DRS_TEXTUREFACTOR, 0x00406080);
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
             d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR | D3DTA_COMPLEMENT);
         },
         {191, 159, 127}},
        {"blend by the texture's alpha",
         [](IDirect3DDevice8* d) {
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
             d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
             d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
         },
         {164, 114, 89}}, // 128/255 x (200, 100, 50) + 127/255 x (128, 128, 128)
    };
    for (const StageCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Puts stage 0 back and turns stage 1 off before each case, since the first case enables
        // stage 1 and each case rewrites some of stage 0.
        useTextureOnly(0);
        m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        row.setUp(m_device.get());
        DWORD passes = 0;
        // Asks the device whether it accepts the combination of stages before anything is drawn
        // with it.
        EXPECT_EQ(m_device->ValidateDevice(&passes), D3D_OK);
        // The diffuse colour is a mid grey of 128 in each channel, the factor behind the 128/255
        // in the expected values.
        draw(kScreenFvf, fullScreen(0xFF808080));
        expectNear(frame()[32 * kWidth + 32], row.expected, 1, row.name);
    }
}

TEST_F(D3D8DrawTest, alphaTestKeepsAlphasAtOrAboveTheReference)
{
    // One texel falls on each of four pixels in a single row. Their colours are all white, so only
    // the alpha decides whether a pixel stays black: 0xF9 is 249, 0xFA is 250 and 0xFB is 251.
    m_device->SetTexture(0, texture(4, 1, {{0xF9FFFFFF, 0xFAFFFFFF, 0xFBFFFFFF, 0x00FFFFFF}}));
    m_device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    m_device->SetRenderState(D3DRS_ALPHAREF, 250);
    m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    draw(kScreenFvf, screenQuad(-0.5f, -0.5f, 3.5f, 0.5f));
    const std::vector<DWORD> pixels = frame();
    EXPECT_EQ(pixels[0], 0u) << "alpha 249 fails";
    EXPECT_EQ(pixels[1], 0xFFFFFFu) << "alpha 250 passes";
    EXPECT_EQ(pixels[2], 0xFFFFFFu) << "alpha 251 passes";
    EXPECT_EQ(pixels[3], 0u);
}

TEST_F(D3D8DrawTest, blendingMixesWithTheTarget)
{
    useDiffuseOnly();
    // Clears to (100, 100, 100), a target colour that shows both the weight of the source and that
    // of the destination.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00646464, 1.0f, 0);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The two halves meet at x = 31.5, between pixel centres 31 and 32, so no pixel is blended
    // twice. Per channel the left half gives 200 x 128/255 + 100 x 127/255 = 150, and likewise 50
    // and 75.
    draw(kScreenFvf, screenQuad(-0.5f, -0.5f, 31.5f, 63.5f, 0x80C80032));
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // With both factors one, the alpha of 128 no longer matters: 200 + 100 stops at 255, 0 + 100
    // is 100 and 50 + 100 is 150. These sums are exact, hence the tolerance of 0 below.
    draw(kScreenFvf, screenQuad(31.5f, -0.5f, 63.5f, 63.5f, 0x80C80032));
    const std::vector<DWORD> pixels = frame();
    expectNear(pixels[32 * kWidth + 10], {150, 50, 75}, 1, "alpha: 128/255 of (200, 0, 50) over (100, 100, 100)");
    expectNear(pixels[32 * kWidth + 50], {255, 100, 150}, 0, "additive, saturated");
}

TEST_F(D3D8DrawTest, linearVertexFogFadesByCameraDepth)
{
    useDiffuseOnly();
    m_device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    m_device->SetRenderState(D3DRS_FOGCOLOR, 0x00FF0000);
    m_device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    // Render states are DWORDs, and the fog distances are read as the bits of a float. Passing the
    // number itself would convert it to an integer with quite another meaning.
    m_device->SetRenderState(D3DRS_FOGSTART, floatBits(0.0f));
    m_device->SetRenderState(D3DRS_FOGEND, floatBits(10.0f));
    // Depth 2 on the left, 8 on the right: fog factors 0.8 and 0.2, linear in between.
    draw(kSceneFvf, scenePlane(2.0f, 8.0f));
    const std::vector<DWORD> pixels = frame();
    // Gives the colour for a pixel column. The plane is white and the fog red, so red stays at 255
    // and the other channels show the fog factor: column 0 has depth 2.05, factor 0.795 and value
    // 203.
    const auto expected = [](double x) {
        // The half places the sample at the pixel's centre, so column 32 is slightly past the
        // middle, at depth 5.05 and value 126.
        const double depth = 2.0 + 6.0 * (x + 0.5) / 64.0;
        const double f = (10.0 - depth) / 10.0;
        const int mixed = int(std::lround(255.0 * f));
        return Rgb{255, mixed, mixed};
    };
    expectNear(pixels[32 * kWidth + 0], expected(0), 2, "near the left edge");
    expectNear(pixels[32 * kWidth + 32], expected(32), 2, "middle: depth 5, half fogged");
    expectNear(pixels[32 * kWidth + 63], expected(63), 2, "near the right edge");
}

struct LightCase
{
    const char* name;
    D3DLIGHT8 light;
    Rgb centre;
    // The corner value is compared with pixel 0, which is almost on the fan's top left vertex.
    Rgb corner;
    int tolerance;
};

// Builds a light that shines along +z, away from the camera. What is not set stays zero: the
// position is the origin, where the camera is, and there is no ambient or specular part.
D3DLIGHT8 light(D3DLIGHTTYPE type, D3DCOLORVALUE diffuse)
{
    D3DLIGHT8 l{};
    l.Type = type;
    l.Diffuse = diffuse;
    l.Direction = {0.0f, 0.0f, 1.0f};
    // The range has to reach the plane's corners, about 5.2 from the origin; a vertex beyond it
    // would get no light from a point light or a spotlight.
    l.Range = 100.0f;
    // A constant term of 1 means no fading by default and keeps the attenuation's divisor away
    // from zero.
    l.Attenuation0 = 1.0f;
    l.Falloff = 1.0f;
    return l;
}

// Lighting is per vertex: the plane is a fan of four triangles round a centre vertex, so the centre pixel shows
// (almost) the centre vertex's light and a corner pixel a corner's.
TEST_F(D3D8DrawTest, pointSpotAndDirectionalLightsLightAPlaneFacingTheCamera)
{
    // The normals point straight back at the light, so the cosine is 1 and the colours are 255
    // times the diffuse: 127.5, 63.75 and 255, rounded to 128, 64 and 255.
    D3DLIGHT8 directional = light(D3DLIGHT_DIRECTIONAL, {0.5f, 0.25f, 1.0f, 1.0f});
    D3DLIGHT8 point = light(D3DLIGHT_POINT, {1.0f, 1.0f, 1.0f, 1.0f});
    point.Attenuation1 = 0.1f;
    D3DLIGHT8 spot = light(D3DLIGHT_SPOT, {1.0f, 1.0f, 1.0f, 1.0f});
    // Theta and Phi are whole cone angles, so the light is full within 0.1 radians of the axis and
    // ends at 0.2. The corners lie 0.28 off it.
    spot.Theta = 0.2f; // the centre vertex is on the axis; the corners, atan(sqrt(2) / 5) off it, are outside
    spot.Phi = 0.4f;
    // The centre pixel is 1/64 of the way from the centre vertex towards the corners.
    const double centreShare = 1.0 - 1.0 / 64.0;
    // Point light at the camera, 5 from the centre vertex straight ahead, sqrt(27) from a corner at an angle.
    const double cornerDistance = std::sqrt(27.0);
    // The centre gets 255 / 1.5 = 170. A corner is dimmed by its angle, 5 / 5.196, and by its
    // distance, 1 + 0.52, which leaves about 161.
    const double centrePoint = 255.0 / (1.0 + 0.1 * 5.0);
    const double cornerPoint = 255.0 * (5.0 / cornerDistance) / (1.0 + 0.1 * cornerDistance);
    // Mixes the two vertex values the way the rasteriser does across the triangle, which gives 170
    // near the centre and 162 in the corner pixel.
    const int pointCentre = int(std::lround(centreShare * centrePoint + (1 - centreShare) * cornerPoint));
    const int pointCorner = int(std::lround((1 - centreShare) * centrePoint + centreShare * cornerPoint));
    // The corners get nothing from the spotlight, so the centre pixel keeps 63/64 of 255, or 251.
    // The corner pixel gets the other 1/64, about 4, as the table below expects.
    const int spotCentre = int(std::lround(centreShare * 255.0));
    const LightCase cases[] = {
        {"directional", directional, {128, 64, 255}, {128, 64, 255}, 1},
        {"point, attenuated and at an angle",
         point,
         {pointCentre, pointCentre, pointCentre},
         {pointCorner, pointCorner, pointCorner},
         2},
        {"spot, inside and outside its cone", spot, {spotCentre, spotCentre, spotCentre}, {4, 4, 4}, 2},
    };
    D3DMATERIAL8 material{};
    // The vertices carry no colour, so the material's diffuse is what the lights are multiplied
    // by. White leaves the light's own colour in the picture.
    material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    m_device->SetMaterial(&material);
    m_device->SetRenderState(D3DRS_LIGHTING, TRUE);
    useDiffuseOnly();
    const LitVertex c{0, 0, 5, 0, 0, -1}, tl{-1, 1, 5, 0, 0, -1}, tr{1, 1, 5, 0, 0, -1}, bl{-1, -1, 5, 0, 0, -1},
        br{1, -1, 5, 0, 0, -1};
    // Each triangle starts at the centre vertex. Two triangles over the corners would have no
    // vertex in the middle, and the spotlight would miss all four corners and leave the plane
    // black.
    const std::vector<LitVertex> fan{c, tl, tr, c, tr, br, c, br, bl, c, bl, tl};
    for (const LightCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Each case overwrites light 0 and redraws the same plane at the same depth, which covers
        // the whole target, so no clear is needed in between.
        ASSERT_EQ(m_device->SetLight(0, &row.light), D3D_OK);
        ASSERT_EQ(m_device->LightEnable(0, TRUE), D3D_OK);
        draw(kLitFvf, fan);
        const std::vector<DWORD> pixels = frame();
        expectNear(pixels[32 * kWidth + 32], row.centre, row.tolerance, "centre");
        expectNear(pixels[0], row.corner, row.tolerance, "corner");
    }
}

TEST_F(D3D8DrawTest, aSkinnedVertexBlendsTwoWeightedMatrices)
{
    // Two weights and four matrix indices per vertex; the third matrix takes what the two leave.
    struct SkinVertex
    {
        // The layout has to match the format below: position, two float weights, four index bytes
        // in the place of a third weight, then the colour.
        float x, y, z;
        float weights[2];
        BYTE indices[4];
        DWORD diffuse;
    };
    // Three blend values are declared, and the last of them is read as four packed bytes rather
    // than a float. That is how two weights and the indices fit in.
    constexpr DWORD fvf = D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_DIFFUSE;
    useDiffuseOnly();
    const D3DMATRIX right = translation(0.5f, 0.0f, 0.0f), up = translation(0.0f, 0.5f, 0.0f), still = identity();
    // The matrix slots 2, 5 and 9 are neither adjacent nor in the first places, so code that
    // ignored the indices and took the first matrices would leave the square where it was.
    m_device->SetTransform(D3DTS_WORLDMATRIX(2), &right);
    m_device->SetTransform(D3DTS_WORLDMATRIX(5), &up);
    m_device->SetTransform(D3DTS_WORLDMATRIX(9), &still);
    // Two weights mean three matrices: the last one gets 1 - 0.5 - 0.25 = 0.25. It is the
    // identity, so it adds that share of the original position.
    m_device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_2WEIGHTS);
    m_device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
    // Weights 0.5 and 0.25: moved by (0.25, 0.125), that is 8 pixels right and 4 up.
    const auto vertex = [](float x, float y) { return SkinVertex{x, y, 5, {0.5f, 0.25f}, {2, 5, 9, 0}, kGreen}; };
    // One unit is 32 pixels, so 0.25 reaches 8 pixels to each side of the centre.
    const float s = 0.25f; // a square 16 pixels wide round the centre: pixels 24 to 39
    draw(fvf, std::vector<SkinVertex>{vertex(-s, s), vertex(s, s), vertex(-s, -s), vertex(s, s), vertex(s, -s),
                                      vertex(-s, -s)});
    const std::vector<DWORD> pixels = frame();
    EXPECT_EQ(pixels[30 * kWidth + 30], 0u) << "the square left its place";
    EXPECT_EQ(pixels[21 * kWidth + 33], kGreen & 0xFFFFFF) << "rows 20 to 35";
    EXPECT_EQ(pixels[34 * kWidth + 46], kGreen & 0xFFFFFF) << "columns 32 to 47";
    // Row 37 is below the moved square's last row, 35, and column 49 in the next check is to the
    // right of its last column, 47.
    EXPECT_EQ(pixels[37 * kWidth + 40], 0u);
    EXPECT_EQ(pixels[28 * kWidth + 49], 0u);
}

TEST_F(D3D8DrawTest, aProjectedTextureDividesPerPixel)
{
    // Camera-space positions through a projector: s = x / z + 0.5, on a plane from depth 2 to depth 10. A
    // per-vertex division would put the texel edge near column 53; per pixel it is at the centre column.
    m_device->SetTexture(0, texture(2, 1, {{kRed, kGreen}}));
    // The texture coordinates come from the vertex position in camera space; the ones stored in
    // the vertices are ignored.
    m_device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    // Three components come out of the texture matrix, and the flag makes the sampler divide the
    // first two by the third.
    m_device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    D3DMATRIX projector{};
    // For a row vector (x, y, z) this gives (x + 0.5 z, -y + 0.5 z, z). Divided by the last
    // component, that is x / z + 0.5 across and 0.5 - y / z down.
    projector._11 = 1.0f;
    projector._31 = 0.5f;
    projector._22 = -1.0f;
    projector._32 = 0.5f;
    projector._33 = 1.0f;
    m_device->SetTransform(D3DTS_TEXTURE0, &projector);
    // The projection leaves w at 1, so x and z run linearly across the screen and the only
    // division is the texture's own.
    draw(kSceneFvf, scenePlane(2.0f, 10.0f));
    const std::vector<DWORD> pixels = frame();
    EXPECT_EQ(pixels[32 * kWidth + 29], kRed & 0xFFFFFF);
    // Divided at the vertices, the coordinate would run from 0 to 0.6 in a straight line and reach
    // 0.5 only near column 53, so columns 35 and 50 would both be red.
    EXPECT_EQ(pixels[32 * kWidth + 35], kGreen & 0xFFFFFF);
    EXPECT_EQ(pixels[32 * kWidth + 50], kGreen & 0xFFFFFF);
}

TEST_F(D3D8DrawTest, aUserClipPlaneCutsInWorldSpace)
{
    useDiffuseOnly();
    const float plane[4] = {1.0f, 0.0f, 0.0f, -0.5f}; // keep x >= 0.5
    m_device->SetClipPlane(0, plane);
    // The state is a bit mask with one bit for each plane; bit 0 turns on the plane set above.
    m_device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    const D3DMATRIX world = translation(0.25f, 0.0f, 0.0f); // clipped after the world transform
    m_device->SetTransform(D3DTS_WORLD, &world);
    // The moved plane spans x from -0.75 to 1.25, so it covers both tested columns and black can
    // only come from the clipping.
    draw(kSceneFvf, scenePlane(5.0f, 5.0f, kBlue));
    const std::vector<DWORD> pixels = frame();
    EXPECT_EQ(pixels[32 * kWidth + 40], 0u) << "x = 0.27 is cut";
    // Before the world transform this point has x = 0.39 and would be cut too. It stays because
    // the plane is applied to the moved position.
    EXPECT_EQ(pixels[32 * kWidth + 52], kBlue & 0xFFFFFF) << "x = 0.64 stays";
    // Switching clipping off also overrides the enabled user plane, so the column that was cut now
    // fills.
    m_device->SetRenderState(D3DRS_CLIPPING, FALSE);
    draw(kSceneFvf, scenePlane(5.0f, 5.0f, kBlue));
    EXPECT_EQ(frame()[32 * kWidth + 40], kBlue & 0xFFFFFF) << "no clipping at all";
}

TEST_F(D3D8DrawTest, depthOrdersSurfacesAndCullingDropsCounterClockwiseOnes)
{
    useDiffuseOnly();
    draw(kSceneFvf, scenePlane(2.0f, 2.0f, kRed));
    // The green plane is at depth 0.5 against the red one's 0.2, so it must fail although it is
    // drawn later.
    draw(kSceneFvf, scenePlane(5.0f, 5.0f, kGreen));
    EXPECT_EQ(frame()[32 * kWidth + 32], kRed & 0xFFFFFF) << "the nearer surface stays in front";
    // With the comparison set to always, the order of drawing decides instead. This stays on for
    // the rest of the test, so the triangles below cannot be hidden by the planes.
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    draw(kSceneFvf, scenePlane(5.0f, 5.0f, kGreen));
    EXPECT_EQ(frame()[32 * kWidth + 32], kGreen & 0xFFFFFF);

    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // Only the first three vertices are used: top left, top right and bottom left. That triangle
    // covers pixel (2, 2).
    const std::vector<ScreenVertex> clockwise = screenQuad(-0.5f, -0.5f, 15.5f, 15.5f, kBlue);
    // Swapping the last two corners reverses the winding and keeps the shape.
    const std::vector<ScreenVertex> counter{clockwise[0], clockwise[2], clockwise[1]};
    draw(kScreenFvf, std::vector<ScreenVertex>{clockwise[0], clockwise[1], clockwise[2]});
    std::vector<ScreenVertex> shifted = counter;
    // Moves the triangle 32 columns to the right, so that each winding has its own test pixel,
    // column 2 and column 34, over the green left by the last plane.
    for (ScreenVertex& v : shifted)
        v.x += 32.0f;
    draw(kScreenFvf, shifted);
    const std::vector<DWORD> pixels = frame();
    EXPECT_EQ(pixels[2 * kWidth + 2], kBlue & 0xFFFFFF) << "clockwise is the front";
    EXPECT_EQ(pixels[2 * kWidth + 34], kGreen & 0xFFFFFF) << "counter-clockwise is culled";
}

TEST_F(D3D8DrawTest, aRenderTargetTextureKeepsItsTopRowsOnTop)
{
    D3D8Ref<IDirect3DTexture8> target;
    ASSERT_EQ(m_device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, target.out()),
              D3D_OK);
    D3D8Ref<IDirect3DSurface8> level, back, depth;
    // These references are taken while the back buffer is still the target, so that both it and
    // its depth buffer can be put back afterwards.
    ASSERT_EQ(target->GetSurfaceLevel(0, level.out()), D3D_OK);
    ASSERT_EQ(m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, back.out()), D3D_OK);
    ASSERT_EQ(m_device->GetDepthStencilSurface(depth.out()), D3D_OK);
    // Without a depth surface, nothing drawn into the texture is depth tested. Setting the target
    // also makes the viewport cover its 16 x 16 pixels.
    ASSERT_EQ(m_device->SetRenderTarget(level.get(), nullptr), D3D_OK);
    useDiffuseOnly();
    // Blue fills the texture first, so the red strip marks the top. A picture stored upside down
    // would come back with red at the bottom.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x000000FF, 1.0f, 0);
    draw(kScreenFvf, screenQuad(-0.5f, -0.5f, 15.5f, 3.5f, kRed)); // the top four rows
    // The texture has to stop being the render target before it is sampled below.
    ASSERT_EQ(m_device->SetRenderTarget(back.get(), depth.get()), D3D_OK);
    m_device->SetTexture(0, target.get());
    useTextureOnly(0);
    // Stretched four times, the four red rows become rows 0 to 15, so row 2 is red and row 60 is
    // blue.
    draw(kScreenFvf, fullScreen());
    const std::vector<DWORD> pixels = frame();
    EXPECT_EQ(pixels[2 * kWidth + 30], kRed & 0xFFFFFF) << "top";
    EXPECT_EQ(pixels[60 * kWidth + 30], kBlue & 0xFFFFFF) << "bottom";
    // Unbinds the texture before the local reference to it goes at the end of the test.
    m_device->SetTexture(0, nullptr);
}

TEST_F(D3D8DrawTest, indexedLinesAndWritesIntoTheBackBufferReachThePicture)
{
    useDiffuseOnly();
    const std::vector<ScreenVertex> vertices = {
        {0, 10, 0.5f, 1, kWhite, 0, 0}, {0, 0, 0.5f, 1, kGreen, 0, 0}, {63.9f, 10, 0.5f, 1, kWhite, 0, 0}};
    D3D8Ref<IDirect3DVertexBuffer8> buffer;
    ASSERT_EQ(m_device->CreateVertexBuffer(UINT(vertices.size() * sizeof(ScreenVertex)), 0, kScreenFvf, D3DPOOL_MANAGED,
                                           buffer.out()),
              D3D_OK);
    BYTE* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(ScreenVertex));
    buffer->Unlock();
    D3D8Ref<IDirect3DIndexBuffer8> indices;
    // Four bytes hold the two 16-bit indices of a single line.
    ASSERT_EQ(m_device->CreateIndexBuffer(4, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, indices.out()), D3D_OK);
    indices->Lock(0, 0, &data, 0);
    // The line joins vertices 0 and 2 along row 10. Drawn without indices it would join 0 and 1
    // and run up column 0 in a mix of white and green, which the check of row 5 would catch.
    const WORD line[2] = {0, 2};
    std::memcpy(data, line, sizeof line);
    indices->Unlock();
    m_device->SetVertexShader(kScreenFvf);
    m_device->SetStreamSource(0, buffer.get(), sizeof(ScreenVertex));
    m_device->SetIndices(indices.get(), 0);
    // The arguments give the range of vertices the indices may refer to, three from 0, then the
    // first index and the number of lines.
    ASSERT_EQ(m_device->DrawIndexedPrimitive(D3DPT_LINELIST, 0, 3, 0, 1), D3D_OK);
    m_device->SetStreamSource(0, nullptr, 0);
    m_device->SetIndices(nullptr, 0);
    std::vector<DWORD> pixels = frame();
    EXPECT_EQ(pixels[10 * kWidth + 32], 0xFFFFFFu);
    // The next row stays black, so the line is one pixel thick and lies on the row it was given.
    EXPECT_EQ(pixels[11 * kWidth + 32], 0u);
    EXPECT_EQ(pixels[5 * kWidth + 0], 0u) << "vertex 1 is not used";

    D3D8Ref<IDirect3DSurface8> back;
    ASSERT_EQ(m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, back.out()), D3D_OK);
    D3DLOCKED_RECT locked;
    // Locked without the read-only flag, because the pixel written below must reach the back
    // buffer.
    ASSERT_EQ(back->LockRect(&locked, nullptr, 0), D3D_OK);
    // The pitch is in bytes and the pointer steps by DWORDs, so it is divided by 4. It may be
    // larger than the visible row, which is why kWidth is not used here.
    static_cast<DWORD*>(locked.pBits)[40 * (locked.Pitch / 4) + 7] = 0x00123456;
    back->UnlockRect();
    pixels = frame();
    EXPECT_EQ(pixels[40 * kWidth + 7], 0x123456u) << "written through the lock";
    // The lock covers the whole surface but one pixel is written; the white line proves that
    // unlocking did not replace the others with stale data.
    EXPECT_EQ(pixels[10 * kWidth + 32], 0xFFFFFFu) << "the rest is kept";
}

// Every feature of the generated pipeline at least once, in combinations the golden images do not reach: each
// program must compile, link and draw.
struct Feature
{
    const char* name;
    void (*setUp)(IDirect3DDevice8* device);
};

TEST_F(D3D8DrawTest, generatedProgramsBuildForEveryFeature)
{
    struct FullVertex
    {
        // The fields follow the order the format prescribes: position, weights, indices, normal,
        // the two colours, then the texture coordinate sets.
        float x, y, z;
        float weights[2];
        BYTE indices[4];
        float nx, ny, nz;
        DWORD diffuse, specular;
        float uv[2];
        float uvw[3];
    };
    // There are two texture coordinate sets. Set 0 has the default two components and set 1 is
    // declared with three, to match uvw.
    constexpr DWORD fvf = D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                          (2 << D3DFVF_TEXCOUNT_SHIFT) | D3DFVF_TEXCOORDSIZE3(1);
    // The specular alpha is 128 on this vertex and 0 on the others, so the case that takes its fog
    // from that alpha has a value that varies over the triangle.
    const FullVertex v{0, 0, 5, {0.5f, 0.25f}, {1, 2, 3, 0}, 0, 0, -1, kWhite, 0x80FFFFFF, {0, 0}, {0, 0, 1}};
    const std::vector<FullVertex> triangle{
        v,
        {0.5f, 0, 5, {0.5f, 0.25f}, {1, 2, 3, 0}, 0, 0, -1, kWhite, 0, {1, 0}, {1, 0, 1}},
        {0, -0.5f, 5, {0.5f, 0.25f}, {1, 2, 3, 0}, 0, 0, -1, kWhite, 0, {0, 1}, {0, 1, 1}}};
    // fixture textures are in the managed pool, so this one survives the resets in the loop below.
    IDirect3DTexture8* tex = texture(2, 2, {{kRed, kGreen, kBlue, kWhite}, {kWhite}});
    const Feature features[] = {
        {"all light types, specular, vertex colour sources, distant viewer",
         [](IDirect3DDevice8* d) {
             d->SetRenderState(D3DRS_LIGHTING, TRUE);
             d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
             d->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
             d->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
             d->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
             d->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR2);
             // The light types are numbered from point through spot to directional, so counting up
             // from the first gives one light of each kind.
             for (DWORD i = 0; i < 3; ++i) {
                 D3DLIGHT8 l = light(D3DLIGHTTYPE(D3DLIGHT_POINT + i), {1, 1, 1, 1});
                 // The helper leaves the cone angles at zero. These matter to the spotlight alone.
                 l.Theta = 0.5f;
                 l.Phi = 1.0f;
                 d->SetLight(i, &l);
                 d->LightEnable(i, TRUE);
             }
         }},
        {"exponential fog and blending without indices",
         [](IDirect3DDevice8* d) {
             d->SetRenderState(D3DRS_FOGENABLE, TRUE);
             d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP);
             d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
         }},
        {"squared exponential fog and one indexed matrix",
         [](IDirect3DDevice8* d) {
             d->SetRenderState(D3DRS_FOGENABLE, TRUE);
             d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP2);
             // No weights with indexing on means that each vertex goes through one matrix, picked
             // by its first index, with a weight of 1.
             d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_0WEIGHTS);
             d->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
         }},
        {"fog from the specular alpha, three weights asked for two",
         [](IDirect3DDevice8* d) {
             // The fog mode is left at none, in which case Direct3D takes the factor from the
             // alpha of the specular colour.
             d->SetRenderState(D3DRS_FOGENABLE, TRUE);
             // Three weights are asked for, while each vertex stores two floats and the index
             // bytes.
             d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_3WEIGHTS);
         }},
        {"normal and reflection coordinates, 3D set, four projected components",
         [](IDirect3DDevice8* d) {
             d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
             d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
             d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
             d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
             // All four components of the transformed coordinate are used, and the fourth is the
             // divisor.
             d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT4 | D3DTTFF_PROJECTED);
             d->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_ADD);
             // Stage 2 reads coordinate set 1, the one with three components.
             d->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, 1);
         }},
        {"eight stages, every comparison, wireframe, every plane",
         [](IDirect3DDevice8* d) {
             // Stage 0 is already on by default, so these seven make eight active stages.
             for (DWORD s = 1; s < 8; ++s) {
                 d->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
                 d->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
                 d->SetTextureStageState(s, D3DTSS_COLORARG2, D3DTA_CURRENT | D3DTA_COMPLEMENT);
             }
             d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
             d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_NOTEQUAL);
             d->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
             // Six bits are set, one for each of the user clip planes.
             d->SetRenderState(D3DRS_CLIPPLANEENABLE, 0x3F);
             d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
             // This source factor sets both sides of the blend, whatever the destination factor
             // says.
             d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BOTHINVSRCALPHA);
             d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT);
         }},
    };
    for (const Feature& row : features) {
        SCOPED_TRACE(row.name);
        // Reset() takes a pointer it may write through, so it gets a copy and each round starts
        // from the fixture's own parameters.
        D3DPRESENT_PARAMETERS p = m_parameters;
        m_device->EndScene();
        // Returns the device to its default states, so no case inherits anything from the one
        // before or from SetUp(). It succeeds only when no default-pool resource is left, which
        // holds because draw() releases its vertex buffer.
        ASSERT_EQ(m_device->Reset(&p), D3D_OK);
        // The reset brought back the default culling, which could drop the triangle before its
        // pixels reach the program.
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        for (DWORD s = 0; s < 8; ++s)
            m_device->SetTexture(s, tex);
        row.setUp(m_device.get());
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        draw(fvf, triangle);
        // Takes the texture off the stages again before the next round resets the device.
        for (DWORD s = 0; s < 8; ++s)
            m_device->SetTexture(s, nullptr);
    }
}
// Pre-transformed z in full: a quad whose z runs from -0.5 at the left edge to 1.5 at the right, z = 0 near
// column 7.5 and z = 1 near column 39.5.
std::vector<ScreenVertex> slopedScreenQuad(float y0, float y1, DWORD diffuse)
{
    std::vector<ScreenVertex> quad = screenQuad(-0.5f, y0, 63.5f, y1, diffuse);
    // The left corners are at x = -0.5 and the right ones at 63.5, so the sign of x tells them
    // apart. z then rises by 1/32 per column: about -0.42 in column 2 and 1.39 in column 60.
    for (ScreenVertex& v : quad)
        v.z = v.x < 0.0f ? -0.5f : 1.5f;
    return quad;
}

TEST_F(D3D8DrawTest, pretransformedDepthBeyondTheRangeIsClampedNotClipped)
{
    useDiffuseOnly();
    m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    draw(kScreenFvf, slopedScreenQuad(-0.5f, 63.5f, kRed));
    std::vector<DWORD> pixels = frame();
    // The columns have z of about -0.48, 0.14 and 1.48: before, inside and beyond the range.
    for (int x : {0, 20, 63})
        EXPECT_EQ(pixels[32 * kWidth + x], kRed & 0xFFFFFF) << "without the depth test every column is drawn: " << x;

    // With it, the near part tests as 0 and the far part as 1: the far part passes against a cleared 1 on top
    // and fails against a wall at 0.5 below.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    // Less or equal matters here: a far part clamped to 1 equals the cleared depth and would fail
    // a strict comparison.
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // The wall covers the lower half, rows 32 to 63, at z = 0.5. Row 10 is therefore tested
    // against the cleared depth and row 50 against the wall.
    draw(kScreenFvf, screenQuad(-0.5f, 31.5f, 63.5f, 63.5f, kGreen));
    draw(kScreenFvf, slopedScreenQuad(-0.5f, 63.5f, kRed));
    pixels = frame();
    EXPECT_EQ(pixels[10 * kWidth + 2], kRed & 0xFFFFFF) << "near part, top";
    EXPECT_EQ(pixels[10 * kWidth + 60], kRed & 0xFFFFFF) << "far part tests as 1 against the cleared 1";
    EXPECT_EQ(pixels[50 * kWidth + 2], kRed & 0xFFFFFF) << "near part tests as 0 against the wall";
    EXPECT_EQ(pixels[50 * kWidth + 60], kGreen & 0xFFFFFF) << "far part tests as 1 against the wall";

    // Within a narrower viewport range the depth stops at its ends: 0.25 and 0.75 are what the buffer keeps.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    D3DVIEWPORT8 viewport{0, 0, kWidth, kHeight, 0.25f, 0.75f};
    ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
    draw(kScreenFvf, slopedScreenQuad(-0.5f, 63.5f, kRed));
    // The full range has to be back before the probing quads are drawn. Otherwise their own z
    // would be clamped as well, and 0.24 would become 0.25 and fail.
    viewport.MinZ = 0.0f;
    viewport.MaxZ = 1.0f;
    ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    // The zeros and ones repeat the default texture corners, because z is the last parameter. At
    // 0.76 this quad is behind both kept depths, so it fails in the tested columns.
    draw(kScreenFvf, screenQuad(-0.5f, -0.5f, 63.5f, 63.5f, kGreen, 0, 0, 1, 1, 0.76f));
    // At 0.24 this one is in front of both kept depths. Had the near part been stored as 0, it
    // would fail there and leave the column red.
    draw(kScreenFvf, screenQuad(-0.5f, -0.5f, 63.5f, 63.5f, kBlue, 0, 0, 1, 1, 0.24f));
    pixels = frame();
    EXPECT_EQ(pixels[32 * kWidth + 2], kBlue & 0xFFFFFF) << "kept as 0.25: in front of 0.24 only";
    EXPECT_EQ(pixels[32 * kWidth + 60], kBlue & 0xFFFFFF) << "kept as 0.75: behind 0.24 and before 0.76";
}

TEST_F(D3D8DrawTest, aViewportDepthRangeBeyondOneScalesDepthAndClampsIt)
{
    useDiffuseOnly();
    // A depth range beyond 1 is accepted, and the rest of the test depends on it being used for
    // scaling.
    D3DVIEWPORT8 viewport{0, 0, kWidth, kHeight, 0.0f, 7.5f};
    ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
    // A viewport that is not a number must be refused and must leave the one set above in force,
    // which the next draw relies on.
    const D3DVIEWPORT8 notANumber{0, 0, kWidth, kHeight, 0.0f, std::nanf("")};
    EXPECT_EQ(m_device->SetViewport(&notANumber), D3DERR_INVALIDCALL);
    // A plane from camera depth -2 on the left to 12 on the right: z / w from -0.2 to 1.2, so the near plane
    // cuts it at column 8.6 and the far plane at column 54.4; the depth kept is 7.5 z / w, at most 1.
    draw(kSceneFvf, scenePlane(-2.0f, 12.0f, kRed));
    std::vector<DWORD> pixels = frame();
    // Camera depth grows by 14/64 per column: column 7 is at -0.36 and column 9 at 0.08, on either
    // side of the near plane. Columns 53 and 56, at 9.7 and 10.4, do the same for the far plane.
    EXPECT_EQ(pixels[32 * kWidth + 7], 0u) << "in front of the near plane";
    EXPECT_EQ(pixels[32 * kWidth + 9], kRed & 0xFFFFFF);
    EXPECT_EQ(pixels[32 * kWidth + 53], kRed & 0xFFFFFF);
    EXPECT_EQ(pixels[32 * kWidth + 56], 0u) << "beyond the far plane";
    // A wall at depth 0.5 in an ordinary range passes where the plane kept more than 0.5: from camera depth 0.67
    // (column 10.7) on, though the plane's own z / w stays below 0.5 up to column 32.
    viewport.MaxZ = 1.0f;
    ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    draw(kSceneFvf, scenePlane(5.0f, 5.0f, kGreen));
    pixels = frame();
    // Near the left edge the plane kept less than the wall's 0.5, so the wall fails there and red
    // stays. By column 12 the scaled depth has passed 0.5 and green shows.
    EXPECT_EQ(pixels[32 * kWidth + 10], kRed & 0xFFFFFF) << "kept 0.33";
    EXPECT_EQ(pixels[32 * kWidth + 12], kGreen & 0xFFFFFF) << "kept 0.63";
    EXPECT_EQ(pixels[32 * kWidth + 30], kGreen & 0xFFFFFF) << "kept 1: clamped from 3.4";
}

struct ClearCase
{
    const char* name;
    DWORD count;
    // Kept apart from the count, so that a count without rectangles and rectangles without a count
    // can both be tried.
    bool withRects;
    Rgb inside;  // in the viewport, inside the first rectangle
    Rgb outside; // in the viewport, outside every rectangle
};

TEST_F(D3D8DrawTest, clearsTakeTheViewportUnlessGivenRectangles)
{
    // The viewport is the left half; the rectangles are a valid one and an inverted one that is skipped.
    const D3DRECT rects[2] = {{4, 4, 12, 12}, {30, 30, 20, 40}};
    const ClearCase cases[] = {
        {"no rectangles and no count: the viewport", 0, false, {255, 0, 0}, {255, 0, 0}},
        {"no rectangles but a count: the viewport", 1, false, {255, 0, 0}, {255, 0, 0}},
        {"rectangles but no count: nothing", 0, true, {0, 0, 0}, {0, 0, 0}},
        {"two rectangles, one inverted: the valid one", 2, true, {255, 0, 0}, {0, 0, 0}},
    };
    for (const ClearCase& row : cases) {
        SCOPED_TRACE(row.name);
        // The row before left the viewport at half width, so the full one is set first; otherwise
        // the black clear would miss the right half.
        D3DVIEWPORT8 viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f};
        ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        viewport.Width = kWidth / 2;
        ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
        ASSERT_EQ(m_device->Clear(row.count, row.withRects ? rects : nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
        const std::vector<DWORD> pixels = frame();
        expectNear(pixels[8 * kWidth + 8], row.inside, 0, "inside");
        // Row 35, column 25 lies where the inverted rectangle would be if its edges were swapped,
        // so this also fails when that rectangle is put right instead of skipped.
        expectNear(pixels[35 * kWidth + 25], row.outside, 0, "outside");
        EXPECT_EQ(pixels[8 * kWidth + 40], 0u) << "beyond the viewport";
    }
}

TEST_F(D3D8DrawTest, linearFogThatStartsWhereItEndsFogsEverything)
{
    useDiffuseOnly();
    m_device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    m_device->SetRenderState(D3DRS_FOGCOLOR, 0x00FF0000);
    m_device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    // The usual factor, (end - depth) / (end - start), would divide by zero here. The test fixes
    // the outcome: full fog, even for depths below 5, where it might be expected to be absent.
    m_device->SetRenderState(D3DRS_FOGSTART, floatBits(5.0f));
    m_device->SetRenderState(D3DRS_FOGEND, floatBits(5.0f));
    for (const float far : {8.0f, 4.0f}) {
        SCOPED_TRACE(far == 8.0f ? "across the fog's plane" : "wholly before it");
        // Without this clear the red of the first plane would stay, and a second draw that did
        // nothing would still pass.
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        draw(kSceneFvf, scenePlane(2.0f, far));
        const std::vector<DWORD> pixels = frame();
        // The plane is white, so pure red means that nothing of its own colour is left in any of
        // the sampled columns.
        for (int x : {0, 20, 32, 44, 63})
            EXPECT_EQ(pixels[32 * kWidth + x], 0xFF0000u) << x;
    }
}

struct UntexturedStageCase
{
    const char* name;
    void (*setUp)(IDirect3DDevice8* device);
    bool firstStageTextured;
    bool diffuseComesThrough; // else the colour below
    Rgb expected;
};

// A stage whose operation takes a texture that is not bound passes the colour it was given (and its alpha) on,
// whatever the operation; stages that do not take it work as ever. Exact colours: the diffuse colours of a
// conformance suite's quads, 0x002b7f and 0xf9e814, come out as they went in.
TEST_F(D3D8DrawTest, aStageWithoutItsTexturePassesTheColourItWasGiven)
{
    IDirect3DTexture8* texel = texture(1, 1, {{0xFF0A141E}}); // (10, 20, 30)
    const UntexturedStageCase cases[] = {
        {"the default stages: the texture by the current colour",
         [](IDirect3DDevice8* d) {
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
             d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
         },
         false,
         true,
         {}},
        {"the texture selected", [](IDirect3DDevice8*) {}, false, true, {}},
        {"the texture as the second argument",
         [](IDirect3DDevice8* d) {
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
             d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
             d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
         },
         false,
         true,
         {}},
        {"the texture added to the diffuse colour",
         [](IDirect3DDevice8* d) {
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
             d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
         },
         false,
         true,
         {}},
        {"the complemented texture by the diffuse colour",
         [](IDirect3DDevice8* d) {
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
             d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT);
             d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
         },
         false,
         true,
         {}},
        {"blended by the missing texture's alpha",
         [](IDirect3DDevice8* d) {
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
             d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
             d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
         },
         false,
         true,
         {}},
        {"an operation that leaves the texture out still works",
         [](IDirect3DDevice8* d) {
             // The first argument still names the missing texture, but the operation does not read
             // it, so the stage counts as complete and gives the texture factor.
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
             d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
             d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
         },
         false,
         false,
         {0x11, 0x22, 0x33}},
        {"a second stage without its texture: the first stage's result",
         [](IDirect3DDevice8* d) {
             // Here stage 0 has its texture and stage 1 has none. No texture is ever bound to
             // stage 1 in this test.
             d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
             d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
             d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
         },
         true,
         false,
         {10, 20, 30}},
    };
    // Each case runs with two different diffuse colours, so a fixed colour cannot pass for one
    // that came through.
    for (const DWORD diffuse : {0xFF002B7Fu, 0xFFF9E814u}) {
        for (const UntexturedStageCase& row : cases) {
            SCOPED_TRACE(row.name);
            useTextureOnly(0);
            m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            // The factor is (17, 34, 51), unlike the diffuse colours and the texel, so a stage
            // that wrongly falls back on it is seen at once.
            m_device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x00112233);
            row.setUp(m_device.get());
            // Set on each round, since a case with the texture bound may come before one that
            // needs it absent.
            m_device->SetTexture(0, row.firstStageTextured ? texel : nullptr);
            DWORD passes = 0;
            EXPECT_EQ(m_device->ValidateDevice(&passes), D3D_OK);
            draw(kScreenFvf, fullScreen(diffuse));
            const Rgb colour{int((diffuse >> 16) & 0xFF), int((diffuse >> 8) & 0xFF), int(diffuse & 0xFF)};
            expectNear(frame()[32 * kWidth + 32], row.diffuseComesThrough ? colour : row.expected, 0, row.name);
        }
    }
    m_device->SetTexture(0, nullptr);
}

// The stage's alpha follows the same rule, apart from its colour: the diffuse alpha comes through the texture's
// missing alpha and blends the quad half over white.
TEST_F(D3D8DrawTest, aStageWithoutItsTexturePassesTheAlphaItWasGiven)
{
    // The colour takes the black diffuse without touching the texture, so the result depends on
    // the alpha stage alone.
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    // The alpha of 128 leaves 127/255 of the white target, which is 127. Multiplied by itself it
    // would drop to about 64 and leave 191; a missing alpha read as 0 would leave 255.
    draw(kScreenFvf, fullScreen(0x80000000));
    expectNear(frame()[32 * kWidth + 32], {127, 127, 127}, 1, "half black over white, not a quarter");
}

TEST_F(D3D8DrawTest, aWorldMatrixThatFlattensSpaceKeepsNormalsAsTheyAre)
{
    // World matrices that squash z to nothing have no inverse for their normals; lit from straight ahead, a plane
    // facing the camera stays fully lit, both through one world matrix and through blended ones.
    struct BlendedVertex
    {
        // One weight is stored; the second matrix gets what is left of 1.
        float x, y, z;
        float weight;
        float nx, ny, nz;
    };
    D3DMATRIX flat = translation(0.0f, 0.0f, 5.0f);
    // z' = 0 x z + 5: every point lands at depth 5, and the matrix has no inverse.
    flat._33 = 0.0f;
    m_device->SetTransform(D3DTS_WORLD, &flat);
    // The ordinary world matrix is slot 0 of the blend matrices, so the second draw blends two
    // equal matrices and the plane stays in the same place.
    m_device->SetTransform(D3DTS_WORLDMATRIX(1), &flat);
    D3DMATERIAL8 material{};
    material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    m_device->SetMaterial(&material);
    // The light travels along +z and the normals point along -z. If the normals are kept as they
    // are, the cosine is 1 and white comes out at exactly 255.
    const D3DLIGHT8 ahead = light(D3DLIGHT_DIRECTIONAL, {1.0f, 1.0f, 1.0f, 1.0f});
    ASSERT_EQ(m_device->SetLight(0, &ahead), D3D_OK);
    ASSERT_EQ(m_device->LightEnable(0, TRUE), D3D_OK);
    m_device->SetRenderState(D3DRS_LIGHTING, TRUE);
    useDiffuseOnly();

    const LitVertex tl{-1, 1, 0, 0, 0, -1}, tr{1, 1, 0, 0, 0, -1}, bl{-1, -1, 0, 0, 0, -1}, br{1, -1, 0, 0, 0, -1};
    draw(kLitFvf, std::vector<LitVertex>{tl, tr, bl, tr, br, bl});
    expectNear(frame()[32 * kWidth + 32], {255, 255, 255}, 0, "one world matrix");

    // Removes the first white plane, so that the second result cannot be a leftover.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    m_device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    // Gives each of the two matrices half the weight and copies the position and normal.
    const auto blended = [](const LitVertex& v) { return BlendedVertex{v.x, v.y, v.z, 0.5f, v.nx, v.ny, v.nz}; };
    draw(D3DFVF_XYZB1 | D3DFVF_NORMAL,
         std::vector<BlendedVertex>{blended(tl), blended(tr), blended(bl), blended(tr), blended(br), blended(bl)});
    expectNear(frame()[32 * kWidth + 32], {255, 255, 255}, 0, "two blended world matrices");
}
// A device sends OpenGL only what changed since the last draw. One state changed between two draws and set back
// before a third must show in the second draw's column alone; a change the device forgets, or one it forgets to
// undo, shows as a wrong column. One case per path a change takes: OpenGL's own state, the generated program, a
// uniform, a transform, a bound texture.
struct StateChangeCase
{
    const char* name;
    // Called with false, true and false again, so it must set the state both ways. States it sets
    // alike on each call are not part of the change.
    void (*set)(IDirect3DDevice8* device, bool changed, IDirect3DTexture8* const* textures);
    Rgb base;
    Rgb changed;
};

TEST_F(D3D8DrawTest, aStateChangedForOneDrawAndBackShowsInThatDrawAlone)
{
    IDirect3DTexture8* const textures[2] = {texture(1, 1, {{0xFF204060}}), texture(1, 1, {{0xFF6040C8}})};
    const StateChangeCase cases[] = {
        {"alpha blending, in OpenGL's state",
         [](IDirect3DDevice8* d, bool changed, IDirect3DTexture8* const*) {
             // The factors stay the same in each draw and only the switch changes. With it on, the
             // quad's 128 alpha mixes (200, 0, 50) with the grey of 100.
             d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
             d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
             d->SetRenderState(D3DRS_ALPHABLENDENABLE, changed);
         },
         {200, 0, 50},
         {150, 50, 75}},
        {"culling, in OpenGL's state",
         [](IDirect3DDevice8* d, bool changed, IDirect3DTexture8* const*) {
             // When the quad is culled, its column shows the cleared grey.
             d->SetRenderState(D3DRS_CULLMODE, changed ? D3DCULL_CW : D3DCULL_NONE); // the quad is clockwise
         },
         {200, 0, 50},
         {100, 100, 100}},
        {"a stage's argument, in the program",
         [](IDirect3DDevice8* d, bool changed, IDirect3DTexture8* const*) {
             d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF0000FF);
             d->SetTextureStageState(0, D3DTSS_COLORARG1, changed ? D3DTA_TFACTOR : D3DTA_DIFFUSE);
         },
         {200, 0, 50},
         {0, 0, 255}},
        {"fog, in the program",
         [](IDirect3DDevice8* d, bool changed, IDirect3DTexture8* const*) {
             d->SetRenderState(D3DRS_FOGCOLOR, 0x0000FF00);
             d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
             d->SetRenderState(D3DRS_FOGSTART, floatBits(0.0f));
             // With start and end both 0, the quads at depth 1 are wholly fogged, so the changed
             // column is pure fog colour.
             d->SetRenderState(D3DRS_FOGEND, floatBits(0.0f));
             d->SetRenderState(D3DRS_FOGENABLE, changed);
         },
         {200, 0, 50},
         {0, 255, 0}},
        {"the texture factor, a uniform",
         [](IDirect3DDevice8* d, bool changed, IDirect3DTexture8* const*) {
             // The argument is the texture factor in each draw, so the program stays the same and
             // only the factor's value changes.
             d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
             d->SetRenderState(D3DRS_TEXTUREFACTOR, changed ? 0xFF00FF00 : 0xFFFF0000);
         },
         {255, 0, 0},
         {0, 255, 0}},
        {"the world matrix, a transform",
         [](IDirect3DDevice8* d, bool changed, IDirect3DTexture8* const*) {
             // Squashed to a line, the quad covers no pixel.
             D3DMATRIX world = identity();
             if (changed)
                 world._11 = 0.0f;
             d->SetTransform(D3DTS_WORLD, &world);
         },
         {200, 0, 50},
         {100, 100, 100}},
        {"the bound texture",
         [](IDirect3DDevice8* d, bool changed, IDirect3DTexture8* const* t) {
             d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
             d->SetTexture(0, t[changed ? 1 : 0]);
         },
         {32, 64, 96},
         {96, 64, 200}},
    };
    // Makes a quad 0.5 wide, which is 16 pixels: columns 0 to 15, 16 to 31 and 32 to 47 for the
    // three draws. The last quarter stays empty as a control. The colour is (200, 0, 50) with
    // alpha 128.
    const auto column = [](int i) {
        const float x0 = -1.0f + 0.5f * float(i), x1 = x0 + 0.5f;
        const SceneVertex tl{x0, 1, 1, 0x80C80032, 0, 0}, tr{x1, 1, 1, 0x80C80032, 1, 0};
        const SceneVertex bl{x0, -1, 1, 0x80C80032, 0, 1}, br{x1, -1, 1, 0x80C80032, 1, 1};
        return std::vector<SceneVertex>{tl, tr, bl, tr, br, bl};
    };
    for (const StateChangeCase& row : cases) {
        SCOPED_TRACE(row.name);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00646464, 1.0f, 0);
        // Also undoes the stage arguments a previous case changed, such as the texture factor or
        // the texture.
        useDiffuseOnly();
        row.set(m_device.get(), false, textures);
        draw(kSceneFvf, column(0));
        row.set(m_device.get(), true, textures);
        draw(kSceneFvf, column(1));
        row.set(m_device.get(), false, textures);
        draw(kSceneFvf, column(2));
        // Only now read back: reading makes the device send everything again.
        const std::vector<DWORD> pixels = frame();
        // The samples are taken in the middle of each 16-pixel column, away from its edges.
        expectNear(pixels[32 * kWidth + 8], row.base, 1, "before the change");
        expectNear(pixels[32 * kWidth + 24], row.changed, 1, "with the change");
        expectNear(pixels[32 * kWidth + 40], row.base, 1, "after setting it back");
        expectNear(pixels[32 * kWidth + 56], {100, 100, 100}, 0, "no draw there");
        // Back to the fixture's state for the next case.
        row.set(m_device.get(), false, textures);
        m_device->SetTexture(0, nullptr);
        m_device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    }
}
} // namespace
