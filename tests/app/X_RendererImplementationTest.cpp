/*
 * Drives X_RendererImplementation with a recording driver and checks what reaches that driver, the
 * engine's global values and the stored profile. The main fixture creates the renderer on first
 * use, so a test can change the recording configuration or profile beforehand; most tests then
 * select the platform, open a display mode and read the log. Log, configuration, statistics and
 * verbose lines are shared by the whole program, so they are reset around or within the tests. The
 * remaining tests need no renderer: they check map scaling and the detail settings through their
 * own functions and globals.
 */
#include "app/X_RendererImplementation.h"

#include "app/Duskfall_FrameTimeRing.h"
#include "settings/Duskfall_AdvancedSettings.h"
#include "settings/Duskfall_DecalConfig.h"
#include "settings/Duskfall_DetailSettings.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "settings/Duskfall_ProjectileConfig.h"

#include "P_CPUDriver.h"
#include "P_Camera.h"
#include "P_Device.h"
#include "P_Driver.h"
#include "P_DriverException.h"
#include "P_LODObject.h"
#include "P_Light.h"
#include "P_Map.h"
#include "P_Scene.h"
#include "P_Statistics.h"

#include "G_Color.h"
#include "G_Image.h"
#include "O_File.h"
#include "O_Script.h"
#include "O_System.h"

#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/settings/GlobalConfigText.h"
#include "tests/support/AppProfileFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace fs = std::filesystem;

// The verbose callback receives just the text and no pointer to a test, so the lines gather in a
// global that SetUp empties.
std::vector<std::string> verboseLines;
void collectVerbose(const char* text)
{
    verboseLines.emplace_back(text);
}

// Owns the renderer and the engine objects that depend on it, and puts its own verbose callback in
// place for the length of a test.
class XRendererImplementationTest : public AppProfileFixture
{
protected:
    void SetUp() override
    {
        RecordingConfig::reset();
        RecordingLog::instance().clear();
        verboseLines.clear();
        m_previousVerbose = Sys.setVerboseCallback(collectVerbose);
    }
    void TearDown() override
    {
        // Released here and not left to the member destructors, so that the renderer goes while
        // the verbose callback and the recording configuration are still in place. Scene and
        // camera come first because the renderer owns their device.
        m_scene.reset();
        m_camera.reset();
        m_renderer.reset();
        Sys.setVerboseCallback(m_previousVerbose);
        RecordingConfig::reset();
    }

