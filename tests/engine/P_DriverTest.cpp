/*
 * Takes P_Driver through its states, from none over inspection or initialised to an open display
 * mode and a scene, and checks what it reports along with the DRV_ calls it passes to a recording
 * plug-in. The fixture builds a P_Device and works on its first driver; tests that need other
 * adapters change RecordingConfig and build the device again. A display mode needs an initialised
 * driver and a scene needs an open mode, so most tests start with init() or openWindow(). The
 * conversion table at the end exercises the static convertTexture() and needs no device.
 */
#include "P_Driver.h"
#include "P_Buffer.h"
#include "P_Device.h"
#include "P_DisplayMode.h"
#include "P_DriverCaps.h"
#include "P_DriverException.h"
#include "P_Map.h"
#include "P_Statistics.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScratchDir.h"

#include "G_Image.h"

#include <cstring>
#include <memory>

namespace {

// The fixture owns the device and borrows the driver from it. A test that resets m_device must
// fetch its drivers again before using them.
class PDriverTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The scope is declared before the device so that the plug-in path is in force while
        // P_Device is constructed; it ends when SetUp returns.
        DriverPathScope path(RecordingEngine::pluginPath());
        m_device = std::make_unique<P_Device>();
        m_driver = m_device->getFirstDriver();
        ASSERT_NE(m_driver, nullptr);
    }
    void TearDown() override
    {
        m_device.reset();
        EngineTest::TearDown();
    }

    // Walks the driver's level list and returns nullptr for an unknown id. init(nullptr) is a
    // valid call that ends in STATE_INSPECTION, so a mistyped id shows up as the wrong state, not
    // as an exception.
    const P_Driver::P_HWAccelerationLevel* level(int id) const
    {
        for (auto* l = m_driver->getFirstHWAccelerationLevel(); l; l = m_driver->getNextHWAccelerationLevel(l)) {
            if (l->getID() == id) {
                return l;
            }
        }
        return nullptr;
    }

    // Leaves the driver in an open window mode at level 4, without multisampling. Calls made on
    // the way are logged too, so a test that compares the whole log clears it after this.
    void openWindow(int width = 640, int height = 480)
    {
        m_driver->init(level(4));
        m_driver->setWindowMode(nullptr, width, height, nullptr, false, P_DisplayMode::MULTISAMPLE_NONE, false);
    }

    std::unique_ptr<P_Device> m_device;
    P_Driver* m_driver = nullptr;
};

TEST_F(PDriverTest, probingWithoutALevelThenInitialisingWithOne)
{
    m_driver->init(nullptr);
    EXPECT_EQ(m_driver->getState(), P_Driver::STATE_INSPECTION);
    EXPECT_EQ(P_Driver::m_initializedDriver, m_driver);
    EXPECT_EQ(m_driver->getDriverCaps(), level(4)->getDriverCaps()) << "no level: the highest level's record";
    m_driver->deinit();
    EXPECT_EQ(m_driver->getState(), P_Driver::STATE_NONE);
    EXPECT_EQ(P_Driver::m_initializedDriver, nullptr);

    m_driver->init(level(3));
    EXPECT_EQ(m_driver->getState(), P_Driver::STATE_INITIALIZED);
    EXPECT_EQ(m_driver->getDriverCaps(), level(3)->getDriverCaps());
    // Only the explicit deinit() above is counted: the second init() starts from STATE_NONE and
    // has nothing to close.
    EXPECT_EQ(log().last("DRV_init")->numbers, std::vector<double>{3});
    EXPECT_EQ(log().count("DRV_deinit"), 1);
}

TEST_F(PDriverTest, aLevelOfAnotherDriverIsRefused)
{
    // The old device goes first and the adapter is added before the new one is built, so that its
    // driver list has two entries. The fixture's m_driver is not used after this.
    m_device.reset();
    RecordingConfig::current().adapters.push_back({"Other", 2, {{P_Driver::HWACCELERATION_HAL, "Other HAL"}}});
    DriverPathScope path(RecordingEngine::pluginPath());
    m_device = std::make_unique<P_Device>();
    P_Driver* first = m_device->getFirstDriver();
    P_Driver* second = m_device->getNextDriver(first);
    ASSERT_NE(second, nullptr);

    // A level belongs to the driver that listed it. The refusal names the foreign level and leaves
    // the driver in STATE_NONE, so a valid init() can follow directly.
    const std::string text =
        messageOf<P_DriverException_Failed>([&] { first->init(second->getFirstHWAccelerationLevel()); });
    EXPECT_NE(text.find("Other HAL"), std::string::npos) << text;
    EXPECT_EQ(first->getState(), P_Driver::STATE_NONE);

    first->init(first->getFirstHWAccelerationLevel());
    // Nobody calls deinit() on the first driver here; initialising the second one closes it and
    // moves m_initializedDriver over.
    second->init(second->getFirstHWAccelerationLevel());
    EXPECT_EQ(first->getState(), P_Driver::STATE_NONE) << "one initialised driver at a time";
    EXPECT_EQ(P_Driver::m_initializedDriver, second);
}

