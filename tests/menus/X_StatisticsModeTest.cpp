// The statistics overlay's own lines: the frame rate from the mode clock, the lines written from the renderer's
// snapshot, the memory, sound and level lines, and the SM_ switches that show and hide each group.

#include "menus/X_StatisticsMode.h"
#include "audio/X_AudioImplementation.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "runtime/X_LevelRuntimeRoomStatistics.h"
#include "tests/menus/StatisticsTestFiles.h"
#include "tests/modes/ModeSwitchFixture.h"
#include "tests/support/AllocationCounts.h"
#include "tests/support/ManualClock.h"

#include "O_File.h"
#include "O_Memory.h"
#include "O_Script.h"
#include "P_BitmapInterface.h"
#include "P_Statistics.h"
#include "P_Text.h"
#include "S_Listener.h"
#include "S_Sound.h"
#include "S_Test.h"
#include "SoundWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {
using Line = X_StatisticsMode::Line;
using Texts = std::vector<P_Text*>;

class XStatisticsModeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A value set from outside is kept, as the last argument is 0. This has to come before the
        // fixture's renderer and audio are constructed.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }

    // Two channels, which is why the overlay has three sound lines: the heading and one for each.
    // With manual mixing the sounds advance when a test calls S_Test::mix. The members are
    // constructed before this body runs, but the overlay is made later, in start.
    XStatisticsModeTest() { S_Test::useManualMixing(2, 8000); }
    ~XStatisticsModeTest() override
    {
        // The overlay goes first, by hand, while the renderer and the audio it was initialized
        // with still exist.
        m_mode.reset();
        // The timer is static and may still refer to a ManualClock that was local to a test and is
        // gone by now, so it is replaced before the next test.
        P_Statistics::m_frameTimer = O_Timer();
        // The memory test switches the shared log off. Turning it on here rather than there also
        // covers a test that stopped early.
        RecordingLog::instance().setEnabled(true);
    }

    X_StatisticsMode& start(const std::string& general = StatisticsTestFiles::general())
    {
        O_Script script("statistics.txt", general);
        // The assignment destroys an overlay left from an earlier call, so a test may call start
        // again for fresh rates and lines. The new object is constructed before the old one goes,
        // but initialized after.
        m_mode = std::make_unique<X_StatisticsMode>();
        m_mode->initialize(script, m_renderer.get(), &m_audio, nullptr, nullptr);
        return *m_mode;
    }
    X_StatisticsMode& mode() { return *m_mode; }
    void frames(std::initializer_list<float> deltas)
    {
        for (const float delta : deltas) {
            m_mode->update(delta);
        }
    }
    // One frame of the renderer with the overlay drawn in it; before the overlay, what the frame did so far.
    void draw(const std::function<void()>& frameSoFar = {})
    {
        // The counters a test fills in are set inside the scene and right before the overlay reads
        // them, so the lines show exactly those values and not what an earlier frame left.
        m_renderer->beginScene();
        if (frameSoFar) {
            frameSoFar();
        }
        m_mode->render();
        m_renderer->endScene();
    }
    static void send(const std::string& line)
    {
        // The text is parsed and sent through the queue instead of calling the overlay directly,
        // so the tests also cover the lookup of the receiver's name before the arrow. The sender
        // is an empty id.
        const X_MessagePointer message(X_Message::parseText(line.c_str()));
        X_MessageQueue::send(message.get(), X_ObjectID());
    }
    // Every text of the overlay, the runtime lines that exist included.
    Texts allTexts()
    {
        // The order is fixed, by kind and then by index, so two results can be compared as a whole
        // to see that no text object was replaced.
        Texts texts;
        for (int i = 0; i < X_StatisticsMode::kLineCount; ++i) {
            texts.push_back(mode().getLine(Line(i)));
        }
        for (int i = 0; i < X_StatisticsMode::kCoderLines; ++i) {
            texts.push_back(mode().getCoderLine(i));
        }
        for (int i = 0; i < mode().getSoundLineCount(); ++i) {
            texts.push_back(mode().getSoundLine(i));
        }
        for (int i = 0; i < mode().getRuntimeLineCount(); ++i) {
            texts.push_back(mode().getRuntimeLine(i));
        }
        return texts;
    }

    StatisticsTestFiles m_files;
    // Declared after m_files, whose folder it needs, and kept for the whole test, so that the bare
    // file names in the script and "a.wav" are found.
    const O_FileDirectoryChange m_folder{m_files.folder().string().c_str()};
    std::unique_ptr<X_RendererImplementation> m_renderer = makeRecordingRenderer();
    X_AudioImplementation m_audio{nullptr, nullptr};
    std::unique_ptr<X_StatisticsMode> m_mode;
};

