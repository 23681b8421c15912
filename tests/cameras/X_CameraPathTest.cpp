// A camera path on its own: loading its track and refusing files that give none or fades that outlast it, its fade
// factor, its end with the exit messages, its loop, and the messages bound to its frames.

#include "cameras/X_CameraPath.h"

#include "cameras/X_CameraException.h"
#include "tests/cameras/CameraPathTestSupport.h"

#include "kf2/KF_ObjectAnimation.h"
#include "messages/X_TimeUpdate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Routes CAM_AnimateInPlace sent to a CameraPathWatcher into onNote. The tests use that message as
// a probe: "Watcher->CAM_AnimateInPlace( Ended );" shows up as "Ended" in the watcher's notes,
// which tells when and how often a path sent it.
X_REGISTER_MESSAGE_RECEIVER(CameraPathWatcher, X_CameraMessage_AnimateInPlace, &CameraPathWatcher::onNote, nullptr);

namespace {

using namespace camerapathtest;

// Builds a fresh update advanced just once, so it carries one step and no running total. The path
// adds the steps up itself: 0.5 and then 0.6 bring it to 1.1 seconds.
X_TimeUpdate realStep(float seconds)
{
    X_TimeUpdate step;
    step.advance(seconds);
    return step;
}

// The exception the call throws, or null.
O_Exception* failureOf(const std::function<void()>& call)
{
    // Catches pointers to O_Exception and to types derived from it; anything else thrown passes
    // through to the test.
    try {
        call();
    } catch (O_Exception* e) {
        return e;
    }
    return nullptr;
}

// The limit is inclusive. At 30 frames a second, 60 frames last 2.0 s and just hold fades of 1 +
// 1, while 57 frames last 1.9 s and are refused.
TEST(XCameraPathTest, theFadesMustFitInTheAnimationAndAFailedLoadKeepsNoNumber)
{
    struct Row
    {
        const char* name;
        unsigned frames;
        bool loads;
    };
    const Row rows[] = {
        {"2.0 s for fades of 1 and 1", 60, true},
        {"1.9 s for fades of 1 and 1", 57, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CameraPathDatabase db({{.name = "Intro", .frames = row.frames, .fadeIn = 1.0f, .fadeOut = 1.0f}});
        // Taken before the path exists and compared as a difference, so paths numbered elsewhere
        // do not disturb the result.
        const int numbers = X_ObjectIDImplementation<X_CameraPath>::instance().getObjectCount();
        X_CameraPath path;
        const O_Exception* e = failureOf([&] { path.load(nullptr, db.item("Intro")); });
        if (row.loads) {
            // The streamed text is evaluated only when the expectation fails, so a null e is not
            // dereferenced on the passing route.
            EXPECT_EQ(e, nullptr) << e->getErrorMessage();
            EXPECT_TRUE(path.isLoaded());
            EXPECT_FLOAT_EQ(path.getEndTime(), 2.0f);
            EXPECT_TRUE(path.getID().isValid());
            EXPECT_EQ(X_ObjectIDImplementation<X_CameraPath>::instance().getObjectCount(), numbers + 1);
        } else {
            // Has to be the fatal form, because the lines below dereference e.
            ASSERT_NE(e, nullptr);
            EXPECT_NE(dynamic_cast<const X_CameraException_FadesLongerThanAnimation*>(e), nullptr);
            EXPECT_STREQ(e->getErrorMessage(),
                         "Camera: fade in/out times are longer than animation in camera path \"Intro\"");
            EXPECT_FALSE(path.isLoaded());
            EXPECT_FALSE(path.getID().isValid());
            EXPECT_EQ(X_ObjectIDImplementation<X_CameraPath>::instance().getObjectCount(), numbers)
                << "no number handed out for a path that failed";
        }
        // Runs after both outcomes: it gives back the number of a loaded path, and on a path that
        // failed to load it must not lower the count.
        path.release();
        EXPECT_EQ(X_ObjectIDImplementation<X_CameraPath>::instance().getObjectCount(), numbers);
    }
}

TEST(XCameraPathTest, aFileWithoutACameraTrackFailsAndLeavesTheDirectoryAndTheReaderAsTheyWere)
{
    // The mesh is named "Camera" but carries no keyframes, so the load has to fail on the missing
    // track whatever the node is called.
    const auto meshOnly = [](O_MemoryFile& f) { kfwriter::writeMesh(f, kfwriter::makeNodeMesh("Camera", "")); };
    const CameraPathDatabase db({{.name = "Still", .writeFile = meshOnly}});
    const std::filesystem::path before = std::filesystem::current_path();
    X_CameraPath path;
    const O_Exception* e = failureOf([&] { path.load(nullptr, db.item("Still")); });
    ASSERT_NE(e, nullptr);
    EXPECT_NE(dynamic_cast<const X_CameraException_NoKeyframeAnimation*>(e), nullptr) << e->getErrorMessage();
    EXPECT_STREQ(e->getErrorMessage(), "Camera: No keyframe animation chunk found from \"Still\"");
    // The working directory and the reader's callback outlive the path object, so a load that
    // throws must still put both back or later loads would inherit them.
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_EQ(KF2::getObjectKeyframeAnimationCallback(), nullptr);
    EXPECT_FALSE(path.isLoaded());
}

TEST(XCameraPathTest, ofTwoCameraTracksTheLastReadWins)
{
    // 30 frames last 1 s and 90 frames last 3 s, so an end time of 3.0 can come only from the
    // second track, not from the first or from the sum of both.
    const auto twoTracks = [](O_MemoryFile& f) {
        kfwriter::writeKeyframe(f, cameraTrack("CameraA", 30, false));
        kfwriter::writeKeyframe(f, cameraTrack("CameraB", 90, false));
    };
    const CameraPathDatabase db({{.name = "Two", .writeFile = twoTracks}});
    X_CameraPath path;
    path.load(nullptr, db.item("Two"));
    EXPECT_FLOAT_EQ(path.getEndTime(), 3.0f);
    EXPECT_EQ(KF2::getObjectKeyframeAnimationCallback(), nullptr);
}

TEST(XCameraPathTest, theFadeRisesOverTheFadeInAndFallsOverTheFadeOut)
{
    // Both paths last 2 s, so the fade-in covers 0 to 0.5 s and the fade-out 1.5 to 2 s. At 0.25 s
    // the factor is 0.25 / 0.5 = 0.5, and at 1.75 s it is (2 - 1.75) / 0.5 = 0.5.
    const CameraPathDatabase db({{.name = "Once", .frames = 60, .fadeIn = 0.5f, .fadeOut = 0.5f},
                                 {.name = "Loop", .frames = 60, .looping = true, .fadeIn = 0.5f, .fadeOut = 0.5f}});
    struct Row
    {
        const char* path;
        float time;
        float fade;
    };
    const Row rows[] = {
        {"Once", 0.25f, 0.5f}, // halfway through the fade-in
        {"Once", 1.0f, 1.0f},  // the middle
        {"Once", 1.75f, 0.5f}, // 0.25 s before the end
        {"Loop", 0.25f, 1.0f}, // a looping path never fades
        {"Loop", 1.75f, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.path) + " at " + std::to_string(row.time));
        // A new path for each row lets a single step from zero land exactly on the row's time.
        X_CameraPath path;
        path.load(nullptr, db.item(row.path));
        path.prepare();
        path.start();
        ASSERT_TRUE(path.advance(realStep(row.time)));
        EXPECT_FLOAT_EQ(path.getFade(), row.fade);
    }
}

TEST(XCameraPathTest, pastItsEndAPathSendsItsExitMessagesOnceAndKeepsItsLastPlaceWhileALoopGoesOn)
{
    CameraPathWatcher watcher;
    const CameraPathDatabase db(
        {{.name = "Once", .frames = 30, .exitLines = {"Watcher->CAM_AnimateInPlace( Ended );"}},
         {.name = "Loop", .frames = 30, .looping = true, .exitLines = {"Watcher->CAM_AnimateInPlace( Looped );"}}});
    X_CameraPath once;
    once.load(nullptr, db.item("Once"));
    once.prepare();
    once.start();
    EXPECT_TRUE(once.isRunning());
    // Half a second at 30 frames a second is frame 15, where the track's x is also 15.
    EXPECT_TRUE(once.advance(realStep(0.5f)));
    EXPECT_NEAR(once.getTransform().t.x, 15.0f, 1e-4f) << "sampled at frame 15";
    // The total of 1.1 s passes the 1 s end: advance returns false, the exit message goes out, and
    // the transform stays as sampled at frame 15.
    EXPECT_FALSE(once.advance(realStep(0.6f)));
    EXPECT_FALSE(once.isRunning());
    EXPECT_NEAR(once.getTransform().t.x, 15.0f, 1e-4f) << "no sample past the end";
    EXPECT_EQ(watcher.notes, std::vector<std::string>{"Ended"});

    // Played again, it ends again with the same messages.
    once.start();
    // Start puts the transform back to the default, so the place kept from the last run does not
    // show before the first new sample. The path is not prepared again, so its exit messages must
    // survive being sent.
    EXPECT_EQ(once.getTransform(), M43());
    EXPECT_FALSE(once.advance(realStep(2.0f)));
    EXPECT_EQ(watcher.notes, (std::vector<std::string>{"Ended", "Ended"}));

    X_CameraPath loop;
    loop.load(nullptr, db.item("Loop"));
    loop.prepare();
    loop.start();
    // Fifty steps of 0.1 s make about 5 s, roughly five rounds of a 1 s track, and advance must
    // return true at every one.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(loop.advance(realStep(0.1f)));
    }
    EXPECT_TRUE(loop.isRunning());
    // The two notes are those left by the path that ran twice; a "Looped" note would raise the
    // count.
    EXPECT_EQ(watcher.notes.size(), 2u) << "a loop never ends by itself";
}