TEST_F(PDriverTest, fullScreenModeOpensOnlyWhatTheLevelLists)
{
    m_driver->init(level(4));
    // The size must match a listed mode. A refused request costs nothing but the exception: the
    // driver stays initialised and the next call can ask for another size.
    const std::string text = messageOf<P_DriverException_Failed>([&] {
        m_driver->setFullscreenMode(nullptr, 1280, 1024, 32, 2, P_DisplayMode::REFRESHRATE_DEFAULT, nullptr, false,
                                    P_DisplayMode::MULTISAMPLE_NONE, true, false);
    });
    EXPECT_NE(text.find("1280x1024"), std::string::npos) << text;
    EXPECT_EQ(m_driver->getState(), P_Driver::STATE_INITIALIZED);

    // Size is strict, but refresh rate and multisampling are wishes: 75 Hz and 8 samples are not
    // offered, so the mode opens with the default rate and no multisampling. The three frame
    // buffers are granted as asked.
    m_driver->setFullscreenMode(nullptr, 800, 600, 32, 3, 75, nullptr, false, 8, true, false);
    EXPECT_EQ(m_driver->getState(), P_Driver::STATE_DISPLAY_MODE);
    EXPECT_TRUE(m_driver->isFullscreen());
    EXPECT_EQ(m_driver->getWidth(), 800);
    EXPECT_EQ(m_driver->getHeight(), 600);
    EXPECT_EQ(m_driver->getFrameBufferCount(), 3);
    EXPECT_EQ(m_driver->getMultiSampleType(), P_DisplayMode::MULTISAMPLE_NONE) << "8 is not offered";
    EXPECT_EQ(m_driver->getRefreshRate(), P_DisplayMode::REFRESHRATE_DEFAULT) << "75 Hz is not offered";
    ASSERT_NE(m_driver->getZBufferFormat(), nullptr);
    EXPECT_EQ(m_driver->getZBufferFormat(), m_driver->getDisplayMode()->getZBufferFormat(0)) << "first depth format";
    EXPECT_EQ(log().names().back(), "DRV_setGamma") << "gamma is applied once the mode is open";
    EXPECT_EQ(log().last("DRV_setFullscreen")->text, "800x600");
}

TEST_F(PDriverTest, windowModeNeedsALevelThatRendersIntoWindows)
{
    m_device.reset();
    // levels is indexed by position, not by id: entry 1 is the level with id 4, as the caps check
    // below confirms. Level 3 keeps its ability to render into windows.
    RecordingConfig::current().adapters[0].levels[1].canRenderToWindow = false;
    DriverPathScope path(RecordingEngine::pluginPath());
    m_device = std::make_unique<P_Device>();
    m_driver = m_device->getFirstDriver();

    m_driver->init(level(4));
    EXPECT_FALSE(m_driver->getDriverCaps()->canRenderToWindow());
    messageOf<P_DriverException_Failed>(
        [&] { m_driver->setWindowMode(nullptr, 640, 480, nullptr, false, P_DisplayMode::MULTISAMPLE_NONE, false); });

    // init() may be called again on an initialised driver to change the level; no deinit() is
    // needed in between.
    m_driver->init(level(3));
    m_driver->setWindowMode(nullptr, 320, 200, nullptr, false, 4, false);
    EXPECT_FALSE(m_driver->isFullscreen());
    EXPECT_EQ(m_driver->getMultiSampleType(), 4);
    EXPECT_EQ(m_driver->getWidth(), 320);
}

TEST_F(PDriverTest, aModeTheDriverCannotOpenLeavesNoModeOpen)
{
    // The failure is limited to opening the window, so init() below still succeeds and the
    // exception comes from setWindowMode().
    RecordingConfig::current().failingOperations = {"DRV_setWindow"};
    m_driver->init(level(4));
    messageOf<P_DriverException_Failed>(
        [&] { m_driver->setWindowMode(nullptr, 640, 480, nullptr, false, P_DisplayMode::MULTISAMPLE_NONE, false); });
    EXPECT_EQ(m_driver->getState(), P_Driver::STATE_INITIALIZED);
    // The size and the display mode are taken back as well as the state, so no caller sees values
    // of a mode that never opened.
    EXPECT_EQ(m_driver->getWidth(), 0);
    EXPECT_EQ(m_driver->getDisplayMode(), nullptr);
}