TEST_F(XStatisticsModeTest, aLoadedOverlayShowsOnlyTheFrameRateWithEveryLineAtItsPosition)
{
    start(StatisticsTestFiles::general("fpsPosition = (10, 20, 0)\nplaneTextPosition = (30, 40, 0)\n"
                                       "coderStatPosition = (50, 60, 0)\nsoundStatisticsPosition = (70, 80, 0)\n"
                                       "runtimeObjectPosition = (90, 100, 0)\n"));
    EXPECT_EQ(mode().getObjectID()->getClassID(), X_ObjectIDImplementation<X_StatisticsMode>::getClassID());
    X_ObjectID named;
    // The switches are sent to this name, so it must lead to the same object number as the
    // overlay's own id.
    ASSERT_TRUE(X_ObjectIDImplementationBase::getObjectID("X_StatisticsMode", named));
    EXPECT_EQ(named.getObjectNumber(), mode().getObjectID()->getObjectNumber());

    for (P_Text* text : allTexts()) {
        EXPECT_EQ(text->isVisible(), text == mode().getLine(Line::Fps));
        EXPECT_EQ(text->getReferencePoint(), P_BitmapInterface::REFERENCE_BOTTOM_LEFT);
    }
    EXPECT_EQ(mode().getRuntimeLineCount(), 0) << "made when first switched on";
    EXPECT_FLOAT_EQ(mode().getLine(Line::Fps)->getX(), 10.0f);
    EXPECT_FLOAT_EQ(mode().getLine(Line::Fps)->getY(), 20.0f);
    EXPECT_FLOAT_EQ(mode().getLine(Line::CameraPlanes)->getY(), 40.0f);
    EXPECT_FLOAT_EQ(mode().getLine(Line::Memory)->getY(), 0.0f) << "a position left out is the origin";
    // The lines of a group stand one font height and a pixel apart.
    const float step = StatisticsTestFiles::kLineHeight + 1.0f;
    EXPECT_FLOAT_EQ(mode().getCoderLine(3)->getX(), 50.0f);
    // Line i stands i steps below the group's position, so with a font 8 pixels high the fourth
    // line would be at 60 + 27 = 87.
    EXPECT_FLOAT_EQ(mode().getCoderLine(3)->getY(), 60.0f + 3 * step);
    ASSERT_EQ(mode().getSoundLineCount(), 3) << "a line for each of the two channels after the heading";
    EXPECT_EQ(mode().getSoundLine(0)->getText(), "Sounds:");
    EXPECT_FLOAT_EQ(mode().getSoundLine(2)->getY(), 80.0f + 2 * step);
    EXPECT_EQ(mode().getFPSRingCapacity(), 4);
}

