/*
 * Drives a Direct3D 8 device through its public interface and checks result codes, stored state,
 * pixels and reference counts. The fixture supplies the Direct3D object, a ready device and the
 * parameters it was made with, while state() shows what the device has recorded. Hooks in
 * D3D8_Test stand in for events that are hard to cause, such as a lost device, a small memory
 * budget or a failed allocation. Order matters in many tests: Reset refuses while default-pool
 * resources or the back buffer are held, and drawing works only between BeginScene and EndScene.
 */
#include "tests/d3d8/D3D8Fixture.h"

#include <bit>
#include <cstring>
#include <functional>

namespace {
using D3D8DeviceTest = D3D8Fixture;

// One creation attempt: change edits the usual windowed parameters and the creation flags in
// place, and expected is the result of CreateDevice. A row alters only what it is about, so its
// name explains the refusal.
struct ParameterCase
{
    const char* name;
    std::function<void(D3DPRESENT_PARAMETERS&, DWORD&)> change;
    HRESULT expected;
};

TEST_F(D3D8DeviceTest, creationChecksFlagsAndParameters)
{
    const ParameterCase cases[] = {
        {"windowed as given", [](auto&, auto&) {}, D3D_OK},
        {"listed full-screen mode",
         [](D3DPRESENT_PARAMETERS& p, DWORD&) {
             p.Windowed = FALSE;
             p.BackBufferWidth = 640;
             p.BackBufferHeight = 480;
             p.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
         },
         D3D_OK},
        {"full screen with alpha on a 32-bit mode",
         [](D3DPRESENT_PARAMETERS& p, DWORD&) {
             p.Windowed = FALSE;
             p.BackBufferWidth = 800;
             p.BackBufferHeight = 600;
             // This is no display format, yet it is accepted as back buffer on a 32-bit mode,
             // because it differs from X8R8G8B8 only in giving the spare byte to alpha.
             p.BackBufferFormat = D3DFMT_A8R8G8B8;
         },
         D3D_OK},
        {"16-bit full screen",
         [](D3DPRESENT_PARAMETERS& p, DWORD&) {
             p.Windowed = FALSE;
             p.BackBufferWidth = 640;
             p.BackBufferHeight = 480;
             p.BackBufferFormat = D3DFMT_R5G6B5;
             // The 16-bit row also takes a 16-bit depth format, so both buffers have the same
             // depth per pixel.
             p.AutoDepthStencilFormat = D3DFMT_D16;
         },
         D3D_OK},
        {"unlisted full-screen size",
         [](D3DPRESENT_PARAMETERS& p, DWORD&) {
             p.Windowed = FALSE;
             // One pixel wider than the listed 640 x 480, so the size has to match a mode exactly
             // and is not rounded to the nearest.
             p.BackBufferWidth = 641;
             p.BackBufferHeight = 480;
         },
         D3DERR_INVALIDCALL},
        {"full-screen rate not listed",
         [](D3DPRESENT_PARAMETERS& p, DWORD&) {
             p.Windowed = FALSE;
             p.BackBufferWidth = 640;
             p.BackBufferHeight = 480;
             p.FullScreen_RefreshRateInHz = 61;
         },
         D3DERR_INVALIDCALL},
        {"windowed with a refresh rate", [](D3DPRESENT_PARAMETERS& p, DWORD&) { p.FullScreen_RefreshRateInHz = 60; },
         D3DERR_INVALIDCALL},
        {"windowed in another format than the desktop",
         [](D3DPRESENT_PARAMETERS& p, DWORD&) { p.BackBufferFormat = D3DFMT_R5G6B5; }, D3DERR_INVALIDCALL},
        {"multisampling", [](D3DPRESENT_PARAMETERS& p, DWORD&) { p.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES; },
         D3DERR_INVALIDCALL},
        {"four back buffers", [](D3DPRESENT_PARAMETERS& p, DWORD&) { p.BackBufferCount = 4; }, D3DERR_INVALIDCALL},
        {"colour format as depth", [](D3DPRESENT_PARAMETERS& p, DWORD&) { p.AutoDepthStencilFormat = D3DFMT_A8R8G8B8; },
         D3DERR_INVALIDCALL},
        {"no size and no window", [](D3DPRESENT_PARAMETERS& p, DWORD&) { p.BackBufferWidth = p.BackBufferHeight = 0; },
         D3DERR_INVALIDCALL},
        {"two kinds of vertex processing",
         [](D3DPRESENT_PARAMETERS&, DWORD& f) { f |= D3DCREATE_SOFTWARE_VERTEXPROCESSING; }, D3DERR_INVALIDCALL},
        {"pure device without the capability", [](D3DPRESENT_PARAMETERS&, DWORD& f) { f |= D3DCREATE_PUREDEVICE; },
         D3DERR_INVALIDCALL},
    };
    for (const ParameterCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Parameters and flags are made anew for each row, since both the row and CreateDevice may
        // write to them.
        D3DPRESENT_PARAMETERS p = d3d8WindowedParameters(32, 32);
        DWORD flags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
        row.change(p, flags);
        D3D8Ref<IDirect3DDevice8> device;
        // No window is passed, so the row with a zero size leaves nothing from which a size could
        // be taken.
        EXPECT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, flags, &p, device.out()), row.expected);
        // The output pointer has to agree with the result: set on success and null on each
        // refusal.
        EXPECT_EQ(bool(device), row.expected == D3D_OK);
    }
    D3DPRESENT_PARAMETERS p = d3d8WindowedParameters(32, 32);
    D3D8Ref<IDirect3DDevice8> device;
    EXPECT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_REF, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, device.out()),
              D3DERR_NOTAVAILABLE);
    // Zero back buffers is accepted and means one. CreateDevice writes the number it used back
    // into the caller's structure, which the last check reads.
    p.BackBufferCount = 0;
    ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &p, device.out()),
              D3D_OK);
    EXPECT_EQ(p.BackBufferCount, 1u) << "the parameters come back as the device was made";
}

