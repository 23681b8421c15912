// The start-up every particle-system service shares: the combination system read once, and with page saving the
// folders under the content root that the combined pages go to; then the factories it keeps per particle name.

#include "effects/X_ParticleSystemImplementation.h"
#include "effects/PSFactory.h"
#include "effects/X_ParticleSystemException.h"
#include "tests/effects/ParticleTestSupport.h"
#include "tests/effects/ParticleWorldSupport.h"
#include "tests/support/DumpCapture.h"

#include "O_File.h"

#include <filesystem>

namespace {
using namespace particletest;

// Checks the state that particle-system services hold in common: the combination system, the
// texture combiner's pages and output directory, and the map of factories keyed by lower-case
// effect name. That state is reached through static calls and outlives a single service, so the
// tests end services in inner blocks or by resetting a pointer and look at the statics afterwards.
// This first fixture works with bare files under a content root of its own. The second adds effect
// definitions and keeps one service running, so that factories can be loaded, trimmed, shared and
// dumped.
class XParticleSystemImplementationTest : public ParticleTest
{
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        // The content root belongs to the global File object, so the old one is kept here and put
        // back by TearDown; otherwise later tests would look for their content in this test's
        // folder.
        m_previousRoot = File.getContentRoot();
        File.setContentRoot(m_folder.path().string().c_str());
        // Two emissions whose cells land on two separate pages, which is the page count the tests
        // below expect.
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
    // Being a member, it is built after the base class that holds m_folder and destroyed before
    // it, so the folder's path is valid for its whole life.
    const O_FileDirectoryChange m_data{m_folder.path().string().c_str()};
};

TEST_F(XParticleSystemImplementationTest, theFirstServiceBuildsTheCombinationSystemAndTheLastReleasesIt)
{
    // A marker value: a service without page saving must leave the directory as it finds it, which
    // is checked once the services are gone.
    PS_TextureCombiner::setOutputDirectory("untouched/");
    {
        // The block bounds the service's life, so the checks after it see what remains when no
        // service of this test is left.
        X_ParticleSystemImplementation first(nullptr, "Combination.rps", false);
        const PS_ParticleSystem* combination = X_ParticleSystemImplementation::getCombinationSystem();
        ASSERT_NE(combination, nullptr);
        EXPECT_TRUE(combination->isLoaded());
        EXPECT_EQ(combination->getGravity(), 9.81f);
        EXPECT_EQ(combiner().getPageCount(), 2) << "the additive and the blended page";
        {
            // This fixture writes no missing.rps, so the constructor can succeed only because an
            // existing combination system spares it reading the file.
            X_ParticleSystemImplementation second(nullptr, "missing.rps", false);
            EXPECT_EQ(X_ParticleSystemImplementation::getCombinationSystem(), combination) << "built once";
        }
        EXPECT_EQ(X_ParticleSystemImplementation::getCombinationSystem(), combination) << "the first is still there";
    }
    // With both services destroyed the combination system must be gone, and the combiner with it.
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
        // The combination's own pages go to the CombinedPS folder below this one, as the listing
        // further down shows; the directory left set is the parent.
        EXPECT_EQ(PS_TextureCombiner::getOutputDirectory(), "\\CombinationMaps\\") << "for what is combined later";
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(maps() / "CombinedPS")) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives entries in no specified order, so the names are sorted before
    // they are compared.
    std::sort(names.begin(), names.end());
    // Two pages give three files: the first page has a single image, the second a colour image and
    // a separate alpha image.
    EXPECT_EQ(names,
              (std::vector<std::string>{"PSCombination01.tga", "PSCombination02.tga", "PSCombination02Alpha.tga"}));
}

