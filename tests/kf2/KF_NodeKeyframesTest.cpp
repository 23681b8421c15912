/*
 * Checks how a keyframe track turns a frame number into a transform. A Track describes the case,
 * record turns it into the animation data the reader would deliver, and evaluate builds a
 * KF_NodeKeyframes from it and samples one frame. Sampling first maps the frame into the track,
 * then finds the two keys around it, blends them and, depending on the mode, normalises and
 * rescales the rows. The later tests cover key sharing between copies and tracks built while a
 * file is being read.
 */
#include "kf2/KF_NodeKeyframes.h"

#include "kf2/KF_Exception.h"
#include "tests/kf2/KFTestSupport.h"

#include "O_Memory.h"

#include <cmath>
#include <memory>

namespace {

using KF2::KF_NodeKeyframes;
using kftest::errorOf;
using kftest::KFFile;
using M43 = M_Matrix4x3Template<float>;
using V3 = M_Vector3Template<float>;
namespace kw = kfwriter;

// A transform whose translation x marks the frame it belongs to.
M43 at(float x)
{
    return M43(1, 0, 0, 0, 1, 0, 0, 0, 1, x, 0, 0);
}

M43 scaled(float a, float b, float c)
{
    return M43(a, 0, 0, 0, b, 0, 0, 0, c, 0, 0, 0);
}

// The defaults describe a track of 100 frames that holds its last key; a test names only the
// fields that matter to it. The member order is fixed by the designated initialisers, which must
// follow it.
struct Track
{
    unsigned frameCount = 100;
    bool looping = false;
    bool closedLoop = false;
    unsigned loopStart = 0;
    std::vector<std::pair<unsigned, M43>> keys{};
    int mode = 0;
    bool keepScale = false;
    std::vector<std::pair<unsigned, float>> floats{};
    int framesPerSecond = 30;
};

// Copies the description field by field; the node name is fixed because the tests compare it only
// after a copy.
KF2::KF_KeyframeAnimationData record(const Track& t)
{
    KF2::KF_KeyframeAnimationData r;
    r.header.name = "node";
    r.header.framesPerSecond = t.framesPerSecond;
    r.header.looping = t.looping;
    r.closedLoop = t.closedLoop;
    r.frameCount = t.frameCount;
    r.loopStart = t.loopStart;
    r.normalisationMode = t.mode;
    r.keepScale = t.keepScale;
    for (const auto& [frame, transform] : t.keys) {
        r.keys.push_back({frame, transform});
    }
    for (const auto& [frame, value] : t.floats) {
        r.floatKeys.push_back({frame, value});
    }
    return r;
}

// Builds a new track for each call, so no search position left by an earlier sample can influence
// the result.
M43 evaluate(const Track& t, float frame, int searchStart = 0)
{
    const KF_NodeKeyframes track(record(t), true);
    M43 out;
    track.evaluate(out, frame, searchStart);
    return out;
}

// A keyframe handler that builds tracks from the chunks, as the object loaders do.
struct TrackBuilder final : KF2::KF_KeyframeAnimationCallback
{
    explicit TrackBuilder(const char* file) : fileName(file) {}
    void onChunk(KF2::KF_KeyframeAnimationData& animation) override
    {
        // The new track is complete before it is added, so a constructor that throws leaves the
        // list with the finished tracks only.
        tracks.push_back(std::make_unique<KF_NodeKeyframes>(animation, true, fileName));
    }
    const char* fileName;
    std::vector<std::unique_ptr<KF_NodeKeyframes>> tracks;
};

class KFNodeKeyframesTest : public kftest::ReaderTest
{
};

TEST_F(KFNodeKeyframesTest, framesMapIntoTheLoopOrHoldTheLastKey)
{
    struct Row
    {
        const char* name;
        bool looping;
        bool closedLoop;
        float frame;
        float x;
    };
    // With 100 frames and loop start 20, an open loop repeats 99 - 20 = 79 frames: 130 is 110 past
    // the start, 110 - 79 = 31, giving 51. A closed loop repeats 80, so 110 - 80 = 30 gives 50.
    // The period end 99 goes to 0, not to the loop start, and -10 becomes 99 - 10 = 89 even when
    // the track does not loop.
    constexpr Row kRows[] = {
        {"open loop wraps from the loop start", true, false, 130.0f, 51.0f},
        {"closed loop has one frame more", true, true, 130.0f, 50.0f},
        {"the period end maps to 0", true, false, 99.0f, 0.0f},
        {"a negative frame wraps backwards", true, false, -10.0f, 89.0f},
        {"a negative frame of a track that holds", false, false, -10.0f, 89.0f},
        {"inside the track", false, false, 42.5f, 42.5f},
        {"at count - 1 the last key", false, false, 99.0f, 99.0f},
        {"beyond the end the last key", false, false, 1000.0f, 99.0f},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // The keys put x = 0 at frame 0 and x = 99 at frame 99, so the blended x equals the mapped
        // frame and can be compared directly.
        const Track t{.frameCount = 100,
                      .looping = row.looping,
                      .closedLoop = row.closedLoop,
                      .loopStart = 20,
                      .keys = {{0, at(0)}, {99, at(99)}}};
        EXPECT_FLOAT_EQ(evaluate(t, row.frame).t.x, row.x);
    }
}

TEST_F(KFNodeKeyframesTest, aTrackThatHoldsReturnsItsLastKeyExactlyAlsoBeforeTheEnd)
{
    // The last key sits at 60, well before the end at 99, so frame 98.5 lies beyond the keys but
    // still inside the track. The comparison is exact: blending the key with itself could already
    // round these values.
    const Track t{.frameCount = 100, .keys = {{0, at(0)}, {60, scaled(0.3f, 0.7f, 1.9f)}}};
    for (const float frame : {98.5f, 99.0f, 250.0f}) {
        EXPECT_EQ(evaluate(t, frame), scaled(0.3f, 0.7f, 1.9f)) << frame;
    }
}

TEST_F(KFNodeKeyframesTest, keyFramesAndEqualFramesGiveTheKeyItself)
{
    // Values with no exact binary form make any needless arithmetic on the key visible in the
    // exact comparison.
    const M43 odd(0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.1f, 1.2f, 1.3f);
    const Track onKey{.frameCount = 30, .keys = {{0, at(0)}, {10, odd}, {20, at(3)}}};
    const KF_NodeKeyframes track(record(onKey), false);
    M43 out;
    EXPECT_EQ(track.evaluate(out, 10.0f, 0), 2) << "the search moves past the key";
    EXPECT_EQ(out, odd);

    // Both keys at 10 surround frame 10 with a span of 0, so the blend weight cannot be computed
    // as distance over span.
    Track doubled{.frameCount = 30, .looping = true, .keys = {{0, at(0)}, {10, odd}, {10, at(5)}}};
    const M43 same = evaluate(doubled, 10.0f);
    EXPECT_EQ(same, odd) << "two keys on one frame: u = 0, no division by zero";
    // Keeping the scale weights the row lengths of the two keys, which needs the same care for a
    // span of 0 as the blend itself.
    doubled.mode = 1;
    doubled.keepScale = true;
    const M43 kept = evaluate(doubled, 10.0f);
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(kept.R.row[r].x, odd.R.row[r].x, 2e-3f) << "the earlier key's row lengths, not 0 / 0";
    }

