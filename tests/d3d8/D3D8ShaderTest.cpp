// Vertex and pixel shaders on the device: streams the device refuses, then golden images of shaders assembled by
// D3DX and drawn into the 64 x 64 target, exact where the arithmetic is.

#include "tests/d3d8/D3D8DrawFixture.h"

#include <d3dx8.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr DWORD kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

struct Position
{
    float x, y, z;
};

struct PositionNormal
{
    float x, y, z;
    float nx, ny, nz;
};

struct PositionIndex
{
    float x, y, z;
    float index;
};

struct PositionUv
{
    float x, y, z;
    float u, v;
};

// Two triangles over the clip-space rectangle x0..x1, y0..y1 (y up), each corner made by `corner`.
template <class Vertex, class Make> std::vector<Vertex> clipQuad(float x0, float y0, float x1, float y1, Make corner)
{
    const Vertex tl = corner(x0, y1), tr = corner(x1, y1), bl = corner(x0, y0), br = corner(x1, y0);
    return {tl, tr, bl, tr, br, bl};
}

std::vector<Position> plainQuad(float x0, float y0, float x1, float y1)
{
    return clipQuad<Position>(x0, y0, x1, y1, [](float x, float y) { return Position{x, y, 0.5f}; });
}

template <int N> struct CoordinateVertex
{
    float x, y, z;
    float t[N];
};

// A quad over the whole target in the orthographic scene, every corner with coordinates (0.25, 0.5, 0.75, 0.375)
// cut to the set's size.
template <int N> std::vector<CoordinateVertex<N>> coordinateQuad()
{
    return clipQuad<CoordinateVertex<N>>(-1, -1, 1, 1, [](float x, float y) {
        CoordinateVertex<N> v{x, y, 5.0f, {}};
        const float given[4] = {0.25f, 0.5f, 0.75f, 0.375f};
        std::copy_n(given, N, v.t);
        return v;
    });
}

class D3D8ShaderTest : public D3D8DrawTest
{
protected:
    void TearDown() override
    {
        m_device->SetVertexShader(D3DFVF_XYZ);
        m_device->SetPixelShader(0);
        for (DWORD handle : m_vertexShaders)
            EXPECT_EQ(m_device->DeleteVertexShader(handle), D3D_OK);
        for (DWORD handle : m_pixelShaders)
            EXPECT_EQ(m_device->DeletePixelShader(handle), D3D_OK);
        D3D8DrawTest::TearDown();
    }

    static std::vector<DWORD> assemble(const std::string& source)
    {
        LPD3DXBUFFER code = nullptr, errors = nullptr;
        const HRESULT hr = D3DXAssembleShader(source.data(), UINT(source.size()), 0, nullptr, &code, &errors);
        std::vector<DWORD> words;
        if (errors) {
            ADD_FAILURE() << static_cast<const char*>(errors->GetBufferPointer());
            errors->Release();
        }
        if (SUCCEEDED(hr) && code) {
            words.resize(code->GetBufferSize() / sizeof(DWORD));
            std::memcpy(words.data(), code->GetBufferPointer(), words.size() * sizeof(DWORD));
            code->Release();
        }
        return words;
    }

    DWORD vertexShader(const std::vector<DWORD>& declaration, const std::string& source, DWORD usage = 0)
    {
        const std::vector<DWORD> code = assemble(source);
        DWORD handle = 0;
        EXPECT_EQ(m_device->CreateVertexShader(declaration.data(), code.data(), &handle, usage), D3D_OK);
        m_vertexShaders.push_back(handle);
        return handle;
    }

    DWORD pixelShader(const std::string& source)
    {
        const std::vector<DWORD> code = assemble(source);
        DWORD handle = 0;
        EXPECT_EQ(m_device->CreatePixelShader(code.data(), &handle), D3D_OK);
        m_pixelShaders.push_back(handle);
        return handle;
    }

    void constants(DWORD first, const std::vector<float>& values)
    {
        ASSERT_EQ(m_device->SetVertexShaderConstant(first, values.data(), DWORD(values.size() / 4)), D3D_OK);
    }

