// The device through the engine, headless: opening window and full-screen modes, frames, clears and
// read-back, viewport, view matrix and fill mode, gamma, and a device that is lost and comes back.

#include "tests/d3d8driver/D3DDriverFixture.h"

#include "P_Camera.h"
#include "P_Scene.h"
#include "P_Statistics.h"

#include "G_Color.h"
#include "G_Image.h"
#include "tests/support/ScratchDir.h"

namespace {

class D3DDeviceTest : public D3DDriverTest
{
protected:
    // Every pixel of the front buffer has this colour (alpha aside).
    static ::testing::AssertionResult screenIs(P_Driver& driver, const G_Color& color)
    {
        // Reads what has been presented, so a frame counts only after swapScreen.
        G_Image image;
        driver.getScreenShot(image);
        // The size is checked first because the loop below trusts the image's own width and
        // height; a smaller image of the right colour would otherwise pass.
        if (image.getWidth() != driver.getWidth() || image.getHeight() != driver.getHeight()) {
            return ::testing::AssertionFailure() << "image " << image.getWidth() << "x" << image.getHeight();
        }
        // Each pixel is four bytes in the order blue, green, red, alpha. The failure message turns
        // them round to red, green, blue.
        const unsigned char* p = image.getPixels();
        for (int i = 0; i < image.getWidth() * image.getHeight(); ++i, p += 4) {
            if (p[0] != color.b || p[1] != color.g || p[2] != color.r) {
                return ::testing::AssertionFailure()
                       << "pixel " << i << " is " << int(p[2]) << "," << int(p[1]) << "," << int(p[0]);
            }
        }
        return ::testing::AssertionSuccess();
    }

    // One complete frame of a single colour. The clear must lie between beginScene and endScene,
    // and the colour reaches the front buffer with the swap.
    static void frame(P_Driver& driver, const G_Color& color)
    {
        driver.beginScene();
        driver.clearScreen(P_Driver::CLEAR_COLOR_AND_DEPTH, color);
        driver.endScene();
        driver.swapScreen();
    }

    P_D3D& openFullscreen()
    {
        load();
        P_D3D* driver = firstDriver();
        driver->init(level(*driver, P_Driver::HWACCELERATION_HAL_TNL));
        m_window = D3D8_Test::createWindow(0, 0, 640, 480);
        // The 2 counts the front buffer as well, so Direct3D is asked for one back buffer.
        driver->setFullscreenMode(m_window, 640, 480, 32, 2, P_DisplayMode::REFRESHRATE_DEFAULT, nullptr, false,
                                  P_DisplayMode::MULTISAMPLE_NONE, false, false);
        return *driver;
    }
};

TEST_F(D3DDeviceTest, windowModeFramesClearPresentAndReadBack)
{
    P_D3D& driver = openWindow();
    ASSERT_NE(driver.getD3DDevice(), nullptr);
    EXPECT_TRUE(driver.getPresentParameters().Windowed);
    EXPECT_EQ(driver.getPresentParameters().BackBufferWidth, 640u);
    EXPECT_EQ(driver.getPresentParameters().AutoDepthStencilFormat, D3DFMT_D24S8);

    const G_Color color(200, 40, 90, 255);
    driver.beginScene();
    driver.clearScreen(P_Driver::CLEAR_COLOR_AND_DEPTH, color);
    G_Image back;
    // Taken inside the scene, before the swap, so it shows the clear itself and not the presented
    // result.
    driver.getBackBufferImage(back);
    ASSERT_EQ(back.getWidth(), 640);
    // The bottom right pixel, number 479 * 640 + 639 = 307199 of 307200; offset 2 is its red byte.
    // A clear that stopped short would miss it.
    EXPECT_EQ(back.getPixels()[(479 * 640 + 639) * 4 + 2], 200);
    EXPECT_EQ(back.getPixels()[(479 * 640 + 639) * 4 + 1], 40);
    EXPECT_EQ(back.getPixels()[(479 * 640 + 639) * 4 + 3], 255) << "the back buffer has no alpha";
    driver.endScene();
    driver.swapScreen();
    EXPECT_TRUE(screenIs(driver, color));
    // A second colour shows that the swap really replaces the front buffer and that the first
    // read-back was not simply kept.
    frame(driver, G_Color(5, 6, 7, 255));
    EXPECT_TRUE(screenIs(driver, G_Color(5, 6, 7, 255)));

    ScratchDir folder;
    const std::string file = (folder.path() / "shot.tga").string();
    driver.saveScreenShot(file.c_str());
    G_Image saved(file.c_str());
    EXPECT_EQ(saved.getWidth(), 640);
    EXPECT_EQ(saved.getHeight(), 480);
    // The first pixel's red byte, from the colour of the last frame, after a round trip through
    // the file.
    EXPECT_EQ(saved.getPixels()[2], 5);
}

TEST_F(D3DDeviceTest, theDeviceStartsFromTheDrawingDefaults)
{
    P_D3D& driver = openWindow();
    // Read from the device and not from the driver's cache, so each value has really been sent.
    // Direct3D itself starts with lighting and culling on, dithering and normalizing off, and an
    // alpha test that lets everything pass.
    const D3D8_DeviceState& state = deviceState(driver);
    EXPECT_EQ(state.renderStates[D3DRS_ZENABLE], DWORD(D3DZB_TRUE)) << "the stand-in has no w-buffer";
    EXPECT_EQ(state.renderStates[D3DRS_ZFUNC], DWORD(D3DCMP_LESSEQUAL));
    EXPECT_EQ(state.renderStates[D3DRS_ALPHAFUNC], DWORD(D3DCMP_GREATEREQUAL));
    EXPECT_EQ(state.renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_NONE));
    EXPECT_EQ(state.renderStates[D3DRS_LIGHTING], 0u);
    EXPECT_EQ(state.renderStates[D3DRS_NORMALIZENORMALS], 1u);
    EXPECT_EQ(state.renderStates[D3DRS_DITHERENABLE], 1u);
    // Stage 7 is the last of Direct3D 8's eight texture stages, so it shows that the set-up loop
    // reaches the end.
    EXPECT_EQ(state.stageStates[7][D3DTSS_MAXANISOTROPY], 8u);
    EXPECT_EQ(state.viewport.Width, 640u);
    EXPECT_EQ(state.viewport.Height, 480u);
}