// Each row runs fresh frames of the given deltas; the shown rate comes from the frames before the last one.
TEST_F(XStatisticsModeTest, theFrameRateIsTheMeanOfTheLastTenFramesAndTheRingKeepsMinimumAverageAndMaximum)
{
    // In the first row the rate is 1 / 0.15 from the first two frames, while the ring has all
    // three: 10, 5 and 2.5. A delta of 0.00005 counts as 0 in the mean, yet goes into the ring as
    // 20000. Minimum and maximum are not limited to the ring: with room for one frame the average
    // is 2, the last rate, while the maximum is still 10.
    struct Row
    {
        const char* name;
        const char* averagedFrames;
        std::vector<float> deltas;
        float current, minimum, average, maximum;
        int ringCapacity;
    };
    // Two frames of a second and ten of 0.1. The ten before the last one are a second and nine
    // tenths of a second, 1.9 in all, which gives the mean of 0.19. The ring's last four are all
    // at 10, while the minimum still knows the 1.
    std::vector<float> twelve = {1.0f, 1.0f};
    twelve.resize(12, 0.1f);
    const Row rows[] = {
        {"fewer than ten frames seen", "4", {0.1f, 0.2f, 0.4f}, 1 / 0.15f, 2.5f, 17.5f / 3, 10.0f, 4},
        {"a delta below 0.0001 enters the mean as 0",
         "4",
         {0.1f, 0.00005f, 0.1f},
         20.0f,
         10.0f,
         20020.0f / 3,
         20000.0f,
         4},
        {"a delta of 0 is a rate of 0", "4", {0.1f, 0.0f, 0.1f}, 20.0f, 0.0f, 20.0f / 3, 10.0f, 4},
        {"the last ten frames of more, the ring's last four", "4", twelve, 1 / 0.19f, 1.0f, 10.0f, 10.0f, 4},
        {"AveragedFrames 0 is a ring of one", "0", {0.1f, 0.5f}, 10.0f, 2.0f, 2.0f, 10.0f, 1},
        {"the whole part of AveragedFrames", "2.9", {0.5f, 0.25f, 0.1f}, 1 / 0.375f, 2.0f, 7.0f, 10.0f, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new overlay for each row, so that neither the last frames nor the minimum and maximum
        // carry over.
        start(StatisticsTestFiles::general(std::string("AveragedFrames = ") + row.averagedFrames + "\n"));
        for (const float delta : row.deltas) {
            mode().update(delta);
        }
        EXPECT_EQ(mode().getFPSRingCapacity(), row.ringCapacity);
        // The tolerance grows with the value, since the rates range up to 20000. The minimum below
        // has a fixed one, because an expected 0 would leave no tolerance at all.
        EXPECT_NEAR(mode().getCurrentFPS(), row.current, row.current * 1e-4f);
        EXPECT_NEAR(mode().getMinimumFPS(), row.minimum, 1e-3f);
        EXPECT_NEAR(mode().getAverageFPS(), row.average, row.average * 1e-4f);
        EXPECT_NEAR(mode().getMaximumFPS(), row.maximum, row.maximum * 1e-4f);
    }
}

TEST_F(XStatisticsModeTest, theFrameRateLinesReadTheRatesAndAHideStartsMinimumAndMaximumAfresh)
{
    start();
    send("X_StatisticsMode->SM_EnableExtendedFPS( 1 );");
    // The first two frames give 1 / 0.15 = 6.67 for the plain line; the extended line already
    // includes the third, whose 2.5 is the minimum.
    frames({0.1f, 0.2f, 0.4f});
    EXPECT_EQ(mode().getLine(Line::Fps)->getText(), "FPS: 6.67");
    EXPECT_EQ(mode().getLine(Line::ExtendedFps)->getText(), "FPS: Min  2.50 Avg  5.83 Max 10.00");

    mode().fadeOut(0.0f);
    // The minimum starts at the largest float and the maximum at 0, so the next frame's rate
    // replaces both.
    EXPECT_EQ(mode().getMinimumFPS(), std::numeric_limits<float>::max());
    EXPECT_EQ(mode().getMaximumFPS(), 0.0f);
    // One frame of 0.3 is a rate of 3.33, now both minimum and maximum. The ring of four still
    // holds 10, 5 and 2.5, and with 3.33 the average is 20.83 / 4 = 5.21.
    frames({0.3f});
    EXPECT_EQ(mode().getLine(Line::ExtendedFps)->getText(), "FPS: Min  3.33 Avg  5.21 Max  3.33")
        << "the ring's average goes on over the hide";
}

TEST_F(XStatisticsModeTest, atAHundredFramesASecondTheRateIsRewrittenAtMost13TimesInASecond)
{
    start();
    // Frame times around 0.01 s that keep the mean of the last ten moving, so that every write changes the text.
    const float deltas[] = {0.009f, 0.01f, 0.011f};
    int changes = 0;
    std::string shown = mode().getLine(Line::Fps)->getText();
    // The overlay's own clock ends the loop, before the frame that would carry it past one second;
    // that is about a hundred frames.
    for (int i = 0; mode().getTimeUpdate().getTime() + deltas[i % 3] <= 1.0f; ++i) {
        mode().update(deltas[i % 3]);
        const std::string text = mode().getLine(Line::Fps)->getText();
        // Changes of the text stand in for writes. Ten frames are three full rounds of the deltas
        // and one more, so the mean moves between 0.0099, 0.01 and 0.0101, and the rate between
        // about 101, 100 and 99.
        changes += text != shown ? 1 : 0;
        shown = text;
    }
    EXPECT_LE(changes, 13);
    EXPECT_GE(changes, 10) << "the line does follow the rate";
}

TEST_F(XStatisticsModeTest, everyLineReadsTheRenderersSnapshotOfTheFrameSoFar)
{
    start();
    // RuntimeObjects is the last group, so the loop reaches all of them; a group added after it
    // would be left out here.
    for (int group = 0; group <= static_cast<int>(X_StatisticsMode::Group::RuntimeObjects); ++group) {
        mode().enableGroup(X_StatisticsMode::Group(group), true);
    }
    // The angle is given in radians and shown in degrees: 1.0 reads 57.30.
    mode().setPlaneInfo(0.5f, 250.0f, 1.0f);
    // Channel 0 is free again after its sound stopped; channel 1 keeps the other.
    S_Listener::setGlobalEffectsVolume(1.0f);
    // One second of sound at the mixing rate, so that a sound is still playing after the two short
    // mixes below.
    SoundWriter::writeWav(m_files.folder() / "a.wav", 8000, 1, 16, std::vector<float>(8000, 0.5f));
    S_Sound quiet;
    S_Sound loud;
    // The last argument is what the sound's line shows as P. The sound with 3.0 gets channel 0
    // although it is played second, so stopping it empties the first line and leaves the other at
    // #1.
    quiet.construct("a.wav", 0, 1.0f, 1.0f, nullptr, 1.5f);
    loud.construct("a.wav", 0, 1.0f, 1.0f, nullptr, 3.0f);
    quiet.play();
    loud.play();
    // Mixed once with both sounds playing and once more after the stop, so that the channels have
    // taken up each change before the overlay reads them.
    S_Test::mix(16);
    loud.stop();
    S_Test::mix(16);

    // Declared outside the lambda because the timer set in there keeps using it after the lambda
    // has returned.
    ManualClock clock;
    draw([&] {
        // The averages divide the triangles by the primitives: 1200 / 40 = 30.0 in view and 800 /
        // 25 = 32.0 drawn. The texture amount is in bytes: 1572864 / 1048576 = 1.50 MB.
        P_Statistics::m_polygonsInViewVolume = 1200;
        P_Statistics::m_polygonsSorted = 30;
        P_Statistics::m_polygonsRendered = 800;
        P_Statistics::m_primitivesInViewVolume = 40;
        P_Statistics::m_primitivesRendered = 25;
        P_Statistics::m_videoMemoryTextureCount = 3;
        P_Statistics::m_videoMemoryTextureAmount = 1572864;
        P_Statistics::m_objectsInViewVolume = 17;
        P_Statistics::m_lightsInViewVolume = 4;
        P_Statistics::m_textureChanges = 9;
        P_Statistics::m_materialChanges = 6;
        int counter = 0;
        // The counters get 1 to 20 in the order in which the coder lines print them, so two values
        // swapped in a line would show. Keep the list in that order when a counter is added.
        for (int* value : {&P_Statistics::m_vertexBufferAllocations,
                           &P_Statistics::m_databaseVertexBufferCount,
                           &P_Statistics::m_databaseVertexBufferUpdates,
                           &P_Statistics::m_outputVertexBufferCount,
                           &P_Statistics::m_usedOutputVertexBuffers,
                           &P_Statistics::m_triangleBufferAllocations,
                           &P_Statistics::m_databaseTriangleBufferCount,
                           &P_Statistics::m_databaseTriangleBufferUpdates,
                           &P_Statistics::m_outputTriangleBufferCount,
                           &P_Statistics::m_usedOutputTriangleBuffers,
                           &P_Statistics::m_boundingVolumeUpdates,
                           &P_Statistics::m_vertexNormalUpdates,
                           &P_Statistics::sm_iNumSetVertexShaderRequests,
                           &P_Statistics::sm_iNumSetVertexShaderCalls,
                           &P_Statistics::sm_iNumSetPixelShaderRequests,
                           &P_Statistics::sm_iNumSetPixelShaderCalls,
                           &P_Statistics::sm_iNumSetRenderStateRequests,
                           &P_Statistics::sm_iNumSetRenderStateCalls,
                           &P_Statistics::sm_iNumSetTextureStageStateRequests,
                           &P_Statistics::sm_iNumSetTextureStageStateCalls}) {
            *value = ++counter;
        }
        // A clock moved by hand makes the frame last exactly 0.02 s. The lock and swap times below
        // are shown as shares of it: 0.001 is 5%, 0.002 is 10% and 0.004 is 20%.
        P_Statistics::m_frameTimer = O_Timer(&clock);
        clock.advance(0.02);
        P_Statistics::m_frameTimer.sample();
        P_Statistics::m_vertexBufferLockTime = 0.001f;
        P_Statistics::m_triangleBufferLockTime = 0.002f;
        P_Statistics::m_swapTime = 0.004f;
    });

    const struct
    {
        P_Text* text;
        const char* expected;
    } lines[] = {
        {mode().getLine(Line::TrianglesProcessed), "Tris proc.: 1200  sorted: 30"},
        {mode().getLine(Line::TrianglesRendered), "Tris rend.: 800"},
        {mode().getLine(Line::PrimitivesProcessed), "Prim proc.: 40 (avg. 30.0 tris)"},
        {mode().getLine(Line::PrimitivesRendered), "Prim rend.: 25 (avg. 32.0 tris)"},
        {mode().getLine(Line::TexturesUsed), "Tex Used #0 0.00MB VidMem #3 1.50MB"},
        {mode().getLine(Line::ObjectsAndLights), "Objects 17, Lights 4"},
        {mode().getLine(Line::CameraPlanes), "Front 0.50, Back 250.00, FOV 57.30"},
        {mode().getLine(Line::TextureChanges), "Tex 9, Mat 6 changes"},
        {mode().getCoderLine(0), "VB: alloc1 DB2 DBupdate3 OP4 OPused5"},
        {mode().getCoderLine(1), "TB: alloc6 DB7 DBupdate8 OP9 OPused10"},
        {mode().getCoderLine(2), "Updates: BV 11 VN 12 Handle changes : VS 13/14 PS 15/16"},
        {mode().getCoderLine(3), "VBLock   5.0% TBLock  10.0% Swap  20.0% SetRS 17/18 SetTSS 19/20 "},
        {mode().getSoundLine(0), "Sounds:"},
        {mode().getSoundLine(1), "#0: --"},
        {mode().getSoundLine(2), "#1: a.wav (P =   1.50)"},
    };
    for (const auto& line : lines) {
        EXPECT_EQ(line.text->getText(), line.expected);
    }
    // The numbers depend on what the process allocated, so the form of the line is checked and not
    // its values.
    EXPECT_TRUE(
        std::regex_match(mode().getLine(Line::Memory)->getText(), std::regex("Mem: [0-9]+ allocs, [0-9]+ frees")))
        << mode().getLine(Line::Memory)->getText();
    const X_LevelRuntimeRoomStatistics& level = getRoomStatistics();
    EXPECT_EQ(mode().getRuntimeLine(5)->getText(), "LevelRooms: " + std::to_string(level.getLevelRooms()));

    // A frame the engine timed as no time at all has no shares of it.
    draw([] { P_Statistics::m_frameTimer = O_Timer(); });
    // A frame time of 0 would make the shares a division by zero, so they must read 0.0. The
    // comparison stops before the counts of state changes, which are not set for this frame.
    EXPECT_EQ(mode().getCoderLine(3)->getText().rfind("VBLock   0.0% TBLock   0.0% Swap   0.0% SetRS ", 0), 0u)
        << mode().getCoderLine(3)->getText();
}

// Each message switches exactly its lines, both ways, and the lines stay the same text objects.
TEST_F(XStatisticsModeTest, eachSwitchShowsAndHidesExactlyItsGroupAndKeepsItsTexts)
{
    start();
    // All groups are on before the loop over the switches, so each row can tell its own lines
    // going dark from all the others staying lit.
    for (int group = 0; group <= static_cast<int>(X_StatisticsMode::Group::RuntimeObjects); ++group) {
        mode().enableGroup(X_StatisticsMode::Group(group), true);
    }
    // Drawn once because the level lines are not complete before the first draw. Without it the
    // list of texts would grow during the loop and the comparisons of the lists would fail.
    draw();
    ASSERT_EQ(mode().getRuntimeLineCount(), X_StatisticsMode::kRuntimeLines);
    const auto lines = [this](std::initializer_list<Line> which) {
        Texts texts;
        for (const Line line : which) {
            texts.push_back(mode().getLine(line));
        }
        return texts;
    };
    const auto range = [](int count, const std::function<P_Text*(int)>& at) {
        Texts texts;
        for (int i = 0; i < count; ++i) {
            texts.push_back(at(i));
        }
        return texts;
    };
    const struct
    {
        const char* message;
        Texts switched;
    } rows[] = {
        {"SM_EnableFPS", lines({Line::Fps})},
        {"SM_EnableExtendedFPS", lines({Line::ExtendedFps})},
        {"SM_EnableTextureStatistics", lines({Line::TexturesUsed, Line::TextureChanges})},
        {"SM_EnablePolygonStatistics", lines({Line::TrianglesProcessed, Line::TrianglesRendered})},
        {"SM_EnableObjectStatistics", lines({Line::ObjectsAndLights, Line::CameraPlanes})},
        {"SM_EnableSoundStatistics",
         range(mode().getSoundLineCount(), [this](int i) { return mode().getSoundLine(i); })},
        {"SM_EnablePrimitiveStatistics", lines({Line::PrimitivesProcessed, Line::PrimitivesRendered})},
        {"SM_EnableMemoryStatistics", lines({Line::Memory})},
        {"SM_EnableCoderStatistics",
         range(X_StatisticsMode::kCoderLines, [this](int i) { return mode().getCoderLine(i); })},
        {"SM_EnableRuntimeObject",
         range(X_StatisticsMode::kRuntimeLines, [this](int i) { return mode().getRuntimeLine(i); })},
    };
    // The pointers are taken once, so the comparisons below find a text that was destroyed and
    // made anew even if it reads the same.
    const Texts all = allTexts();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        // The message hides its group, and the 7 sent at the end of the round shows it again, so
        // each row starts with all lines visible. Any number but 0 would have to do; 7 makes sure
        // that it is not compared with 1.
        send(std::string("X_StatisticsMode->") + row.message + "( 0 );");
        EXPECT_EQ(allTexts(), all) << "the same text objects";
        for (P_Text* text : all) {
            const bool switched = std::find(row.switched.begin(), row.switched.end(), text) != row.switched.end();
            EXPECT_EQ(text->isVisible(), !switched);
        }
        const std::string before = row.switched.front()->getText();
        draw();
        if (row.switched.front() != mode().getSoundLine(0)) {
            EXPECT_EQ(row.switched.front()->getText(), before) << "a hidden line is not written";
        }
        send(std::string("X_StatisticsMode->") + row.message + "( 7 );");
        EXPECT_EQ(allTexts(), all);
        for (P_Text* text : all) {
            EXPECT_TRUE(text->isVisible());
        }
    }
}