TEST_F(PDriverTest, aFrameIsBracketedAndClearedInsideTheMode)
{
    // Without an open mode beginScene() throws; the driver has not even been initialised at this
    // point.
    messageOf<P_DriverException_Failed>([&] { m_driver->beginScene(); });
    openWindow();
    // Drops the calls made while opening the window, because the list of names below must match
    // exactly.
    log().clear();

    ManualClock clock;
    // The frame timer is static and here runs on a hand-driven clock. beginScene() updates it, so
    // the 0.025 seconds advanced beforehand become the frame's delta.
    P_Statistics::m_frameTimer = O_Timer(&clock);
    clock.advance(0.025);
    m_driver->beginScene();
    EXPECT_TRUE(m_driver->isInScene());
    EXPECT_FLOAT_EQ(P_Statistics::m_frameTimer.getDelta(), 0.025f);
    m_driver->clearScreen(P_Driver::CLEAR_COLOR_AND_DEPTH, G_Color(10, 20, 30, 255));
    // The rectangle is left, top, right, bottom and reaches over three edges of the 640 x 480
    // window. It is clipped to 0,400,640,480 before the driver sees it.
    m_driver->clearScreen(RECT{-10, 400, 700, 600}, G_Color(), P_Driver::CLEAR_COLOR);
    // CLEAR_NOTHING ends before the plug-in: three clear calls leave two DRV_clearBuffer entries
    // in the log.
    m_driver->clearScreen(P_Driver::CLEAR_NOTHING, G_Color());
    m_driver->endScene();
    m_driver->swapScreen();
    EXPECT_FALSE(m_driver->isInScene());
    // The timer was given the address of a local clock, so it is replaced before that clock goes
    // out of scope.
    P_Statistics::m_frameTimer = O_Timer();

    EXPECT_EQ(log().names(), (std::vector<std::string>{"DRV_beginScene", "DRV_clearBuffer", "DRV_clearBuffer",
                                                       "DRV_endScene", "DRV_swapBuffer"}));
    EXPECT_EQ(log().all("DRV_clearBuffer")[0]->text, "0,0,640,480 mode 3 colour 10,20,30,255");
    EXPECT_EQ(log().all("DRV_clearBuffer")[1]->text, "0,400,640,480 mode 2 colour 0,0,0,255") << "clipped";
    EXPECT_EQ(log().last("DRV_swapBuffer")->text, "0,0,640,480");
}

TEST_F(PDriverTest, closingTheModeReleasesTexturesFirstAndDeinitReleasesEverything)
{
    openWindow();
    P_Map map(16, 16);
    map.validate();
    ASSERT_EQ(map.getState(), P_Map::STATE_ON_DEVICE);
    log().clear();

    // Textures have to leave the device while the mode still exists, hence DRV_deallocateMap
    // before DRV_freeMode. The map itself falls back one state and keeps its converted picture.
    m_driver->restoreDisplayMode();
    EXPECT_EQ(log().names(), (std::vector<std::string>{"DRV_deallocateMap", "DRV_freeMode"}));
    EXPECT_EQ(map.getState(), P_Map::STATE_CONVERTED) << "the picture stays for the next mode";
    EXPECT_EQ(m_driver->getState(), P_Driver::STATE_INITIALIZED);

    // The driver is still initialised, so a new mode opens without another init(), and validate()
    // uploads the kept picture again.
    m_driver->setWindowMode(nullptr, 640, 480, nullptr, false, P_DisplayMode::MULTISAMPLE_NONE, false);
    map.validate();
    EXPECT_EQ(map.getState(), P_Map::STATE_ON_DEVICE);
    // Called with the mode open and a texture on the device, deinit() clears up both. The P_Map
    // object outlives this, but its driver part must be gone, since it belongs to the driver being
    // closed.
    m_driver->deinit();
    EXPECT_EQ(map.getDriverMap(), nullptr) << "the driver's part goes with the driver";
    EXPECT_EQ(P_Driver::m_initializedDriver, nullptr);
}

TEST_F(PDriverTest, screenshotsHaveTheDriverSize)
{
    openWindow(320, 240);
    m_driver->beginScene();
    m_driver->clearScreen(P_Driver::CLEAR_COLOR_AND_DEPTH, G_Color(200, 100, 50, 255));

    G_Image small(4, 4);
    m_driver->getScreenShot(small);
    EXPECT_EQ(small.getWidth(), 320) << "resized before the driver writes into it";
    // Pixel bytes are in the order blue, green, red, alpha, so index 2 is the red value 200. The
    // last pixel is read to show that the picture is filled to its far corner.
    EXPECT_EQ(small.getPixel(319, 239)[2], 200);

    const ScratchDir dir;
    const std::string file = (dir.path() / "shot0000.tga").string();
    m_driver->saveScreenShot(file.c_str());
    const G_Image saved(file.c_str());
    EXPECT_EQ(saved.getWidth(), 320);
    EXPECT_EQ(saved.getHeight(), 240);
    EXPECT_EQ(saved.getPixel(0, 0)[1], 100);
}