    // The quad above through the fixed-function vertex pipeline, its one set `count` coordinates long.
    void drawCoordinateQuad(int count)
    {
        const DWORD fvf = D3DFVF_XYZ | (1 << D3DFVF_TEXCOUNT_SHIFT);
        switch (count) {
        case 1:
            return draw(fvf | D3DFVF_TEXCOORDSIZE1(0), coordinateQuad<1>());
        case 2:
            return draw(fvf | D3DFVF_TEXCOORDSIZE2(0), coordinateQuad<2>());
        case 3:
            return draw(fvf | D3DFVF_TEXCOORDSIZE3(0), coordinateQuad<3>());
        default:
            return draw(fvf | D3DFVF_TEXCOORDSIZE4(0), coordinateQuad<4>());
        }
    }

    std::vector<DWORD> m_vertexShaders, m_pixelShaders;
};

const std::vector<DWORD> kPositionOnly = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};

// A vs.1.1 shader places the quad with the matrix in c0 to c3 (transposed: one row a register) and colours it
// with c4: scaled by a half and moved a quarter right and up, it covers columns 24 to 55 and rows 8 to 39.
TEST_F(D3D8ShaderTest, aVertexShaderTransformsByItsConstantsAndColoursFromOne)
{
    const std::string source = "vs.1.1\n"
                               "dp4 oPos.x, v0, c0\n"
                               "dp4 oPos.y, v0, c1\n"
                               "dp4 oPos.z, v0, c2\n"
                               "dp4 oPos.w, v0, c3\n"
                               "mov oD0, c4\n";
    // Software vertex processing runs the same translation.
    for (const DWORD usage : {0u, DWORD(D3DUSAGE_SOFTWAREPROCESSING)}) {
        SCOPED_TRACE(usage);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        const DWORD shader = vertexShader(kPositionOnly, source, usage);
        constants(0, {0.5f, 0, 0, 0.25f, 0, 0.5f, 0, 0.25f, 0, 0, 0, 0.5f, 0, 0, 0, 1, 0.2f, 0.4f, 0.6f, 1});
        draw(shader, plainQuad(-1, -1, 1, 1));
        const std::vector<DWORD> pixels = frame();
        EXPECT_EQ(pixels[20 * kWidth + 40], 0x336699u) << "inside";
        EXPECT_EQ(pixels[8 * kWidth + 24], 0x336699u) << "the top-left pixel";
        EXPECT_EQ(pixels[39 * kWidth + 55], 0x336699u) << "the bottom-right pixel";
        EXPECT_EQ(pixels[7 * kWidth + 40], 0u) << "above";
        EXPECT_EQ(pixels[40 * kWidth + 40], 0u) << "below: clip-space y points up";
        EXPECT_EQ(pixels[20 * kWidth + 23], 0u) << "left";
    }
}

// Lit per vertex by a dot3 with the light's direction, clamped at 0: facing the light full colour, tilted by
// 0.8 a little less, facing away black.
TEST_F(D3D8ShaderTest, aVertexShaderLightsByADot3PerVertex)
{
    const DWORD shader =
        vertexShader({D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT3), D3DVSD_END()},
                     "vs.1.1\n"
                     "m4x4 oPos, v0, c0\n"
                     "dp3 r0, v1, c4\n"
                     "max r0, r0, c6\n"
                     "mul oD0, r0, c5\n");
    constants(0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 1});
    constants(4, {0, 0, -1, 0, 1.0f, 0.6f, 0.2f, 1, 0, 0, 0, 0});
    const auto band = [](float x0, float x1, float nx, float ny, float nz) {
        return clipQuad<PositionNormal>(x0, -1, x1, 1,
                                        [=](float x, float y) { return PositionNormal{x, y, 0.5f, nx, ny, nz}; });
    };
    draw(shader, band(-1.0f, -0.5f, 0, 0, -1));
    draw(shader, band(-0.5f, 0.5f, 0, 0.6f, -0.8f));
    draw(shader, band(0.5f, 1.0f, 0, 0, 1));
    const std::vector<DWORD> pixels = frame();
    expectNear(pixels[32 * kWidth + 4], {255, 153, 51}, 0, "facing the light");
    expectNear(pixels[32 * kWidth + 32], {204, 122, 41}, 1, "tilted");
    expectNear(pixels[32 * kWidth + 60], {0, 0, 0}, 0, "facing away");
}

