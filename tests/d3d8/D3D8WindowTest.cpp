// Devices that present into a window: sizes taken from the window, the front buffer placed where the window is,
// and full-screen devices lost and regained with the window's focus.
#include "tests/d3d8/D3D8Fixture.h"

namespace {
class D3D8WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        m_liveBefore = D3D8_Test::liveObjects();
        *m_d3d.out() = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_TRUE(m_d3d);
        m_window = D3D8_Test::createWindow(10, 20, 48, 32);
        ASSERT_NE(m_window, nullptr);
    }

    void TearDown() override
    {
        m_device.reset();
        m_d3d.reset();
        D3D8_Test::destroyWindow(m_window);
        EXPECT_EQ(D3D8_Test::liveObjects(), m_liveBefore);
    }

    D3D8Ref<IDirect3D8> m_d3d;
    D3D8Ref<IDirect3DDevice8> m_device;
    HWND m_window = nullptr;
    int m_liveBefore = 0;
};

TEST_F(D3D8WindowTest, aWindowedDeviceFillsItsWindowAndShowsWhereTheWindowIs)
{
    D3DPRESENT_PARAMETERS p = d3d8WindowedParameters(0, 0);
    p.hDeviceWindow = m_window;
    ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, m_device.out()),
              D3D_OK);
    EXPECT_EQ(p.BackBufferWidth, 48u);
    EXPECT_EQ(p.BackBufferHeight, 32u);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00336699, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    D3DDISPLAYMODE mode;
    ASSERT_EQ(m_device->GetDisplayMode(&mode), D3D_OK);
    D3D8Ref<IDirect3DSurface8> front;
    ASSERT_EQ(m_device->CreateImageSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, front.out()), D3D_OK);
    ASSERT_EQ(m_device->GetFrontBuffer(front.get()), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(front->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto at = [&](UINT x, UINT y) { return static_cast<DWORD*>(locked.pBits)[y * (locked.Pitch / 4) + x]; };
    EXPECT_EQ(at(10 + 5, 20 + 5) & 0xFFFFFF, 0x336699u) << "inside the window's client area";
    EXPECT_EQ(at(5, 5) & 0xFFFFFF, 0u) << "the desktop around it is black";
    EXPECT_EQ(at(10 + 50, 20 + 5) & 0xFFFFFF, 0u);
    front->UnlockRect();

    D3D8_Test::sendFocus(m_window, false);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK) << "windowed devices are never lost";
}

TEST_F(D3D8WindowTest, aFullScreenDeviceIsLostWithItsWindowsFocus)
{
    D3DPRESENT_PARAMETERS p = d3d8WindowedParameters(640, 480);
    p.Windowed = FALSE;
    p.hDeviceWindow = m_window;
    p.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, m_device.out()),
              D3D_OK);
    D3DGAMMARAMP ramp;
    for (int i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD((255 - i) << 8);
    m_device->SetGammaRamp(D3DSGR_NO_CALIBRATION, &ramp);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FF0000, 1.0f, 0), D3D_OK);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK) << "through the gamma ramp";

    D3D8_Test::sendFocus(m_window, false);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3D8_Test::sendFocus(m_window, true);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(m_device->Reset(&p), D3D_OK);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(m_device->BeginScene(), D3D_OK);
    EXPECT_EQ(m_device->EndScene(), D3D_OK);
}
} // namespace