TEST_F(XStatisticsModeTest, theLevelLinesComeOneAtTheSwitchAndTheOtherFiveAtTheNextDraw)
{
    start(StatisticsTestFiles::general("runtimeObjectPosition = (90, 100, 0)\n"));
    send("X_StatisticsMode->SM_EnableRuntimeObject( 1 );");
    // The switch makes the first line alone. This count must hold before the draw, because
    // afterwards all six exist.
    ASSERT_EQ(mode().getRuntimeLineCount(), 1);
    EXPECT_TRUE(mode().getRuntimeLine(0)->isVisible());
    EXPECT_FLOAT_EQ(mode().getRuntimeLine(0)->getY(), 100.0f);
    draw();
    ASSERT_EQ(mode().getRuntimeLineCount(), X_StatisticsMode::kRuntimeLines);
    // Read after the draw from the same statistics the overlay reads, so the test does not depend
    // on the numbers, which may come from a level or from none.
    const X_LevelRuntimeRoomStatistics& level = getRoomStatistics();
    const std::string expected[] = {
        "RuntimeObjectsRendered: " + std::to_string(level.getObjectsRendered()),
        "ObjectsInCameraRoom: " + std::to_string(level.getObjectsInRoom()),
        "TotalObjectsThatCheckedDynamicCollisions: " + std::to_string(level.getDynamicCollisionChecks()),
        "CollidableObjectsInCameraRoom: " + std::to_string(level.getCollidableObjectsInRoom()),
        "MovementListenersInCameraRoom: " + std::to_string(level.getMovementListenersInRoom()),
        "LevelRooms: " + std::to_string(level.getLevelRooms()),
    };
    for (int i = 0; i < X_StatisticsMode::kRuntimeLines; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mode().getRuntimeLine(i)->getText(), expected[i]);
        EXPECT_FLOAT_EQ(mode().getRuntimeLine(i)->getX(), 90.0f);
        EXPECT_FLOAT_EQ(mode().getRuntimeLine(i)->getY(), 100.0f + i * (StatisticsTestFiles::kLineHeight + 1.0f));
    }
    // Off and on again, with a draw after it, is where a second set of lines would be added to the
    // first.
    send("X_StatisticsMode->SM_EnableRuntimeObject( 0 );");
    send("X_StatisticsMode->SM_EnableRuntimeObject( 1 );");
    draw();
    EXPECT_EQ(mode().getRuntimeLineCount(), X_StatisticsMode::kRuntimeLines) << "made once, then reused";
}