struct ClearCase
{
    P_Driver::ClearingMode mode;
    D3DFORMAT depth;
    DWORD flags; // of the Clear the device got; 0 when none
};

class D3DClearTable : public D3DDeviceTest, public ::testing::WithParamInterface<ClearCase>
{
};

// A Direct3D clear that names the stencil fails on a depth format without one. The driver must
// therefore add D3DCLEAR_STENCIL for D24S8 and leave it out for D16, whichever mode asks for
// depth.
TEST_P(D3DClearTable, clearsWhatTheModeNamesWithStencilOnlyWhereTheDepthFormatHasIt)
{
    load();
    P_D3D* driver = firstDriver();
    const auto* tnl = level(*driver, P_Driver::HWACCELERATION_HAL_TNL);
    const P_DisplayMode* window = tnl->getDriverCaps()->getWindowMode();
    // setWindowMode takes a pointer to one of the formats listed in the driver's capabilities, so
    // the wanted one is looked up there by its Direct3D number.
    const P_ZBufferFormat* depth = nullptr;
    for (int i = 0; i < window->getZBufferFormatCount(); ++i) {
        if (window->getZBufferFormat(i)->deviceFormat == std::uint32_t(GetParam().depth)) {
            depth = window->getZBufferFormat(i);
        }
    }
    // Stops here if the window mode does not offer the format; a null pointer is also a valid
    // argument below and would test some other format unnoticed.
    ASSERT_NE(depth, nullptr);
    P_D3D& opened = *driver;
    opened.init(tnl);
    m_window = D3D8_Test::createWindow(0, 0, 640, 480);
    opened.setWindowMode(m_window, 640, 480, depth, false, P_DisplayMode::MULTISAMPLE_NONE, false);

    opened.beginScene();
    opened.clearScreen(GetParam().mode, G_Color(1, 2, 3, 255));
    opened.endScene();
    EXPECT_EQ(deviceState(opened).lastClearFlags, GetParam().flags);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, D3DClearTable,
    ::testing::Values(ClearCase{P_Driver::CLEAR_NOTHING, D3DFMT_D24S8, 0},
                      ClearCase{P_Driver::CLEAR_DEPTH, D3DFMT_D24S8, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL},
                      ClearCase{P_Driver::CLEAR_COLOR, D3DFMT_D24S8, D3DCLEAR_TARGET},
                      ClearCase{P_Driver::CLEAR_COLOR_AND_DEPTH, D3DFMT_D24S8,
                                D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL},
                      ClearCase{P_Driver::CLEAR_DEPTH, D3DFMT_D16, D3DCLEAR_ZBUFFER},
                      ClearCase{P_Driver::CLEAR_COLOR_AND_DEPTH, D3DFMT_D16, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER}));