    const Track late{.frameCount = 30, .looping = true, .keys = {{5, odd}, {10, at(5)}}, .mode = 1, .keepScale = true};
    // Frame 2 has no key before it, so the first key, at 5, serves as both ends and its
    // translation comes back unchanged.
    const M43 before = evaluate(late, 2.0f);
    EXPECT_FALSE(std::isnan(before.R.row[0].x)) << "before the first key: from = to";
    EXPECT_EQ(before.t, odd.t);
}

TEST_F(KFNodeKeyframesTest, theClosedLoopSeamBlendsFromTheLastKeyTowardTheLoopStartKey)
{
    const Track t{.frameCount = 100,
                  .looping = true,
                  .closedLoop = true,
                  .loopStart = 20,
                  .keys = {{0, at(0)}, {20, at(20)}, {99, at(99)}}};
    // Frame 99.25 lies in the extra frame between the last key and the loop start, a quarter of
    // the way along: 99 - 0.25 * 79 = 79.25.
    EXPECT_FLOAT_EQ(evaluate(t, 99.25f).t.x, 99.0f + 0.25f * (20.0f - 99.0f));
}

TEST_F(KFNodeKeyframesTest, shortTracksMapEveryFrameToTheirStart)
{
    for (const unsigned count : {0u, 1u}) {
        for (const bool looping : {false, true}) {
            SCOPED_TRACE(testing::Message() << count << (looping ? " looping" : ""));
            // A count of 0 or 1 leaves no span to wrap in, so a remainder by the period must not
            // be taken; a NaN from it would fail the comparison.
            const Track t{.frameCount = count, .looping = looping, .keys = {{0, at(7)}}};
            for (const float frame : {-3.0f, 0.0f, 0.5f, 12.0f}) {
                EXPECT_EQ(evaluate(t, frame).t.x, 7.0f) << frame;
            }
        }
    }
}

