/*
 * Checks how the animation clock steps through time, when it clears itself and which saved chunks
 * it accepts. Most cases start from a clock that clockAt fills with known values, act on it once
 * and compare its fields. The last test saves one clock, loads it back, and then keeps its saved
 * bytes as the reference that a clock must still produce after each refused load.
 */
#include "control/X_AnimationClock.h"

#include "messages/X_TimeUpdate.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// reset comes first because it is what makes the clock valid; the setters alone do not, as the
// never clock below shows.
X_AnimationClock clockAt(float time, float endTime, float loopStart, bool looping, float startOffset = 0.0f)
{
    X_AnimationClock clock;
    clock.reset();
    clock.setTime(time);
    clock.setEndTime(endTime);
    clock.setLoopStart(loopStart);
    clock.setStartOffset(startOffset);
    clock.setLooping(looping);
    return clock;
}

TEST(XAnimationClockTest, advanceWrapsLoopingClocksAndStopsTheOthersAtTheEnd)
{
    struct Row
    {
        const char* name;
        float time, endTime, loopStart;
        bool looping;
        float dt;
        float expectedTime, expectedOffset;
    };
    // For the second row, 1.9 + 0.3 = 2.2 passes the end at 2.0, so one loop length of 2.0 - 0.5 =
    // 1.5 comes off the time, giving 0.7, and off the offset, giving -1.5. The fourth row reaches
    // 3.25 with loops of length 1, so three come off at once and leave 0.25 and -3.
    constexpr Row kRows[] = {
        {"inside the animation", 0.2f, 2.0f, 0.5f, true, 0.3f, 0.5f, 0.0f},
        {"a wrap lands inside the loop", 1.9f, 2.0f, 0.5f, true, 0.3f, 0.7f, -1.5f},
        {"exactly the end wraps to the loop start", 1.7f, 2.0f, 0.5f, true, 0.3f, 0.5f, -1.5f},
        {"several loops in one step", 0.9f, 1.0f, 0.0f, true, 2.35f, 0.25f, -3.0f},
        {"not looping stops at the end", 1.9f, 2.0f, 0.5f, false, 0.3f, 2.0f, 0.0f},
        {"a loop without length stops at the end", 1.9f, 2.0f, 2.0f, true, 0.3f, 2.0f, 0.0f},
        {"a delay counts up to the start", -0.5f, 2.0f, 0.0f, true, 0.2f, -0.3f, 0.0f},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        X_AnimationClock clock = clockAt(row.time, row.endTime, row.loopStart, row.looping);
        clock.advance(X_TimeUpdate(row.dt, 10.0f, 1.0f));
        EXPECT_NEAR(clock.getTime(), row.expectedTime, 1e-5f);
        EXPECT_NEAR(clock.getStartOffset(), row.expectedOffset, 1e-5f);
        // Rows with a zero offset are left out because a clock stopped at its end drops the
        // excess: 1.9 + 0.3 gives 2.0, not 2.2.
        if (row.expectedOffset != 0.0f) {
            EXPECT_NEAR(clock.getTime() - clock.getStartOffset(), row.time + row.dt, 1e-5f)
                << "time less offset is the time played";
        }
    }
}

TEST(XAnimationClockTest, onlyAValidClockClearsAndStartClearsFirst)
{
    // Never reset or started, so clear must leave its time alone.
    X_AnimationClock never;
    never.setTime(1.0f);
    never.setLooping(true);
    never.clear();
    EXPECT_FALSE(never.isValid());
    EXPECT_EQ(never.getTime(), 1.0f) << "a clock never started keeps its fields";

    X_AnimationClock clock = clockAt(1.0f, 2.0f, 0.5f, true, -3.0f);
    EXPECT_TRUE(clock.isValid());
    // Starting a clock that is already valid wipes its old time, end, loop start, offset and
    // looping flag, yet leaves it valid.
    clock.start();
    EXPECT_TRUE(clock.isValid());
    EXPECT_EQ(clock.getTime(), 0.0f);
    EXPECT_EQ(clock.getEndTime(), 0.0f);
    EXPECT_EQ(clock.getLoopStart(), 0.0f);
    EXPECT_EQ(clock.getStartOffset(), 0.0f);
    EXPECT_FALSE(clock.isLooping());

    X_AnimationClock copy;
    copy.assign(clockAt(0.25f, 1.0f, 0.0f, true));
    EXPECT_EQ(copy.getTime(), 0.25f);
    // The time was 0.25 just before, so the zero below shows that release clears the fields as
    // well as ending validity.
    copy.release();
    EXPECT_FALSE(copy.isValid());
    EXPECT_EQ(copy.getTime(), 0.0f);
}