TEST_F(XParticleSystemImplementationTest, aCombinationFileThatDoesNotLoadFailsTheServiceAndTakesNothing)
{
    // Taken as a baseline, so the later check holds whatever number of services is alive at this
    // point.
    const int live = X_ParticleSystemImplementation::getLiveCount();
    const Bytes whole = bytes(fileOf({emissionOf({cellOf("dot", 8, 8)})}));
    // Keeps the first 200 bytes. The whole file must be at least that long, or the end iterator
    // would lie outside it.
    writeBytes(Bytes(whole.begin(), whole.begin() + 200), "Cut.rps");
    try {
        X_ParticleSystemImplementation service(nullptr, "Cut.rps", false);
        ADD_FAILURE() << "built";
    } catch (O_Exception* e) {
        EXPECT_NE(std::string(e->getErrorMessage()).find("Cut.rps"), std::string::npos) << e->getErrorMessage();
    }
    // C++ runs no destructor for an object whose constructor threw, so the constructor itself has
    // to undo whatever it counted or built before failing.
    EXPECT_EQ(X_ParticleSystemImplementation::getLiveCount(), live);
    EXPECT_EQ(X_ParticleSystemImplementation::getCombinationSystem(), nullptr);
    X_ParticleSystemImplementation next(nullptr, "Combination.rps", false);
    EXPECT_NE(X_ParticleSystemImplementation::getCombinationSystem(), nullptr) << "the next service starts afresh";
}
} // namespace

// ---- the service's factories

namespace {
// Runs one service over two effects: MuzzleFlash with a single default entry, and Spark with a
// default entry and one for metal.
class XParticleSystemServiceTest : public ParticleWorldTest
{
protected:
    void SetUp() override
    {
        ParticleWorldTest::SetUp();
        writeParticles(emitterFile(1.0f), "Particles/flash.ps");
        writeParticles(emitterFile(1.0f), "Particles/metal.ps");
        // The last number of an entry is how many systems its pool starts with: 2 for MuzzleFlash,
        // 1 and 2 for Spark. The trimming and dump tests rely on these figures.
        definitions(effectOf("MuzzleFlash", {}, entryOf("Default", nullptr, "flash.ps", 2)) +
                    effectOf("Spark", {},
                             entryOf("Default", nullptr, "flash.ps", 1) + entryOf("material", "metal", "metal.ps", 2)));
        m_service = std::make_unique<X_ParticleSystemImplementation>(m_particles.get(), "Combination.rps", false);
    }
    void TearDown() override
    {
        // The service was built with the pointer held in m_particles, so it goes before the base
        // fixture takes the world down.
        m_service.reset();
        ParticleWorldTest::TearDown();
    }