TEST_F(KFNodeKeyframesTest, aCorruptCountOrLoopStartGivesAKeyAndNeverAnOverflowingFrame)
{
    struct Row
    {
        const char* name;
        unsigned frameCount;
        unsigned loopStart;
        float frame;
    };
    // The counts and loop starts sit around the limit of a signed int: 4000000000 and 0xffffffff
    // turn negative when stored as one, and 2147483520 is the largest float below 2^31. The frames
    // 1e10 and 3e9 do not fit an int at all.
    constexpr Row kRows[] = {
        {"loop start far past the count", 100, 4000000000u, 150.0f},
        {"loop start at the top of int", 100, 2147483647u, 1e10f},
        {"count past int", 0xffffffffu, 0, 3e9f},
        {"count at the top of int", 2147483647u, 0, 2147483520.0f},
    };
    for (const Row& row : kRows) {
        for (const bool closed : {false, true}) {
            SCOPED_TRACE(testing::Message() << row.name << (closed ? " closed" : ""));
            const Track t{.frameCount = row.frameCount,
                          .looping = true,
                          .closedLoop = closed,
                          .loopStart = row.loopStart,
                          .keys = {{0, at(0)}, {10, at(10)}}};
            const float x = evaluate(t, row.frame).t.x;
            // The exact value is left open; it only has to lie between the two keys. A NaN fails
            // as well, since both comparisons are then false.
            EXPECT_TRUE(x >= 0.0f && x <= 10.0f) << x;
        }
    }
    // Key frames read back as ints at opposite ends of their range.
    const Track farApart{.keys = {{0x80000000u, at(0)}, {173096960u, at(10)}}};
    const float x = evaluate(farApart, 50.0f).t.x;
    EXPECT_TRUE(x >= 0.0f && x <= 10.0f) << x;
}

TEST_F(KFNodeKeyframesTest, normalisationAndKeepScale)
{
    constexpr float kFastLength = 2e-3f; // lengths through the table inverse square root
    // Rows of length 2 at frame 0 and 4 at frame 10: at frame 5 the interpolated length is 3.
    const Track unit{.frameCount = 11, .keys = {{0, scaled(2, 2, 2)}, {10, scaled(4, 4, 4)}}, .mode = 1};
    const M43 normalised = evaluate(unit, 5.0f);
    EXPECT_FLOAT_EQ(normalised.R.row[1].y, 1.0f);

    Track kept = unit;
    kept.keepScale = true;
    EXPECT_NEAR(evaluate(kept, 5.0f).R.row[2].z, 3.0f, 3.0f * kFastLength);
    kept.mode = 0;
    // The blended row already has length 3; multiplying by the kept length again would give 9.
    EXPECT_FLOAT_EQ(evaluate(kept, 5.0f).R.row[2].z, 3.0f) << "rows that were not normalised are not rescaled";

    // A sheared key: mode 2 gives orthonormal rows, keep scale then the interpolated row lengths.
    const M43 shear(1, 0, 0, 1, 1, 0, 0, 0, 3, 0, 0, 0);
    Track ortho{.frameCount = 11, .keys = {{0, M43()}, {10, shear}}, .mode = 2};
    // At 9.5 the blended rows 0 and 1 are (1, 0, 0) and (0.95, 1, 0), which are clearly not
    // perpendicular, so mode 2 has real work to do.
    const M43 o = evaluate(ortho, 10.0f - 0.5f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(o.R.row[i].dot(o.R.row[i]), 1.0f, 1e-5f) << i;
        EXPECT_NEAR(o.R.row[i].dot(o.R.row[(i + 1) % 3]), 0.0f, 1e-5f) << i;
    }
    ortho.keepScale = true;
    const M43 s = evaluate(ortho, 5.0f);
    // The kept length is blended from the lengths of the two key rows, 1 and the square root of 2,
    // which gives about 1.207. Measuring the blended row (0.5, 1, 0) instead would give about
    // 1.118.
    const float row1 = (5.0f * 1.0f + 5.0f * std::sqrt(2.0f)) / 10.0f;
    EXPECT_NEAR(std::sqrt(s.R.row[1].dot(s.R.row[1])), row1, row1 * kFastLength);
    EXPECT_NEAR(std::sqrt(s.R.row[2].dot(s.R.row[2])), 2.0f, 2.0f * kFastLength);

    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        // Row 0 is zero in both keys, so it has no length to divide by in either mode.
        const Track flat{
            .frameCount = 11, .keys = {{0, scaled(0, 1, 1)}, {10, scaled(0, 2, 2)}}, .mode = mode, .keepScale = true};
        const M43 m = evaluate(flat, 5.0f);
        EXPECT_EQ(m.R.row[0], V3()) << "a node scaled to nothing stays so, not NaN";
        EXPECT_FALSE(std::isnan(m.R.row[1].y));
    }
}