// c[a0.x + n] with the index from the vertex; out of the 96 registers it reads 0.
TEST_F(D3D8ShaderTest, relativeAddressingPicksAConstantPerVertex)
{
    const DWORD shader =
        vertexShader({D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT1), D3DVSD_END()},
                     "vs.1.1\n"
                     "def c6, 0, 1, 0, 1\n"
                     "mov oPos, v0\n"
                     "mov a0.x, v1.x\n"
                     "mov oD0, c[a0.x + 5]\n");
    constants(5, {1, 0, 0, 1});
    const auto band = [](float x0, float x1, float index) {
        return clipQuad<PositionIndex>(x0, -1, x1, 1, [=](float x, float y) {
            return PositionIndex{x, y, 0.5f, index};
        });
    };
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FFFFFF, 1.0f, 0);
    draw(shader, band(-1.0f, -0.5f, 0.25f)); // rounds down to 0: c5
    draw(shader, band(-0.5f, 0.5f, 1.0f));   // c6, from the shader's def
    draw(shader, band(0.5f, 1.0f, 200.0f));  // beyond c95
    const std::vector<DWORD> pixels = frame();
    EXPECT_EQ(pixels[32 * kWidth + 4], 0xFF0000u);
    EXPECT_EQ(pixels[32 * kWidth + 32], 0x00FF00u);
    EXPECT_EQ(pixels[32 * kWidth + 60], 0x000000u);
}

struct PixelCase
{
    const char* name;
    const char* source;
    Rgb expected;
    int tolerance;
};

// Pixel shaders over the fixed-function vertex pipeline: a pre-transformed quad of diffuse (128, 128, 128) and a
// 1 x 1 texture (200, 100, 50) on stage 0.
TEST_F(D3D8ShaderTest, pixelShaderArithmeticOverTheTextureAndTheDiffuseColour)
{
    m_device->SetTexture(0, texture(1, 1, {{0xFFC86432}}));
    const float constant[8] = {0.2f, 0.4f, 0.6f, 1.0f, 2.0f, -1.0f, 0.0f, 1.0f};
    ASSERT_EQ(m_device->SetPixelShaderConstant(5, constant, 2), D3D_OK);
    const PixelCase cases[] = {
        {"the texture", "ps.1.1\ntex t0\nmov r0, t0", {200, 100, 50}, 0},
        {"the texture modulated", "ps.1.1\ntex t0\nmul r0, t0, v0", {100, 50, 25}, 1},
        {"doubled", "ps.1.1\ntex t0\nmul_x2 r0, t0, v0", {201, 100, 50}, 1},
        {"complemented", "ps.1.1\ntex t0\nmov r0, 1-t0", {55, 155, 205}, 0},
        {"a def added", "ps.1.1\ndef c0, 0.2, 0.2, 0.2, 0\ntex t0\nadd r0, t0, c0", {251, 151, 101}, 1},
        {"saturated difference", "ps.1.1\ntex t0\nsub_sat r0, t0, v0", {72, 0, 0}, 1},
        {"a constant from the device", "ps.1.1\nmov r0, c5", {51, 102, 153}, 0},
        {"constants held within -1 and 1", "ps.1.1\nmov r0, c6", {255, 0, 0}, 0},
        {"interpolated by the diffuse alpha", "ps.1.1\ntex t0\nlrp r0, v0.a, t0, c5", {200, 100, 50}, 0},
        {"compared: the negative takes the third", "ps.1.2\ntex t0\ncmp r0, c6.g, t0, v0", {128, 128, 128}, 0},
        {"a dot product of signed colours",
         "ps.1.1\ndef c0, 1, 0.5, 0.5, 0\ntex t0\ndp3 r0, t0_bx2, c0_bx2",
         {145, 145, 145},
         1},
    };
    for (const PixelCase& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(m_device->SetPixelShader(pixelShader(row.source)), D3D_OK);
        draw(kScreenFvf, fullScreen(0xFF808080));
        expectNear(frame()[32 * kWidth + 32], row.expected, row.tolerance, row.name);
    }
}

