// The field-of-view and wide-screen ramps: their fades, reversals and rests, and the floats they leave in a save
// game's game-mode chunk, refused whole when damaged.

#include "gamemode/Duskfall_ViewRamps.h"

#include "gamemode/Duskfall_ViewExceptions.h"

#include "O_MemoryFile.h"
#include "tests/support/MemoryFileBytes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace {

// Lays the values out through the same memory file class that the ramps are written to. It serves
// both as the expected content of a save and as the source of damaged input.
std::vector<unsigned char> floatBytes(std::initializer_list<float> values)
{
    O_MemoryFile file;
    for (const float value : values) {
        file << value;
    }
    return bytesOf(file);
}

TEST(DuskfallFieldOfViewRampTest, aFadeBlendsFromTheStartToTheTargetAndThenRests)
{
    Duskfall_FieldOfViewRamp ramp;
    EXPECT_FALSE(ramp.advance(0.1f)) << "at rest from the start";
    EXPECT_FLOAT_EQ(ramp.getTarget(), 1.0f);

    // The arguments are the target, the fade time and the starting value, so this fades from 1 to
    // 2 in one second.
    ramp.begin(2.0f, 1.0f, 1.0f);
    EXPECT_TRUE(ramp.isRunning());
    // advance() gives a value only while there is something to set. The fallback 0 lies outside
    // the fade, so a missing value fails the comparison instead of passing unnoticed.
    EXPECT_FLOAT_EQ(ramp.advance(0.25f).value_or(0.0f), 1.25f);
    EXPECT_FLOAT_EQ(ramp.advance(0.5f).value_or(0.0f), 1.75f);
    // The steps add up to 1.25 s of a 1 s fade; the value stops at the target and does not run on
    // to 2.25.
    EXPECT_FLOAT_EQ(ramp.advance(0.5f).value_or(0.0f), 2.0f) << "the frame that runs out sets the target";
    EXPECT_FALSE(ramp.advance(0.1f));
    EXPECT_FLOAT_EQ(ramp.getTarget(), 2.0f) << "a rest off 1.0 keeps the zoom off";

    ramp.begin(1.0f, 0.0f, 2.0f);
    EXPECT_FALSE(ramp.isRunning()) << "a fade time of 0 is set at once by the caller";
}

TEST(DuskfallWideScreenRampTest, aReversedFadeGoesBackInItsShareOfTheTime)
{
    Duskfall_WideScreenRamp ramp;
    EXPECT_FLOAT_EQ(ramp.getCurrent(), 1.0f);
    // The arguments are on or off, the time for a full change and the multiplier that on leads to.
    // Here 1.0 goes to 0.75 in 2 s.
    ramp.begin(true, 2.0f, 0.75f);
    EXPECT_FLOAT_EQ(ramp.getFadeTime(), 2.0f) << "a full change takes the whole time";
    ramp.advance(1.0f);
    EXPECT_FLOAT_EQ(ramp.getCurrent(), 0.875f);

    ramp.begin(false, 2.0f, 0.75f);
    // The value stands at 0.875, which is 0.125 from 1.0 out of a full distance of 0.25, so the
    // ramp takes half of the 2 s.
    EXPECT_FLOAT_EQ(ramp.getFadeTime(), 1.0f) << "half the distance, half the time";
    ramp.advance(0.5f);
    EXPECT_FLOAT_EQ(ramp.getCurrent(), 0.9375f);
    ramp.advance(0.5f);
    EXPECT_FLOAT_EQ(ramp.getCurrent(), 1.0f);

    ramp.begin(true, 0.0f, 0.75f);
    EXPECT_FLOAT_EQ(ramp.getCurrent(), 0.75f) << "a time of 0 changes at once";
    ramp.advance(0.1f);
    EXPECT_FLOAT_EQ(ramp.getCurrent(), 0.75f);
}