TEST_F(D3D8DeviceTest, aNewDeviceHasDirect3DsDefaultState)
{
    // Nothing has been set on the device yet, so these values are the ones it starts with; samples
    // are taken from several stages and matrices rather than checking them all.
    const D3D8_DeviceState& s = state();
    EXPECT_EQ(s.renderStates[D3DRS_ZENABLE], DWORD(D3DZB_TRUE)) << "with an automatic depth buffer";
    EXPECT_EQ(s.renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_CCW));
    EXPECT_EQ(s.renderStates[D3DRS_ZFUNC], DWORD(D3DCMP_LESSEQUAL));
    EXPECT_EQ(s.renderStates[D3DRS_LIGHTING], DWORD(TRUE));
    EXPECT_EQ(s.renderStates[D3DRS_TEXTUREFACTOR], 0xFFFFFFFFu);
    // Render states are DWORDs, so a float state holds the bit pattern of the float, here
    // 0x3F800000 for 1.0, and not the number 1.
    EXPECT_EQ(s.renderStates[D3DRS_FOGEND], std::bit_cast<DWORD>(1.0f));
    EXPECT_EQ(s.renderStates[D3DRS_DIFFUSEMATERIALSOURCE], DWORD(D3DMCS_COLOR1));
    EXPECT_EQ(s.stageStates[0][D3DTSS_COLOROP], DWORD(D3DTOP_MODULATE));
    // Only stage 0 starts with a colour operation. A disabled stage ends the chain, so a new
    // device works with a single texture.
    EXPECT_EQ(s.stageStates[1][D3DTSS_COLOROP], DWORD(D3DTOP_DISABLE));
    EXPECT_EQ(s.stageStates[0][D3DTSS_ALPHAOP], DWORD(D3DTOP_SELECTARG1));
    // Each stage starts with the texture coordinate set of its own number.
    EXPECT_EQ(s.stageStates[5][D3DTSS_TEXCOORDINDEX], 5u);
    EXPECT_EQ(s.stageStates[3][D3DTSS_MAXANISOTROPY], 1u);
    // An identity matrix has 1 in this corner, while a matrix that was merely zeroed would have 0.
    // Number 200 stands for the many world matrices beyond the first.
    EXPECT_EQ(s.world[200]._44, 1.0f);
    EXPECT_EQ(s.viewport.Width, kWidth);
    EXPECT_EQ(s.viewport.MaxZ, 1.0f);
    EXPECT_EQ(s.gammaRamp.green[255], 0xFFFF);
    EXPECT_NE(s.renderTarget, nullptr);
    EXPECT_NE(s.depthStencil, nullptr);
}

// Sets one value of each kind, mostly at the highest index allowed, and reads them back from the
// recorded state. Stage 7, world matrix 255 and clip plane 5 are the last valid ones;
// outOfRangeStatesAreRefused tries the next number of each.
TEST_F(D3D8DeviceTest, statesAreKeptAsSet)
{
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ALPHAREF, 250), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(7, D3DTSS_MIPMAPLODBIAS, std::bit_cast<DWORD>(-0.5f)), D3D_OK);
    D3DMATRIX m{};
    // A single non-zero element marks the matrix, so finding it again in three places shows that
    // each transform went to its own slot.
    m._41 = 3.0f;
    ASSERT_EQ(m_device->SetTransform(D3DTS_WORLDMATRIX(255), &m), D3D_OK);
    ASSERT_EQ(m_device->SetTransform(D3DTS_TEXTURE3, &m), D3D_OK);
    ASSERT_EQ(m_device->SetTransform(D3DTS_VIEW, &m), D3D_OK);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_SPOT;
    light.Range = 10.0f;
    light.Theta = 0.5f;
    light.Phi = 1.0f;
    light.Attenuation0 = 1.0f;
    // Light numbers may exceed the limit of eight active lights, because the limit is on how many
    // are switched on and not on their numbers.
    ASSERT_EQ(m_device->SetLight(12, &light), D3D_OK);
    ASSERT_EQ(m_device->LightEnable(12, TRUE), D3D_OK);
    ASSERT_EQ(m_device->LightEnable(40, TRUE), D3D_OK) << "a light never set is switched on with the default";
    const float plane[4] = {0.0f, 1.0f, 0.0f, -2.0f};
    ASSERT_EQ(m_device->SetClipPlane(5, plane), D3D_OK);
    const D3DVIEWPORT8 viewport{8, 4, 16, 32, 0.25f, 0.75f};
    ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
    D3DGAMMARAMP ramp{};
    // Ramp entries are 16 bits wide; 181 goes into the high byte and gives 46336.
    ramp.red[128] = 181 << 8;
    m_device->SetGammaRamp(D3DSGR_NO_CALIBRATION, &ramp);

    const D3D8_DeviceState& s = state();
    EXPECT_EQ(s.renderStates[D3DRS_ALPHAREF], 250u);
    EXPECT_EQ(std::bit_cast<float>(s.stageStates[7][D3DTSS_MIPMAPLODBIAS]), -0.5f);
    EXPECT_EQ(s.world[255]._41, 3.0f);
    EXPECT_EQ(s.textureTransforms[3]._41, 3.0f);
    EXPECT_EQ(s.view._41, 3.0f);
    // at() throws for a number that has no entry, so these lines also prove that the lights 12 and
    // 40 were recorded.
    EXPECT_EQ(s.lights.at(12).light.Type, D3DLIGHT_SPOT);
    EXPECT_TRUE(s.lights.at(12).enabled);
    // Light 40 was only switched on, so its type and direction come from the default light:
    // directional, shining along positive z.
    EXPECT_EQ(s.lights.at(40).light.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(s.lights.at(40).light.Direction.z, 1.0f);
    EXPECT_EQ(s.clipPlanes[5][3], -2.0f);
    EXPECT_EQ(s.viewport.Y, 4u);
    EXPECT_EQ(s.viewport.MinZ, 0.25f);
    EXPECT_EQ(s.gammaRamp.red[128], 181 << 8);
}