TEST(XAnimationClockTest, saveAndLoadRoundTripAndBrokenChunksChangeNothing)
{
    // These values are exact in binary floating point, so the loaded fields can be compared
    // without a tolerance.
    const X_AnimationClock saved = clockAt(0.75f, 2.0f, 0.5f, true, -1.5f);
    O_MemoryFile out;
    saved.save(out);
    O_MemoryFile in(out.getData(), out.getSize());
    X_AnimationClock loaded;
    loaded.load(in);
    EXPECT_EQ(loaded.getTime(), 0.75f);
    EXPECT_EQ(loaded.getEndTime(), 2.0f);
    EXPECT_EQ(loaded.getLoopStart(), 0.5f);
    EXPECT_EQ(loaded.getStartOffset(), -1.5f);
    EXPECT_TRUE(loaded.isLooping());
    EXPECT_FALSE(loaded.isValid()) << "valid is not stored";
    // Nothing may remain unread, or whatever follows the clock in a save would be read from the
    // wrong place.
    EXPECT_EQ(in.getBytesLeft(), 0u);

    struct Broken
    {
        const char* name;
        std::function<void(O_MemoryFile&)> write;
        const char* fragment;
    };
    const Broken broken[] = {
        {"version 0",
         [](O_MemoryFile& f) {
             // The payload is complete, so the version alone is the reason for refusal.
             f.createChunk(0, 0);
             f << 9.0f << 9.0f << 9.0f << 9.0f << false;
             f.closeChunk();
         },
         "animation-clock chunk 0x0 at byte 0 has version 0"},
        {"a newer version",
         [](O_MemoryFile& f) {
             f.createChunk(0, 2);
             f << 9.0f << 9.0f << 9.0f << 9.0f << false << 9.0f;
             f.closeChunk();
         },
         "has version 2, this game reads version 1"},
        {"a short chunk",
         [](O_MemoryFile& f) {
             // Fields begin at byte 12, so three floats of four bytes end at byte 24, where the
             // start offset is missing.
             f.createChunk(0, 1);
             f << 9.0f << 9.0f << 9.0f;
             f.closeChunk();
         },
         "(memory file): animation-clock chunk: start offset at byte 24 does not fit in the 0 bytes left"},
        {"a time not a number",
         [](O_MemoryFile& f) {
             f.createChunk(0, 1);
             f << std::nanf("") << 9.0f << 9.0f << 9.0f << false;
             f.closeChunk();
         },
         "(memory file): animation-clock chunk: time at byte 12 holds nan"},
        {"an end beyond any level",
         [](O_MemoryFile& f) {
             f.createChunk(0, 1);
             // 1e30 is finite, so this needs a range limit and not just a test for nan and
             // infinity.
             f << 9.0f << 1e30f << 9.0f << 9.0f << false;
             f.closeChunk();
         },
         "(memory file): animation-clock chunk: end time at byte 16 holds 1e+30"},
        {"a start offset infinite",
         [](O_MemoryFile& f) {
             f.createChunk(0, 1);
             f << 9.0f << 9.0f << 9.0f << -INFINITY << false;
             f.closeChunk();
         },
         "(memory file): animation-clock chunk: start offset at byte 24 holds -inf"},
        {"another chunk",
         [](O_MemoryFile& f) {
             f.createChunk(7, 1);
             f.closeChunk();
         },
         ""},
    };
    for (const Broken& row : broken) {
        SCOPED_TRACE(row.name);
        O_MemoryFile bad;
        row.write(bad);
        O_MemoryFile badIn(bad.getData(), bad.getSize());
        // The copy starts with good values that all differ from the 9.0 in the broken chunks, so a
        // load that stored some fields before failing would show up.
        X_AnimationClock clock = saved;
        try {
            clock.load(badIn);
            ADD_FAILURE() << "accepted";
        } catch (O_MemoryFileException* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
        }
        O_MemoryFile after;
        clock.save(after);
        // The strings are built with explicit sizes because the saved bytes can contain zeros,
        // which would otherwise end them early.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.getData()), after.getSize()),
                  std::string(reinterpret_cast<const char*>(out.getData()), out.getSize()));
    }
}

} // namespace
