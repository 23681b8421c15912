/*
 * Checks root motion tracks and the animation blend controller built on them, first with bare
 * tracks, then on a recording object, then on a real keyframe object. Movement blocks are parsed
 * from script text, and tracks turn them into a position delta for each evaluation. Controller
 * tests start an animation, advance the clock, update the root motion and apply the pose, in that
 * order, then compare the recorded call, the deltas or the node transforms with numbers worked out
 * by hand. Save tests compare bytes, and a refused load has to leave the target saving the same
 * bytes as before.
 */
#include "characters/X_AnimationBlendController.h"

#include "characters/X_RootMotionTrack.h"
#include "kf2/KF_BoneSet.h"
#include "kf2/KF_ObjectAnimation.h"
#include "shareddb/X_SharedDBAnimationSet.h"
#include "tests/characters/RecordingAnimatedObject.h"
#include "tests/kf2/KFObjectTestSupport.h"
#include "tests/support/ForgedNumbers.h"
#include "tests/support/MemoryFileBytes.h"

#include "O_MemoryFile.h"
#include "O_Script.h"
#include "P_VirtualObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
using V3 = M_Vector3Template<float>;
using M43 = M_Matrix4x3Template<float>;
// Stands for an empty animation slot; the kept rows below expect it as the secondary animation
// until one is set.
constexpr int kNone = X_AnimationBlendController::kNone;

// A movement block as an animation's properties give it.
std::unique_ptr<X_SharedDBAnimationMovement> movement(const std::string& keys)
{
    // The caller gives only the lines inside the movement block, each with its own line break,
    // because the closing brace follows the last one directly.
    O_Script script("movement.txt", "[properties]\n{\n    [movement]\n    {\n" + keys + "    }\n}\n");
    // The properties section has to be entered before the movement is constructed, since the
    // constructor is handed only the script and reads from where it stands.
    O_ScriptLock lock(script, "properties");
    return std::make_unique<X_SharedDBAnimationMovement>(script);
}

// Compares each component within an absolute 1e-5, which suits the small distances and angles used
// here.
void expectVector(const V3& actual, const V3& expected, const char* why = "")
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << why;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << why;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << why;
}