TEST_F(D3D8DeviceTest, outOfRangeStatesAreRefused)
{
    D3DMATRIX m{};
    const float plane[4] = {};
    D3DLIGHT8 spot{};
    spot.Type = D3DLIGHT_SPOT;
    spot.Theta = 1.0f;
    spot.Phi = 0.5f;
    D3DLIGHT8 far{};
    far.Type = D3DLIGHT_POINT;
    // The square of 1e20 is 1e40, more than a float can hold (about 3.4e38), so a distance
    // comparison by squares would overflow.
    far.Range = 1.0e20f;
    // The viewport runs from x 60 to 68 and has to reach past the right edge of the target. With a
    // fixture width of 68 or more it would become valid and the test would lose its point.
    const D3DVIEWPORT8 outside{60, 0, 8, 8, 0.0f, 1.0f};
    EXPECT_EQ(m_device->SetRenderState(D3DRENDERSTATETYPE(256), 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_DISABLE), D3DERR_INVALIDCALL);
    // 4 falls in the gap between the projection matrix and the first texture matrix, so it names
    // no transform.
    EXPECT_EQ(m_device->SetTransform(D3DTRANSFORMSTATETYPE(4), &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetTransform(D3DTS_WORLDMATRIX(256), &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetClipPlane(6, plane), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetLight(0, &spot), D3DERR_INVALIDCALL) << "outer cone inside the inner one";
    EXPECT_EQ(m_device->SetLight(0, &far), D3DERR_INVALIDCALL) << "beyond the largest range";
    EXPECT_EQ(m_device->SetViewport(&outside), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetTexture(8, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetStreamSource(1, nullptr, 16), D3DERR_INVALIDCALL);
    for (DWORD light = 0; light < 8; ++light)
        ASSERT_EQ(m_device->LightEnable(light, TRUE), D3D_OK);
    EXPECT_EQ(m_device->LightEnable(8, TRUE), D3DERR_INVALIDCALL) << "eight lights at once at most";
    // Switching on a light that is already on does not raise the number of active lights, so it
    // must pass even with all eight in use.
    EXPECT_EQ(m_device->LightEnable(3, TRUE), D3D_OK) << "one already on stays on";
}

// A hardware device accepts only FALSE for this state and a software device only TRUE, as each may
// confirm the mode it is in. The mixed device is the one that accepts both.
TEST_F(D3D8DeviceTest, onlyAMixedDeviceSwitchesVertexProcessing)
{
    EXPECT_EQ(m_device->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, TRUE), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, FALSE), D3D_OK);
    for (DWORD flags : {DWORD(D3DCREATE_SOFTWARE_VERTEXPROCESSING), DWORD(D3DCREATE_MIXED_VERTEXPROCESSING)}) {
        D3DPRESENT_PARAMETERS p = d3d8WindowedParameters(16, 16);
        D3D8Ref<IDirect3DDevice8> device;
        ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, flags, &p, device.out()), D3D_OK);
        EXPECT_EQ(device->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, TRUE), D3D_OK);
        EXPECT_EQ(device->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, FALSE),
                  flags == D3DCREATE_MIXED_VERTEXPROCESSING ? D3D_OK : D3DERR_INVALIDCALL);
    }
}

// One texture stage setting that is applied to a default device, and the result that
// ValidateDevice must give for it. Setting the value itself always has to succeed; the refusal
// comes only with validation.
struct StageSetup
{
    const char* name;
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
    HRESULT expected;
};