TEST(DuskfallViewRampsTest, bothRampsWriteTheirFloatsInTheSaveOrderAndReadBack)
{
    Duskfall_FieldOfViewRamp fieldOfView;
    fieldOfView.begin(2.0f, 1.0f, 0.5f);
    fieldOfView.advance(0.25f);
    O_MemoryFile fieldOfViewFile;
    fieldOfView.write(fieldOfViewFile);
    // The byte order is that of existing saves, so this pins it independently of read(): swapping
    // two floats in both write() and read() would still pass a round trip.
    EXPECT_EQ(bytesOf(fieldOfViewFile), floatBytes({2.0f, 1.0f, 0.75f, 0.5f})) << "target, fade, left, start";

    Duskfall_WideScreenRamp wideScreen;
    wideScreen.begin(true, 2.0f, 0.75f);
    wideScreen.advance(1.0f);
    O_MemoryFile wideScreenFile;
    wideScreen.write(wideScreenFile);
    EXPECT_EQ(bytesOf(wideScreenFile), floatBytes({2.0f, 1.0f, 0.75f, 0.875f, 1.0f}))
        << "fade, left, target, current, start";

    O_MemoryFile fieldOfViewIn(fieldOfViewFile.getData(), fieldOfViewFile.getSize());
    Duskfall_FieldOfViewRamp fieldOfViewLoaded;
    fieldOfViewLoaded.read(fieldOfViewIn);
    // Another 0.25 s makes 0.5 s of the 1 s fade, half way from 0.5 to 2.0. Only a ramp that got
    // back its start and time left arrives at 1.25.
    EXPECT_FLOAT_EQ(fieldOfViewLoaded.advance(0.25f).value_or(0.0f), 1.25f);

    O_MemoryFile wideScreenIn(wideScreenFile.getData(), wideScreenFile.getSize());
    Duskfall_WideScreenRamp wideScreenLoaded;
    wideScreenLoaded.read(wideScreenIn);
    wideScreenLoaded.advance(0.5f);
    // 1.5 s of 2 s have passed, so three quarters of the way from 1.0 to 0.75 is done: 1.0 -
    // 0.1875 = 0.8125.
    EXPECT_FLOAT_EQ(wideScreenLoaded.getCurrent(), 0.8125f);
}

// The fragment is looked for in the field-of-view ramp's error text only; for the wide-screen ramp
// it is enough that the read throws.
struct DamagedRamp
{
    const char* name;
    std::vector<unsigned char> fieldOfView;
    std::vector<unsigned char> wideScreen;
    const char* fragment;
};

TEST(DuskfallViewRampsTest, damagedRampsAreRefusedAndLeaveTheRampsAsTheyWere)
{
    const float inf = std::numeric_limits<float>::infinity();
    const DamagedRamp kCases[] = {
        {"cut short", floatBytes({2.0f, 1.0f, 0.5f}), floatBytes({1.0f, 0.5f, 0.75f, 0.9f}),
         "does not fit in the 0 bytes left"},
        {"time left beyond the fade", floatBytes({2.0f, 1.0f, 1.5f, 1.0f}), floatBytes({1.0f, 1.5f, 0.75f, 1.0f, 1.0f}),
         "field-of-view ramp at byte 8 has 1.5 s left"},
        {"time left with no fade", floatBytes({2.0f, 0.0f, 0.5f, 1.0f}), floatBytes({0.0f, 0.5f, 0.75f, 1.0f, 1.0f}),
         "0.5 s left of a fade of 0 s"},
        {"endless time left", floatBytes({2.0f, inf, inf, 1.0f}), floatBytes({inf, inf, 0.75f, 1.0f, 1.0f}), "inf"},
    };
    for (const DamagedRamp& row : kCases) {
        SCOPED_TRACE(row.name);
        Duskfall_FieldOfViewRamp fieldOfView;
        // A running fade is set up before the read, so that a partly applied read would show: one
        // second into the two from 1 to 3 must still give 2.
        fieldOfView.begin(3.0f, 2.0f, 1.0f);
        O_MemoryFile in(row.fieldOfView.data(), static_cast<unsigned>(row.fieldOfView.size()));
        try {
            fieldOfView.read(in);
            ADD_FAILURE() << "the field-of-view ramp was accepted";
        } catch (O_Exception* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
        }
        EXPECT_FLOAT_EQ(fieldOfView.advance(1.0f).value_or(0.0f), 2.0f) << "still half way from 1 to 3";

        Duskfall_WideScreenRamp wideScreen;
        // The ramp rests at 0.75 and not at the 1.0 of a new one, so a failed read that reset it
        // would be noticed.
        wideScreen.begin(true, 0.0f, 0.75f);
        O_MemoryFile wideIn(row.wideScreen.data(), static_cast<unsigned>(row.wideScreen.size()));
        EXPECT_THROW(wideScreen.read(wideIn), O_Exception*);
        EXPECT_FLOAT_EQ(wideScreen.getCurrent(), 0.75f);
        EXPECT_FLOAT_EQ(wideScreen.getTarget(), 0.75f);
    }
}

} // namespace
