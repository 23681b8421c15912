// The statistics overlay's profile display.

#include "audio/X_AudioImplementation.h"
#include "menus/Duskfall_StatisticsMode.h"

#include "O_Profile.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// m_audio is built with null arguments before the constructor body asks for manual mixing, because
// members are initialised ahead of the body.
class MenusTest : public ::testing::Test
{
protected:
    MenusTest() { S_Test::useManualMixing(2, 8000); }

    X_AudioImplementation m_audio{nullptr, nullptr};
};

TEST_F(MenusTest, theProfileDisplayShowsAtMostFiftySectionsOfTheLastFrame)
{
    Duskfall_StatisticsMode statistics(nullptr, &m_audio, nullptr, nullptr, nullptr);
    // Filled completely before the first c_str() is taken: a later push_back could reallocate the
    // vector and move the characters of short strings.
    static std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) {
        names.push_back("section " + std::to_string(i));
    }
    O_Profile::enableProfiling(true);
    O_Profile::reset();
    O_Profile::startFrame();
    // Each section ends with its loop pass, so the 60 are siblings, closed before endFrame().
    for (const std::string& name : names) {
        const O_Profile section(name.c_str());
    }
    O_Profile::endFrame();
    statistics.updateProfileDisplay();
    // An assertion, since front() below needs a line.
    ASSERT_EQ(statistics.getProfileLines().size(), Duskfall_StatisticsMode::kProfileLines);
    EXPECT_EQ(statistics.getProfileLines().front().rfind("section 0: ", 0), 0u) << statistics.getProfileLines().front();
    // A copy, to compare with after the second update.
    const std::vector<std::os> first = statistics.getProfileLines();
    statistics.updateProfileDisplay();
    EXPECT_EQ(statistics.getProfileLines(), first) << "each display walks the records from the first";
    O_Profile::disableProfiling();
}
} // namespace