// Validation looks only at what the stages use. The default alpha operation selects argument 1, so
// a meaningless argument 1 is refused while the same value in argument 2 passes. In the same way
// an unsupported operation on stage 2 passes, because stage 1 is disabled by default and ends the
// chain before it.
constexpr StageSetup kStageSetups[] = {
    {"the defaults", 0, D3DTSS_COLOROP, D3DTOP_MODULATE, D3D_OK},
    {"blend by texture alpha", 0, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA, D3D_OK},
    {"complemented factor", 0, D3DTSS_COLORARG2, D3DTA_TFACTOR | D3DTA_COMPLEMENT, D3D_OK},
    {"signed add", 0, D3DTSS_COLOROP, D3DTOP_ADDSIGNED, D3DERR_UNSUPPORTEDCOLOROPERATION},
    {"bump mapping", 0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP, D3DERR_UNSUPPORTEDCOLOROPERATION},
    {"specular argument", 0, D3DTSS_COLORARG1, 4, D3DERR_UNSUPPORTEDCOLORARG},
    {"alpha replicate", 0, D3DTSS_COLORARG2, D3DTA_CURRENT | 0x20, D3DERR_UNSUPPORTEDCOLORARG},
    {"temporary result", 0, D3DTSS_RESULTARG, 5, D3DERR_UNSUPPORTEDCOLORARG},
    {"alpha bump luminance", 0, D3DTSS_ALPHAOP, D3DTOP_BUMPENVMAPLUMINANCE, D3DERR_UNSUPPORTEDALPHAOPERATION},
    {"alpha argument unset", 0, D3DTSS_ALPHAARG1, 0xFFFFFFFF, D3DERR_UNSUPPORTEDALPHAARG},
    {"argument the operation ignores", 0, D3DTSS_ALPHAARG2, 0xFFFFFFFF, D3D_OK},
    {"stage after a disabled one", 2, D3DTSS_COLOROP, D3DTOP_ADDSIGNED, D3D_OK},
    {"second stage", 1, D3DTSS_COLOROP, D3DTOP_ADDSIGNED, D3DERR_UNSUPPORTEDCOLOROPERATION},
    {"filters are never refused", 0, D3DTSS_MIPFILTER, D3DTEXF_ANISOTROPIC, D3D_OK},
};

TEST_F(D3D8DeviceTest, validationNamesTheFirstUnsupportedStageSetting)
{
    for (const StageSetup& row : kStageSetups) {
        SCOPED_TRACE(row.name);
        D3DPRESENT_PARAMETERS p = m_parameters;
        // Reset brings back the default states, so no setting of an earlier row can cause the
        // result of this one.
        ASSERT_EQ(m_device->Reset(&p), D3D_OK);
        if (row.stage == 1) {
            // Stage 1 gets a supported alpha operation, so that the colour operation of the row is
            // what validation has to refuse.
            m_device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        }
        ASSERT_EQ(m_device->SetTextureStageState(row.stage, row.type, row.value), D3D_OK);
        DWORD passes = 0;
        EXPECT_EQ(m_device->ValidateDevice(&passes), row.expected);
        // A supported setup needs one pass. passes starts at 0 for each row, so a refusal must not
        // leave another number there.
        EXPECT_EQ(passes, row.expected == D3D_OK ? 1u : 0u);
    }
}

TEST_F(D3D8DeviceTest, validationRefusesTexturesItCannotSample)
{
    D3D8Ref<IDirect3DCubeTexture8> cube;
    // Creating the cube texture succeeds although the adapter reports cube maps as unavailable;
    // the refusal comes when it is bound and validated.
    ASSERT_EQ(m_device->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, cube.out()), D3D_OK);
    D3D8Ref<IDirect3DTexture8> plain;
    ASSERT_EQ(m_device->CreateTexture(8, 8, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, plain.out()), D3D_OK);
    DWORD passes = 0;
    ASSERT_EQ(m_device->SetTexture(0, plain.get()), D3D_OK);
    // The plain texture passes with the same stage states, so the refusal that follows is due to
    // the cube texture alone.
    EXPECT_EQ(m_device->ValidateDevice(&passes), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(0, cube.get()), D3D_OK);
    EXPECT_EQ(m_device->ValidateDevice(&passes), D3DERR_WRONGTEXTUREFORMAT);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    EXPECT_EQ(m_device->ValidateDevice(&passes), D3D_OK) << "a texture on a disabled stage does not matter";
    // A binding holds a reference, so it is undone before the test's own references go.
    m_device->SetTexture(0, nullptr);
}

// Follows a device from working to lost, then to waiting for a reset, and back to working.
// TestCooperativeLevel tells the stages apart, and each later stage is reached only through the
// hook or the Reset that leads to it. The default-pool buffer and the managed texture show the two
// fates of a resource: the first has to be released before Reset, the second keeps its content.
TEST_F(D3D8DeviceTest, aLostDeviceRecoversThroughReset)
{
    D3D8Ref<IDirect3DVertexBuffer8> video;
    ASSERT_EQ(m_device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_DEFAULT, video.out()), D3D_OK);
    D3D8Ref<IDirect3DTexture8> managed;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, managed.out()), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Leaves a recognisable value that is read at the same index after the reset.
    static_cast<DWORD*>(locked.pBits)[5] = 0x12345678;
    managed->UnlockRect(0);
    m_device->SetRenderState(D3DRS_ALPHAREF, 99);

    D3D8_Test::loseDevice(m_device.get());
    D3DPRESENT_PARAMETERS p = m_parameters;
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->BeginScene(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // The result is DEVICELOST and not INVALIDCALL although a default-pool buffer is alive, so the
    // lost state is reported ahead of that obstacle.
    EXPECT_EQ(m_device->Reset(&p), D3DERR_DEVICELOST) << "no reset before focus is back";
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK) << "drawing is quietly dropped";

    D3D8_Test::regainDevice(m_device.get());
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(m_device->BeginScene(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(m_device->Reset(&p), D3DERR_INVALIDCALL) << "a default-pool buffer is still alive";
    // With the buffer gone, the back buffer reference taken next is the only thing left that can
    // block Reset.
    video.reset();
    D3D8Ref<IDirect3DSurface8> back;
    ASSERT_EQ(m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, back.out()), D3D_OK);
    EXPECT_EQ(m_device->Reset(&p), D3DERR_INVALIDCALL) << "the back buffer is still held";
    // The refused resets must leave the device waiting, so that a caller can release what it holds
    // and try again.
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    back.reset();
    ASSERT_EQ(m_device->Reset(&p), D3D_OK);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(state().renderStates[D3DRS_ALPHAREF], 0u) << "Reset restores the default states";
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<DWORD*>(locked.pBits)[5], 0x12345678u) << "managed textures survive";
    managed->UnlockRect(0);
    EXPECT_EQ(m_device->BeginScene(), D3D_OK);
    EXPECT_EQ(m_device->EndScene(), D3D_OK);
}

