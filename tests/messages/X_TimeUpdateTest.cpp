/*
 * Checks a clock that keeps a step and a total in game time and in real time, with the scale
 * between them and a count of steps, and then messages that carry such a clock as their lag.
 * Advancing first adds the previous step to the totals and then sets the new one. Saved clocks go
 * through a versioned chunk, and a load that is refused has to leave the clock as it was. The
 * initialised flag lies outside the six compared values, so it is checked on its own.
 */
#include "messages/X_TimeUpdate.h"

#include "messages/X_LaggedMessage.h"
#include "tests/messages/MessageTestClasses.h"

#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {
// Compares all six values of a clock. The floats may differ by a few units in the last place,
// because sums such as 1.0 + 0.1 are rounded, while the step count has to match exactly.
void expectValues(const X_TimeUpdate& t, float delta, float time, float scale, float realDelta, float realTime,
                  int steps)
{
    EXPECT_FLOAT_EQ(t.getDelta(), delta);
    EXPECT_FLOAT_EQ(t.getTime(), time);
    EXPECT_FLOAT_EQ(t.getScale(), scale);
    EXPECT_FLOAT_EQ(t.getRealDelta(), realDelta);
    EXPECT_FLOAT_EQ(t.getRealTime(), realTime);
    EXPECT_EQ(t.getStepCount(), steps);
}

TEST(XTimeUpdateTest, realValuesFollowTheScaleUnlessItIsZeroOrLess)
{
    expectValues(X_TimeUpdate(), 0, 0, 1, 0, 0, 0);
    // Real values are game values divided by the scale: 0.1 / 0.5 = 0.2 and 2 / 0.5 = 4. With a
    // scale of zero or less, as below, there is no division and they equal the game values.
    expectValues(X_TimeUpdate(0.1f, 2.0f, 0.5f), 0.1f, 2.0f, 0.5f, 0.2f, 4.0f, 0);
    expectValues(X_TimeUpdate(0.1f, 2.0f, 0.0f), 0.1f, 2.0f, 0.0f, 0.1f, 2.0f, 0);
    expectValues(X_TimeUpdate(0.1f, 2.0f, -1.0f), 0.1f, 2.0f, -1.0f, 0.1f, 2.0f, 0);
}

TEST(XTimeUpdateTest, advanceAddsThePreviousStepAndScalesTheNewOne)
{
    X_TimeUpdate t(0.1f, 1.0f, 0.5f);
    t.advance(0.04f);
    // The old step goes into the totals first, 1.0 + 0.1 = 1.1 and 2.0 + 0.2 = 2.2. Then 0.04 real
    // seconds at half speed become a game step of 0.02.
    expectValues(t, 0.02f, 1.1f, 0.5f, 0.04f, 2.2f, 1);
    t.advanceByGameDelta(0.01f); // 0.01 game seconds are 0.02 real ones at half speed
    expectValues(t, 0.01f, 1.12f, 0.5f, 0.02f, 2.24f, 2);

    X_TimeUpdate stopped(0.1f, 1.0f, 0.0f);
    // At scale 0 the requested 5 seconds are dropped and both steps become 0, but the earlier step
    // of 0.1 is still added to the totals.
    stopped.advanceByGameDelta(5.0f);
    expectValues(stopped, 0.0f, 1.1f, 0.0f, 0.0f, 1.1f, 1);
}

TEST(XTimeUpdateTest, resetKeepsTheFlagAndClearDropsIt)
{
    X_TimeUpdate t(0.1f, 1.0f, 0.5f);
    t.reset();
    expectValues(t, 0, 0, 1, 0, 0, 0);
    EXPECT_TRUE(t.isInitialised());
    // Moves the clock away from its defaults, so that the clear that follows has something to
    // undo.
    t.set(1, 2, 1);
    t.clear();
    expectValues(t, 0, 0, 1, 0, 0, 0);
    EXPECT_FALSE(t.isInitialised());

    X_TimeUpdate copy(0.5f, 3.0f, 2.0f);
    copy.advance(0.1f);
    copy = t;
    EXPECT_FALSE(copy.isInitialised()) << "assignment takes the flag";
    X_TimeUpdate fresh(0.5f, 3.0f, 2.0f);
    fresh.advance(0.1f);
    const X_TimeUpdate copied(fresh);
    expectValues(copied, fresh.getDelta(), fresh.getTime(), 2.0f, fresh.getRealDelta(), fresh.getRealTime(), 1);
}

TEST(XTimeUpdateTest, saveAndLoadKeepTheSixValuesButNotTheFlag)
{
    X_TimeUpdate saved(0.05f, 12.5f, 0.25f);
    // One step makes the real values differ from the game values and the count differ from 0, so a
    // value left out or swapped would show.
    saved.advance(0.02f);
    O_MemoryFile file;
    saved.save(file);
    file << 77; // what the owner writes next
    file.seek(0, O_MemoryFile::kSeekBegin);

    X_TimeUpdate loaded;
    // Drops the flag first, otherwise a load that set it could not be told from one that leaves it
    // alone.
    loaded.clear();
    loaded.load(file);
    expectValues(loaded, saved.getDelta(), saved.getTime(), 0.25f, saved.getRealDelta(), saved.getRealTime(), 1);
    EXPECT_FALSE(loaded.isInitialised()) << "load leaves the flag alone";
    int next = 0;
    // Loading has to stop right behind its own chunk. If it read too much or too little, this
    // would not be 77.
    file >> next;
    EXPECT_EQ(next, 77);
}

