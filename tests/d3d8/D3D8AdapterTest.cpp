/*
 * Checks what a Direct3D 8 object says about its adapters before a device exists: identity,
 * display modes, usable formats and capabilities, and finally how it shares its lifetime with a
 * device. Most tests ask the object that the fixture creates, and cross-check one answer against
 * another, such as each listed mode against the device and format checks. The fixture also
 * compares the number of live objects before and after, so a reference that a test leaves behind
 * makes it fail.
 */
#include "tests/d3d8/D3D8Fixture.h"

#include <cstring>
#include <set>
#include <tuple>

namespace {
// Gives each test its own Direct3D object and guards against leaks. The count of live objects is
// taken before creation and compared after the reference is dropped, so the difference covers the
// object itself and whatever the test made. A test that takes the pointer out of m_d3d must
// release it by hand.
class D3D8AdapterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The last argument 0 keeps a value already in the environment, so a run can choose
        // another video driver. Otherwise SDL works without a display.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        m_liveBefore = D3D8_Test::liveObjects();
        *m_d3d.out() = Direct3DCreate8(D3D_SDK_VERSION);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use m_d3d
        // without a null check.
        ASSERT_TRUE(m_d3d);
    }
    void TearDown() override
    {
        // The object has to go before the count is compared, or it would be counted as a leak
        // itself.
        m_d3d.reset();
        EXPECT_EQ(D3D8_Test::liveObjects(), m_liveBefore);
    }

    D3D8Ref<IDirect3D8> m_d3d;
    int m_liveBefore = 0;
};

TEST(D3D8EntryTest, onlyTheDirect3D8SdkVersionGetsAnObject)
{
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION + 1), nullptr);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // AddRef and Release return the new count, so the three calls trace 1 to 2, back to 1 and down
    // to 0, where the object is gone.
    EXPECT_EQ(d3d->AddRef(), 2u);
    EXPECT_EQ(d3d->Release(), 1u);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST_F(D3D8AdapterTest, identifiersNameTheDriverAndCertifyOnlyWhenAsked)
{
    ASSERT_GE(m_d3d->GetAdapterCount(), 1u);
    D3DADAPTER_IDENTIFIER8 id;
    ASSERT_EQ(m_d3d->GetAdapterIdentifier(0, D3DENUM_NO_WHQL_LEVEL, &id), D3D_OK);
    EXPECT_STREQ(id.Driver, "libd3d8.so");
    EXPECT_GT(std::strlen(id.Description), 0u);
    EXPECT_NE(id.DriverVersion.HighPart, 0);
    EXPECT_EQ(id.WHQLLevel, 0u) << "D3DENUM_NO_WHQL_LEVEL forces 0";
    // The same query without the flag must give a level, which shows that the 0 above came from
    // the flag.
    ASSERT_EQ(m_d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_NE(id.WHQLLevel, 0u);

    // Adapters are numbered from 0, so the count is the first number out of range.
    const UINT beyond = m_d3d->GetAdapterCount();
    EXPECT_EQ(m_d3d->GetAdapterIdentifier(beyond, 0, &id), D3DERR_INVALIDCALL);
    // The record still held the driver name of the successful call, so an empty name shows that
    // the failing call overwrote it.
    EXPECT_EQ(id.Driver[0], '\0') << "an adapter out of range gets a zeroed record";
    EXPECT_EQ(m_d3d->GetAdapterModeCount(beyond), 0u);
}

TEST_F(D3D8AdapterTest, everyListedModeCanBeRenderedToFullScreen)
{
    for (UINT adapter = 0; adapter < m_d3d->GetAdapterCount(); ++adapter) {
        const UINT count = m_d3d->GetAdapterModeCount(adapter);
        ASSERT_GT(count, 0u);
        // Collected first and checked after the loop, because a mode's twin may be listed later
        // than the mode itself.
        std::set<std::tuple<UINT, UINT, UINT, D3DFORMAT>> modes;
        for (UINT i = 0; i < count; ++i) {
            D3DDISPLAYMODE mode;
            ASSERT_EQ(m_d3d->EnumAdapterModes(adapter, i, &mode), D3D_OK);
            SCOPED_TRACE(testing::Message() << mode.Width << "x" << mode.Height << " format " << mode.Format);
            EXPECT_GT(mode.RefreshRate, 0u);
            // FALSE asks about full screen, where the display and back buffer formats are both the
            // mode's own.
            EXPECT_EQ(m_d3d->CheckDeviceType(adapter, D3DDEVTYPE_HAL, mode.Format, mode.Format, FALSE), D3D_OK);
            EXPECT_EQ(m_d3d->CheckDeviceFormat(adapter, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_RENDERTARGET,
                                               D3DRTYPE_SURFACE, mode.Format),
                      D3D_OK);
            modes.insert({mode.Width, mode.Height, mode.RefreshRate, mode.Format});
        }
        for (const auto& [width, height, rate, format] : modes) {
            const D3DFORMAT twin = format == D3DFMT_X8R8G8B8 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
            EXPECT_EQ(modes.count({width, height, rate, twin}), 1u) << "every mode comes in 32 and 16 bits";
        }
        D3DDISPLAYMODE mode;
        // Modes are numbered from 0, so index count is just past the last one.
        EXPECT_EQ(m_d3d->EnumAdapterModes(adapter, count, &mode), D3DERR_INVALIDCALL);

        D3DDISPLAYMODE desktop;
        ASSERT_EQ(m_d3d->GetAdapterDisplayMode(adapter, &desktop), D3D_OK);
        EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);
        EXPECT_EQ(m_d3d->CheckDeviceType(adapter, D3DDEVTYPE_HAL, desktop.Format, desktop.Format, TRUE), D3D_OK);
        EXPECT_EQ(m_d3d->CheckDeviceType(adapter, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE),
                  D3DERR_NOTAVAILABLE)
            << "windowed rendering uses the desktop's format";
    }
}

