// Devices that present into a window: sizes taken from the window, the front buffer placed where the window is,
// the gamma ramp applied to what the window shows, and full-screen devices lost and regained with the window's
// focus.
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

// A full-screen device's window shows each pixel of the frame through the ramp, at the frame's own size pixel for
// pixel (every pixel of a frame whose quarters differ, so that a row or column out of place shows) and stretched
// to another size (the middle of each quarter, away from the edges filtering blends).
TEST_F(D3D8WindowTest, aFullScreenFrameShowsThroughTheGammaRampAtItsOwnSizeAndStretched)
{
    constexpr int kWidth = 640, kHeight = 480, kHalfWidth = kWidth / 2, kHalfHeight = kHeight / 2;
    // A window of the mode's size, as the game makes for full screen.
    const std::unique_ptr<std::remove_pointer_t<HWND>, void (*)(HWND)> window(
        D3D8_Test::createWindow(0, 0, kWidth, kHeight), D3D8_Test::destroyWindow);
    ASSERT_TRUE(window);
    struct DeviceFirst
    {
        D3D8Ref<IDirect3DDevice8>& device;
        ~DeviceFirst() { device.reset(); }
    } releaseBeforeTheWindow{m_device};
    D3DPRESENT_PARAMETERS p = d3d8WindowedParameters(kWidth, kHeight);
    p.Windowed = FALSE;
    p.hDeviceWindow = window.get();
    p.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(
        m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, window.get(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, m_device.out()),
        D3D_OK);
    D3DGAMMARAMP ramp;
    for (int i = 0; i < 256; ++i) {
        ramp.red[i] = WORD((255 - i) * 257);
        ramp.green[i] = WORD(i / 2 * 257);
        ramp.blue[i] = WORD(std::min(255, i + 40) * 257);
    }
    m_device->SetGammaRamp(D3DSGR_NO_CALIBRATION, &ramp);
    const auto through = [](DWORD c) {
        const DWORD r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        return (255 - r) << 16 | (g / 2) << 8 | std::min<DWORD>(255, b + 40);
    };
    const DWORD colours[4] = {0x00102030, 0x00C08040, 0x0030F010, 0x00806050};
    const auto drawQuarters = [&] {
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, colours[0], 1.0f, 0), D3D_OK);
        for (int q = 1; q < 4; ++q) {
            const D3DRECT quarter{(q % 2) * kHalfWidth, (q / 2) * kHalfHeight, (q % 2) * kHalfWidth + kHalfWidth,
                                  (q / 2) * kHalfHeight + kHalfHeight};
            ASSERT_EQ(m_device->Clear(1, &quarter, D3DCLEAR_TARGET, colours[q], 1.0f, 0), D3D_OK);
        }
    };
    ASSERT_NO_FATAL_FAILURE(drawQuarters());
    // The top row and the left column of the top left quarter differ as well.
    const D3DRECT row{0, 0, kHalfWidth, 1}, column{0, 0, 1, kHalfHeight};
    ASSERT_EQ(m_device->Clear(1, &row, D3DCLEAR_TARGET, 0x00FFFFFF, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->Clear(1, &column, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0), D3D_OK);
    const auto frameAt = [&](int x, int y) {
        if (x == 0 && y < kHalfHeight)
            return DWORD{0};
        if (y == 0 && x < kHalfWidth)
            return DWORD{0x00FFFFFF};
        return colours[(x >= kHalfWidth ? 1 : 0) + (y >= kHalfHeight ? 2 : 0)];
    };

    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    UINT width = 0, height = 0;
    std::vector<DWORD> shown = D3D8_Test::windowPixels(m_device.get(), window.get(), width, height);
    ASSERT_EQ(width, UINT(kWidth));
    ASSERT_EQ(height, UINT(kHeight));
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const DWORD expected = through(frameAt(x, y));
            const DWORD got = shown[std::size_t(y) * kWidth + std::size_t(x)] & 0xFFFFFF;
            if (got != expected && wrong++ < 5)
                ADD_FAILURE() << "at (" << x << ", " << y << "): " << std::hex << got << " for " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);

    // The whole frame into the window's top left quarter, over a white frame presented whole before.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FFFFFF, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_NO_FATAL_FAILURE(drawQuarters());
    const RECT quarterOfTheWindow{0, 0, kHalfWidth, kHalfHeight};
    ASSERT_EQ(m_device->Present(nullptr, &quarterOfTheWindow, nullptr, nullptr), D3D_OK);
    shown = D3D8_Test::windowPixels(m_device.get(), window.get(), width, height);
    ASSERT_EQ(shown.size(), std::size_t(kWidth) * kHeight);
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        const int x = (q % 2) * kHalfWidth / 2 + kHalfWidth / 4, y = (q / 2) * kHalfHeight / 2 + kHalfHeight / 4;
        EXPECT_EQ(shown[std::size_t(y) * kWidth + std::size_t(x)] & 0xFFFFFF, through(colours[q]));
    }
    EXPECT_EQ(shown[std::size_t(kHeight - 10) * kWidth + kWidth - 10] & 0xFFFFFF, through(0x00FFFFFF))
        << "the rest as presented before";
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
// A repeated frame leaves the window as it is, unless something else drew into it since: the clip player shows its
// pictures in the game's window with a renderer of its own, and the game's frames after the clip must show again.
TEST_F(D3D8WindowTest, aFrameRepeatedAfterSomethingElseDrewIntoTheWindowIsShownAgain)
{
    D3DPRESENT_PARAMETERS p = d3d8WindowedParameters(0, 0);
    p.hDeviceWindow = m_window;
    ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, m_device.out()),
              D3D_OK);
    const auto present = [&] {
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00336699, 1.0f, 0), D3D_OK);
        ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    };
    const auto middle = [&] {
        UINT width = 0, height = 0;
        const std::vector<DWORD> pixels = D3D8_Test::windowPixels(m_device.get(), m_window, width, height);
        return pixels.empty() ? 0u : pixels[(height / 2) * width + width / 2] & 0xFFFFFF;
    };
    for (int frame = 0; frame < 4; ++frame)
        present();
    const std::uint64_t repeats = D3D8_Test::repeatedFrames(m_device.get());
    EXPECT_GT(repeats, 0u);
    EXPECT_EQ(middle(), 0x336699u);

    D3D8_Test::fillWindowElsewhere(m_window, 0xFF0000);
    present();
    EXPECT_EQ(D3D8_Test::repeatedFrames(m_device.get()), repeats);
    EXPECT_EQ(middle(), 0x336699u) << "the frame, not what was drawn over it";
}

} // namespace