// The line counts for itself: what happened between two of its writes, while the base library's counts, which the
// allocation report at exit and the profiler read, are never reset.
TEST_F(XStatisticsModeTest, theMemoryLineShowsTheAllocationsBetweenTwoWritesAndLeavesTheCountsAlone)
{
    if (!allocationsAreCounted()) {
        GTEST_SKIP() << "allocation functions replaced by a sanitizer runtime";
    }
    // Recording is off while allocations are counted, so that the log's own entries do not enter
    // the numbers. The fixture's destructor turns it on again.
    RecordingLog::instance().setEnabled(false);
    // A first overlay leaves what the renderer keeps of any frame (its buffers, the font's texture slot).
    start();
    draw();
    m_mode.reset();
    // The difference is what is held at this moment, with the first overlay gone. The last check
    // comes back to this number, so all that is allocated from here on has to be released before
    // it.
    const std::int64_t outstanding = O_Memory::getNewCount() - O_Memory::getDeleteCount();
    start();
    mode().enableGroup(X_StatisticsMode::Group::Memory, true);
    // Read without allocating beyond the text's copy, so that reading a line adds the same to every window.
    const auto counts = [this] {
        // Starting at -1 makes a line that could not be read stand out, as no count is negative.
        int allocations = -1;
        int releases = -1;
        const std::string text = mode().getLine(Line::Memory)->getText();
        EXPECT_EQ(std::sscanf(text.c_str(), "Mem: %d allocs, %d frees", &allocations, &releases), 2) << text;
        return std::make_pair(allocations, releases);
    };
    std::vector<std::unique_ptr<int>> held;
    // With the room reserved, push_back does not move the array, so the hundred integers below are
    // exactly a hundred allocations.
    held.reserve(100);
    draw();
    draw();
    // The result is dropped; the call is here for its own allocations. Both windows that are
    // compared, the quiet and the busy one, then contain one reading of the line, and it cancels
    // out in the difference.
    counts();
    const std::int64_t newsBefore = O_Memory::getNewCount();
    draw();
    const auto quiet = counts();
    for (int i = 0; i < 100; ++i) {
        held.push_back(std::make_unique<int>(i));
    }
    // Shrinking the vector deletes 40 integers and allocates nothing, so the frees differ by
    // another number than the allocations and the two cannot be mistaken for each other.
    held.resize(60);
    draw();
    const auto busy = counts();
    // A frame's own allocations vary by a few from one frame to the next.
    EXPECT_NEAR(busy.first - quiet.first, 100, 5) << "the test's allocations beside what every frame does";
    EXPECT_NEAR(busy.second - quiet.second, 40, 5);
    EXPECT_GT(O_Memory::getNewCount(), newsBefore) << "the counts go on";
    // The remaining 60 integers and then the vector's array are given back, since both were
    // allocated after the starting level was taken and would otherwise count against the overlay.
    held.clear();
    held.shrink_to_fit();
    m_mode.reset();
    EXPECT_EQ(O_Memory::getNewCount() - O_Memory::getDeleteCount(), outstanding)
        << "everything the overlay allocated it gave back, as the report at exit counts it";
}
} // namespace