TEST_F(KFNodeKeyframesTest, copiesShareTheKeysUntilTheLastReleaseDeletesThem)
{
    const Track t{.frameCount = 10, .keys = {{0, at(0)}, {9, at(9)}}, .floats = {{0, 1.0f}}};
    auto first = std::make_unique<KF_NodeKeyframes>(record(t), true);
    KF_NodeKeyframes copy;
    copy.copyFrom(*first);
    EXPECT_EQ(copy.getKeys(), first->getKeys());
    EXPECT_EQ(first->getKeys()->referenceCount, 2);
    EXPECT_EQ(copy.getName(), "node");
    EXPECT_EQ(copy.getFrameRate(), 30);

    // The count is taken just before the release, so deletes from the set-up above do not enter
    // the comparison.
    std::int64_t deletes = O_Memory::getDeleteCount();
    copy.release();
    EXPECT_EQ(O_Memory::getDeleteCount(), deletes) << "the first track still holds the keys";
    EXPECT_EQ(first->getKeys()->referenceCount, 1);
    M43 out;
    first->sampleAtFrame(out, 4.5f);
    EXPECT_FLOAT_EQ(out.t.x, 4.5f);

    KF_NodeKeyframes other;
    other.copyFrom(*first);
    // Destroying the first track leaves the copy as the last holder. The count is read again
    // afterwards, which keeps the deletes of the track object itself out of the next check.
    first.reset();
    deletes = O_Memory::getDeleteCount();
    other.release();
    if (kftest::allocationsAreCounted()) {
        EXPECT_GE(O_Memory::getDeleteCount() - deletes, 4) << "keys, float keys and their vectors";
    }
    EXPECT_EQ(other.getKeys(), nullptr);
}

TEST_F(KFNodeKeyframesTest, tracksBuiltFromAFileSampleByTimeAndFloatKeysSearchOnTheirOwn)
{
    KFFile file("walk.kf", [](O_MemoryFile& f) {
        kw::KeyframeDesc walk;
        walk.version = 2;
        walk.header = {.name = "hip", .framesPerSecond = 30};
        walk.frameCount = 100; // stored one less in version 2
        for (unsigned k = 0; k <= 100; k += 10) {
            walk.keys.push_back({k, at(float(k))});
        }
        walk.floatKeys = {{0, 0.0f}, {100, 50.0f}};
        kw::writeKeyframe(f, walk);
        // This chunk has no keys and comes second, so the error is raised after the first track
        // has been built.
        kw::writeKeyframe(f, {.header = {.name = "empty"}, .frameCount = 5});
    });
    TrackBuilder builder(file.c_str());
    KF2::setKeyframeAnimationCallback(&builder);
    const std::string text = errorOf<KF2::KF_Exception_InvalidAnimation>([&] { KF2::readFile(file.c_str(), true); });
    EXPECT_NE(text.find("walk.kf"), std::string::npos) << text;
    EXPECT_NE(text.find("\"empty\""), std::string::npos) << text;
    ASSERT_EQ(builder.tracks.size(), 1u);

    KF_NodeKeyframes& hip = *builder.tracks[0];
    EXPECT_EQ(hip.getKeys()->frameCount, 101);
    M43 out;
    // 2.5 seconds at 30 frames per second is frame 75, halfway between the keys at 70 and 80.
    hip.sampleAtTime(out, 2.5f);
    EXPECT_FLOAT_EQ(out.t.x, 75.0f);
    // Leaves the matrix search near the end, at key index 10, an index the list of two float keys
    // does not have.
    hip.sampleAtFrame(out, 97.0f);
    EXPECT_FLOAT_EQ(hip.evaluateFloat(20.0f), 10.0f) << "the float search does not start at the matrix key 10";
    EXPECT_FLOAT_EQ(hip.evaluateFloat(80.0f), 40.0f);
    EXPECT_EQ(hip.getFloatKeys()->lastToIndex, 1.0f);

    // There are 11 keys, and even the last one lies past frame 35, so the search must also find
    // its way back to the keys at 30 and 40.
    hip.evaluate(out, 35.0f, 500);
    EXPECT_FLOAT_EQ(out.t.x, 35.0f) << "a search start beyond the keys is clamped";
}

} // namespace