TEST_F(D3D8DeviceTest, resetCanChangeTheBackBuffer)
{
    D3DPRESENT_PARAMETERS p = d3d8WindowedParameters(20, 10);
    ASSERT_EQ(m_device->Reset(&p), D3D_OK);
    D3D8Ref<IDirect3DSurface8> back;
    ASSERT_EQ(m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, back.out()), D3D_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 20u);
    // The viewport follows the new size without a call to SetViewport.
    EXPECT_EQ(state().viewport.Height, 10u);
    // Without this the next Reset would be refused for the held surface, and the check would say
    // nothing about multisampling.
    back.reset();
    p.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    EXPECT_EQ(m_device->Reset(&p), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET) << "a failed Reset leaves it waiting";
}

// Makes one obstacle to drawing after the other appear and go, so that each refusal has a single
// cause. The buffers are never filled, as the expected answers turn on sizes, ranges and bindings
// and not on the vertices themselves.
TEST_F(D3D8DeviceTest, scenesFrameTheDrawCalls)
{
    D3D8Ref<IDirect3DVertexBuffer8> vertices;
    // Three vertices of 16 bytes: 12 for the position and 4 for the colour.
    ASSERT_EQ(m_device->CreateVertexBuffer(3 * 16, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, vertices.out()),
              D3D_OK);
    D3D8Ref<IDirect3DIndexBuffer8> indices;
    // Six bytes hold three 16-bit indices, just enough for one triangle.
    ASSERT_EQ(m_device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, indices.out()), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL) << "outside a scene";
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    EXPECT_EQ(m_device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL) << "no stream";
    // A stride of 12 covers the position but not the colour that the vertex format asks for.
    ASSERT_EQ(m_device->SetStreamSource(0, vertices.get(), 12), D3D_OK);
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL) << "stride below the format";
    ASSERT_EQ(m_device->SetStreamSource(0, vertices.get(), 16), D3D_OK);
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    // Starting at vertex 1, a triangle needs vertices 1 to 3, and the buffer ends with number 2.
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3DERR_INVALIDCALL) << "past the buffer's end";
    EXPECT_EQ(m_device->DrawPrimitive(D3DPRIMITIVETYPE(5), 0, 1), D3DERR_INVALIDCALL) << "no strips";
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3DERR_INVALIDCALL) << "no indices";
    ASSERT_EQ(m_device->SetIndices(indices.get(), 0), D3D_OK);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3D_OK);
    // A line that starts at index 2 also reads index 3, but the last index is number 2. The vertex
    // range is the same as in the accepted call.
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_LINELIST, 0, 3, 2, 1), D3DERR_INVALIDCALL) << "past the indices";
    // The base of 1 is added to the vertex range, so 0 to 2 becomes 1 to 3, one past the three
    // vertices.
    ASSERT_EQ(m_device->SetIndices(indices.get(), 1), D3D_OK);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3DERR_INVALIDCALL)
        << "the base vertex moves the range past the buffer";
    EXPECT_EQ(m_device->EndScene(), D3D_OK);
    EXPECT_EQ(m_device->EndScene(), D3DERR_INVALIDCALL);
    // The bindings are undone so that the device no longer refers to the buffers when their owners
    // go out of scope.
    m_device->SetStreamSource(0, nullptr, 0);
    m_device->SetIndices(nullptr, 0);
}

// Reads one pixel of a locked 32-bit surface. The pitch is in bytes and may be larger than the
// width, so it is divided by 4 to count pixels: with a pitch of 256, pixel (20, 20) is number 20 *
// 64 + 20 = 1300. Surfaces with 16-bit pixels cannot be read this way.
DWORD pixelAt(const D3DLOCKED_RECT& locked, UINT x, UINT y)
{
    return static_cast<const DWORD*>(locked.pBits)[y * (UINT(locked.Pitch) / 4) + x];
}