// The clock of a save game: what another layout, a cut chunk or a value no running game keeps would feed to every
// later frame is refused, naming the file, and the time update stays as it was.
TEST(XTimeUpdateTest, loadRefusesAnotherVersionABrokenChunkAndValuesNoGameKeeps)
{
    struct Row
    {
        const char* what;
        unsigned chunk;
        unsigned version;
        float scale;
        unsigned floats; // of the five
        int steps;
        const char* text;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The texts are parts of the expected message. The empty one for another chunk matches
    // anything, so that row checks that the load is refused and names the file, not how it is
    // worded.
    const Row rows[] = {
        {"a newer version", 0, 2, 1.0f, 5, 3, "clock chunk at byte 0 has version 2, this game reads version 1"},
        {"a version 0", 0, 0, 1.0f, 5, 3, "has version 0"},
        {"a chunk cut short", 0, 1, 1.0f, 2, 3, "clock chunk: scale at byte 20 does not fit in the 0 bytes left"},
        {"another chunk", 4, 1, 1.0f, 5, 3, ""},
        {"a scale that is no number", 0, 1, std::nanf(""), 5, 3, "clock chunk: scale at byte 20 holds nan"},
        {"an infinite scale", 0, 1, inf, 5, 3, "scale at byte 20 holds inf"},
        {"a negative infinite scale", 0, 1, -inf, 5, 3, "holds -inf"},
        {"a negative scale", 0, 1, -0.5f, 5, 3, "scale at byte 20 holds -0.5, expected 0 to 1e+06"},
        {"a negative step count", 0, 1, 1.0f, 5, -1, "step count at byte 32 holds -1, expected 0 to 2147483647"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        O_MemoryFile written;
        // Behind the 12-byte header the five floats start at bytes 12, 16, 20, 24 and 28 and the
        // step count at 32. The scale is the third float, hence byte 20 in the texts. With two
        // floats the chunk ends there, with 0 bytes left.
        written.createChunk(row.chunk, row.version);
        const float values[5] = {0.1f, 2.0f, row.scale, 0.1f, 2.0f};
        for (unsigned i = 0; i < row.floats; ++i) {
            written << values[i];
        }
        // Left out of the short chunk, where its four bytes would fill the place of the scale and
        // be read as one.
        if (row.floats == 5) {
            written << row.steps;
        }
        written.closeChunk();
        O_MemoryFile file(written.getData(), written.getSize());
        X_TimeUpdate untouched(0.5f, 1.0f, 1.0f);
        try {
            untouched.load(file);
            ADD_FAILURE() << "the chunk was taken";
        } catch (O_Exception* e) {
            const std::string text = e->getErrorMessage();
            EXPECT_NE(text.find(row.text), std::string::npos) << text;
            // Searching backwards from position 0 can match at the very beginning alone, which
            // makes this a test for a prefix.
            EXPECT_EQ(text.rfind("(memory file)", 0), 0u) << "the file is named first: " << text;
        }
        // Compared after each row, so values that were read before the refusal must not have
        // reached the clock.
        expectValues(untouched, 0.5f, 1.0f, 1.0f, 0.5f, 1.0f, 0);
    }
}

TEST(XLaggedMessageTest, copyingTakesTheLagAndResettingRestoresTheDefaultLag)
{
    MessageTestLagged a;
    a.setLag(X_TimeUpdate(0.25f, 9.0f, 0.5f));
    a.m_value = 3;
    MessageTestLagged b;
    b.copy(a);
    EXPECT_FLOAT_EQ(b.getTimeUpdate().getDelta(), 0.25f);
    EXPECT_FLOAT_EQ(b.getTimeUpdate().getScale(), 0.5f);
    EXPECT_EQ(b.m_value, 3);

    b.reset();
    // The qualified call reads the flag of the lag's own level, apart from those of the other
    // levels.
    EXPECT_FALSE(b.X_LaggedMessage::isInitialised());
    EXPECT_FLOAT_EQ(b.getTimeUpdate().getDelta(), 0.0f);
    EXPECT_FLOAT_EQ(b.getTimeUpdate().getTime(), 0.0f);
    EXPECT_FLOAT_EQ(b.getTimeUpdate().getScale(), 1.0f);

    // Unlike reset, this leaves the levels initialised while the lag still returns to its default.
    a.reinitialise();
    EXPECT_TRUE(a.X_LaggedMessage::isInitialised());
    EXPECT_TRUE(a.X_Message::isInitialised());
    EXPECT_FLOAT_EQ(a.getTimeUpdate().getDelta(), 0.0f);
}

TEST(XLaggedMessageTest, aMaterialNameKeepsAtMost27CharactersAndResetEmptiesIt)
{
    MessageTestSurface m;
    EXPECT_STREQ(m.getMaterialName(), "default");
    m.setMaterialName("a_material_name_of_40_characters_exactly");
    // The 40 characters are cut to 27 without an error: 22 up to the underscore after 40, and five
    // of the next word.
    EXPECT_STREQ(m.getMaterialName(), "a_material_name_of_40_chara");
    MessageTestSurface copy;
    copy.copy(m);
    EXPECT_STREQ(copy.getMaterialName(), "a_material_name_of_40_chara");
    copy.reset();
    // Reset leaves an empty name and does not bring back the "default" of a new message.
    EXPECT_STREQ(copy.getMaterialName(), "");
    // Null is taken as an empty name.
    m.setMaterialName(nullptr);
    EXPECT_STREQ(m.getMaterialName(), "");
}
} // namespace