// One question to CheckDeviceFormat and its answer. Usage 0 asks for plain use of the resource;
// the render-target and depth-stencil usages ask for more, so a format can be accepted under one
// and refused under another.
struct FormatCheck
{
    const char* name;
    DWORD usage;
    D3DRESOURCETYPE type;
    D3DFORMAT format;
    HRESULT expected;
};

// R5G6B5 shows why usage and type are both part of a row: it is accepted as a texture and as a
// back buffer surface, but refused as a texture that is rendered to.
constexpr FormatCheck kFormatChecks[] = {
    {"argb texture", 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
    {"rgb texture", 0, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, D3D_OK},
    {"24-bit texture", 0, D3DRTYPE_TEXTURE, D3DFMT_R8G8B8, D3D_OK},
    {"565 texture", 0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, D3D_OK},
    {"1555 texture", 0, D3DRTYPE_TEXTURE, D3DFMT_A1R5G5B5, D3D_OK},
    {"x555 texture", 0, D3DRTYPE_TEXTURE, D3DFMT_X1R5G5B5, D3D_OK},
    {"4444 texture", 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, D3D_OK},
    {"x444 texture", 0, D3DRTYPE_TEXTURE, D3DFMT_X4R4G4B4, D3D_OK},
    {"alpha texture", 0, D3DRTYPE_TEXTURE, D3DFMT_A8, D3D_OK},
    {"luminance texture", 0, D3DRTYPE_TEXTURE, D3DFMT_L8, D3D_OK},
    {"luminance alpha texture", 0, D3DRTYPE_TEXTURE, D3DFMT_A8L8, D3D_OK},
    {"no 332 texture", 0, D3DRTYPE_TEXTURE, D3DFMT_R3G3B2, D3DERR_NOTAVAILABLE},
    {"no DXT1 (D3DX decompresses)", 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
    {"no DXT5", 0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, D3DERR_NOTAVAILABLE},
    {"no bump texture", 0, D3DRTYPE_TEXTURE, D3DFMT_V8U8, D3DERR_NOTAVAILABLE},
    {"no palette texture", 0, D3DRTYPE_TEXTURE, D3DFMT_P8, D3DERR_NOTAVAILABLE},
    {"argb render-target texture", D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
    {"rgb render-target texture", D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, D3D_OK},
    {"no 565 render-target texture", D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, D3DERR_NOTAVAILABLE},
    {"565 back buffer", D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_R5G6B5, D3D_OK},
    {"D24S8 depth", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
    {"D24X8 depth", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24X8, D3D_OK},
    {"D16 depth", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, D3D_OK},
    {"D32 depth", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32, D3D_OK},
    {"no D15S1 depth", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D15S1, D3DERR_NOTAVAILABLE},
    {"no lockable depth", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16_LOCKABLE, D3DERR_NOTAVAILABLE},
    {"no depth texture", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D24S8, D3DERR_NOTAVAILABLE},
    {"no cube maps", 0, D3DRTYPE_CUBETEXTURE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
    {"no volume maps", 0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
};

TEST_F(D3D8AdapterTest, formatChecksAnswerTheSupportedFormats)
{
    for (const FormatCheck& row : kFormatChecks) {
        SCOPED_TRACE(row.name);
        // Each row is asked under both display formats, so the answer must not depend on the mode
        // the display is in.
        for (D3DFORMAT adapterFormat : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
            EXPECT_EQ(m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, adapterFormat, row.usage, row.type, row.format),
                      row.expected);
        }
    }
    EXPECT_EQ(m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE)
        << "A8R8G8B8 is no display format";
    // The first row of the table asks the same of the hardware device and is accepted, so the
    // device type alone causes this refusal.
    EXPECT_EQ(m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);
    // The render target may have alpha although the display format has none; the depth format
    // decides between this match and the D15S1 refusal below.
    EXPECT_EQ(m_d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D24S8), D3D_OK);
    EXPECT_EQ(m_d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_D16), D3D_OK);
    EXPECT_EQ(m_d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D15S1),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(m_d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONE), D3D_OK);
    // The multisample types from 2 to 16 have their sample count as value, so the cast covers each
    // of them.
    for (DWORD samples = 2; samples <= 16; ++samples) {
        EXPECT_EQ(
            m_d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_TYPE(samples)),
            D3DERR_NOTAVAILABLE);
    }
}

TEST_F(D3D8AdapterTest, capabilitiesDescribeAHardwareDeviceWithTransformAndLighting)
{
    D3DCAPS8 caps;
    EXPECT_EQ(m_d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(m_d3d->GetDeviceCaps(0, D3DDEVTYPE_SW, &caps), D3DERR_NOTAVAILABLE);
    ASSERT_EQ(m_d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_DRAWPRIMTLVERTEX);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    // A mask of several bits is false only when each of them is clear, so this and the similar
    // checks below refuse every listed capability at once.
    EXPECT_FALSE(caps.DevCaps & (D3DDEVCAPS_PUREDEVICE | D3DDEVCAPS_NPATCHES));
    EXPECT_TRUE(caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA);
    EXPECT_FALSE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_CLIPTLVERTS) << "pre-transformed depth is clamped";
    EXPECT_FALSE(caps.RasterCaps & (D3DPRASTERCAPS_WBUFFER | D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_FOGRANGE));
    EXPECT_FALSE(caps.TextureCaps & (D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_SQUAREONLY));
    EXPECT_FALSE(caps.TextureOpCaps & (D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE));
    // The mask cuts out the number of texture coordinate sets, which shares the field with other
    // flags.
    EXPECT_EQ(caps.FVFCaps & D3DFVFCAPS_TEXCOORDCOUNTMASK, 8u);
    EXPECT_EQ(caps.MaxTextureBlendStages, 8u);
    EXPECT_EQ(caps.MaxSimultaneousTextures, 8u);
    EXPECT_EQ(caps.MaxActiveLights, 8u);
    EXPECT_EQ(caps.MaxUserClipPlanes, 6u);
    EXPECT_EQ(caps.MaxTextureWidth, 4096u);
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(1, 1));
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(1, 4));
    EXPECT_EQ(caps.MaxVertexShaderConst, 96u);
    EXPECT_EQ(caps.MaxPixelShaderValue, 8.0f);
    EXPECT_EQ(caps.GuardBandLeft, 0.0f);
    D3DCAPS8 again;
    m_d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &again);
    // Neither structure is initialised before its call, so a byte-wise match also relies on
    // GetDeviceCaps filling in the whole record.
    EXPECT_EQ(std::memcmp(&caps, &again, sizeof caps), 0) << "answers are stable";
}

TEST_F(D3D8AdapterTest, aDeviceHoldsItsDirect3DObject)
{
    D3DPRESENT_PARAMETERS p = d3d8WindowedParameters(32, 32);
    D3D8Ref<IDirect3DDevice8> device;
    ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, device.out()),
              D3D_OK);
    // Takes the pointer out of the smart pointer without giving up the reference, so the count
    // returned by the manual Release can be checked.
    IDirect3D8* d3d = m_d3d.release();
    EXPECT_EQ(d3d->Release(), 1u) << "the device's reference remains";
    // The last reference to the device goes here and must take the device's hold on the Direct3D
    // object with it; the fixture's live count would show it otherwise.
    EXPECT_EQ(device->Release(), 0u);
    // The device is already gone, so the smart pointer has to forget it or it would release it a
    // second time.
    device.release();
}
} // namespace
