// The start-up every particle-system service shares: the combination system read once, and with page saving the
// folders under the content root that the combined pages go to.

#include "effects/X_ParticleSystemImplementation.h"
#include "tests/effects/ParticleTestSupport.h"

#include "O_File.h"

#include <filesystem>

namespace {
using namespace particletest;

class XParticleSystemImplementationTest : public ParticleTest
{
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        m_previousRoot = File.getContentRoot();
        File.setContentRoot(m_folder.path().string().c_str());
        write(fileOf({emissionOf({cellOf("glow", 8, 8, 1)}, 1), emissionOf({cellOf("dot", 16, 16)})}),
              "Combination.rps");
    }
    void TearDown() override
    {
        File.setContentRoot(m_previousRoot.c_str());
        ParticleTest::TearDown();
    }

    std::filesystem::path maps() const { return m_folder.path() / "CombinationMaps"; }

    std::os m_previousRoot;
    const O_FileDirectoryChange m_data{m_folder.path().string().c_str()};
};

TEST_F(XParticleSystemImplementationTest, theFirstServiceBuildsTheCombinationSystemAndTheLastReleasesIt)
{
    PS_TextureCombiner::setOutputDirectory("untouched/");
    {
        X_ParticleSystemImplementation first(nullptr, "Combination.rps", false);
        const PS_ParticleSystem* combination = X_ParticleSystemImplementation::getCombinationSystem();
        ASSERT_NE(combination, nullptr);
        EXPECT_TRUE(combination->isLoaded());
        EXPECT_EQ(combination->getGravity(), 9.81f);
        EXPECT_EQ(combiner().getPageCount(), 2) << "the additive and the blended page";
        {
            X_ParticleSystemImplementation second(nullptr, "missing.rps", false);
            EXPECT_EQ(X_ParticleSystemImplementation::getCombinationSystem(), combination) << "built once";
        }
        EXPECT_EQ(X_ParticleSystemImplementation::getCombinationSystem(), combination) << "the first is still there";
    }
    EXPECT_EQ(X_ParticleSystemImplementation::getCombinationSystem(), nullptr);
    EXPECT_EQ(PS_TextureCombiner::find(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(maps())) << "no folders without page saving";
    EXPECT_EQ(PS_TextureCombiner::getOutputDirectory(), "untouched/");
    EXPECT_FALSE(PS_TextureCombiner::isSavingPages());
}

TEST_F(XParticleSystemImplementationTest, withPageSavingTheCombinationsPagesGoToTheirOwnFolder)
{
    {
        X_ParticleSystemImplementation service(nullptr, "Combination.rps", true);
        EXPECT_TRUE(PS_TextureCombiner::isSavingPages());
        EXPECT_EQ(PS_TextureCombiner::getOutputDirectory(), "\\CombinationMaps\\") << "for what is combined later";
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(maps() / "CombinedPS")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"PSCombination01.tga", "PSCombination02.tga", "PSCombination02Alpha.tga"}));
}

TEST_F(XParticleSystemImplementationTest, aCombinationFileThatDoesNotLoadFailsTheServiceAndTakesNothing)
{
    const int live = X_ParticleSystemImplementation::getLiveCount();
    const Bytes whole = bytes(fileOf({emissionOf({cellOf("dot", 8, 8)})}));
    writeBytes(Bytes(whole.begin(), whole.begin() + 200), "Cut.rps");
    try {
        X_ParticleSystemImplementation service(nullptr, "Cut.rps", false);
        ADD_FAILURE() << "built";
    } catch (O_Exception* e) {
        EXPECT_NE(std::string(e->getErrorMessage()).find("Cut.rps"), std::string::npos) << e->getErrorMessage();
    }
    EXPECT_EQ(X_ParticleSystemImplementation::getLiveCount(), live);
    EXPECT_EQ(X_ParticleSystemImplementation::getCombinationSystem(), nullptr);
    X_ParticleSystemImplementation next(nullptr, "Combination.rps", false);
    EXPECT_NE(X_ParticleSystemImplementation::getCombinationSystem(), nullptr) << "the next service starts afresh";
}
} // namespace