    // Held by pointer so that a test can end the service early; the reset in TearDown then does
    // nothing.
    std::unique_ptr<X_ParticleSystemImplementation> m_service;
};

TEST_F(XParticleSystemServiceTest, namesInAnyCaseShareOneFactoryAndNothingIsMadeBeforeItIsLoaded)
{
    X_ParticleSystemImplementation& service = *m_service;
    EXPECT_EQ(service.getParticleSystem("Spark", "metal"), nullptr);
    EXPECT_TRUE(X_ParticleSystemImplementation::getFactories().empty()) << "asking makes no factory";
    EXPECT_FALSE(service.isEnabledAtDetailLevel("Spark"));

    service.loadFactory("SPARK");
    service.loadFactory("spark");
    ASSERT_EQ(X_ParticleSystemImplementation::getFactories().size(), 1u);
    EXPECT_EQ(X_ParticleSystemImplementation::getFactories().begin()->first, "spark");
    // The lookup ignores the case of both names. The system reports the factory's lower-case name,
    // but the material as the caller spelled it, "Metal" and not the definition's "metal".
    X_ParticleSystem* system = service.getParticleSystem("sPaRk", "Metal");
    ASSERT_NE(system, nullptr);
    EXPECT_STREQ(system->P_UserData::getName(), "spark");
    EXPECT_STREQ(system->getMaterialName(), "Metal");
    service.releaseParticleSystem(system);
    EXPECT_EQ(service.findFactory("Spark")->getPools().at("metal.ps").pool->getUsedCount(), 0);
    EXPECT_TRUE(service.isEnabledAtDetailLevel("SPARK"));
    EXPECT_FALSE(service.isAdultContent("spark"));
}

TEST_F(XParticleSystemServiceTest, anUnknownNameIsRefusedInLowerCaseAndChangesNothing)
{
    // With one factory already there, the final count shows that the failed load neither added an
    // entry nor dropped this one.
    m_service->loadFactory("Spark");
    const O_Exception* e = failureOf([&] { m_service->loadFactory("Smoke Ring"); });
    ASSERT_NE(e, nullptr);
    EXPECT_NE(dynamic_cast<const X_ParticleSystemException_ParticleSystemNotFound*>(e), nullptr);
    EXPECT_STREQ(e->getErrorMessage(), "Particle system \"smoke ring\" not found.");
    EXPECT_EQ(X_ParticleSystemImplementation::getFactories().size(), 1u);
}

TEST_F(XParticleSystemServiceTest, factoriesMadeBeforeTheStartSurviveTheLevelsEndTrimmedAndLaterOnesGo)
{
    X_ParticleSystemImplementation& service = *m_service;
    service.loadFactory("Spark");
    // Draws the line between the factories that outlast cleanUpFactories and those that do not:
    // Spark is loaded before it, MuzzleFlash after.
    service.keepLoadedFactories();
    service.loadFactory("MuzzleFlash");
    std::vector<X_ParticleSystem*> out;
    // Four systems are taken from a pool that starts with two, so it has to grow. They are not
    // released here: the clean-up must take them back and cut the pool to its starting size,
    // leaving 0 used and 2 free. The pointers in the vector must not be used after that.
    for (int i = 0; i < 4; ++i) {
        out.push_back(service.getParticleSystem("Spark", "metal"));
    }
    service.cleanUpFactories();
    const PSFactory* spark = service.findFactory("spark");
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(service.findFactory("MuzzleFlash"), nullptr);
    const X_ParticleSystemPool& metal = *spark->getPools().at("metal.ps").pool;
    EXPECT_EQ(metal.getUsedCount(), 0);
    EXPECT_EQ(metal.getFreeCount(), 2);
}

TEST_F(XParticleSystemServiceTest, aSecondServiceSharesTheFactoriesAndTheLastOneTearsThemDown)
{
    m_service->loadFactory("Spark");
    const PS_ParticleSystem* combination = X_ParticleSystemImplementation::getCombinationSystem();
    {
        X_ParticleSystemImplementation second(m_particles.get(), "missing.rps", false);
        EXPECT_NE(second.getObjectID().getObjectNumber(), m_service->getObjectID().getObjectNumber());
        EXPECT_EQ(X_ParticleSystemImplementation::getCombinationSystem(), combination);
        EXPECT_NE(second.findFactory("spark"), nullptr);
    }
    // The second service's end leaves the factories alone because the first is still alive; the
    // reset below ends the last one.
    EXPECT_EQ(X_ParticleSystemImplementation::getFactories().size(), 1u);
    m_service.reset();
    EXPECT_TRUE(X_ParticleSystemImplementation::getFactories().empty());
    EXPECT_EQ(X_ParticleSystemImplementation::getCombinationSystem(), nullptr);
}

TEST_F(XParticleSystemServiceTest, theDumpListsEveryFactoryInNameOrderWithTheTotals)
{
    m_service->loadFactory("Spark");
    m_service->loadFactory("MuzzleFlash");
    // The empty material falls back to the Default entry, which is why the dump shows one of the
    // two flash.ps systems in use.
    X_ParticleSystem* flash = m_service->getParticleSystem("MuzzleFlash", "");
    DumpCapture dump;
    // Drops whatever was logged before, so that the comparison sees the dump's own lines alone.
    verboseText().clear();
    m_service->dump();
    // Each row gives the systems in use, the systems in the pool and a difference, here 1 - 2 = -1
    // for MuzzleFlash and 0 - 2 = -2 for metal. The total adds the rows up: 1 + 0 + 0 in use out
    // of 2 + 1 + 2 = 5. MuzzleFlash comes first although Spark was loaded first.
    EXPECT_EQ(dump.text(), "X_ParticleSystemFactory dump\n"
                           "============================\n"
                           "MuzzleFlash (1 materials, 1 files)\n"
                           "    1/  2/ -1 [Default] flash.ps\n"
                           "Spark (2 materials, 2 files)\n"
                           "    0/  1/ -1 [Default] flash.ps\n"
                           "    0/  2/ -2 [metal] metal.ps\n"
                           "      1/  5 - Total 3 entries\n"
                           "\n");
    // The verbose text has the same figures as comma-separated columns. Its Sort number starts
    // again at 1 for each effect, so Spark's rows are 1 and 2.
    EXPECT_EQ(verboseText(), "X_ParticleSystemFactory dump\n"
                             "============================\n"
                             "Sort,Name,Material,Alloc,Total,PreCacheDelta,Filename\n"
                             "  1,MuzzleFlash,Default,  1,  2, -1,flash.ps\n"
                             "  1,Spark,Default,  0,  1, -1,flash.ps\n"
                             "  2,Spark,metal,  0,  2, -2,metal.ps\n");
    m_service->releaseParticleSystem(flash);
}
} // namespace