TEST_F(D3D8DeviceTest, clearsReachTheBackBufferAndPresentTheFrontBuffer)
{
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0x00102030, 1.0f, 0),
              D3D_OK);
    const D3DVIEWPORT8 viewport{0, 0, 32, 32, 0.0f, 1.0f};
    ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
    // The rectangle covers 16 to 48 and the viewport 0 to 32, so only 16 to 32 takes the second
    // colour. Pixel (20, 20) lies in both, while (40, 20) lies in the rectangle but outside the
    // viewport.
    const D3DRECT rect{16, 16, 48, 48};
    ASSERT_EQ(m_device->Clear(1, &rect, D3DCLEAR_TARGET, 0x00C08040, 1.0f, 0), D3D_OK);

    D3D8Ref<IDirect3DSurface8> back;
    ASSERT_EQ(m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, back.out()), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The mask drops the top byte, which does not carry colour and is left out of the comparison.
    EXPECT_EQ(pixelAt(locked, 0, 0) & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(pixelAt(locked, 20, 20) & 0xFFFFFF, 0xC08040u);
    EXPECT_EQ(pixelAt(locked, 40, 20) & 0xFFFFFF, 0x102030u) << "clears stop at the viewport";
    back->UnlockRect();

    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(m_device->GetDisplayMode(&mode), D3D_OK);
    D3D8Ref<IDirect3DSurface8> front;
    // The front buffer is copied into a surface of the whole display mode, not of the back buffer,
    // so the frame fills only its top left corner.
    ASSERT_EQ(m_device->CreateImageSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, front.out()), D3D_OK);
    ASSERT_EQ(m_device->GetFrontBuffer(front.get()), D3D_OK);
    ASSERT_EQ(front->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(pixelAt(locked, 20, 20) & 0xFFFFFF, 0xC08040u);
    // Five pixels to the right of the frame, which needs a display mode wider than the back
    // buffer.
    EXPECT_EQ(pixelAt(locked, kWidth + 5, 5) & 0xFFFFFF, 0u) << "black beyond the frame";
    front->UnlockRect();
    D3D8Ref<IDirect3DSurface8> small;
    ASSERT_EQ(m_device->CreateImageSurface(16, 16, D3DFMT_A8R8G8B8, small.out()), D3D_OK);
    EXPECT_EQ(m_device->GetFrontBuffer(small.get()), D3DERR_INVALIDCALL) << "the display mode's size";
}

// Presenting flips a discarded or flipped back buffer with the front instead of copying it; whichever the swap effect,
// the front buffer is the frame presented last, a copy leaves the back buffer as it was and a flip gives it the frame
// presented before.
TEST_F(D3D8DeviceTest, theFrontBufferIsTheFramePresentedLastWhateverTheSwapEffect)
{
    D3DDISPLAYMODE mode;
    ASSERT_EQ(m_device->GetDisplayMode(&mode), D3D_OK);
    D3D8Ref<IDirect3DSurface8> front;
    ASSERT_EQ(m_device->CreateImageSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, front.out()), D3D_OK);
    // Uses EXPECT and not ASSERT for the lock, because ASSERT returns without a value and the
    // lambda has to return a pixel.
    const auto pixelOf = [](IDirect3DSurface8* surface) {
        D3DLOCKED_RECT locked;
        EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const DWORD pixel = pixelAt(locked, 20, 20) & 0xFFFFFF;
        surface->UnlockRect();
        return pixel;
    };
    // The three colours differ, so a surface that holds the last frame can be told from one that
    // holds the frame before it.
    constexpr DWORD kFrames[] = {0x102030, 0xC08040, 0x305070};
    for (const D3DSWAPEFFECT effect : {D3DSWAPEFFECT_DISCARD, D3DSWAPEFFECT_FLIP, D3DSWAPEFFECT_COPY}) {
        SCOPED_TRACE(testing::Message() << "swap effect " << int(effect));
        D3DPRESENT_PARAMETERS parameters = d3d8WindowedParameters(kWidth, kHeight);
        parameters.SwapEffect = effect;
        ASSERT_EQ(m_device->Reset(&parameters), D3D_OK);
        // Declared inside the loop so that it is released before the next Reset, which refuses
        // while the back buffer is held.
        D3D8Ref<IDirect3DSurface8> back;
        ASSERT_EQ(m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, back.out()), D3D_OK);
        for (const DWORD frame : kFrames) {
            ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, frame, 1.0f, 0), D3D_OK);
            ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            ASSERT_EQ(m_device->GetFrontBuffer(front.get()), D3D_OK);
            EXPECT_EQ(pixelOf(front.get()), frame);
        }
        // With DISCARD the content after presenting is not checked, since that swap effect
        // promises none.
        if (effect == D3DSWAPEFFECT_COPY) {
            EXPECT_EQ(pixelOf(back.get()), kFrames[2]) << "the back buffer is kept";
        }
        if (effect == D3DSWAPEFFECT_FLIP) {
            EXPECT_EQ(pixelOf(back.get()), kFrames[1]) << "the back buffer holds the frame presented before";
        }
        // Drawing goes on into whichever texture the back buffer now is.
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FFFFFF, 1.0f, 0), D3D_OK);
        EXPECT_EQ(pixelOf(back.get()), 0xFFFFFFu);
    }
}

TEST_F(D3D8DeviceTest, clearsNeedTheBuffersTheyName)
{
    D3D8Ref<IDirect3DSurface8> depth;
    ASSERT_EQ(m_device->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D16, D3DMULTISAMPLE_NONE, depth.out()),
              D3D_OK);
    // A null colour target keeps the current one, so this call exchanges only the depth buffer.
    ASSERT_EQ(m_device->SetRenderTarget(nullptr, depth.get()), D3D_OK);
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL) << "D16 has no stencil";
    // A null depth surface, on the other hand, removes the depth buffer, so a depth clear has
    // nothing left to act on.
    ASSERT_EQ(m_device->SetRenderTarget(nullptr, nullptr), D3D_OK);
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    D3D8Ref<IDirect3DSurface8> none;
    EXPECT_EQ(m_device->GetDepthStencilSurface(none.out()), D3DERR_NOTFOUND);
}