TEST_F(D3DDeviceTest, viewportViewMatrixAndFillModeReachTheDevice)
{
    P_D3D& driver = openWindow();
    driver.beginScene();
    // The rectangle gives left, top, right and bottom, so the viewport becomes 110 - 10 = 100 wide
    // and 220 - 20 = 200 high. Clearing a rectangle thus changes the viewport and leaves it
    // changed.
    driver.clearScreen(RECT{10, 20, 110, 220}, G_Color(0, 0, 0, 255), P_Driver::CLEAR_COLOR);
    const D3DVIEWPORT8& viewport = deviceState(driver).viewport;
    EXPECT_EQ(viewport.X, 10u);
    EXPECT_EQ(viewport.Y, 20u);
    EXPECT_EQ(viewport.Width, 100u);
    EXPECT_EQ(viewport.Height, 200u);

    m_device->getFirstCPUDriver()->init();
    P_Scene scene;
    P_Camera camera;
    camera.setPosition(1.0f, 2.0f, 3.0f);
    camera.setViewport(0, 0, 320, 240);
    scene.render(&camera);
    driver.endScene();
    // Rendering the scene replaced the viewport left by the clear with the camera's own.
    EXPECT_EQ(deviceState(driver).viewport.Width, 320u);
    const D3DMATRIX& view = deviceState(driver).view;
    // The view matrix moves the world against the camera, so a camera at (1, 2, 3) gives -1, -2,
    // -3. Direct3D multiplies row vectors, which puts the translation in the fourth row; _14 and
    // _44 would expose a transposed matrix.
    EXPECT_FLOAT_EQ(view._41, -1.0f);
    EXPECT_FLOAT_EQ(view._42, -2.0f);
    EXPECT_FLOAT_EQ(view._43, -3.0f);
    EXPECT_FLOAT_EQ(view._11, 1.0f);
    EXPECT_FLOAT_EQ(view._14, 0.0f);
    EXPECT_FLOAT_EQ(view._44, 1.0f);

    // Wireframe also switches the depth test off, and going back to solid switches it on again, so
    // this call owns D3DRS_ZENABLE as well as the fill mode.
    driver.setFillMode(false);
    EXPECT_EQ(deviceState(driver).renderStates[D3DRS_FILLMODE], DWORD(D3DFILL_WIREFRAME));
    EXPECT_EQ(deviceState(driver).renderStates[D3DRS_ZENABLE], DWORD(D3DZB_FALSE));
    driver.setFillMode(true);
    EXPECT_EQ(deviceState(driver).renderStates[D3DRS_FILLMODE], DWORD(D3DFILL_SOLID));
    EXPECT_EQ(deviceState(driver).renderStates[D3DRS_ZENABLE], DWORD(D3DZB_TRUE));
}

TEST_F(D3DDeviceTest, resettingTheDriverRebuildsItsBuffersAndForgetsTheCache)
{
    P_D3D& driver = openWindow();
    driver.setRenderState(D3DRS_ALPHAREF, 5);
    driver.resetDevice();
    ASSERT_NE(driver.getD3DDevice(), nullptr);
    // Reset after resetDevice, so that the state calls made while rebuilding are not counted.
    P_Statistics::reset();
    driver.setRenderState(D3DRS_ALPHAREF, 5);
    // The value is the same as before the reset. A cache that still remembered 5 would skip the
    // call and leave the count at 0.
    EXPECT_EQ(P_Statistics::sm_iNumSetRenderStateCalls, 1);
    frame(driver, G_Color(3, 4, 5, 255));
    EXPECT_TRUE(screenIs(driver, G_Color(3, 4, 5, 255)));
}