// Used where the exact position past a curve's end doesn't matter, only that no component became
// infinite or not a number.
bool isFinite(const V3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Evaluate returns the way moved since the last evaluation, not a position. A time smaller than
// the last counts as a wrap: from 0.5 to 0.25 on a 3 unit track of 1 s it adds the rest, 1.5, to
// 0.75 from the start, giving 2.25.
TEST(XRootMotionTrackTest, aStraightTrackMovesInProportionAndAddsTheWholeWayAtAWrap)
{
    const auto straight = movement("        EndPosition = (3, 0, 0)\n");
    X_RootMotionTrack track;
    track.build(0.0f, 1.0f, *straight);
    expectVector(track.evaluate(0.5f), V3(1.5f, 0, 0));
    expectVector(track.evaluate(0.25f), V3(2.25f, 0, 0), "1.5 to the end, 0.75 from the start");

    // The copy keeps the position reached, so the next lines can tell a refused negative time from
    // one taken for a wrap.
    const X_RootMotionTrack before = track;
    expectVector(track.evaluate(-0.1f), V3(), "a negative time");
    expectVector(track.getCurrentPosition(), before.getCurrentPosition(), "changes nothing");
    X_RootMotionTrack never;
    expectVector(never.evaluate(0.5f), V3(), "a track never built");
}

// With a length of 3 s the three segments last 1 s each, so times 1, 2 and 3 fall on the two
// middle positions and the end. The comparisons are exact: at a segment border the curve has to
// yield the given point itself, without rounding.
TEST(XRootMotionTrackTest, aCurvedTrackPassesItsMiddlePositionsAtAThirdAndTwoThirds)
{
    const auto curved = movement("        EndPosition = (3, 3, 3)\n        MiddlePosition1 = (1, 2, 0)\n"
                                 "        MiddlePosition2 = (2, 4, 1)\n");
    X_RootMotionTrack track;
    track.build(0.0f, 3.0f, *curved);
    expectVector(track.getCurrentPosition(), V3(), "from the origin");
    track.evaluate(1.0f);
    EXPECT_EQ(track.getCurrentPosition(), V3(1, 2, 0));
    track.evaluate(2.0f);
    EXPECT_EQ(track.getCurrentPosition(), V3(2, 4, 1));
    track.evaluate(3.0f);
    EXPECT_EQ(track.getCurrentPosition(), V3(3, 3, 3));
    EXPECT_TRUE(isFinite(track.evaluate(3.5f))) << "past the end the last segment goes on";
    // With segments of 1 s this time would give segment number 1e10, more than a 32-bit int holds,
    // and converting such a float to int is undefined in C++.
    EXPECT_TRUE(isFinite(track.evaluate(1e10f))) << "far past it too, the segment chosen without a conversion";
}

// Runs a straight and a curved block, since each could divide by the length in its own way. With
// length 0 both must give zero movement, including when the time goes back from 0.5 to 0.25.
TEST(XRootMotionTrackTest, aTrackOfNoLengthStaysAtTheOrigin)
{
    for (const char* keys :
         {"        EndPosition = (3, 0, 0)\n", "        EndPosition = (3, 0, 0)\n        MiddlePosition1 = (1, 0, 0)\n"
                                               "        MiddlePosition2 = (2, 0, 0)\n"}) {
        SCOPED_TRACE(keys);
        const auto block = movement(keys);
        X_RootMotionTrack track;
        track.build(0.0f, 0.0f, *block);
        expectVector(track.evaluate(0.5f), V3());
        expectVector(track.evaluate(0.25f), V3(), "not even at a wrap");
        expectVector(track.getCurrentPosition(), V3());
    }
}

// A round trip is checked twice over: the loaded track must save the same bytes, and it must also
// move by the same step as the original from then on.
TEST(XRootMotionTrackTest, aSavedTrackReadsBackAndAnotherVersionOrAShortChunkChangesNothing)
{
    const auto curved = movement("        EndPosition = (3, 3, 3)\n        MiddlePosition1 = (1, 2, 0)\n"
                                 "        MiddlePosition2 = (2, 4, 1)\n        Rotation = (0, 90, 0)\n");
    X_RootMotionTrack saved;
    saved.build(0.5f, 3.0f, *curved);
    // Evaluated part of the way before saving, so that the file holds a track in motion and not
    // just a freshly built one.
    saved.evaluate(1.25f);
    O_MemoryFile file;
    saved.save(file);

    // Into a track made ready, and into one never built, as a freshly started program's is: both go on moving.
    for (const bool ready : {true, false}) {
        SCOPED_TRACE(ready ? "made ready" : "never built");
        // A fresh copy for each pass, because evaluating moves the track on and the second pass
        // must start from the state that was saved.
        X_RootMotionTrack original = saved;
        X_RootMotionTrack loaded;
        if (ready) {
            loaded.init();
        }
        O_MemoryFile in(file.getData(), file.getSize());
        loaded.load(in);
        O_MemoryFile again;
        loaded.save(again);
        EXPECT_EQ(bytesOf(again), bytesOf(file));
        const V3 step = original.evaluate(2.0f);
        // Guards the comparison that follows: two tracks that both stood still would also be
        // equal.
        EXPECT_GT(step.length(), 0.1f);
        EXPECT_EQ(loaded.evaluate(2.0f), step) << "the curve itself came back";
        EXPECT_TRUE(loaded.isValid());
    }

    // The saved chunk starts with a 12 byte header. Copying what follows it into a new chunk gives
    // the same contents under version 2, so the version alone is what differs.
    O_MemoryFile newer;
    newer.createChunk(0, 2);
    newer.write(file.getData() + 12, file.getSize() - 12);
    newer.closeChunk();
    O_MemoryFile shortened;
    shortened.createChunk(0, 1);
    // Leaves out the 12 header bytes and also the last byte of the contents, so the version is
    // right and reading runs out at the very end, after nearly everything has been read.
    shortened.write(file.getData() + 12, file.getSize() - 13);
    shortened.closeChunk();
    for (O_MemoryFile* bad : {&newer, &shortened}) {
        X_RootMotionTrack target;
        O_MemoryFile beforeBytes;
        target.save(beforeBytes);
        O_MemoryFile read(bad->getData(), bad->getSize());
        // The exception is thrown as a pointer, so the expected type has to be a pointer type too.
        EXPECT_THROW(target.load(read), O_MemoryFileException*);
        O_MemoryFile afterBytes;
        target.save(afterBytes);
        EXPECT_EQ(bytesOf(afterBytes), bytesOf(beforeBytes));
    }
}

// A controller on a recording object: animation 1 lasts 1 s, 2 lasts 2 s, 3 lasts 3 s; 99 is missing.
class XAnimationBlendControllerTest : public ::testing::Test
{
protected:
    // The first number of each entry is the length in seconds and the third the frame rate. The
    // lengths differ so that keeping the time and keeping the phase give different results.
    XAnimationBlendControllerTest()
    {
        m_object.animations[1] = {1.0f, 0.0f, 30.0f};
        m_object.animations[2] = {2.0f, 0.0f, 30.0f};
        m_object.animations[3] = {3.0f, 0.0f, 20.0f};
        m_controller.attachObject(&m_object);
    }

    // Runs one frame in the order the controller needs: the clocks and the fade progress move
    // first, then the root motion is taken from them, and the pose is applied last.
    void step(float dt)
    {
        m_controller.advance(X_TimeUpdate(dt, 0.0f, 1.0f));
        m_controller.updateRootMotion();
        m_controller.applyPose();
    }

    // The whole saved state as bytes, header included, so two states can be compared without a
    // getter for each field.
    std::vector<unsigned char> saved() const
    {
        O_MemoryFile file;
        m_controller.save(file);
        return bytesOf(file);
    }

    RecordingAnimatedObject m_object;
    // Three nodes, matching the recording object's count; a pose chunk of another count than the
    // object's is refused on loading.
    KF2::KF_Pose m_pose{3};
    KF2::KF_BoneSet m_bones;
    // Declared last because it is given the addresses of the pose and the bone set: they are
    // constructed before it and destroyed after it.
    X_AnimationBlendController m_controller{&m_pose, &m_bones};
};

// One row of the pose table: how to start a blend, and the single call the object should then
// receive.
struct PoseCase
{
    const char* name;
    // After animation 1 played 0.25 s: the start asked for, before a step of 0.125 s.
    std::function<void(X_AnimationBlendController&)> start;
    // Read after advancing but before the pose is applied, because applying is part of the step
    // that brings a finished fade back to state 0.
    int blendState;
    const char* call;
    // The numeric arguments in the order of the call, animation numbers included as floats. In the
    // fades from a pose the first is the captured pose's weight.
    std::vector<float> values;
    // True where the call must be given the controller's captured pose; the plain and the
    // two-animation blends must get a null pose.
    bool withPose;
};

// The recorder keeps arguments as floats, so the empty slot is compared as one.
const float kNoneValue = static_cast<float>(kNone);

// Animation 1 stands at 0.25 s at the start, and one step of 0.125 s follows. In a fade of 0.5 s
// that step gives a progress of 0.125 / 0.5 = 0.25, which leaves the captured pose 0.75. In state
// 4 the two animations share the 0.25 in turn: 0.25 * 0.75 = 0.1875 for the old one and 0.25 *
// 0.25 = 0.0625 for the new. Mode 3 starts animation 2 at 0.5 s, the same quarter of its 2 s, so
// it reaches 0.625.
TEST_F(XAnimationBlendControllerTest, eachStartPosesItsBlendStateWithItsWeights)
{
    const PoseCase cases[] = {
        {"mode 0: a held first frame fades in at 0",
         [](auto& c) { c.startByBlendMode(0, 2, 0.0f, 0.5f, false, 0); },
         1,
         "crossFadeAnimationByTime",
         {0.75f, 2, 0.0f},
         true},
        {"mode 0 kept: with the secondary slot, weight 1",
         [](auto& c) { c.startByBlendMode(0, 2, 0.0f, 0.5f, true, 0); },
         1,
         "crossFadeTwoAnimationsByTime",
         {0.75f, 2, 0.0f, 0.25f, kNoneValue, 0.0f, 0.0f},
         true},
        {"mode 1: fades into the running animation",
         [](auto& c) { c.startByBlendMode(1, 2, 0.0f, 0.5f, false, 0); },
         2,
         "crossFadeAnimationByTime",
         {0.75f, 2, 0.125f},
         true},
        {"mode 1 kept with a weighted secondary",
         [](auto& c) {
             c.startByBlendMode(1, 2, 0.0f, 0.5f, true, 0);
             // The primary weight divides the new animations' share of the fade: of 0.25,
             // animation 2 gets 0.15 and animation 3 gets 0.1, and with the pose's 0.75 the
             // weights still add up to 1.
             c.setPrimaryWeight(0.6f);
             c.setSecondaryAnimation(3);
         },
         2,
         "crossFadeTwoAnimationsByTime",
         {0.75f, 2, 0.125f, 0.25f * 0.6f, 3, 0.125f, 0.25f * 0.4f},
         true},
        {"mode 2 over an unfinished fade keeps the time",
         [](auto& c) { c.startByBlendMode(2, 2, 0.0f, 0.5f, false, 0); },
         4,
         "crossFadeTwoAnimationsByTime",
         {0.75f, 1, 0.375f, 0.1875f, 2, 0.375f, 0.0625f},
         true},
        {"mode 3 keeps the phase",
         [](auto& c) { c.startByBlendMode(3, 2, 0.0f, 0.5f, false, 0); },
         4,
         "crossFadeTwoAnimationsByTime",
         {0.75f, 1, 0.375f, 0.1875f, 2, 0.625f, 0.0625f},
         true},
        {"mode 2 after a finished fade blends the two animations",
         [](auto& c) {
             // Animation 1 starts again at 0.125 s and plays through a fade just as long, so it
             // stands at 0.25 s with the fade complete. Mode 2 then needs no captured pose: the
             // weights are 0.75 for animation 1 and the rest for animation 2, both at 0.375 s
             // after the common step.
             c.crossfade(1, 0.125f, 0.125f, false);
             c.advance(X_TimeUpdate(0.125f, 0.0f, 1.0f));
             c.applyPose();
             c.startByBlendMode(2, 2, 0.0f, 0.5f, false, 0);
         },
         3,
         "blendTwoAnimationsByTime",
         {1, 0.375f, 0.75f, 2, 0.375f},
         false},
        {"mode 4 cuts",
         [](auto& c) { c.startByBlendMode(4, 2, 0.0f, 0.5f, false, 0); },
         0,
         "setAnimationTime",
         {2, 0.125f},
         false},
        {"mode 4 kept cuts with the secondary slot",
         [](auto& c) { c.startByBlendMode(4, 2, 0.0f, 0.5f, true, 0); },
         0,
         "blendTwoAnimationsByTime",
         {2, 0.125f, 1.0f, kNoneValue, 0.125f},
         false},
        {"mode 5 starts at the other half's playback time",
         [](auto& c) { c.startByBlendMode(5, 2, 0.0f, 0.5f, false, 0.4f); },
         2,
         "crossFadeAnimationByTime",
         {0.75f, 2, 0.525f},
         true},
        {"mode 6 starts nothing",
         [](auto& c) { c.startByBlendMode(6, 2, 0.0f, 0.5f, false, 0); },
         0,
         "setAnimationTime",
         {1, 0.375f},
         false},
        {"a cut with a secondary blends both at one time",
         [](auto& c) { c.cutWithSecondary(2, 0.75f, 3, 0.0f); },
         0,
         "blendTwoAnimationsByTime",
         {2, 0.125f, 0.75f, 3, 0.125f},
         false},
    };
    for (const PoseCase& row : cases) {
        SCOPED_TRACE(row.name);
        // The rows share one controller, so each begins again with animation 1 cut in at 0 s.
        m_controller.attachObject(&m_object);
        m_controller.cut(1, 0.0f);
        m_controller.advance(X_TimeUpdate(0.25f, 0.0f, 1.0f));
        row.start(m_controller);
        // Cleared after the start, so that the one call counted below comes from the step and not
        // from setting the row up.
        m_object.calls.clear();
        m_controller.advance(X_TimeUpdate(0.125f, 0.0f, 1.0f));
        EXPECT_EQ(m_controller.getBlendState(), row.blendState);
        m_controller.applyPose();
        // Stops the test here on a wrong count, since the checks that follow read the last
        // recorded call; the size check does the same for the values indexed in the loop.
        ASSERT_EQ(m_object.calls.size(), 1u);
        const RecordingAnimatedObject::Call& call = m_object.last();
        EXPECT_EQ(call.name, row.call);
        ASSERT_EQ(call.values.size(), row.values.size());
        for (std::size_t i = 0; i < row.values.size(); ++i) {
            EXPECT_FLOAT_EQ(call.values[i], row.values[i]) << "value " << i;
        }
        EXPECT_EQ(call.bones, &m_bones) << "only the controller's half";
        EXPECT_EQ(call.pose, row.withPose ? &m_pose : nullptr);
    }
}

// The last argument of the crossfade holds the first frame. While the fade runs the playback time
// is negative, minus the fade time still to go, and the clock does not loop; once the fade ends
// the animation plays from 0 and loops.
TEST_F(XAnimationBlendControllerTest, aHeldFirstFrameWaitsOutTheFadeThenPlaysTheWholeAnimation)
{
    m_controller.cut(1, 0.0f);
    m_controller.crossfade(2, 0.0f, 0.5f, true);
    EXPECT_EQ(m_object.poseCaptures, 1) << "the pose faded from is captured";
    step(0.25f);
    EXPECT_FLOAT_EQ(m_controller.getTimeToEnd(), 0.25f + 2.0f) << "the fade's rest and the whole animation";
    EXPECT_FLOAT_EQ(m_controller.getPlaybackTime(), -0.25f);
    EXPECT_FALSE(m_controller.getClock().isLooping());
    step(0.25f);
    EXPECT_EQ(m_controller.getBlendState(), 0) << "the fade is over";
    EXPECT_FLOAT_EQ(m_controller.getClock().getTime(), 0.0f) << "the animation starts from its start";
    EXPECT_FLOAT_EQ(m_controller.getTimeToEnd(), 2.0f);
    EXPECT_TRUE(m_controller.getClock().isLooping());
    step(0.5f);
    EXPECT_EQ(m_object.last().name, "setAnimationTime");
    EXPECT_FLOAT_EQ(m_object.last().values[1], 0.5f);
    EXPECT_FLOAT_EQ(m_controller.getCurrentFrame(), 15.0f) << "30 frames a second";
}

TEST_F(XAnimationBlendControllerTest, aSyncedCrossfadeStartsAtTheSamePhaseOrWrapsAKeptTime)
{
    m_controller.cut(1, 0.0f);
    m_controller.advance(X_TimeUpdate(0.25f, 0.0f, 1.0f));
    m_controller.crossfadeSynced(2, 0.0f, 0.3f, true);
    EXPECT_FLOAT_EQ(m_controller.getClock().getTime(), 0.5f) << "a quarter of 2 s";
    EXPECT_FLOAT_EQ(m_controller.getClock().getStartOffset(), 0.5f);
    EXPECT_EQ(m_controller.getPreviousAnimation(), 1);

    m_controller.cut(2, 0.0f);
    m_controller.advance(X_TimeUpdate(1.5f, 0.0f, 1.0f));
    m_controller.crossfadeSynced(1, 0.0f, 0.3f, false);
    EXPECT_FLOAT_EQ(m_controller.getClock().getTime(), 0.5f) << "1.5 s of a 1 s loop";
}

// Deltas belong to one step, not to the whole way so far. Each block below starts again with a
// cut, so its numbers don't depend on the ones before.
TEST_F(XAnimationBlendControllerTest, rootMotionFollowsTheCurrentAnimationAndFadesWithTheProgress)
{
    const auto forward = movement("        EndPosition = (0, 0, 3)\n");
    const auto sideways = movement("        EndPosition = (4, 0, 0)\n        Rotation = (0, 90, 0)\n");
    m_controller.cut(1, 0.0f);
    m_controller.startRootMotion(*forward, false, false);
    step(0.25f);
    expectVector(m_controller.getTranslationDelta(), V3(0, 0, 0.75f), "a quarter of animation 1");

    // Without blending the old motion out, the first fade step moves by the progress alone.
    m_controller.crossfade(2, 0.0f, 0.5f, false);
    // The second argument says whether the old animation's motion is blended out. The new one
    // covers 4 units in 2 s, so 0.25 s gives 0.5, halved by the progress to 0.25; the turn is
    // 11.25 degrees halved to 5.625.
    m_controller.startRootMotion(*sideways, false, false);
    step(0.25f);
    EXPECT_FLOAT_EQ(m_controller.getBlendProgress(), 0.5f);
    expectVector(m_controller.getTranslationDelta(), V3(0.5f * 4.0f * 0.25f / 2.0f, 0, 0));
    expectVector(m_controller.getRotationDelta(), V3(0, 0.5f * 90.0f * 0.25f / 2.0f, 0));

    // Blending it, the old animation's motion takes the rest.
    m_controller.cut(1, 0.0f);
    m_controller.startRootMotion(*forward, false, false);
    step(0.25f);
    m_controller.crossfade(2, 0.0f, 0.5f, false);
    // Animation 1 goes on from 0.25 s to 0.5 s under the fade, another 0.75 forward. At progress
    // 0.5 it adds 0.375, beside 0.25 sideways from the new animation.
    m_controller.startRootMotion(*sideways, true, false);
    step(0.25f);
    expectVector(m_controller.getTranslationDelta(), V3(0.5f * 0.5f, 0, 0.5f * 0.75f));

    // Two dodge directions by the primary weight.
    m_controller.cut(2, 0.0f);
    // With the third argument set the two direction tracks supply the motion, and the movement
    // given here adds nothing to the result. Over a quarter of animation 2 the first direction
    // moves 1 and the second 0.75; a primary weight of 0.25 gives them 0.25 and 0.5625.
    m_controller.startRootMotion(*forward, false, true);
    m_controller.startDirectionRootMotion(*sideways, *forward);
    m_controller.setPrimaryWeight(0.25f);
    step(0.5f);
    expectVector(m_controller.getTranslationDelta(), V3(0.25f * 1.0f, 0, 0.75f * 0.75f));
}

// 90 degrees over 3 s are 30 degrees a second, so one thirtieth of a second turns by exactly 1
// degree.
TEST_F(XAnimationBlendControllerTest, aRotationIsSpreadOverTheAnimationsLength)
{
    const auto turn = movement("        Rotation = (0, 90, 0)\n");
    m_controller.cut(3, 0.0f);
    m_controller.startRootMotion(*turn, false, false);
    step(1.0f / 30.0f);
    expectVector(m_controller.getRotationDelta(), V3(0, 1, 0));
}

// Covers the two divisions that could meet a zero: the progress by the fade time, and the movement
// by an animation's length.
TEST_F(XAnimationBlendControllerTest, aFadeOfNoTimeEndsAtOnceAndAMissingAnimationMovesNothing)
{
    m_controller.cut(1, 0.0f);
    m_controller.crossfade(2, 0.0f, 0.0f, false);
    step(0.0f);
    EXPECT_FLOAT_EQ(m_controller.getBlendProgress(), 1.0f) << "not a 0 / 0";
    EXPECT_EQ(m_controller.getBlendState(), 0);

    // Has an end, middle positions and a rotation, all non-zero, so any motion let through for the
    // missing animation would show in the deltas.
    const auto moving = movement("        EndPosition = (1, 2, 3)\n        MiddlePosition1 = (1, 0, 0)\n"
                                 "        MiddlePosition2 = (1, 1, 0)\n        Rotation = (0, 90, 0)\n");
    m_controller.cut(99, 0.0f);
    m_controller.startRootMotion(*moving, true, false);
    // A phase can't be worked out from a missing animation as time over length, so this start also
    // has to leave finite numbers behind.
    m_controller.crossfadeSynced(99, 0.0f, 0.2f, true);
    step(0.1f);
    EXPECT_FLOAT_EQ(m_controller.getClock().getTime(), 0.0f);
    expectVector(m_controller.getTranslationDelta(), V3());
    expectVector(m_controller.getRotationDelta(), V3());
    EXPECT_TRUE(std::isfinite(m_controller.getTimeToEnd()));
    EXPECT_TRUE(std::isfinite(m_controller.getBlendProgress()));
    for (float value : m_object.last().values) {
        EXPECT_TRUE(std::isfinite(value)) << m_object.last().name;
    }
}

// Goes through the full step, so advancing, root motion and posing all have to cope with a
// detached object; the frame rate, which comes from the object, reads as 0.
TEST_F(XAnimationBlendControllerTest, withoutAnObjectNothingIsPosed)
{
    m_controller.cut(1, 0.0f);
    m_controller.detachObject();
    m_object.calls.clear();
    step(0.1f);
    EXPECT_TRUE(m_object.calls.empty());
    EXPECT_FLOAT_EQ(m_controller.getFrameRate(), 0.0f);
}

// Saved in the middle of a fade, with a secondary animation, a weight and root motion set, so that
// the bytes cover much more than a new controller's state.
TEST_F(XAnimationBlendControllerTest, aSavedControllerReadsBackWithItsPose)
{
    const auto sideways = movement("        EndPosition = (4, 0, 0)\n        Rotation = (0, 90, 0)\n");
    // Only node 1 gets a recognisable transform and the stored mark. Node 0 stays unmarked, which
    // shows that the marks are read back for each node.
    m_pose.accessTransform(1) = kftest::distinct(5.0f);
    m_pose.setStored(1, true);
    m_controller.cut(1, 0.0f);
    m_controller.startRootMotion(*sideways, true, false);
    step(0.25f);
    m_controller.crossfadeKeepingSecondary(2, 0.0f, 0.5f, false);
    m_controller.setSecondaryAnimation(3);
    m_controller.setPrimaryWeight(0.4f);
    step(0.125f);
    const std::vector<unsigned char> bytes = saved();

    KF2::KF_Pose pose(3);
    // Given no bone set, yet expected to save the same bytes: the bone set is not part of the
    // saved state and has to be supplied by whoever constructs the controller.
    X_AnimationBlendController loaded(&pose, nullptr);
    loaded.attachObject(&m_object);
    O_MemoryFile in(bytes.data(), static_cast<unsigned>(bytes.size()));
    loaded.load(in);
    O_MemoryFile again;
    loaded.save(again);
    EXPECT_EQ(bytesOf(again), bytes);
    EXPECT_EQ(pose.transform(1), kftest::distinct(5.0f));
    EXPECT_TRUE(pose.isStored(1));
    EXPECT_FALSE(pose.isStored(0));
    EXPECT_EQ(loaded.getSecondaryAnimation(), 3);
    EXPECT_EQ(loaded.getBlendState(), 2);
}

// Three refusals: another version, contents one byte short, and an intact chunk of three nodes
// loaded for an object of four.
TEST_F(XAnimationBlendControllerTest, aChunkThatDoesNotFitIsRefusedChangingNothing)
{
    m_controller.cut(1, 0.0f);
    step(0.25f);
    const std::vector<unsigned char> bytes = saved();

    RecordingAnimatedObject larger;
    larger.nodeCount = 4;
    O_MemoryFile newer;
    newer.createChunk(0, 2);
    newer.write(bytes.data() + 12, static_cast<unsigned>(bytes.size() - 12));
    newer.closeChunk();
    O_MemoryFile shortened;
    shortened.createChunk(0, 1);
    shortened.write(bytes.data() + 12, static_cast<unsigned>(bytes.size() - 13));
    shortened.closeChunk();
    O_MemoryFile whole(bytes.data(), static_cast<unsigned>(bytes.size()));
    // Points at files and objects that live in the test body; a row owns nothing.
    struct Refused
    {
        const char* name;
        O_MemoryFile* file;
        RecordingAnimatedObject* object;
    };
    for (const Refused& row : {Refused{"version 2", &newer, &m_object}, Refused{"short", &shortened, &m_object},
                               Refused{"three nodes for four", &whole, &larger}}) {
        SCOPED_TRACE(row.name);
        // Sized to the row's object, so the target itself is consistent and only the chunk's count
        // can be at odds with it.
        KF2::KF_Pose pose(row.object->nodeCount);
        X_AnimationBlendController target(&pose, nullptr);
        target.attachObject(row.object);
        // Puts the target in another state than the saved one, so that a load that took over some
        // fields before failing would change its bytes.
        target.cut(2, 0.5f);
        O_MemoryFile before;
        target.save(before);
        O_MemoryFile in(row.file->getData(), row.file->getSize());
        // Each handler checks the row as well as the type: the pose count exception may come only
        // from the larger object, and the memory file exception only from the other two rows.
        try {
            target.load(in);
            ADD_FAILURE() << "loaded";
        } catch (X_AnimationBlendControllerException_PoseCount* e) {
            EXPECT_EQ(row.object, &larger);
            EXPECT_NE(std::string(e->getErrorMessage()).find("the object has 4 nodes"), std::string::npos);
        } catch (O_MemoryFileException*) {
            EXPECT_NE(row.object, &larger);
        }
        O_MemoryFile after;
        target.save(after);
        EXPECT_EQ(bytesOf(after), bytesOf(before));
    }
}

// A number or blend state no running game writes is refused naming its byte, the controller's own by its family, a
// clock's or a track's nested in it as a chunk that cannot be read; the controller changes in no case.
TEST_F(XAnimationBlendControllerTest, aNumberNoRunningGameWritesIsRefusedNamingItsByteChangingNothing)
{
    const auto sideways = movement("        EndPosition = (4, 0, 0)\n        Rotation = (0, 90, 0)\n");
    m_controller.cut(1, 0.0f);
    m_controller.startRootMotion(*sideways, true, false);
    step(0.25f);
    // Records the byte offset of each float as it is written, so the rows can forge one chosen
    // number without a hand-kept table of offsets.
    const LoggedSave saved = saveLoggingFloats([this](O_MemoryFile& f) { m_controller.save(f); });
    const std::vector<unsigned>& floats = saved.floats;
    // The floats in the order written: the time update (5), both clocks (4 each), the crossfade, the blend progress,
    // five vectors, the primary weight, three tracks (68 each), then the pose's transforms (12 each).
    ASSERT_EQ(floats.size(), 31u + 68u * 3u + 12u * 3u);
    constexpr std::size_t kClockTime = 5;
    // After the time update and both clocks, 5 + 8. The progress and five vectors follow, 1 + 15
    // more floats, which puts the primary weight at 30.
    constexpr std::size_t kCrossfade = 13;
    constexpr std::size_t kPrimaryWeight = 30;
    constexpr std::size_t kTrackEnd = 31;

    struct Row
    {
        const char* name;
        std::vector<unsigned char> bytes;
        bool own; // refused by the controller's family, not as a nested chunk
        std::string fragment;
    };
    // The blend state is an integer and so not among the logged floats; it is found as the four
    // bytes just before the crossfade time.
    const unsigned blendStateAt = floats[kCrossfade] - 4;
    // Each row changes a single value and leaves the rest of the bytes valid, so the refusal can
    // only be due to that value, and the message must name its offset.
    const std::vector<Row> rows = {
        {"a blend state beyond the fades", forgedAt(saved.bytes, blendStateAt, 7), true,
         "animation-controller chunk: " + namedAt("blend state", blendStateAt) + " holds 7, expected 0 to 4"},
        {"a crossfade not a number", forgedAt(saved.bytes, floats[kCrossfade], std::nanf("")), true,
         "animation-controller chunk: " + namedAt("crossfade time", floats[kCrossfade]) + " holds nan"},
        {"a primary weight beyond any level", forgedAt(saved.bytes, floats[kPrimaryWeight], 1e30f), true,
         "animation-controller chunk: " + namedAt("primary weight", floats[kPrimaryWeight]) + " holds 1e+30"},
        {"a pose transform infinite", forgedAt(saved.bytes, floats.back(), INFINITY), true,
         "animation-controller chunk: " + namedAt("pose transform", floats.back()) + " holds inf"},
        {"a clock's time not a number", forgedAt(saved.bytes, floats[kClockTime], std::nanf("")), false,
         "animation-clock chunk: " + namedAt("time", floats[kClockTime]) + " holds nan"},
        {"a track's end beyond any level", forgedAt(saved.bytes, floats[kTrackEnd], -1e30f), false,
         "root-motion chunk: " + namedAt("end position", floats[kTrackEnd]) + " holds -1e+30"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KF2::KF_Pose pose(3);
        X_AnimationBlendController target(&pose, nullptr);
        target.attachObject(&m_object);
        target.cut(2, 0.5f);
        O_MemoryFile before;
        target.save(before);
        O_MemoryFile in(row.bytes.data(), static_cast<unsigned>(row.bytes.size()));
        try {
            target.load(in);
            ADD_FAILURE() << "loaded";
        } catch (O_Exception* e) {
            const std::string text = e->getErrorMessage();
            // Both kinds arrive as the common base exception; the cast tells the controller's own
            // refusal from one raised by a nested clock or track.
            EXPECT_EQ(dynamic_cast<X_AnimationBlendControllerException_BadValue*>(e) != nullptr, row.own) << text;
            // Searching backwards from position 0 can match only at the very start, so this tests
            // that the message begins with the file's name.
            EXPECT_EQ(text.rfind("(memory file): ", 0), 0u) << text;
            EXPECT_NE(text.find(row.fragment), std::string::npos) << text;
        }
        O_MemoryFile after;
        target.save(after);
        EXPECT_EQ(bytesOf(after), bytesOf(before));
    }
}

// The controller on a keyframe object of its own: a hip moving from (0,0,0) to (30,0,0) over 30 frames at 30
// frames a second (animation 3) and one held still at A (animation 1).
class XAnimationBlendControllerObjectTest : public kftest::ObjectTest
{
protected:
    // The files have to be written before a test loads the object. The order of the animations
    // matters: the held track is file 0 and the moving one file 1, and the test's description
    // refers to them by these indexes.
    void SetUp() override
    {
        ObjectTest::SetUp();
        kftest::ObjectFiles files;
        files.meshes = {kfwriter::makeNodeMesh("hip", "")};
        kfwriter::KeyframeDesc move;
        move.header = {.name = "hip", .framesPerSecond = 30};
        // Frames 0 to 30 are 31 frames with both ends counted, which makes the movement last 1 s
        // at 30 frames a second.
        move.frameCount = 31;
        move.keys = {{0, M43()}, {30, M43(1, 0, 0, 0, 1, 0, 0, 0, 1, 30, 0, 0)}};
        files.animations = {{kftest::constantTrack("hip", m_held)}, {move}};
        write(files);
    }

    // The last three numbers are the translation, here (0, 8, 0): along another axis than the
    // moving hip, so each one's share of a blend can be read off separately.
    const M43 m_held{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0};
};

TEST_F(XAnimationBlendControllerObjectTest, posesTheObjectsNodesAndFadesFromTheCapturedPose)
{
    // Maps animation 1 to file 0, the held one, and animation 3 to file 1, the moving one.
    KF2::KF_ObjectAnimation& object = load(description("        crossmode = linear\n", {{1, 0}, {3, 1}}));
    KF2::KF_Pose pose(object.getNodeCount());
    X_AnimationBlendController controller(&pose, nullptr);
    controller.attachObject(&object);
    controller.cut(3, 0.0f);
    controller.advance(X_TimeUpdate(0.5f, 0.0f, 1.0f));
    controller.applyPose();
    // Half a second is frame 15 of 30, halfway to x = 30.
    kftest::expectNear(object.getNode(0)->getLocalTransform(), M43(1, 0, 0, 0, 1, 0, 0, 0, 1, 15, 0, 0), 1e-4f);

    // Half the captured pose, half the held animation.
    controller.crossfade(1, 0.0f, 1.0f, false);
    controller.advance(X_TimeUpdate(0.5f, 0.0f, 1.0f));
    controller.applyPose();
    // The fade captured the hip at (15, 0, 0). After 0.5 s of a 1 s fade, half of that and half of
    // (0, 8, 0) make (7.5, 4, 0).
    kftest::expectNear(object.getNode(0)->getLocalTransform(), M43(1, 0, 0, 0, 1, 0, 0, 0, 1, 7.5f, 4, 0), 1e-4f);
}
} // namespace