TEST_F(D3D8DeviceTest, renderTargetsAreRenderTargetTexturesWithLargeEnoughDepth)
{
    D3D8Ref<IDirect3DTexture8> target;
    ASSERT_EQ(m_device->CreateTexture(32, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, target.out()),
              D3D_OK);
    D3D8Ref<IDirect3DSurface8> level;
    ASSERT_EQ(target->GetSurfaceLevel(0, level.out()), D3D_OK);
    D3D8Ref<IDirect3DSurface8> smallDepth;
    // The depth buffer is as high as the 32 x 16 target but only half as wide, so both sides must
    // be large enough, and not just one.
    ASSERT_EQ(m_device->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, smallDepth.out()), D3D_OK);
    EXPECT_EQ(m_device->SetRenderTarget(level.get(), smallDepth.get()), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_device->SetRenderTarget(level.get(), nullptr), D3D_OK);
    EXPECT_EQ(state().viewport.Width, 32u) << "a new target gets a viewport over all of it";
    D3D8Ref<IDirect3DSurface8> image;
    ASSERT_EQ(m_device->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, image.out()), D3D_OK);
    // An image surface has a suitable format, but it was not created as a render target.
    EXPECT_EQ(m_device->SetRenderTarget(image.get(), nullptr), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(target->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "video memory is not lockable";

    D3D8Ref<IDirect3DSurface8> back;
    ASSERT_EQ(m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, back.out()), D3D_OK);
    D3D8Ref<IDirect3DSurface8> depth;
    // The depth buffer was removed along with the change of target, while the back buffer can
    // still be fetched although it is not the current target.
    ASSERT_EQ(m_device->GetDepthStencilSurface(depth.out()), D3DERR_NOTFOUND);
}

TEST_F(D3D8DeviceTest, referencesFollowBindingsAndLevels)
{
    D3D8Ref<IDirect3DTexture8> texture;
    // Zero levels asks for the full chain: 8, 4, 2 and 1 pixels, which makes four.
    ASSERT_EQ(m_device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.out()), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    // A raw pointer, because the number returned by Release is checked below.
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(2, &level), D3D_OK);
    // Three are the caller's reference, the one of the level and the one just added; the Release
    // that follows takes the last back.
    EXPECT_EQ(texture->AddRef(), 3u) << "a level holds its texture";
    texture->Release();
    ASSERT_EQ(m_device->SetTexture(3, texture.get()), D3D_OK);
    // The level shares its texture's count. Binding raised it to 3, and releasing the level brings
    // it to 2.
    EXPECT_EQ(level->Release(), 2u) << "one for the caller, one for the stage";
    ASSERT_EQ(m_device->SetTexture(3, nullptr), D3D_OK);
    EXPECT_EQ(texture->AddRef(), 2u);
    texture->Release();

    // A resource may outlive its device: it keeps its memory and can still be locked and released.
    ASSERT_EQ(m_device->SetTexture(0, texture.get()), D3D_OK);
    // The device goes while the texture is bound. Its binding must end with it, which leaves the
    // caller's reference alone and makes the AddRef below return 2.
    m_device.reset();
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    static_cast<DWORD*>(locked.pBits)[0] = 1;
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(texture->AddRef(), 2u) << "the device let go of its binding";
    texture->Release();
}

// The device's back buffer and depth buffer live as long as it does: a caller that releases what it got is told 0,
// however the device binds them, and a surface still held when the device goes stays the caller's.
TEST_F(D3D8DeviceTest, theImplicitSurfacesCountOnlyTheCallersReferences)
{
    // Raw pointers again, since the test is about the counts that Release returns.
    IDirect3DSurface8* depth = nullptr;
    ASSERT_EQ(m_device->GetDepthStencilSurface(&depth), D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(nullptr, depth), D3D_OK);
    // One reference from the getter and one from this call. Neither the binding just made nor the
    // device's own hold shows in the number.
    EXPECT_EQ(depth->AddRef(), 2u);
    depth->Release();
    // A count of 0 does not destroy the surface here, as the device still owns it; the clear
    // further down proves that it is usable.
    EXPECT_EQ(depth->Release(), 0u) << "bound, and the device's own";
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(back->Release(), 0u);
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK)
        << "both are still there";

    ASSERT_EQ(m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // The device goes first while the caller still holds the back buffer, so ownership has to pass
    // to that last reference.
    m_device.reset();
    D3DSURFACE_DESC desc;
    EXPECT_EQ(back->GetDesc(&desc), D3D_OK) << "the caller's reference keeps it";
    EXPECT_EQ(back->Release(), 0u);
}

// Works with a budget of 1 MiB, 1048576 bytes, and 4 bytes per pixel. The sizes are chosen so that
// the managed texture (262144 bytes) and the large target (917504 bytes) fit one at a time but not
// together.
TEST_F(D3D8DeviceTest, videoMemoryComesFromTheBudget)
{
    D3D8_Test::setTextureMemoryBudget(1u << 20);
    // Later amounts are compared with this value and not with the budget, since the device may
    // already have used part of it.
    const UINT start = m_device->GetAvailableTextureMem();
    EXPECT_LE(start, 1u << 20);
    D3D8Ref<IDirect3DTexture8> managed;
    ASSERT_EQ(m_device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, managed.out()), D3D_OK);
    EXPECT_EQ(m_device->GetAvailableTextureMem(), start) << "managed textures count once they are used";
    managed->PreLoad();
    EXPECT_EQ(m_device->GetAvailableTextureMem(), start - (256u * 256 * 4));
    // Zero asks for everything to be discarded, so the managed texture gives back all its video
    // memory but stays valid.
    ASSERT_EQ(m_device->ResourceManagerDiscardBytes(0), D3D_OK);
    EXPECT_EQ(m_device->GetAvailableTextureMem(), start);
    // Loaded again so that there is something to evict when the large target is created.
    managed->PreLoad();

    D3D8Ref<IDirect3DTexture8> video;
    ASSERT_EQ(
        m_device->CreateTexture(256, 896, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, video.out()),
        D3D_OK)
        << "the managed texture is evicted to make room";
    // Only the target is missing from the amount, so the managed texture no longer takes any.
    EXPECT_EQ(m_device->GetAvailableTextureMem(), start - (256u * 896 * 4));
    D3D8Ref<IDirect3DTexture8> more;
    // This would need 524288 bytes, but at most 131072 are left, and the other target cannot be
    // evicted like a managed texture.
    EXPECT_EQ(m_device->CreateTexture(256, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, more.out()),
              D3DERR_OUTOFVIDEOMEMORY);
    D3D8Ref<IDirect3DVertexBuffer8> system;
    EXPECT_EQ(m_device->CreateVertexBuffer(1u << 20, 0, 0, D3DPOOL_SYSTEMMEM, system.out()), D3D_OK)
        << "system memory is not video memory";
    video.reset();
    // The full amount is back although the managed texture still exists, because it was not loaded
    // again after its eviction.
    EXPECT_EQ(m_device->GetAvailableTextureMem(), start);
}

