// The capability records the plug-in registers: the default profile member by member, and the Part's edge
// cases on test profiles of the Direct3D stand-in.

#include "tests/d3d8driver/D3DDriverFixture.h"

#include "P_D3DDriverCaps.h"

namespace {

// Walks the acceleration levels of the device's first driver and returns the record of the
// transform-and-lighting level by reference, without copying it. The device must have a driver:
// the two profiles that register none check getFirstDriver() directly and do not call this.
const P_DriverCaps& tnlRecord(const P_Device& device)
{
    const P_Driver* driver = device.getFirstDriver();
    for (auto* l = driver->getFirstHWAccelerationLevel(); l; l = driver->getNextHWAccelerationLevel(l)) {
        if (l->getID() == P_Driver::HWACCELERATION_HAL_TNL) {
            return *l->getDriverCaps();
        }
    }
    // Throwing makes a missing level fail the test at once and leaves the function no need to
    // return a made-up record.
    throw std::runtime_error("no level 4");
}

// Keeps the mode's own order, so comparing the result also checks the order of the formats and not
// just their presence.
std::vector<std::uint32_t> depthFormats(const P_DisplayMode& mode)
{
    std::vector<std::uint32_t> formats;
    for (int i = 0; i < mode.getZBufferFormatCount(); ++i) {
        formats.push_back(mode.getZBufferFormat(i)->deviceFormat);
    }
    return formats;
}

// Each entry is an index into the mode's texture format list, or NO_FORMAT for an empty slot. The
// expected lists below can only be read next to that format list.
std::vector<int> slots(const P_DisplayMode& mode)
{
    std::vector<int> result;
    for (int i = 0; i < P_DisplayMode::COLOR_FORMAT_SLOT_COUNT; ++i) {
        result.push_back(mode.getColorFormatSlot(i));
    }
    return result;
}

// Position of a format in the mode's list, to compare with a slot's content without fixing the
// order of the list in the test. The result is -1 if the mode lacks the format.
int indexOf(const P_DisplayMode& mode, D3DFORMAT format)
{
    for (int i = 0; i < mode.getTextureFormatCount(); ++i) {
        if (mode.getTextureFormat(i)->deviceFormat == std::uint32_t(format)) {
            return i;
        }
    }
    return -1;
}

// Adds nothing to the base fixture but gives these tests a suite name of their own.
class D3DCapsTest : public D3DDriverTest
{
};

struct Member
{
    const char* name;
    // Returning long long lets flags, counts and Direct3D constants share one table and one
    // comparison. The generic lambdas in the table receive the record as const.
    std::function<long long(const P_D3DDriverCaps&)> read;
    long long expected;
};

TEST_F(D3DCapsTest, theDefaultRecordSaysWhatTheStandInReports)
{
    load();
    // The cast is unchecked and rests on the plug-in registering records of its own class. It is
    // needed for members such as the raw D3DCAPS8 copy. In the table the vertex colour names count
    // from 1 while the array counts from 0, so "vertex colour 13" reads index 12.
    const auto& r = static_cast<const P_D3DDriverCaps&>(tnlRecord(*m_device));
    // d3d8.md, "Left to us": the stand-in's HAL device.
    const Member members[] = {
        {"hardware", [](auto& c) { return c.m_hardware; }, 1},
        {"transform and lighting", [](auto& c) { return c.m_transformAndLighting; }, 1},
        {"pure device", [](auto& c) { return c.m_pureDevice; }, 0},
        {"can render windowed", [](auto& c) { return c.m_canRenderWindowed; }, 1},
        {"gamma control", [](auto& c) { return c.m_gammaControl; }, 1},
        {"directional lights", [](auto& c) { return c.m_directionalLights; }, 1},
        {"point lights", [](auto& c) { return c.m_pointLights; }, 1},
        {"spot lights", [](auto& c) { return c.m_spotLights; }, 1},
        {"local viewer", [](auto& c) { return c.m_localViewer; }, 1},
        {"material source", [](auto& c) { return c.m_materialSource; }, 1},
        {"texture coordinate generation", [](auto& c) { return c.m_textureCoordinateGeneration; }, 1},
        {"texture projection", [](auto& c) { return c.m_textureProjection; }, 1},
        {"vertex shader version", [](auto& c) { return c.m_vertexShaderVersion; }, D3DVS_VERSION(1, 1)},
        {"user clip planes", [](auto& c) { return c.m_userClipPlanes; }, 6},
        {"N-patches", [](auto& c) { return c.m_nPatches; }, 0},
        {"vertex fog", [](auto& c) { return c.m_vertexFog; }, 1},
        {"environment bump", [](auto& c) { return c.m_environmentBump; }, 0},
        {"environment bump luminance", [](auto& c) { return c.m_environmentBumpLuminance; }, 0},
        {"cube maps", [](auto& c) { return c.m_cubeMaps; }, 0},
        {"volume maps", [](auto& c) { return c.m_volumeMaps; }, 0},
        {"w-buffer", [](auto& c) { return c.m_wBuffer; }, 0},
        {"AGP texturing", [](auto& c) { return c.m_agpTexturing; }, 0},
        {"guard band", [](auto& c) { return c.m_guardBand; }, 0},
        {"maximum texture width", [](auto& c) { return c.m_maxTextureWidth; }, 4096},
        {"maximum texture height", [](auto& c) { return c.m_maxTextureHeight; }, 4096},
        {"minimum texture width", [](auto& c) { return c.m_minTextureWidth; }, 8},
        {"maximum aspect ratio", [](auto& c) { return c.m_maxAspectRatio; }, 4096},
        {"square only", [](auto& c) { return c.m_squareOnly; }, 0},
        {"certified", [](auto& c) { return c.m_certified; }, 0},
        {"texture coordinate sets", [](auto& c) { return c.m_textureCoordinateSets; }, 8},
        {"simultaneous textures", [](auto& c) { return c.m_simultaneousTextures; }, 8},
        {"blend stages", [](auto& c) { return c.m_blendStages; }, 8},
        {"Gouraud vertex fog", [](auto& c) { return c.m_gouraudVertexFog; }, 1},
        {"fog table", [](auto& c) { return c.m_fogTable; }, 0},
        {"range fog", [](auto& c) { return c.m_rangeFog; }, 0},
        {"w fog", [](auto& c) { return c.m_wFog; }, 0},
        {"vertex colour 4", [](auto& c) { return c.m_vertexColor[3]; }, 0},
        {"vertex colour 13", [](auto& c) { return c.m_vertexColor[12]; }, 1},
        {"anisotropic", [](auto& c) { return c.m_filterAnisotropic; }, 1},
        {"trilinear", [](auto& c) { return c.m_filterTrilinear; }, 1},
        {"point", [](auto& c) { return c.m_filterPoint; }, 1},
        {"ADD", [](auto& c) { return c.m_textureOpAdd; }, 1},
        {"BLENDTEXTUREALPHA", [](auto& c) { return c.m_textureOpBlendTextureAlpha; }, 1},
        {"additive blending", [](auto& c) { return c.m_additiveBlending; }, 1},
        {"multiplicative blending", [](auto& c) { return c.m_multiplicativeBlending; }, 1},
        {"vertex and texture alpha blending", [](auto& c) { return c.m_vertexTextureAlphaBlending; }, 1},
        {"additive alpha blending", [](auto& c) { return c.m_additiveAlphaBlending; }, 1},
        {"address wrap", [](auto& c) { return c.m_textureAddressWrap; }, 1},
        {"address clamp", [](auto& c) { return c.m_textureAddressClamp; }, 1},
        {"additive source blend", [](auto& c) { return c.m_additiveSourceBlend; }, D3DBLEND_ONE},
        {"multiplicative source blend", [](auto& c) { return c.m_multiplicativeSourceBlend; }, D3DBLEND_DESTCOLOR},
        {"multiplicative destination blend", [](auto& c) { return c.m_multiplicativeDestinationBlend; }, D3DBLEND_ZERO},
        {"alpha source blend", [](auto& c) { return c.m_alphaSourceBlend; }, D3DBLEND_SRCALPHA},
        {"alpha destination blend", [](auto& c) { return c.m_alphaDestinationBlend; }, D3DBLEND_INVSRCALPHA},
        {"depth compare", [](auto& c) { return c.m_depthCompareFunction; }, D3DCMP_LESSEQUAL},
        {"cull mode", [](auto& c) { return c.m_cullMode; }, D3DCULL_NONE},
        {"separate texture memories", [](auto& c) { return c.m_separateTextureMemories; }, 0},
        {"video memory texturing", [](auto& c) { return c.m_videoMemoryTexturing; }, 1},
        {"system memory texturing", [](auto& c) { return c.m_systemMemoryTexturing; }, 0},
        {"transformed vertex buffers in video memory",
         [](auto& c) { return c.m_transformedVertexBuffersInVideoMemory; }, 1},
        {"raw anisotropy", [](auto& c) { return c.m_d3dCaps.MaxAnisotropy; }, 8},
    };
    // EXPECT rather than ASSERT, so one run lists all the members that differ, each with its name.
    for (const Member& m : members) {
        EXPECT_EQ(m.read(r), m.expected) << m.name;
    }

    // The headless list: 16-bit modes first, each at the default rate and 60 Hz.
    ASSERT_EQ(r.getDisplayModeCount(), 6);
    const int sizes[3][2] = {{640, 480}, {800, 600}, {1024, 768}};
    // The remainder i % 3 selects the size and i < 3 the colour depth. Mode 4, for example, is 800
    // by 600 (4 % 3 = 1) in 32 bits with X8R8G8B8. The count asserted above keeps the index in
    // range.
    for (int i = 0; i < 6; ++i) {
        const P_DisplayMode& mode = *r.getDisplayMode(i);
        EXPECT_EQ(mode.getWidth(), sizes[i % 3][0]);
        EXPECT_EQ(mode.getHeight(), sizes[i % 3][1]);
        EXPECT_EQ(mode.getBitsPerPixel(), i < 3 ? 16 : 32);
        EXPECT_EQ(mode.getDeviceFormat(), std::uint32_t(i < 3 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8));
        // The default rate is an entry of its own at the front of the list, ahead of the rates the
        // adapter reports.
        EXPECT_EQ(mode.getRefreshRates(), (std::vector<int>{P_DisplayMode::REFRESHRATE_DEFAULT, 60}));
        EXPECT_EQ(mode.getMultiSampleModes(), (std::vector<int>{P_DisplayMode::MULTISAMPLE_NONE}));
        EXPECT_TRUE(mode.hasAlphaTextures());
        EXPECT_FALSE(mode.hasCompressedTextures());
    }
    // The window mode is held apart from the six listed modes and takes a 32-bit colour format
    // here.
    const P_DisplayMode& window = *r.getWindowMode();
    EXPECT_TRUE(window.isWindowMode());
    EXPECT_EQ(window.getDeviceFormat(), std::uint32_t(D3DFMT_X8R8G8B8));
    // The order matters: the render target's depth format checked below, D24S8, is the first entry
    // of this list.
    EXPECT_EQ(depthFormats(window), (std::vector<std::uint32_t>{D3DFMT_D24S8, D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16}));
    EXPECT_EQ(window.getRenderTargetColorFormat(), std::uint32_t(D3DFMT_A8R8G8B8));
    EXPECT_EQ(window.getRenderTargetDepthFormat(), std::uint32_t(D3DFMT_D24S8));
    EXPECT_FALSE(window.supportsEnvBump());
    EXPECT_FALSE(window.supportsCubeMaps());
    // R8G8B8, A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, X4R4G4B4 in the Part's order.
    ASSERT_EQ(window.getTextureFormatCount(), 8);
    // Pins down index 6, which the slot list below uses for the 16-bit format with alpha.
    EXPECT_EQ(window.getTextureFormat(6)->deviceFormat, std::uint32_t(D3DFMT_A4R4G4B4));
    constexpr int none = P_DisplayMode::NO_FORMAT;
    // Indices into the eight formats above. The normal and minimum slots take 16-bit formats, 3
    // (R5G6B5) without alpha and 6 (A4R4G4B4) with it. The maximum slots take 32-bit ones, 2
    // (X8R8G8B8) and 1 (A8R8G8B8). The other twelve slots, for compressed and bump formats among
    // others, stay empty.
    EXPECT_EQ(slots(window), (std::vector<int>{3, 6, 3, 6, 2, 1, none, none, none, none, none, none, none, none, none,
                                               none, none, none}));
    EXPECT_EQ(window.getFormatFlags(), 0u);
}

TEST_F(D3DCapsTest, theListingOfAModeNamesItsFormatsAndItsChoices)
{
    // Loading with true turns on the verbose text that this test reads back.
    load(true);
    const P_DisplayMode& mode = *tnlRecord(*m_device).getWindowMode();
    // Drops what probing wrote during load(), so that the comparison sees the listing alone.
    verboseLines().clear();
    P_D3D::verboseDisplayMode(mode);
    // The masks are in hexadecimal, but the number after "format:" is the D3DFORMAT value in
    // decimal, such as 23 for R5G6B5. The second part prints the format behind each slot again in
    // full: "maximum argb" repeats the second line of the first part. An exact comparison makes
    // any change of spacing or order in the listing show up here.
    EXPECT_EQ(verboseText(), "texture formats:\n"
                             "24 bit a:00000000 r:00FF0000 g:0000FF00 b:000000FF dxt:0 bump:0 format:20\n"
                             "32 bit a:FF000000 r:00FF0000 g:0000FF00 b:000000FF dxt:0 bump:0 format:21\n"
                             "32 bit a:00000000 r:00FF0000 g:0000FF00 b:000000FF dxt:0 bump:0 format:22\n"
                             "16 bit a:00000000 r:0000F800 g:000007E0 b:0000001F dxt:0 bump:0 format:23\n"
                             "16 bit a:00000000 r:00007C00 g:000003E0 b:0000001F dxt:0 bump:0 format:24\n"
                             "16 bit a:00008000 r:00007C00 g:000003E0 b:0000001F dxt:0 bump:0 format:25\n"
                             "16 bit a:0000F000 r:00000F00 g:000000F0 b:0000000F dxt:0 bump:0 format:26\n"
                             "16 bit a:00000000 r:00000F00 g:000000F0 b:0000000F dxt:0 bump:0 format:30\n"
                             "\nused texture formats:\n"
                             "minimum rgb: 16 bit a:00000000 r:0000F800 g:000007E0 b:0000001F dxt:0 bump:0 format:23\n"
                             "minimum argb: 16 bit a:0000F000 r:00000F00 g:000000F0 b:0000000F dxt:0 bump:0 format:26\n"
                             "normal rgb: 16 bit a:00000000 r:0000F800 g:000007E0 b:0000001F dxt:0 bump:0 format:23\n"
                             "normal argb: 16 bit a:0000F000 r:00000F00 g:000000F0 b:0000000F dxt:0 bump:0 format:26\n"
                             "maximum rgb: 32 bit a:00000000 r:00FF0000 g:0000FF00 b:000000FF dxt:0 bump:0 format:22\n"
                             "maximum argb: 32 bit a:FF000000 r:00FF0000 g:0000FF00 b:000000FF dxt:0 bump:0 format:21\n"
                             "compressed: no compression\n");
}

// One simulated adapter and what the plug-in should make of it. The profile and the adjustment
// shape what Direct3D reports, and check then looks at the registered records, the probing text or
// both.
struct ProfileCase
{
    const char* name;
    // Holds the display modes first and the supported formats second. Cases that only alter
    // capability bits pass {} and leave the profile's members at their defaults.
    D3D8_Profile profile;
    // A plain function pointer, so a lambda used here must not capture anything. It edits the
    // capabilities in place before the plug-in sees them.
    void (*adjust)(D3DCAPS8&, UINT);
    // Receives the verbose text gathered while loading, for cases where the reason for a decision
    // appears only there.
    std::function<void(const P_Device&, const std::string& probing)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// ProfileCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const ProfileCase& c, std::ostream* os)
{
    *os << c.name;
}

class D3DProfileTable : public D3DDriverTest, public ::testing::WithParamInterface<ProfileCase>
{
};

TEST_P(D3DProfileTable, recordsFollowTheAdapter)
{
    // The profile and the adjuster must be in place before load(), because the plug-in probes the
    // adapter and builds its records during loading. Setting them afterwards would test the
    // default adapter.
    D3D8_Test::setProfile(0, GetParam().profile);
    D3D8_Test::setCapsAdjuster(GetParam().adjust);
    const P_Device& device = load(true);
    GetParam().check(device, verboseText());
}

// A single mode lets the checks take getDisplayMode(0) without asking which mode it is.
std::vector<D3DDISPLAYMODE> oneMode(D3DFORMAT format = D3DFMT_X8R8G8B8)
{
    return {{640, 480, 60, format}};
}

// For cases that change only the profile; it leaves the capabilities as reported.
void noAdjustment(D3DCAPS8&, UINT)
{}

INSTANTIATE_TEST_SUITE_P(
    Profiles, D3DProfileTable,
    ::testing::Values(
        ProfileCase{"refreshRatesOfOneSizeMakeOneMode",
                    {std::vector<D3DDISPLAYMODE>{
                         {640, 480, 60, D3DFMT_R5G6B5}, {640, 480, 75, D3DFMT_R5G6B5}, {640, 480, 85, D3DFMT_R5G6B5}},
                     std::nullopt, std::nullopt},
                    noAdjustment,
                    [](const P_Device& device, const std::string&) {
                        const P_DriverCaps& r = tnlRecord(device);
                        // Three modes of equal size and format must merge into one entry.
                        // Asserting the count first protects the access to mode 0; the rates 60,
                        // 75 and 85 then follow the default rate in that entry's list.
                        ASSERT_EQ(r.getDisplayModeCount(), 1);
                        EXPECT_EQ(r.getDisplayMode(0)->getRefreshRates(),
                                  (std::vector<int>{P_DisplayMode::REFRESHRATE_DEFAULT, 60, 75, 85}));
                    }},
        ProfileCase{"withoutDxtNothingIsCompressed",
                    {oneMode(), std::vector<D3DFORMAT>{D3DFMT_A8R8G8B8, D3DFMT_DXT1, D3DFMT_DXT5}, std::nullopt},
                    noAdjustment,
                    [](const P_Device& device, const std::string& probing) {
                        const P_DisplayMode& mode = *tnlRecord(device).getDisplayMode(0);
                        // hasCompressedTextures() needs DXT1, DXT3 and DXT5 together, while the
                        // flags and the supportsDXT queries answer for each format alone. Two
                        // formats out of three therefore leave the mode uncompressed with two
                        // flags set.
                        EXPECT_FALSE(mode.hasCompressedTextures()) << "DXT3 is missing";
                        EXPECT_TRUE(mode.supportsDXT1());
                        EXPECT_FALSE(mode.supportsDXT3());
                        EXPECT_EQ(mode.getFormatFlags(), P_DisplayMode::FORMAT_DXT1 | P_DisplayMode::FORMAT_DXT5);
                        // The listing puts a space after each format name, so the space before the
                        // line break belongs to the expected text.
                        EXPECT_NE(probing.find("compressed: DXT1 DXT5 \n"), std::string::npos);
                    }},
        ProfileCase{
            "withAllThreeDxtFormatsTheModeIsCompressed",
            {oneMode(), std::vector<D3DFORMAT>{D3DFMT_A8R8G8B8, D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}, std::nullopt},
            noAdjustment,
            [](const P_Device& device, const std::string&) {
                const P_DisplayMode& mode = *tnlRecord(device).getDisplayMode(0);
                EXPECT_TRUE(mode.hasCompressedTextures());
                // The slot holds the position in the mode's format list: A8R8G8B8 is 0, DXT1 is 1,
                // DXT3 is 2.
                EXPECT_EQ(mode.getColorFormatSlot(P_DisplayMode::COLOR_DXT3), 2);
            }},
        ProfileCase{"largeBumpFormatFillsTheWholeEnvironmentGroup",
                    {oneMode(), std::vector<D3DFORMAT>{D3DFMT_A8R8G8B8, D3DFMT_V16U16}, std::nullopt},
                    [](D3DCAPS8& caps, UINT) { caps.TextureOpCaps |= D3DTEXOPCAPS_BUMPENVMAP; },
                    [](const P_Device& device, const std::string&) {
                        // The default record reports no environment bump mapping, so this case
                        // supplies both halves: V16U16 among the formats and the BUMPENVMAP
                        // texture operation bit.
                        const P_DisplayMode& mode = *tnlRecord(device).getDisplayMode(0);
                        const int v16u16 = indexOf(mode, D3DFMT_V16U16);
                        // The three environment bump slots are consecutive, and with a single bump
                        // format available each of them must refer to it.
                        for (int slot = P_DisplayMode::COLOR_ENVIRONMENT_BUMP;
                             slot < P_DisplayMode::COLOR_ENVIRONMENT_BUMP + 3; ++slot) {
                            EXPECT_EQ(mode.getColorFormatSlot(slot), v16u16) << slot;
                        }
                        // FORMAT_ENVIRONMENT_BUMP serves as a mask here; comparing the masked
                        // flags with the mask itself requires every bit in it to be set.
                        EXPECT_EQ(mode.getFormatFlags() & P_DisplayMode::FORMAT_ENVIRONMENT_BUMP,
                                  P_DisplayMode::FORMAT_ENVIRONMENT_BUMP);
                        EXPECT_TRUE(mode.supportsEnvBump());
                        // V16U16 has no luminance channel, so the luminance bump slot stays empty
                        // although bump mapping is supported.
                        EXPECT_EQ(mode.getColorFormatSlot(P_DisplayMode::COLOR_LUMINANCE_BUMP),
                                  P_DisplayMode::NO_FORMAT);
                    }},
        ProfileCase{"sixteenBitFormatsServeEverySlot",
                    {oneMode(), std::vector<D3DFORMAT>{D3DFMT_R5G6B5, D3DFMT_A4R4G4B4}, std::nullopt},
                    noAdjustment,
                    [](const P_Device& device, const std::string&) {
                        const P_DisplayMode& mode = *tnlRecord(device).getDisplayMode(0);
                        // Index 0 is R5G6B5 and index 1 is A4R4G4B4. Even the maximum slots fall
                        // back to them when there is no 32-bit format, and 255 marks an empty
                        // slot.
                        EXPECT_EQ(slots(mode), (std::vector<int>{0, 1, 0, 1, 0, 1, 255, 255, 255, 255, 255, 255, 255,
                                                                 255, 255, 255, 255, 255}));
                    }},
        ProfileCase{"noCoordinateSetsCountAsOne",
                    {},
                    [](D3DCAPS8& caps, UINT) { caps.FVFCaps = 0; },
                    [](const P_Device& device, const std::string& probing) {
                        // Direct3D keeps the number of texture coordinate sets in the low word of
                        // FVFCaps, so clearing it reports 0. The record raises that to 1, while
                        // the probing text still shows the reported 0.
                        EXPECT_EQ(tnlRecord(device).m_textureCoordinateSets, 1u);
                        EXPECT_NE(probing.find("max texture coordinates 0\n"), std::string::npos);
                    }},
        ProfileCase{"withoutAlphaFormatsTheArgbSlotsStayEmpty",
                    {oneMode(), std::vector<D3DFORMAT>{D3DFMT_R5G6B5, D3DFMT_X8R8G8B8}, std::nullopt},
                    noAdjustment,
                    [](const P_Device& device, const std::string& probing) {
                        const P_DisplayMode& mode = *tnlRecord(device).getDisplayMode(0);
                        // X8R8G8B8 is 32 bits wide, but its top byte is padding and not alpha, so
                        // neither format offered can fill an ARGB slot.
                        for (int slot : {P_DisplayMode::COLOR_ARGB, P_DisplayMode::COLOR_MINIMUM_ARGB,
                                         P_DisplayMode::COLOR_MAXIMUM_ARGB}) {
                            EXPECT_EQ(mode.getColorFormatSlot(slot), P_DisplayMode::NO_FORMAT);
                        }
                        EXPECT_FALSE(mode.hasAlphaTextures());
                        // The listing has to print "none" for an empty slot, since there is no
                        // format entry to look up for it.
                        EXPECT_NE(probing.find("normal argb: none\n"), std::string::npos);
                        EXPECT_NE(probing.find("maximum argb: none\n"), std::string::npos);
                    }},
        ProfileCase{"withoutDisplayModesNoLevelIsRegistered",
                    {std::vector<D3DDISPLAYMODE>{}, std::nullopt, std::nullopt},
                    noAdjustment,
                    [](const P_Device& device, const std::string& probing) {
                        // With no usable display mode the device ends up without any driver, so
                        // the check stops at the null pointer and turns to the text for the
                        // reason.
                        EXPECT_EQ(device.getFirstDriver(), nullptr);
                        EXPECT_NE(probing.find("device can't render in any of the display modes\n"), std::string::npos);
                    }},
        ProfileCase{"withoutTransformedDrawingNoLevelIsRegistered",
                    {},
                    [](D3DCAPS8& caps, UINT) { caps.DevCaps &= ~D3DDEVCAPS_DRAWPRIMTLVERTEX; },
                    [](const P_Device& device, const std::string& probing) {
                        // Clearing the one bit D3DDEVCAPS_DRAWPRIMTLVERTEX is enough to keep the
                        // driver out, although the display modes and formats are untouched. The
                        // text must give both the reason and the outcome.
                        EXPECT_EQ(device.getFirstDriver(), nullptr);
                        EXPECT_NE(probing.find("failed: must support drawPrimitive\n"), std::string::npos);
                        EXPECT_NE(probing.find("\ndriver NOT linked"), std::string::npos);
                    }}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

} // namespace