TEST_F(D3DDeviceTest, aClosedModeOpensAgain)
{
    P_D3D& driver = openWindow();
    frame(driver, G_Color(10, 10, 10, 255));
    // Closes the device but keeps the driver initialized, so setWindowMode can follow without
    // another init, even with another size.
    driver.restoreDisplayMode();
    EXPECT_EQ(driver.getD3DDevice(), nullptr);
    driver.setWindowMode(m_window, 320, 240, nullptr, false, P_DisplayMode::MULTISAMPLE_NONE, false);
    frame(driver, G_Color(20, 30, 40, 255));
    EXPECT_TRUE(screenIs(driver, G_Color(20, 30, 40, 255)));
}

TEST_F(D3DDeviceTest, aWindowPartlyOffTheDesktopReadsBackBlackOutside)
{
    load();
    P_D3D& driver = *firstDriver();
    driver.init(level(driver, P_Driver::HWACCELERATION_HAL_TNL));
    // The window starts 100 pixels left of the desktop, so columns 0 to 99 have no screen behind
    // them and column 100 lies at desktop x 0.
    m_window = D3D8_Test::createWindow(-100, 0, 640, 480);
    driver.setWindowMode(m_window, 640, 480, nullptr, false, P_DisplayMode::MULTISAMPLE_NONE, false);
    frame(driver, G_Color(255, 255, 255, 255));
    G_Image image;
    driver.getScreenShot(image);
    const unsigned char* row = image.getPixels();
    EXPECT_EQ(row[(99 * 4) + 2], 0) << "left of the desktop";
    EXPECT_EQ(row[(100 * 4) + 2], 255);
    EXPECT_EQ(row[(639 * 4) + 2], 255);
}