TEST_F(D3D8DeviceTest, injectedAllocationFailuresHitTheNthAllocation)
{
    // Lets one allocation through and then fails two with the given code. The four creations below
    // meet this in order: success, two failures, success.
    D3D8_Test::failAllocations(1, 2, E_OUTOFMEMORY);
    D3D8Ref<IDirect3DVertexBuffer8> first, second;
    D3D8Ref<IDirect3DIndexBuffer8> third;
    D3D8Ref<IDirect3DSurface8> fourth;
    EXPECT_EQ(m_device->CreateVertexBuffer(16, 0, 0, D3DPOOL_DEFAULT, first.out()), D3D_OK);
    EXPECT_EQ(m_device->CreateVertexBuffer(16, 0, 0, D3DPOOL_DEFAULT, second.out()), E_OUTOFMEMORY);
    EXPECT_EQ(m_device->CreateIndexBuffer(16, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, third.out()), E_OUTOFMEMORY);
    // Success shows that the injection ends by itself after the requested number of failures.
    EXPECT_EQ(m_device->CreateImageSurface(4, 4, D3DFMT_A8R8G8B8, fourth.out()), D3D_OK);
    EXPECT_FALSE(second);

    // Skipping none, this hits the first allocation that device creation makes. The failed attempt
    // must clean up after itself, so that the same call with the same parameters can succeed next.
    D3D8_Test::failAllocations(0, 1, D3DERR_OUTOFVIDEOMEMORY);
    D3DPRESENT_PARAMETERS p = d3d8WindowedParameters(16, 16);
    D3D8Ref<IDirect3DDevice8> device;
    EXPECT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, device.out()),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, device.out()),
              D3D_OK)
        << "a second attempt succeeds";
}

// SetVertexShader takes either a shader handle or a vertex format code in the same DWORD. Format
// codes leave the lowest bit clear, so an odd handle cannot be mistaken for one. The end of the
// test passes format codes through the same call.
TEST_F(D3D8DeviceTest, shadersAreStoredUnderOddHandles)
{
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_UBYTE4),
                                 D3DVSD_END()};
    const DWORD vertexCode[] = {0xFFFE0101, 0x0000FFFF}, pixelCode[] = {0xFFFF0101, 0x0000FFFF};
    DWORD vertexShader = 0, pixelShader = 0;
    ASSERT_EQ(m_device->CreateVertexShader(declaration, vertexCode, &vertexShader, D3DUSAGE_SOFTWAREPROCESSING),
              D3D_OK);
    ASSERT_EQ(m_device->CreatePixelShader(pixelCode, &pixelShader), D3D_OK);
    EXPECT_EQ(vertexShader & 1, 1u);
    EXPECT_EQ(pixelShader & 1, 1u);
    EXPECT_NE(vertexShader, pixelShader);
    EXPECT_EQ(m_device->SetVertexShader(vertexShader), D3D_OK);
    EXPECT_EQ(m_device->SetPixelShader(pixelShader), D3D_OK);
    const float constants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // There are 96 constants, so two from 94 on fill the last places, while two from 95 on would
    // need number 96.
    EXPECT_EQ(m_device->SetVertexShaderConstant(94, constants, 2), D3D_OK);
    EXPECT_EQ(m_device->SetVertexShaderConstant(95, constants, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetPixelShaderConstant(7, constants, 1), D3D_OK);
    // The second constant starts at the fifth float, so its last component is the eighth value, 8.
    EXPECT_EQ(state().vertexShaderConstants[95][3], 8.0f);
    EXPECT_EQ(state().pixelShaderConstants[7][0], 1.0f);
    EXPECT_EQ(m_device->DeleteVertexShader(vertexShader), D3D_OK);
    EXPECT_EQ(state().vertexShader, 0u) << "deleting the current shader unsets it";
    // The handle is no longer known after the deletion and must not be accepted again.
    EXPECT_EQ(m_device->SetVertexShader(vertexShader), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->DeletePixelShader(pixelShader), D3D_OK);
    EXPECT_EQ(m_device->SetVertexShader(D3DFVF_NORMAL), D3DERR_INVALIDCALL) << "a format needs a position";
    // Accepted because the position, here with blend weights and packed matrix indices, is part of
    // the format.
    EXPECT_EQ(m_device->SetVertexShader(D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL), D3D_OK);
}
} // namespace