// The messages sit at frames 15 and 45, or 0.5 s and 1.5 s. The steps reach 0.4, 0.6 and 1.6 s,
// that is frames 12, 18 and 48, so no step lands on a bound frame and each message must go out
// because its frame was passed, and only once.
TEST(XCameraPathTest, theMessagesOfItsFramesGoOutAsTheFramesPass)
{
    CameraPathWatcher watcher;
    const CameraPathDatabase db({{.name = "Noted",
                                  .frames = 60,
                                  .animationMessages = {{15, "Watcher->CAM_AnimateInPlace( Quarter );"},
                                                        {45, "Watcher->CAM_AnimateInPlace( ThreeQuarters );"}}}});
    X_CameraPath path;
    path.load(nullptr, db.item("Noted"));
    path.prepare();
    path.start();
    ASSERT_TRUE(path.advance(realStep(0.4f)));
    EXPECT_TRUE(watcher.notes.empty()) << "frame 12";
    ASSERT_TRUE(path.advance(realStep(0.2f)));
    EXPECT_EQ(watcher.notes, std::vector<std::string>{"Quarter"});
    ASSERT_TRUE(path.advance(realStep(1.0f)));
    EXPECT_EQ(watcher.notes, (std::vector<std::string>{"Quarter", "ThreeQuarters"}));
}

} // namespace