TEST_F(D3DDeviceTest, fullScreenRetriesOnceWhenVideoMemoryRunsOut)
{
    load();
    P_D3D& driver = *firstDriver();
    driver.init(level(driver, P_Driver::HWACCELERATION_HAL_TNL));
    m_window = D3D8_Test::createWindow(0, 0, 640, 480);
    // Only the first allocation fails, so the single retry succeeds and the mode opens as if
    // nothing had happened.
    D3D8_Test::failAllocations(0, 1, D3DERR_OUTOFVIDEOMEMORY);
    driver.setFullscreenMode(m_window, 640, 480, 32, 2, 60, nullptr, true, P_DisplayMode::MULTISAMPLE_NONE, true, true);
    ASSERT_NE(driver.getD3DDevice(), nullptr);
    const D3DPRESENT_PARAMETERS& p = driver.getPresentParameters();
    EXPECT_FALSE(p.Windowed);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(p.BackBufferCount, 1u);
    EXPECT_EQ(p.FullScreen_RefreshRateInHz, 60u);
    EXPECT_EQ(p.FullScreen_PresentationInterval, D3DPRESENT_INTERVAL_ONE);
    EXPECT_EQ(p.Flags, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
    EXPECT_FALSE(driver.isWBufferRequested()) << "the device has no w-buffer";
    frame(driver, G_Color(9, 8, 7, 255));
    EXPECT_TRUE(screenIs(driver, G_Color(9, 8, 7, 255)));

    // Closes the mode so that the second attempt has to create the device again. This time two
    // allocations fail, which uses up the one retry and makes the error reach the caller.
    driver.restoreDisplayMode();
    D3D8_Test::failAllocations(0, 2, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(messageOf<P_DriverException_OutOfVideoMemory>([&] {
                  driver.setFullscreenMode(m_window, 640, 480, 32, 2, P_DisplayMode::REFRESHRATE_DEFAULT, nullptr,
                                           false, P_DisplayMode::MULTISAMPLE_NONE, false, false);
              }),
              "Out of video memory when creating the D3D device and opening a display mode");
    EXPECT_EQ(driver.getD3DDevice(), nullptr);
    // Nothing in this test empties the log between the two openings, so a count of 1 also shows
    // that the recovered opening did not report this error.
    EXPECT_EQ(linesContaining("P_D3D::DRV_setFullscreen - Out of video memory when creating the D3D device and "
                              "opening a display mode\n"),
              1);
}

TEST_F(D3DDeviceTest, aDesktopThatCannotBeARenderTargetRefusesWindowModes)
{
    load();
    P_D3D& driver = *firstDriver();
    driver.init(level(driver, P_Driver::HWACCELERATION_HAL_TNL));
    m_window = D3D8_Test::createWindow(0, 0, 640, 480);
    // Refused after init, so the driver is already initialized when the refusal meets it in
    // setWindowMode.
    D3D8_Test::refuseRenderTargetFormat(D3DFMT_X8R8G8B8);
    EXPECT_EQ(messageOf<P_DriverException_DirectDrawError>([&] {
                  driver.setWindowMode(m_window, 640, 480, nullptr, false, P_DisplayMode::MULTISAMPLE_NONE, false);
              }),
              "setWindow - display mode not supported : D3DERR_NOTAVAILABLE");
    EXPECT_EQ(driver.getD3DDevice(), nullptr);
    // The failed mode leaves the driver initialized and not half open.
    EXPECT_EQ(driver.getState(), P_Driver::STATE_INITIALIZED);
}

TEST_F(D3DDeviceTest, aLostDeviceSkipsFramesQuietlyAndIsResetWhenItCanBe)
{
    P_D3D& driver = openFullscreen();
    driver.setRenderState(D3DRS_ALPHAREF, 77);
    frame(driver, G_Color(50, 60, 70, 255));

    D3D8_Test::loseDevice(driver.getD3DDevice());
    verboseLines().clear();
    frame(driver, G_Color(1, 1, 1, 255));
    // The comparison covers the whole log of the frame: beginning, clearing and ending the scene
    // stay silent on a lost device, and the swap alone reports it, once.
    EXPECT_EQ(verboseLines(), (std::vector<std::string>{"P_D3D::swapBuffer - device temporarily lost\n"}));

    D3D8_Test::regainDevice(driver.getD3DDevice());
    // The first frame after the device can be reset must already be visible, so the reset has to
    // come before that frame's clear and not at its end.
    frame(driver, G_Color(90, 80, 70, 255));
    EXPECT_TRUE(screenIs(driver, G_Color(90, 80, 70, 255)));
    EXPECT_EQ(deviceState(driver).renderStates[D3DRS_ALPHAREF], 0u) << "the reset brought the device's defaults";
    // A Direct3D reset drops all render states. If the driver's cache still held 77, this call
    // would be skipped and the device would stay at 0.
    driver.setRenderState(D3DRS_ALPHAREF, 77);
    EXPECT_EQ(deviceState(driver).renderStates[D3DRS_ALPHAREF], 77u) << "the cache forgot the old value";
}

TEST_F(D3DDeviceTest, gammaRampFollowsTheGammaValue)
{
    P_D3D& driver = openFullscreen();
    driver.setGamma(1.0f);
    // A reference into the device's state, so it shows the ramp of each later setGamma call too.
    const D3DGAMMARAMP& ramp = deviceState(driver).gammaRamp;
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(ramp.red[i], WORD(i << 8)) << i;
        ASSERT_EQ(ramp.blue[i], WORD(i << 8)) << i;
    }
    driver.setGamma(2.0f);
    // The entry is 255 * (128 / 255) ^ (1 / 2), about 180.7, rounded to 181 and moved into the
    // high byte of the 16-bit value.
    EXPECT_EQ(ramp.green[128], WORD(181 << 8));
    EXPECT_EQ(ramp.red[255], WORD(255 << 8));
    driver.setGamma(-1.0f);
    // With gamma -1 the exponent is negative and 0 raised to it is infinite. Converting that to an
    // integer has no defined result in C++, so the entry must be limited to 255 first.
    EXPECT_EQ(ramp.red[0], WORD(255 << 8)) << "clamped, not undefined";
}

TEST_F(D3DDeviceTest, withoutGammaControlTheRampIsLeftAlone)
{
    // The capability bit is removed before the driver is loaded, because the driver reads the
    // capabilities while opening.
    D3D8_Test::setCapsAdjuster([](D3DCAPS8& caps, UINT) { caps.Caps2 &= ~D3DCAPS2_FULLSCREENGAMMA; });
    P_D3D& driver = openFullscreen();
    EXPECT_FALSE(driver.getDriverCaps()->m_gammaControl);
    driver.setGamma(2.0f);
    // 128 * 257 repeats the byte 128 in both halves, which is the ramp the device started with.
    // The driver's own formula would give 181 << 8 here, and 128 << 8 even for gamma 1, so any
    // write by the driver would show.
    EXPECT_EQ(deviceState(driver).gammaRamp.red[128], WORD(128 * 257));
}

} // namespace