// ps.1.4: the first phase reads coordinates out of a texture, the second samples stage 1 there. Stage 0's texel
// (192, 64) points at (0.75, 0.25): the top-right texel of stage 1's 2 x 2 texture.
TEST_F(D3D8ShaderTest, aPhaseOfPixelShader14ReadsADependentTexture)
{
    m_device->SetTexture(0, texture(1, 1, {{0xFFC04000}}));
    m_device->SetTexture(1, texture(2, 2, {{kRed, kGreen, kBlue, kWhite}}));
    ASSERT_EQ(m_device->SetPixelShader(pixelShader("ps.1.4\n"
                                                   "texld r0, t0\n"
                                                   "phase\n"
                                                   "texld r1, r0\n"
                                                   "mov r0, r1\n")),
              D3D_OK);
    draw(kScreenFvf, fullScreen());
    EXPECT_EQ(frame()[32 * kWidth + 32], 0x00FF00u);
    m_device->SetTexture(0, nullptr);
    m_device->SetTexture(1, nullptr);
}

// A co-issued pair reads the registers as they were before it: the alpha takes the old red (0.2), not the new
// one, and blends the white quad a fifth over black.
TEST_F(D3D8ShaderTest, aCoissuedPairReadsTheRegistersBeforeIt)
{
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    ASSERT_EQ(m_device->SetPixelShader(pixelShader("ps.1.1\n"
                                                   "def c0, 0.2, 0.4, 0.6, 1\n"
                                                   "mov r0, c0\n"
                                                   "mov r0.rgb, r0.a\n"
                                                   "+mov r0.a, r0.r\n")),
              D3D_OK);
    draw(kScreenFvf, fullScreen());
    expectNear(frame()[32 * kWidth + 32], {51, 51, 51}, 1, "white at a fifth");
}

// Both halves programmable: the vertex shader hands the texture coordinates and a constant colour on, the pixel
// shader modulates. Texture rows are top first, so the left column of the 2 x 1 texture lands on the left.
TEST_F(D3D8ShaderTest, aVertexAndAPixelShaderDrawTogether)
{
    m_device->SetTexture(0, texture(2, 1, {{0xFFFF8040, 0xFF4080FF}}));
    const DWORD vertex =
        vertexShader({D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2), D3DVSD_END()},
                     "vs.1.1\nmov oPos, v0\nmov oT0, v1\nmov oD0, c0\n");
    constants(0, {1, 1, 1, 1});
    ASSERT_EQ(m_device->SetPixelShader(pixelShader("ps.1.1\ntex t0\nmul r0, t0, v0\n")), D3D_OK);
    draw(vertex, clipQuad<PositionUv>(-1, -1, 1, 1, [](float x, float y) {
             return PositionUv{x, y, 0.5f, (x + 1) / 2, (1 - y) / 2};
         }));
    const std::vector<DWORD> pixels = frame();
    EXPECT_EQ(pixels[32 * kWidth + 10], 0xFF8040u);
    EXPECT_EQ(pixels[32 * kWidth + 54], 0x4080FFu);
    m_device->SetTexture(0, nullptr);
}

// The declaration's constants are loaded when the shader is set.
TEST_F(D3D8ShaderTest, declarationConstantsLoadWithTheShader)
{
    const DWORD shader =
        vertexShader({D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_CONST(4, 1), floatBits(0.0f),
                      floatBits(0.2f), floatBits(1.0f), floatBits(1.0f), D3DVSD_END()},
                     "vs.1.1\nmov oPos, v0\nmov oD0, c4\n");
    draw(shader, plainQuad(-1, -1, 1, 1));
    EXPECT_EQ(state().vertexShaderConstants[4][1], 0.2f);
    EXPECT_EQ(frame()[32 * kWidth + 32], 0x0033FFu);
}

struct VertexFogMode
{
    const char* name;
    DWORD mode;
    float start, end;
};

struct ShaderFog
{
    const char* name;
    const char* line; // what the shader writes to oFog
    Rgb expected;
};