    // Creates the renderer at the first call and hands out the same one afterwards. After a test
    // resets m_renderer, another call would build a new one.
    X_RendererImplementation& renderer()
    {
        if (!m_renderer) {
            // The plugin path has to be in force while the constructor runs; the scope ends with
            // this block.
            const DriverPathScope path(RecordingEngine::pluginPath());
            m_renderer = std::make_unique<X_RendererImplementation>(nullptr);
            // Attached before a platform can be selected, because loading the video settings sets
            // the ring's capacity.
            m_renderer->setFrameTimeRing(&m_ring);
        }
        return *m_renderer;
    }
    // The recording adapter at hardware transform and lighting, the recording CPU driver, a log to read from.
    X_RendererImplementation& selected()
    {
        renderer().selectPlatform("Recording Adapter", 1, P_Driver::HWACCELERATION_HAL_TNL);
        // Drops the calls made by the selection itself, so a test counts from zero.
        log().clear();
        return *m_renderer;
    }
    RecordingLog& log() { return RecordingLog::instance(); }
    bool verboseMentions(const std::string& fragment) const
    {
        for (const std::string& line : verboseLines) {
            if (line.find(fragment) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // A scene with a camera and nothing else to draw.
    void makeScene()
    {
        m_scene = std::make_unique<P_Scene>();
        m_camera = std::make_unique<P_Camera>();
        m_camera->addTo(m_scene.get());
    }
    std::vector<double> clearModes() const
    {
        std::vector<double> modes;
        for (const RecordedCall* call : RecordingLog::instance().all("DRV_clearBuffer")) {
            // The fifth recorded number is the clear mode: 1 for depth, 2 for colour, 3 for both.
            modes.push_back(call->numbers[4]);
        }
        return modes;
    }

    // Declared ahead of m_renderer, which keeps a pointer to it, so the ring is destroyed after
    // the renderer.
    Duskfall_FrameTimeRing m_ring;
    std::unique_ptr<X_RendererImplementation> m_renderer;
    // Engine objects go before the device that the renderer owns.
    std::unique_ptr<P_Camera> m_camera;
    std::unique_ptr<P_Scene> m_scene;
    O_System::VerboseCallback m_previousVerbose = nullptr;
};

TEST_F(XRendererImplementationTest, selectPlatformInitialisesTheChosenDriverLevelAndCPUDriver)
{
    // A value other than 8 to start from, so the 8 expected below must come from the selection.
    P_VirtualLight::setMaximumLightsPerObject(3);
    renderer().selectPlatform("Recording Adapter", 1, P_Driver::HWACCELERATION_HAL);
    P_Driver* driver = renderer().getDevice()->getFirstDriver();
    ASSERT_EQ(P_Driver::m_initializedDriver, driver);
    EXPECT_EQ(driver->getHWAccelerationLevel()->getID(), P_Driver::HWACCELERATION_HAL);
    EXPECT_EQ(P_CPUDriver::getInitializedCPUDriver(), renderer().getDevice()->getFirstCPUDriver());
    EXPECT_EQ(P_VirtualLight::getMaximumLightsPerObject(), 8);
    // With nothing stored the gamma setting is 0.3, and the driver receives 0.3 * 2.8 + 0.2 =
    // 1.04.
    EXPECT_FLOAT_EQ(driver->getGamma(), 0.3f * 2.8f + 0.2f) << "the video settings are loaded";
}

TEST_F(XRendererImplementationTest, aRequestTheEngineCannotMeetIsPlatformNotSelected)
{
    struct Request
    {
        const char* name;
        const char* driver;
        int cpuDriver;
        int level;
    };
    // The first four requests each spoil one field and keep the others usable, so each refusal has
    // one cause. The last is what an empty profile would ask for.
    const Request requests[] = {
        {"unknown CPU driver", "Recording Adapter", 4, 4},
        {"driver name in another case", "recording adapter", 1, 4},
        {"unknown driver", "Other Adapter", 1, 4},
        {"level the driver lacks", "Recording Adapter", 1, 5},
        {"nothing stored", "", -1, -1},
    };
    for (const Request& r : requests) {
        SCOPED_TRACE(r.name);
        try {
            // The same renderer serves each request, so a refused selection must leave it able to
            // take the next.
            renderer().selectPlatform(r.driver, r.cpuDriver, r.level);
            // Reached when nothing was thrown. The exception is thrown as a pointer, so it must be
            // caught as one.
            ADD_FAILURE() << "selected";
        } catch (X_RendererImplementationException_PlatformNotSelected* e) {
            EXPECT_STREQ(e->getErrorMessage(), "Platform not selected. See settings.");
        }
        EXPECT_EQ(P_Driver::m_initializedDriver, nullptr);
    }
    // Without a selected platform a frame cannot begin either, and the same exception type says
    // so.
    EXPECT_THROW(renderer().beginScene(), X_RendererImplementationException_PlatformNotSelected*);
}

TEST_F(XRendererImplementationTest, aFrameClearsFirstInFullThenDepthOnlyThenAsAskedAndSwaps)
{
    makeScene();
    selected().setWindowMode(640, 480, 0);
    // A stale value, so that the zero below proves beginScene() resets the statistics.
    P_Statistics::m_polygonsRendered = 99;
    const G_Color blue(0, 0, 255, 255);

    ASSERT_TRUE(renderer().beginScene());
    EXPECT_EQ(P_Statistics::m_polygonsRendered, 0) << "the frame's statistics start at zero";
    EXPECT_TRUE(renderer().isInScene());
    // With true the renderer picks the clear itself, in full for the first scene of a frame; with
    // false it uses the mode passed in.
    renderer().renderScene(m_scene.get(), m_camera.get(), true, 3, blue);
    renderer().renderScene(m_scene.get(), m_camera.get(), true, 3, blue);
    renderer().renderScene(m_scene.get(), m_camera.get(), false, P_Driver::CLEAR_COLOR, blue);
    renderer().endScene();
    EXPECT_FALSE(renderer().isInScene());

    // The first scene clears with 3. The second also passes 3 but gets 1, depth alone, so the
    // first one's picture stays. The third passes false and gets the 2 it asked for.
    EXPECT_EQ(clearModes(), (std::vector<double>{3, 1, 2}));
    EXPECT_EQ(log().count("DRV_setViewport"), 3) << "each call renders the scene";
    EXPECT_LT(log().indexOf("DRV_beginScene"), log().indexOf("DRV_clearBuffer"));
    EXPECT_LT(log().indexOf("DRV_endScene"), log().indexOf("DRV_swapBuffer"));

    log().clear();
    renderer().beginScene();
    renderer().renderScene(m_scene.get(), m_camera.get(), false, P_Driver::CLEAR_DEPTH, blue);
    renderer().renderScene(m_scene.get(), m_camera.get(), true, 3, blue);
    renderer().endScene();
    // Here the first scene asks for depth alone, and the second, though left to the renderer, gets
    // 1 and not 3: a full clear would wipe what the first one drew.
    EXPECT_EQ(clearModes(), (std::vector<double>{1, 1})) << "a clear as asked counts as the frame's first";
}

TEST_F(XRendererImplementationTest, aWindowTheDriverCannotDrawIntoShowsTheErrorTextAndRendersNothing)
{
    // Changed before the first call of renderer(), so the renderer is created with this limit
    // already in place.
    RecordingConfig::current().adapters[0].levels[1].canRenderToWindow = false;
    makeScene();
    selected();
    // The failure is thrown to the caller and also kept as text, which renderScene() shows from
    // then on.
    EXPECT_THROW(renderer().setWindowMode(640, 480, 0), P_DriverException_Failed*);
    EXPECT_FALSE(renderer().isDisplayModeSet());
    EXPECT_NE(renderer().getGdiText().find("cannot render into a window"), std::string::npos);
    log().clear();
    // Nothing is drawn through the driver; the error text is shown (once) instead.
    renderer().renderScene(m_scene.get(), m_camera.get(), true, 3, G_Color());
    renderer().renderScene(m_scene.get(), m_camera.get(), true, 3, G_Color());
    EXPECT_EQ(log().count("DRV_clearBuffer"), 0);
    EXPECT_EQ(log().count("DRV_setViewport"), 0);
    // Two scenes were asked for but one line is expected: repeating the text each frame would
    // flood the output.
    EXPECT_EQ(std::count_if(verboseLines.begin(), verboseLines.end(),
                            [](const std::string& l) { return l.find("cannot render into a window") != l.npos; }),
              1);
}

TEST_F(XRendererImplementationTest, displayModesAreOpenedOnlyWhenTheyChange)
{
    selected().setWindowMode(800, 600, 0);
    renderer().setWindowMode(800, 600, 0);
    EXPECT_EQ(log().count("DRV_setWindow"), 1) << "the same window size again";
    EXPECT_TRUE(renderer().isDisplayModeSet());
    EXPECT_FALSE(renderer().isFullscreen());

    // Restoring also forgets the remembered size; otherwise the next request for 800 x 600 would
    // be taken as unchanged and open nothing.
    renderer().restoreDisplayMode();
    EXPECT_FALSE(renderer().isDisplayModeSet());
    renderer().setWindowMode(800, 600, 0);
    EXPECT_EQ(log().count("DRV_setWindow"), 2) << "after restoring, the same size must open a mode again";

    renderer().setFullscreenMode(1024, 768, 32, 3, 0);
    // Differs from the open mode in size, buffers and the last argument, and is still ignored
    // because full screen is already on.
    renderer().setFullscreenMode(640, 480, 32, 2, 4);
    ASSERT_EQ(log().count("DRV_setFullscreen"), 1) << "a second full-screen request keeps the mode";
    EXPECT_TRUE(renderer().isFullscreen());
    // The record holds width, height, buffer count, multisampling and refresh rate; the colour
    // depth of 32 is not among the numbers.
    const std::vector<double> fullscreen = log().last("DRV_setFullscreen")->numbers;
    EXPECT_EQ(fullscreen,
              (std::vector<double>{1024, 768, 3, P_DisplayMode::MULTISAMPLE_NONE, P_DisplayMode::REFRESHRATE_DEFAULT}));

    // The size equals that of the last window, but full screen came in between, so the window must
    // be opened again.
    renderer().setWindowMode(800, 600, 0);
    EXPECT_EQ(log().count("DRV_setWindow"), 3) << "leaving full screen for the old window size";

    renderer().restoreDisplayMode();
    renderer().setFullscreenMode(640, 480, 32, 1, 0);
    // One buffer was asked for and two arrive; the earlier request for three was passed on as
    // three.
    EXPECT_EQ(log().last("DRV_setFullscreen")->numbers[2], 2) << "anything but triple buffering is double";
}

TEST_F(XRendererImplementationTest, driversAreDeinitialisedOnceAndTheSettingsSaved)
{
    selected().setWindowMode(640, 480, 0);
    renderer().deinitDrivers();
    // The second call must find nothing left to do, and so must the destructor run by the reset
    // below; the log outlives the renderer and counts one deinit for all three.
    renderer().deinitDrivers();
    EXPECT_EQ(P_Driver::m_initializedDriver, nullptr);
    EXPECT_EQ(P_CPUDriver::getInitializedCPUDriver(), nullptr);
    EXPECT_FALSE(renderer().isDisplayModeSet());
    m_renderer.reset();
    EXPECT_EQ(log().count("DRV_deinit"), 1);
    EXPECT_EQ(m_app.GetProfileInt("Video Settings", "Video Settings Version", 0), 1u);
}

TEST_F(XRendererImplementationTest, screenshotsAreNumberedTGAFilesOfTheFrameSizeInTheScreenshotsFolder)
{
    const ScratchDir root;
    // The screenshots folder is relative to the current directory, so the test moves into a
    // scratch folder to keep its files there.
    const O_FileDirectoryChange inside(root.path().c_str());
    selected().setWindowMode(320, 240, 0);
    renderer().saveScreenShot();
    renderer().saveScreenShot();

    // The second picture takes the next number and does not overwrite the first.
    for (const char* name : {"screenshots/shot0000.tga", "screenshots/shot0001.tga"}) {
        SCOPED_TRACE(name);
        const fs::path file = root.path() / name;
        ASSERT_TRUE(fs::exists(file));
        const G_Image image(file.c_str());
        EXPECT_EQ(image.getWidth(), 320);
        EXPECT_EQ(image.getHeight(), 240);
    }
    EXPECT_TRUE(verboseMentions("shot0001.tga"));

    // The same grab without a file: the image passed in takes on the frame's size.
    G_Image grab;
    renderer().getScreenShot(grab);
    EXPECT_EQ(grab.getWidth(), 320);
    EXPECT_EQ(grab.getHeight(), 240);
}

TEST_F(XRendererImplementationTest, aScreenshotThatCannotBeTakenIsReportedNotThrown)
{
    const ScratchDir root;
    const O_FileDirectoryChange inside(root.path().c_str());
    // Two stages can be lacking, the platform and then the display mode. Neither may let an
    // exception escape, since a missing picture is no reason to stop the program.
    EXPECT_NO_THROW(renderer().saveScreenShot()) << "no platform selected";
    selected();
    EXPECT_NO_THROW(renderer().saveScreenShot()) << "no display mode";
    EXPECT_TRUE(verboseMentions("Screenshot not saved"));
    EXPECT_FALSE(fs::exists(root.path() / "screenshots" / "shot0000.tga"));
}

TEST_F(XRendererImplementationTest, screenshotsGoToTheUserDataFolderWhereTheProgramFolderTakesNone)
{
    const ScratchDir root;
    // A plain file of that name keeps the folder from being created, which stands in for a program
    // folder that cannot be written to.
    root.write("screenshots", "a file where the folder would be");
    const ScratchDir dataHome;
    // Points the user data folder at a scratch folder, so that the fallback does not write into
    // the real one.
    const ScopedEnvironment xdg("XDG_DATA_HOME", dataHome.path().c_str());
    const O_FileDirectoryChange inside(root.path().c_str());
    selected().setWindowMode(64, 32, 0);
    renderer().saveScreenShot();
    EXPECT_TRUE(fs::exists(dataHome.path() / "duskfall" / "screenshots" / "shot0000.tga"));
}

TEST_F(XRendererImplementationTest, theSnapshotCopiesEachEngineCounterToItsGetter)
{
    using R = X_RendererImplementation;
    using S = P_Statistics;
    // Pairs a static engine counter with the getter that must return its copy. A new counter needs
    // one more row here, as nothing else would notice its absence.
    struct Counter
    {
        int* source;
        int (R::*getter)() const;
    };
    const Counter counters[] = {
        {&S::m_polygonsRendered, &R::getPolygonsRendered},
        {&S::m_polygonsInViewVolume, &R::getPolygonsInViewVolume},
        {&S::m_primitivesInViewVolume, &R::getPrimitivesInViewVolume},
        {&S::m_primitivesRendered, &R::getPrimitivesRendered},
        {&S::m_polygonsSorted, &R::getPolygonsSorted},
        {&S::m_objectsInViewVolume, &R::getObjectsInViewVolume},
        {&S::m_lightsInViewVolume, &R::getLightsInViewVolume},
        {&S::m_textureChanges, &R::getTextureChanges},
        {&S::m_materialChanges, &R::getMaterialChanges},
        {&S::m_textureUploads, &R::getTextureUploads},
        {&S::m_textureRemoves, &R::getTextureRemoves},
        {&S::m_videoMemoryTextureCount, &R::getVideoMemoryTextureCount},
        {&S::m_videoMemoryTextureAmount, &R::getVideoMemoryTextureAmount},
        {&S::m_boundingVolumeUpdates, &R::getBoundingVolumeUpdates},
        {&S::m_vertexNormalUpdates, &R::getVertexNormalUpdates},
        {&S::m_databaseVertexBufferCount, &R::getDatabaseVertexBufferCount},
        {&S::m_outputVertexBufferCount, &R::getOutputVertexBufferCount},
        {&S::m_vertexBufferAllocations, &R::getVertexBufferAllocations},
        {&S::m_databaseVertexBufferUpdates, &R::getDatabaseVertexBufferUpdates},
        {&S::m_usedOutputVertexBuffers, &R::getUsedOutputVertexBuffers},
        {&S::m_databaseTriangleBufferCount, &R::getDatabaseTriangleBufferCount},
        {&S::m_outputTriangleBufferCount, &R::getOutputTriangleBufferCount},
        {&S::m_triangleBufferAllocations, &R::getTriangleBufferAllocations},
        {&S::m_databaseTriangleBufferUpdates, &R::getDatabaseTriangleBufferUpdates},
        {&S::m_usedOutputTriangleBuffers, &R::getUsedOutputTriangleBuffers},
        {&S::sm_iNumSetRenderStateRequests, &R::getSetRenderStateRequests},
        {&S::sm_iNumSetRenderStateCalls, &R::getSetRenderStateCalls},
        {&S::sm_iNumSetTextureStageStateRequests, &R::getSetTextureStageStateRequests},
        {&S::sm_iNumSetTextureStageStateCalls, &R::getSetTextureStageStateCalls},
        {&S::sm_iNumSetVertexShaderRequests, &R::getSetVertexShaderRequests},
        {&S::sm_iNumSetVertexShaderCalls, &R::getSetVertexShaderCalls},
        {&S::sm_iNumSetPixelShaderRequests, &R::getSetPixelShaderRequests},
        {&S::sm_iNumSetPixelShaderCalls, &R::getSetPixelShaderCalls},
    };
    selected();
    EXPECT_EQ(renderer().getPolygonsRendered(), 0) << "all zero before the first snapshot";
    EXPECT_EQ(renderer().getSwapTime(), 0.0f);

    P_Statistics::reset();
    // Each counter gets its own number, 1 for the first row, 2 for the second and so on, so two
    // getters that were swapped would both fail.
    for (std::size_t i = 0; i < std::size(counters); ++i) {
        *counters[i].source = static_cast<int>(i) + 1;
    }
    S::m_vertexBufferLockTime = 0.25f;
    S::m_triangleBufferLockTime = 0.5f;
    S::m_swapTime = 0.125f;
    renderer().takeStatisticsSnapshot();
    // Zeroes the engine's counters after the snapshot; a getter that read the live value would now
    // return 0.
    P_Statistics::reset();

    const X_RendererImplementation& snapshot = renderer();
    int expected = 1;
    for (const Counter& counter : counters) {
        EXPECT_EQ(std::invoke(counter.getter, snapshot), expected) << "counter " << expected - 1;
        ++expected;
    }
    // Follows from the row numbers: 2 polygons over 3 primitives in the view volume, and 1 polygon
    // over 4 primitives rendered.
    EXPECT_FLOAT_EQ(renderer().getPolygonsPerPrimitiveInViewVolume(), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(renderer().getPolygonsPerPrimitiveRendered(), 1.0f / 4.0f);
    EXPECT_EQ(renderer().getVertexBufferLockTime(), 0.25f);
    EXPECT_EQ(renderer().getTriangleBufferLockTime(), 0.5f);
    EXPECT_EQ(renderer().getSwapTime(), 0.125f);
    EXPECT_EQ(renderer().getFrameTime(), P_Statistics::m_frameTimer.getDelta());

    // The counters are zero now, so both averages have a zero divisor and must answer 0, not
    // infinity or NaN.
    renderer().takeStatisticsSnapshot();
    EXPECT_EQ(renderer().getPolygonsPerPrimitiveInViewVolume(), 0.0f) << "a frame without primitives";
    EXPECT_EQ(renderer().getPolygonsPerPrimitiveRendered(), 0.0f);
}

TEST_F(XRendererImplementationTest, videoSettingsDriveTheRingTheMapsTheLODRangeAndTheGamma)
{
    selected().setWindowMode(640, 480, 0);
    // Created before the bias changes, to show that a change reaches maps that already exist and
    // not just the default for new ones.
    P_Map map(8, 8);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Smoothness
    {
        float value;
        float stored;
        int ring;
    };
    // The capacities fit seven times the smoothness, rounded, plus one: 0.7142 gives 4.9994, so 5
    // + 1 = 6, and 2.5 / 7 gives 2.5, which rounds to the even 2, so 3. A negative value and NaN
    // are replaced by the default 0.7142.
    for (const Smoothness& s :
         {Smoothness{0.0f, 0.0f, 1}, Smoothness{1.0f, 1.0f, 8}, Smoothness{0.7142f, 0.7142f, 6},
          Smoothness{2.5f / 7.0f, 2.5f / 7.0f, 3}, Smoothness{-1.0f, 0.7142f, 6}, Smoothness{nan, 0.7142f, 6}}) {
        SCOPED_TRACE(s.value);
        // Makes the ring look used. The last row keeps the capacity of the row before it and must
        // empty the ring all the same.
        m_ring.count = 3;
        renderer().setFramerateSmoothness(s.value);
        EXPECT_FLOAT_EQ(renderer().getFramerateSmoothness(), s.stored);
        EXPECT_EQ(m_ring.capacity(), s.ring);
        EXPECT_EQ(m_ring.count, 0) << "the ring starts empty";
    }
    // The bias is 1 - 2 * value: 0 gives 1, 0.5 gives 0 and 1 gives -1. The 2.0 is out of range
    // and falls back to the default 0.5, hence 0.
    for (const auto& [value, bias] : {std::pair{0.5f, 0.0f}, {0.0f, 1.0f}, {1.0f, -1.0f}, {2.0f, 0.0f}}) {
        SCOPED_TRACE(value);
        renderer().setMipmapBias(value);
        EXPECT_FLOAT_EQ(P_Map::m_defaultLODBias, bias);
        EXPECT_FLOAT_EQ(map.m_lodBias, bias) << "existing maps follow";
    }
    // The range multiplier is value * 1.5 + 0.5, so 1.0 gives 2.0. The negative value below
    // becomes the default 0.3333, which leaves the multiplier just under 1.
    renderer().setLODBias(1.0f);
    EXPECT_FLOAT_EQ(P_LODObject::getRangeMultiplier(), 2.0f);
    renderer().setLODBias(-0.5f);
    EXPECT_FLOAT_EQ(renderer().getLODBias(), 0.3333f);
    EXPECT_FLOAT_EQ(P_LODObject::getRangeMultiplier(), 0.3333f * 1.5f + 0.5f);
    renderer().setGamma(1.0f);
    ASSERT_NE(log().last("DRV_setGamma"), nullptr);
    // The upper end of the gamma setting: 1.0 * 2.8 + 0.2 = 3.0.
    EXPECT_FLOAT_EQ(log().last("DRV_setGamma")->numbers[0], 3.0f);
}

TEST_F(XRendererImplementationTest, videoSettingsAreReadAndWrittenTimesTenThousandFromVersionOne)
{
    // A gamma without a version beside it. It must neither be used nor cause a save, as the next
    // two checks show.
    m_app.WriteProfileInt("Video Settings", "Gamma", 10000);
    // Nothing has been loaded yet, and saving now would write values the user never had over the
    // stored ones.
    renderer().saveVideoSettings();
    EXPECT_EQ(m_app.GetProfileInt("Video Settings", "Video Settings Version", 0), 0u) << "nothing loaded, no save";

    selected();
    EXPECT_FLOAT_EQ(renderer().getGamma(), 0.3f) << "values without the version are not used";

    // With the version present the same stored 10000 now counts, and 10000 / 10000 reads as 1.0.
    m_app.WriteProfileInt("Video Settings", "Video Settings Version", 1);
    m_app.WriteProfileInt("Video Settings", "Framerate Smoothness", 0);
    renderer().loadVideoSettings();
    EXPECT_FLOAT_EQ(renderer().getGamma(), 1.0f);
    EXPECT_EQ(m_ring.capacity(), 1);
    EXPECT_FLOAT_EQ(renderer().getMipmapBias(), 0.5f) << "absent values take their defaults";

    // Reads as 1.2, above the range, so the default 0.3 takes its place and the driver gets 0.3 *
    // 2.8 + 0.2 = 1.04.
    m_app.WriteProfileInt("Video Settings", "Gamma", 12000);
    renderer().loadVideoSettings();
    EXPECT_FLOAT_EQ(renderer().getGamma(), 0.3f);
    EXPECT_FLOAT_EQ(renderer().getDevice()->getFirstDriver()->getGamma(), 1.04f);

    renderer().setFramerateSmoothness(0.7142f);
    // A third times ten thousand is 3333.3, stored as 3333.
    renderer().setLODBias(1.0f / 3.0f);
    renderer().setMipmapBias(0.00025f);
    renderer().saveVideoSettings();
    EXPECT_EQ(m_app.GetProfileInt("Video Settings", "Video Settings Version", 0), 1u);
    EXPECT_EQ(m_app.GetProfileInt("Video Settings", "Framerate Smoothness", 0), 7142u);
    EXPECT_EQ(m_app.GetProfileInt("Video Settings", "LOD Bias", 0), 3333u);
    EXPECT_EQ(m_app.GetProfileInt("Video Settings", "Mipmap Bias", 9), 2u) << "2.5 rounds to even";
    // The replaced gamma is what gets saved: 0.3 is written as 3000, and the 12000 in the profile
    // is gone.
    EXPECT_EQ(m_app.GetProfileInt("Video Settings", "Gamma", 0), 3000u);
}

TEST(XRendererImplementationMapScalingTest, textureDetailShrinksMapsByTheirKind)
{
    struct Row
    {
        const char* name;
        int kind;
        int levelDetail;
        int otherDetail;
        int width, height;
        int expectedWidth, expectedHeight;
    };
    // Where the map's kind follows one of the two details, the other is set to a different value,
    // so reading the wrong one gives a wrong size. Kinds that are never scaled have both at 0, the
    // strongest reduction. At low detail each side of a level map is judged alone: 256 x 16
    // becomes 128 x 16. A weapon map at medium has its height halved, but a height of 1 stays 1.
    constexpr Row kRows[] = {
        {"level, low", 2, 0, 2, 256, 128, 128, 64},
        {"level, low, small sides stay", 2, 0, 2, 32, 32, 32, 32},
        {"level, low, one side small", 2, 0, 2, 256, 16, 128, 16},
        {"level, medium halves the larger", 2, 1, 2, 256, 128, 128, 128},
        {"level, medium, equal sides halve the width", 2, 1, 2, 64, 64, 32, 64},
        {"level, high", 2, 2, 0, 256, 128, 256, 128},
        {"plain follows the other detail", 0, 2, 0, 256, 128, 128, 64},
        {"weapon, low halves both whatever their size", 5, 2, 0, 16, 8, 8, 4},
        {"weapon, low never reaches zero", 5, 2, 0, 1, 1, 1, 1},
        {"weapon, medium halves the height", 5, 2, 1, 64, 64, 64, 32},
        {"weapon, medium never reaches zero", 5, 2, 1, 4, 1, 4, 1},
        {"weapon, high", 5, 0, 2, 64, 64, 64, 64},
        {"pictures are never scaled", 1, 0, 0, 256, 256, 256, 256},
        {"graphic-novel kind 3", 3, 0, 0, 256, 256, 256, 256},
        {"kind 4", 4, 0, 0, 256, 256, 256, 256},
    };
    X_RendererImplementation::MapScalingCallback callback;
    P_Map map;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        callback.setLevelTextureDetail(row.levelDetail);
        callback.setOtherTextureDetail(row.otherDetail);
        map.m_mapKind = row.kind;
        // Copies, because scaleMap() changes the sizes in place and the table is constant.
        int width = row.width, height = row.height;
        callback.scaleMap(&map, 1, width, height);
        EXPECT_EQ(width, row.expectedWidth);
        EXPECT_EQ(height, row.expectedHeight);
    }
}

TEST(DuskfallDetailSettingsTest, variationSettingsMapToLimitsAndOthersLeaveThemAlone)
{
    // The largest 32-bit int, which serves as the value for no limit.
    constexpr int kNoLimit = 0x7FFFFFFF;
    struct Row
    {
        int setting;
        int characters;
        int sounds;
    };
    setCharacterVariationLimit(kNoLimit);
    setSoundVariationLimit(kNoLimit);
    // The order of the rows matters. 3 and -1 are no settings and must leave the limits alone, so
    // each expects what the row before it set: 3 keeps the 0 and 1 of setting 0, and -1 keeps the
    // 1 and 2 of setting 1. Setting 2 then has to lift both limits.
    for (const Row& row : {Row{0, 0, 1}, Row{3, 0, 1}, Row{1, 1, 2}, Row{-1, 1, 2}, Row{2, kNoLimit, kNoLimit}}) {
        SCOPED_TRACE(row.setting);
        setCharacterVariations(row.setting);
        setSoundVariations(row.setting);
        EXPECT_EQ(getCharacterVariationLimit(), row.characters);
        EXPECT_EQ(getSoundVariationLimit(), row.sounds);
    }
}
// The start-up applies the stored "Advanced Settings" through the one mapping: each value reaches its own global,
// and a stored value outside 0..2 counts as the setting's default.
class DuskfallAdvancedDetailSettingsTest : public AppProfileFixture
{
protected:
    // The globals live for the whole test program: later tests find them at their start-up values.
    ~DuskfallAdvancedDetailSettingsTest() override
    {
        // Put back by hand because nothing else resets these globals. A global that
        // applyAdvancedDetailSettings() newly sets needs a line here too.
        setLowCharacterDetail(false);
        setDecalDetailFactor(1.0f);
        setDetailFactorB(1.0f);
        setCharacterVariationLimit(0x7FFFFFFF);
        setSoundVariationLimit(0x7FFFFFFF);
        setMaterialVariationLevel(2);
        setCharacterShadowDetail(2);
    }

    // Must stay ahead of m_config, which is built from it.
    O_Script m_script{kShippedGlobalConfig};
    Duskfall_GlobalConfig m_config{m_script};
};

TEST_F(DuskfallAdvancedDetailSettingsTest, storedValuesReachTheirGlobals)
{
    using Setting = Duskfall_AdvancedSettings::Setting;
    constexpr int kNoLimit = 0x7FFFFFFF;
    struct Row
    {
        int stored; // written to every detail value
        int level;  // the level the readers answer for it
        bool lowCharacterDetail;
        int characterLimit;
        int soundLimit;
    };
    // 7 and -3 lie outside 0 to 2 and count as level 1. The 7 comes right after the row that lifts
    // the limits, so a value that was merely ignored would leave kNoLimit behind and fail.
    for (const Row& row : {Row{0, 0, true, 0, 1}, Row{1, 1, false, 1, 2}, Row{2, 2, false, kNoLimit, kNoLimit},
                           Row{7, 1, false, 1, 2}, Row{-3, 1, false, 1, 2}}) {
        SCOPED_TRACE(row.stored);
        for (Setting setting :
             {Setting::CharacterDetail, Setting::DecalLimits, Setting::ProjectileLimits, Setting::CharacterVariations,
              Setting::SoundVariations, Setting::MaterialVariations, Setting::CharacterShadows}) {
            // Stops the test at a failed write, since the checks below would otherwise judge the
            // value of an earlier row.
            ASSERT_TRUE(Duskfall_AdvancedSettings::write(setting, row.stored));
        }
        applyAdvancedDetailSettings(m_config.getDecal(), m_config.getProjectile());
        EXPECT_EQ(getLowCharacterDetail(), row.lowCharacterDetail);
        // The multipliers are taken from the shipped configuration and not written out here, so
        // tuning that file does not break the test.
        EXPECT_FLOAT_EQ(getDecalDetailFactor(), m_config.getDecal().getDetailLevelMultiplier(row.level));
        EXPECT_FLOAT_EQ(getDetailFactorB(), m_config.getProjectile().getDebrisLimitMultiplier(row.level));
        EXPECT_EQ(getCharacterVariationLimit(), row.characterLimit);
        EXPECT_EQ(getSoundVariationLimit(), row.soundLimit);
        EXPECT_EQ(getMaterialVariationLevel(), row.level);
        EXPECT_EQ(getCharacterShadowDetail(), row.level);
    }
    // The decal and debris multipliers differ by level in the shipped file, so a swapped level shows above.
    EXPECT_NE(m_config.getDecal().getDetailLevelMultiplier(0), m_config.getDecal().getDetailLevelMultiplier(2));
    EXPECT_NE(m_config.getProjectile().getDebrisLimitMultiplier(0),
              m_config.getProjectile().getDebrisLimitMultiplier(2));
}
} // namespace
