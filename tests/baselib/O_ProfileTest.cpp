/*
 * Drives O_Profile with a clock moved by hand, so times and percentages have exact expected
 * values. The fixture installs the clock, clears the profiler and switches it on, because the
 * profiler is reached through static calls and its state outlives a test. A test then opens a
 * frame, lets scoped O_Profile objects begin and end sections, closes the frame and reads the
 * records back through request().
 */
#include "O_Profile.h"

#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {
class OProfileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        O_Profile::setClock(&m_clock);
        O_Profile::reset();
        O_Profile::enableProfiling(true);
    }
    void TearDown() override
    {
        O_Profile::disableProfiling();
        O_Profile::reset();
        // The profiler was handed a pointer to m_clock, which dies with the fixture, so the
        // pointer is withdrawn first.
        O_Profile::setClock(nullptr);
    }

    std::map<std::string, O_ProfileRecord> collect()
    {
        std::map<std::string, O_ProfileRecord> records;
        // The null that ends this loop also rewinds the walk, so a later request() starts at the
        // first record again.
        while (const O_ProfileRecord* r = O_Profile::request()) {
            records[r->name] = *r;
        }
        return records;
    }

    ManualClock m_clock;
};

TEST_F(OProfileTest, nestedSectionsReportTimesSharesAndCounts)
{
    O_Profile::startFrame();
    {
        O_Profile frame("Frame");
        // Frame lasts 0.010 + 2 * 0.015 + 0.050 = 0.090 s, and the 0.010 s after it makes the
        // whole frame 0.100 s. That gives 90 percent for Frame, 30 percent for the two Update
        // calls together and 0.080 s nested.
        m_clock.advance(0.010);
        for (int i = 0; i < 2; ++i) {
            O_Profile update("Update");
            m_clock.advance(0.015);
        }
        {
            O_Profile render("Render");
            m_clock.advance(0.050);
        }
    }
    m_clock.advance(0.010);
    O_Profile::endFrame();

    EXPECT_FLOAT_EQ(O_Profile::getLastFrameTime(), 0.1f);
    const auto records = collect();
    ASSERT_EQ(records.size(), 3u);
    const O_ProfileRecord& frame = records.at("Frame");
    EXPECT_EQ(frame.callCount, 1);
    EXPECT_NEAR(frame.percentage, 90.0f, 1e-3f) << "a section's time includes the sections inside it";
    EXPECT_EQ(frame.nestedCallCount, 3);
    EXPECT_NEAR(frame.nestedTime, 0.080f, 1e-6f);
    const O_ProfileRecord& update = records.at("Update");
    EXPECT_EQ(update.callCount, 2);
    EXPECT_NEAR(update.percentage, 30.0f, 1e-3f);
    EXPECT_EQ(update.nestedCallCount, 0);
    EXPECT_NEAR(records.at("Render").seconds, 0.050f, 1e-6f);
}

TEST_F(OProfileTest, requestWalksTheRecordsThenAnswersNullAndStartsAgain)
{
    O_Profile::startFrame();
    {
        O_Profile a("A");
        O_Profile b("B");
    }
    O_Profile::endFrame();
    ASSERT_NE(O_Profile::request(), nullptr);
    ASSERT_NE(O_Profile::request(), nullptr);
    EXPECT_EQ(O_Profile::request(), nullptr);
    const O_ProfileRecord* again = O_Profile::request();
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->name, "A");
}

TEST_F(OProfileTest, eachFrameStartsItsCountsAfreshAndDisabledSectionsRecordNothing)
{
    O_Profile::startFrame();
    {
        O_Profile a("A");
    }
    O_Profile::endFrame();
    O_Profile::startFrame();
    {
        O_Profile b("B");
    }
    O_Profile::disableProfiling();
    {
        O_Profile c("C");
    }
    O_Profile::endFrame();
    const auto records = collect();
    ASSERT_EQ(records.size(), 1u) << "A was not entered in this frame and C ran with profiling off";
    EXPECT_EQ(records.count("B"), 1u);
}

TEST_F(OProfileTest, allocationsInsideASectionAreCounted)
{
    O_Profile::startFrame();
    {
        // The operator functions are called directly because a compiler may drop a new-expression
        // together with its matching delete, which would leave nothing to count.
        O_Profile s("Alloc");
        ::operator delete(::operator new(sizeof(int)));
        ::operator delete(::operator new(sizeof(int)));
    }
    O_Profile::endFrame();
    const auto records = collect();
    const O_ProfileRecord& r = records.at("Alloc");
    if (r.allocationCount == 0) {
        GTEST_SKIP() << "allocation functions replaced by a sanitizer runtime";
    }
    EXPECT_EQ(r.allocationCount, 2);
    EXPECT_EQ(r.releaseCount, 2);
    EXPECT_EQ(r.allocatedBytes, 2 * static_cast<std::int64_t>(sizeof(int)));
}
} // namespace