TEST_F(PDriverTest, gammaIsKeptAndAppliedWhileAModeIsOpen)
{
    // With no mode open the value is just stored. Opening the window applies it, and a change made
    // afterwards goes to the plug-in at once.
    m_driver->setGamma(1.5f);
    EXPECT_EQ(log().count("DRV_setGamma"), 0);
    openWindow();
    EXPECT_EQ(log().last("DRV_setGamma")->numbers, std::vector<double>{1.5});
    m_driver->setGamma(2.0f);
    EXPECT_EQ(log().last("DRV_setGamma")->numbers, std::vector<double>{2.0});
}

TEST_F(PDriverTest, renderTargetsMustBeRenderTargetMaps)
{
    openWindow();
    P_Map plain(8, 8);
    messageOf<P_DriverException_Failed>([&] { m_driver->setRenderTarget(&plain); });
    {
        // The inner block ends the target's life while it is still the current render target. Its
        // destructor must detach it, or the driver would keep a pointer to a dead map.
        P_Map target(64, 64);
        // The kind is set before setRenderTarget(), which refuses maps without one. That call also
        // validates the map, so the target is on the device without a validate() here.
        target.m_renderTargetKind = P_Map::RENDER_TARGET_COLOR_DEPTH;
        m_driver->setRenderTarget(&target);
        EXPECT_EQ(m_driver->getRenderTarget(), &target);
        EXPECT_EQ(target.getState(), P_Map::STATE_ON_DEVICE);
    }
    EXPECT_EQ(m_driver->getRenderTarget(), nullptr) << "a deleted target hands drawing back to the back buffer";
    EXPECT_EQ(log().last("DRV_setRenderTarget")->text, "back buffer");
}

// One conversion case: in and out are raw pixel values held in the low bits, whatever the pixel
// size of the two formats.
struct Conversion
{
    const char* name;
    P_TextureFormat from;
    P_TextureFormat to;
    std::uint32_t in;
    std::uint32_t out;
};

// The first number is bits per pixel, followed by the alpha, red, green and blue masks. An alpha
// mask of 0 means the format has no alpha, and converting from it yields opaque pixels.
const P_TextureFormat kARGB8888{32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF, 0, 21, 0};
const P_TextureFormat kRGB565{16, 0, 0xF800, 0x7E0, 0x1F, 0, 23, 0};
const P_TextureFormat kARGB4444{16, 0xF000, 0xF00, 0xF0, 0xF, 0, 26, 0};
const P_TextureFormat kRGB888{24, 0, 0xFF0000, 0xFF00, 0xFF, 0, 20, 0};

// In the first row red 0xFF becomes 31 and green 0x80 becomes 32, giving 0xF800 + 0x0400 = 0xFC00;
// alpha is dropped. Widening stretches to the full range: a 4-bit 0xF becomes 0xFF, not 0xF0.
const Conversion kConversions[] = {
    {"8888 to 565", kARGB8888, kRGB565, 0x80FF8000, 0xFC00},
    {"565 to 8888 is opaque", kRGB565, kARGB8888, 0xF81F, 0xFFFF00FF},
    {"8888 to 4444 keeps alpha", kARGB8888, kARGB4444, 0x80FF0000, 0x8F00},
    {"4444 to 8888 widens", kARGB4444, kARGB8888, 0xF0F0, 0xFF00FF00},
    {"24 bit to 32 bit", kRGB888, kARGB8888, 0x123456, 0xFF123456},
};

TEST(PDriverConvertTest, convertTextureMovesEachChannelBetweenMaskFormats)
{
    for (const Conversion& row : kConversions) {
        SCOPED_TRACE(row.name);
        unsigned char source[8] = {}, destination[8] = {};
        std::memcpy(source, &row.in, 4);
        std::memcpy(source + 4, &row.in, 4); // a second pixel: the pitch and pixel size are honoured
        const int sourceBytes = row.from.bitsPerPixel / 8, destinationBytes = row.to.bitsPerPixel / 8;
        // Closes the gap between the two pixels when they are narrower than four bytes: with 16
        // bits, the second moves from offset 4 to offset 2. The ranges overlap, so memmove is
        // required.
        std::memmove(source + sourceBytes, source + 4, 4);
        P_Driver::convertTexture(row.to, destination, 2 * destinationBytes, row.from, source, 2 * sourceBytes, 2, 1);
        // Both start at zero because only destinationBytes are copied in. Comparing them with
        // row.out relies on little-endian byte order, as does filling the source from row.in.
        std::uint32_t first = 0, second = 0;
        std::memcpy(&first, destination, destinationBytes);
        std::memcpy(&second, destination + destinationBytes, destinationBytes);
        EXPECT_EQ(first, row.out);
        EXPECT_EQ(second, row.out);
    }
}

} // namespace