// Fogged, a vertex shader's fog factor is its oFog whatever the vertex fog mode, at any depth; one that does not
// write oFog gives factor 0 and its pixels take the fog colour. A red quad in three bands at depths 0.1, 0.5 and
// 0.9 under green fog.
TEST_F(D3D8ShaderTest, aVertexShadersFogFactorIsItsOFogInEveryVertexFogMode)
{
    m_device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    m_device->SetRenderState(D3DRS_FOGCOLOR, 0x0000FF00);
    m_device->SetRenderState(D3DRS_FOGDENSITY, floatBits(0.5f));
    const VertexFogMode modes[] = {
        {"no vertex fog", D3DFOG_NONE, 0.0f, 1.0f},
        {"exponential", D3DFOG_EXP, 0.0f, 1.0f},
        {"squared exponential", D3DFOG_EXP2, 0.0f, 1.0f},
        {"linear", D3DFOG_LINEAR, 0.0f, 1.0f},
        {"linear, starting where it ends", D3DFOG_LINEAR, 0.5f, 0.5f},
    };
    const ShaderFog fogs[] = {
        {"oFog not written", "", {0, 255, 0}},
        {"oFog 1", "mov oFog.x, c5.y\n", {255, 0, 0}},
        {"oFog a quarter", "mov oFog.x, c5.z\n", {64, 191, 0}},
    };
    constants(4, {1, 0, 0, 1, 0, 1, 0.25f, 0});
    for (const VertexFogMode& mode : modes) {
        SCOPED_TRACE(mode.name);
        m_device->SetRenderState(D3DRS_FOGVERTEXMODE, mode.mode);
        m_device->SetRenderState(D3DRS_FOGSTART, floatBits(mode.start));
        m_device->SetRenderState(D3DRS_FOGEND, floatBits(mode.end));
        for (const ShaderFog& fog : fogs) {
            SCOPED_TRACE(fog.name);
            const DWORD shader =
                vertexShader(kPositionOnly, std::string("vs.1.1\nmov oPos, v0\nmov oD0, c4\n") + fog.line);
            m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            const float depths[] = {0.1f, 0.5f, 0.9f};
            for (int band = 0; band < 3; ++band) {
                const float x0 = -1.0f + float(band) * 2.0f / 3.0f, z = depths[band];
                draw(shader, clipQuad<Position>(x0, -1, x0 + 2.0f / 3.0f, 1, [z](float x, float y) {
                         return Position{x, y, z};
                     }));
            }
            const std::vector<DWORD> pixels = frame();
            for (const int x : {10, 32, 53})
                expectNear(pixels[32 * kWidth + x], fog.expected, 1, "a band");
        }
    }
}

struct CoordinateCase
{
    const char* name;
    int count;
    Rgb xyz; // as texcrd r0.rgb, t0 reads them
    Rgb xyw; // as texcrd r0.rgb, t0.xyw reads them
};

// Through the fixed-function vertex pipeline without a texture transform, a pixel shader reads the components a set
// does not give as 0, and w as 1.
TEST_F(D3D8ShaderTest, aPixelShaderReadsTheCoordinatesASetLacksAsZeroWithWOne)
{
    const DWORD xyz = pixelShader("ps.1.4\ntexcrd r0.rgb, t0\n");
    const DWORD xyw = pixelShader("ps.1.4\ntexcrd r0.rgb, t0.xyw\n");
    const CoordinateCase cases[] = {
        {"one coordinate", 1, {64, 0, 0}, {64, 0, 255}},
        {"two coordinates", 2, {64, 128, 0}, {64, 128, 255}},
        {"three coordinates", 3, {64, 128, 191}, {64, 128, 255}},
        {"four coordinates", 4, {64, 128, 191}, {64, 128, 96}},
    };
    for (const CoordinateCase& row : cases) {
        SCOPED_TRACE(row.name);
        for (const auto& [shader, expected] : {std::pair{xyz, row.xyz}, std::pair{xyw, row.xyw}}) {
            ASSERT_EQ(m_device->SetPixelShader(shader), D3D_OK);
            drawCoordinateQuad(row.count);
            expectNear(frame()[32 * kWidth + 32], expected, 1, shader == xyz ? "x, y, z" : "x, y, w");
        }
    }
}

// Into a texture transform a set gets a 1 right after its last coordinate, so the matrix row after the given ones
// moves the coordinates: (0.25, 0.125, 0.0625) there puts them at (0.5, 0.625, 0.8125). Only the components the
// transform passes on are read.
TEST_F(D3D8ShaderTest, aTextureTransformTakesItsTranslationFromTheRowAfterTheGivenCoordinates)
{
    ASSERT_EQ(m_device->SetPixelShader(pixelShader("ps.1.4\ntexcrd r0.rgb, t0\n")), D3D_OK);
    const int expected[3] = {128, 159, 207};
    for (int count = 1; count <= 3; ++count) {
        SCOPED_TRACE(count);
        D3DMATRIX matrix = identity();
        const float move[3] = {0.25f, 0.125f, 0.0625f};
        for (int i = 0; i < count; ++i)
            matrix.m[count][i] = move[i];
        ASSERT_EQ(m_device->SetTransform(D3DTS_TEXTURE0, &matrix), D3D_OK);
        m_device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, DWORD(count));
        drawCoordinateQuad(count);
        const DWORD pixel = frame()[32 * kWidth + 32];
        for (int i = 0; i < count; ++i)
            EXPECT_NEAR(int((pixel >> (16 - 8 * i)) & 0xFF), expected[i], 1) << "component " << i;
    }
    m_device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

struct Refused
{
    const char* name;
    std::vector<DWORD> declaration;
    std::vector<DWORD> code;
};

TEST_F(D3D8ShaderTest, theDeviceRefusesStreamsItCannotRun)
{
    const DWORD vs = D3DVS_VERSION(1, 1), ps = D3DPS_VERSION(1, 1), end = D3DSIO_END;
    const DWORD r0 = 0x800F0000, v1 = 0x90E40001, c0 = 0xA0E40000;
    const Refused vertexRows[] = {
        {"an input the declaration leaves out", kPositionOnly, {vs, D3DSIO_MOV, r0, v1, end}},
        {"a pixel shader's version", kPositionOnly, {ps, end}},
        {"version 2.0", kPositionOnly, {D3DVS_VERSION(2, 0), end}},
        {"an unknown opcode", kPositionOnly, {vs, 0x30, r0, c0, end}},
        {"a pixel instruction", kPositionOnly, {vs, D3DSIO_LRP, r0, c0, c0, c0, end}},
        {"temporary register 12", kPositionOnly, {vs, D3DSIO_MOV, 0x800F000C, c0, end}},
        {"a source where the destination belongs", kPositionOnly, {vs, D3DSIO_MOV, c0, c0, end}},
        {"a second stream", {D3DVSD_STREAM(1), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()}, {vs, end}},
        {"register 16", {D3DVSD_STREAM(0), D3DVSD_REG(16, D3DVSDT_FLOAT3), D3DVSD_END()}, {vs, end}},
        {"a register declared twice",
         {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(0, D3DVSDT_FLOAT2), D3DVSD_END()},
         {vs, end}},
        {"constants beyond c95",
         {D3DVSD_STREAM(0), D3DVSD_CONST(95, 2), 0, 0, 0, 0, 0, 0, 0, 0, D3DVSD_END()},
         {vs, end}},
    };
    for (const Refused& row : vertexRows) {
        SCOPED_TRACE(row.name);
        DWORD handle = 0;
        EXPECT_EQ(m_device->CreateVertexShader(row.declaration.data(), row.code.data(), &handle, 0),
                  D3DERR_INVALIDCALL);
    }
    const std::vector<DWORD> pixelRows[] = {
        {D3DVS_VERSION(1, 1), end},
        {D3DPS_VERSION(1, 5), end},
        {ps, D3DSIO_M4x4, r0, c0, c0, end},
        {ps, D3DSIO_MOV, 0x800F0002, c0, end}, // r2 before 1.4
        {ps, D3DSIO_MOV | D3DSI_COISSUE, r0, c0, D3DSIO_END | 0x80000000},
    };
    for (const std::vector<DWORD>& code : pixelRows) {
        DWORD handle = 0;
        EXPECT_EQ(m_device->CreatePixelShader(code.data(), &handle), D3DERR_INVALIDCALL) << std::hex << code[1];
    }
}

// Deleting a shader drops the programs made with it; a shader made after it draws as ever.
TEST_F(D3D8ShaderTest, shadersDrawnAndDeletedLeaveTheNextOneWorking)
{
    for (int i = 0; i < 3; ++i) {
        DWORD shader = 0;
        const std::vector<DWORD> code = assemble("vs.1.1\nmov oPos, v0\nmov oD0, c0\n");
        ASSERT_EQ(m_device->CreateVertexShader(kPositionOnly.data(), code.data(), &shader, 0), D3D_OK);
        constants(0, {0.2f * float(i), 1, 0, 1});
        draw(shader, plainQuad(-1, -1, 1, 1));
        EXPECT_EQ(frame()[32 * kWidth + 32], (DWORD(51 * i) << 16) | 0x00FF00u);
        ASSERT_EQ(m_device->DeleteVertexShader(shader), D3D_OK);
        EXPECT_EQ(state().vertexShader, 0u);
    }
}
} // namespace
