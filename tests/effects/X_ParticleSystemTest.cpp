// The level's particle effect: its run-ahead, one update per frame, the restart of looping effects, its names,
// its save chunk and the room flags its light sets; and the pools of a particle definition.

#include "effects/X_ParticleSystem.h"
#include "effects/PSFactory.h"
#include "effects/X_ParticleSystemException.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/effects/ParticleWorldSupport.h"
#include "tests/support/DumpCapture.h"

#include "O_MemoryFile.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {
using namespace particletest;

// Only the delta varies between the updates in these tests; the other two arguments stay fixed.
X_TimeUpdate stepOf(float delta)
{
    return X_TimeUpdate(delta, 0.0f, 1.0f);
}

class XParticleSystemTest : public ParticleWorldTest
{
protected:
    // A system of the file written under that name, with the given settings.
    std::unique_ptr<X_ParticleSystem> systemOf(const ConfigurationDesc& file, bool looping, float initial = 0.0f)
    {
        // Each call writes the same one.ps, so a second call within a test replaces the file that
        // the first system was made from.
        writeParticles(file, "one.ps");
        return std::make_unique<X_ParticleSystem>((m_db.path() + "/one.ps").c_str(), false, looping, initial, 1.0f);
    }
};

TEST(XParticleSystemSteps, theRunAheadStepsByATenthInFloatsUpToFiveSecondsAndCutsTheLastStep)
{
    struct Case
    {
        float total;
        std::vector<float> steps;
    };
    // The 12-second case runs into the five-second limit. Fifty float additions of 0.1 end just
    // below 5, so a 51st full step is still taken. For 0.25 the loop takes 0.1 twice and then only
    // the remaining 0.05, while zero and negative totals give no step at all.
    const Case cases[] = {
        {12.0f, std::vector<float>(51, 0.1f)}, // fifty tenths in floats stay just below 5
        {0.25f, {0.1f, 0.1f, 0.05f}},
        {0.0f, {}},
        {-1.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        std::vector<float> steps;
        X_ParticleSystem::forEachInitialStep(c.total, [&steps](float step) { steps.push_back(step); });
        // The sizes have to match before the loop starts, because it indexes the expected steps by
        // the position in the real ones.
        ASSERT_EQ(steps.size(), c.steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_NEAR(steps[i], c.steps[i], 1e-6f) << i;
        }
    }
}

TEST_F(XParticleSystemTest, aSecondUpdateInOneFrameDoesNothingAndTheRunAheadHappensOnce)
{
    // The last argument asks for half a second of run-ahead, which at 20 particles a second
    // accounts for the lower bound of 10 checked below.
    auto system = systemOf(emitterFile(10.0f, 20.0f, 1.0f), false, 0.5f);
    setGameFrameNumber(7);
    system->update(stepOf(0.05f));
    // The run time holds only the frame's own 0.05, not 0.55, so the run-ahead adds particles
    // without moving the effect's clock.
    EXPECT_FLOAT_EQ(system->getRunTime(), 0.05f);
    EXPECT_FALSE(system->needsInitialUpdate());
    EXPECT_EQ(system->getLastUpdateFrame(), 7);
    const int particles = system->getAliveParticleCount();
    EXPECT_GE(particles, 10) << "half a second run ahead at 20 a second";
    // The frame number is still 7, the one stored by the first update, so this call must leave
    // both the clock and the particles as they were.
    system->update(stepOf(0.05f));
    EXPECT_FLOAT_EQ(system->getRunTime(), 0.05f);
    EXPECT_EQ(system->getAliveParticleCount(), particles);
    // With a new frame number the same step counts again, and the clock goes from 0.05 to 0.1.
    nextFrame();
    system->update(stepOf(0.05f));
    EXPECT_FLOAT_EQ(system->getRunTime(), 0.1f);
}

TEST_F(XParticleSystemTest, aLoopingEffectWhoseEmittersEndInsideTheFrameStartsOverWithTheTimeLeft)
{
    // The emitters last 5.02 seconds, so the first step of 5.0 ends just inside them and the next
    // one crosses their end.
    auto looping = systemOf(emitterFile(5.02f), true);
    setGameFrameNumber(1);
    looping->update(stepOf(5.0f));
    EXPECT_FLOAT_EQ(looping->getRunTime(), 5.0f) << "the emitters covered the whole frame";
    nextFrame();
    // This step would reach 5.05, which is 0.03 past the end at 5.02. The effect starts over and
    // spends those 0.03 seconds in its new round, so its clock reads 0.03 and not 0.
    looping->update(stepOf(0.05f));
    EXPECT_NEAR(looping->getRunTime(), 0.03f, 1e-4f);
    EXPECT_TRUE(looping->isEmitting());

    auto once = systemOf(emitterFile(5.02f), false);
    // The frame is still the one in which the looping system was last updated. The check for a
    // second update is kept per system, so this one goes through.
    once->update(stepOf(5.0f));
    nextFrame();
    once->update(stepOf(0.05f));
    EXPECT_FLOAT_EQ(once->getRunTime(), 5.05f) << "only a looping effect starts over";
}

TEST_F(XParticleSystemTest, namesAreCutToTheirFieldsAndTheOffsetPlacesTheEffectWithinItsObject)
{
    X_ParticleSystem system;
    // The parent name has room for 11 characters and the material name for 27; whatever is longer
    // loses its end without an error.
    system.setParentName("HandLeftThumb01");
    system.setMaterialName("ConcreteWithPaintAndRustXYZ123");
    EXPECT_STREQ(system.getParentName(), "HandLeftThu");
    EXPECT_STREQ(system.getMaterialName(), "ConcreteWithPaintAndRustXYZ");

    // With row vectors this matrix takes x to y. The offset (1, 0, 0) therefore becomes (0, 1, 0),
    // and added to the object's position (10, 0, 0) it gives (10, 1, 0).
    M_Matrix3Template<float> turn(0, 1, 0, -1, 0, 0, 0, 0, 1);
    system.place(nullptr, M_Matrix4x3Template<float>(turn, {10, 0, 0}),
                 M_Matrix4x3Template<float>(M_Matrix3Template<float>(), {1, 0, 0}));
    const M_Matrix4x3Template<float> placement = system.getPlacementMatrix();
    EXPECT_FLOAT_EQ(placement.t.x, 10.0f) << "the offset turns with the object";
    EXPECT_FLOAT_EQ(placement.t.y, 1.0f);
    // The argument sets whether the returned object is enabled. The placement is already on it
    // while it is disabled, so enabling it later needs no second call to place.
    P_BaseObject* engineObject = system.getEngineObject(false);
    EXPECT_FALSE(engineObject->isEnabled());
    EXPECT_FLOAT_EQ(engineObject->getLocalTransform().t.y, 1.0f);
    EXPECT_TRUE(system.getEngineObject(true)->isEnabled());
}

TEST_F(XParticleSystemTest, saveAndLoadKeepParentRunTimeAndStoppedEmissionAndRunAheadAgain)
{
    auto saved = systemOf(emitterFile(10.0f), false);
    saved->setParentName("Muzzle");
    saved->update(stepOf(1.5f));
    saved->stopEmission(true);
    O_MemoryFile file;
    saved->save(file);

    auto loaded = systemOf(emitterFile(10.0f), false, 0.5f);
    X_LevelRuntimeRoomContainer rooms;
    O_MemoryFile in(file.getData(), file.getSize());
    loaded->load(in, rooms);
    // Loading has to use up exactly the bytes that saving wrote, or whatever follows in a save
    // file would be read from the wrong position.
    EXPECT_EQ(in.getPosition(), file.getSize());
    EXPECT_STREQ(loaded->getParentName(), "Muzzle");
    EXPECT_FLOAT_EQ(loaded->getRunTime(), 1.5f);
    EXPECT_TRUE(loaded->isEmissionStopped());
    // Since the particles are not in the chunk, a loaded effect starts empty. It asks for its
    // run-ahead again so that it can fill up on the next update, although its run time is already
    // 1.5.
    EXPECT_TRUE(loaded->needsInitialUpdate());
    EXPECT_EQ(loaded->getLastRenderedFrame(), -1);
    EXPECT_EQ(loaded->getAliveParticleCount(), 0) << "particles are not saved";
}

TEST_F(XParticleSystemTest, aChunkOfAnotherVersionOrAnImpossibleRunTimeIsRefusedNamingTheFileAndChangesNothing)
{
    struct Case
    {
        const char* what;
        unsigned version;
        float runTime;
    };
    // Versions on both sides of 1 are tried with a valid run time, so only the version can cause
    // the refusal. The last row is a finite, positive number, which shows that the run time needs
    // an upper limit besides the checks for NaN, infinity and sign.
    const Case cases[] = {
        {"version 2", 2, 1.0f},
        {"version 0", 0, 1.0f},
        {"run time NaN", 1, std::numeric_limits<float>::quiet_NaN()},
        {"run time infinite", 1, std::numeric_limits<float>::infinity()},
        {"run time negative", 1, -1.0f},
        {"run time beyond any level", 1, 1.0e30f},
    };
    // One target serves all the cases, so a change made by any refused load would still show in
    // the later rounds.
    auto target = systemOf(emitterFile(10.0f), false);
    target->setParentName("Kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        X_ParticleSystem source;
        O_MemoryFile file;
        // The chunk is put together by hand in the order that load reads: the base object's part,
        // the parent name, the run time and the flag for stopped emission. The name comes before
        // the bad run time, so a load that stored fields while reading would already have renamed
        // the target.
        file.createChunk(X_ParticleSystem::kChunk, c.version);
        source.X_LevelRuntimeObjectBase::save(file);
        file << std::os("Other");
        // Taken just before the run time is written, because the message must give the byte where
        // that value begins.
        const unsigned runTimeAt = file.getPosition();
        file << c.runTime << false;
        file.closeChunk();
        // The data goes through a real file so that the stream being read has a name for the
        // message to mention.
        file.save("bad.sav");
        O_MemoryFile in("bad.sav");
        X_LevelRuntimeRoomContainer rooms;
        const O_Exception* e = failureOf([&] { target->load(in, rooms); });
        ASSERT_NE(e, nullptr);
        EXPECT_NE(std::string(e->getErrorMessage()).find("bad.sav"), std::string::npos) << e->getErrorMessage();
        // With a wrong version the load stops before it gets to the run time, so only version 1
        // can name that byte.
        if (c.version == 1) {
            EXPECT_NE(std::string(e->getErrorMessage()).find("run time at byte " + std::to_string(runTimeAt)),
                      std::string::npos)
                << e->getErrorMessage();
        }
        EXPECT_STREQ(target->getParentName(), "Kept");
    }
}

TEST_F(XParticleSystemTest, aShiningLightListsTheEffectInEveryRoomItReachesAndADarkOneDoesNot)
{
    // Both answers have to follow the light in the effect's file: true for both with it, false for
    // both without it.
    for (const bool light : {true, false}) {
        SCOPED_TRACE(light);
        auto system = systemOf(emitterFile(10.0f, 20.0f, 0.2f, light), false);
        nextFrame();
        system->update(stepOf(0.1f));
        EXPECT_EQ(system->isListedPerRoom(), light);
        EXPECT_EQ(system->joinsNeighbourScenes(), light);
    }
}

// ---- the pools of a particle definition

class PSFactoryTest : public ParticleWorldTest
{
protected:
    const X_SharedDBParticle& oneEffect(const EffectSettings& settings, float life, int itemsToCache = 2)
    {
        // The entry below names the file without its folder, yet it has to be written into
        // Particles/ to be found.
        writeParticles(emitterFile(life), "Particles/a.ps");
        definitions(effectOf("Smoke", settings, entryOf("Default", nullptr, "a.ps", itemsToCache)));
        return definition("Smoke");
    }
};

TEST_F(PSFactoryTest, theFirstSystemOfAFileChecksTheLengthsAndEveryLaterRequestFailsTheSameWay)
{
    struct Case
    {
        int looping;
        float life;
        float initial;
        const char* refusal; // empty: accepted
    };
    // A looping effect must last from 5 to 30 seconds, and one that plays once is only held to the
    // upper limit. The run-ahead is limited to 4 seconds for looping effects alone, as the
    // accepted 4.5 of the fifth row shows. The last row sits exactly on both limits, which are
    // still allowed.
    const Case cases[] = {
        {1, 4.9f, 0.0f,
         "Looping particle system \"a.ps\" length is only 4.90 seconds - it should be atleast 5.00 seconds"},
        {0, 31.0f, 0.0f,
         "Particle system \"a.ps\"'s length is 31.00 seconds - it should at maximum be 30.00 seconds long"},
        {1, 31.0f, 0.0f,
         "Particle system \"a.ps\"'s length is 31.00 seconds - it should at maximum be 30.00 seconds long"},
        {1, 10.0f, 4.5f,
         "Particle system \"a.ps\"'s initial update length is 4.50s, but should at maximum be only 4.00s"},
        {0, 10.0f, 4.5f, ""},
        {1, 5.0f, 4.0f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        EffectSettings settings;
        settings.looping = c.looping;
        settings.initialUpdateLength = c.initial;
        // Nothing is cached here, so building the factory makes no system and the first
        // getInstance is the call that meets the length check.
        const X_SharedDBParticle& smoke = oneEffect(settings, c.life, 0);
        PSFactory factory(&smoke);
        // The second attempt shows that a refused system is not kept as the file's template, which
        // would let the next request copy it without a check.
        for (int attempt = 0; attempt < 2; ++attempt) {
            X_ParticleSystem* system = nullptr;
            const O_Exception* e = failureOf([&] { system = factory.getInstance("default"); });
            if (c.refusal[0] == '\0') {
                ASSERT_EQ(e, nullptr) << e->getErrorMessage();
                ASSERT_NE(system, nullptr);
                PSFactory::releaseSystem(system);
            } else {
                ASSERT_NE(e, nullptr);
                EXPECT_STREQ(e->getErrorMessage(), c.refusal) << "attempt " << attempt;
                EXPECT_EQ(factory.getPools().at("a.ps").pool->getUsedCount(), 0);
            }
        }
        // The same settings with one cached system move the check into the constructor, so the
        // factory itself cannot be built.
        const O_Exception* built = failureOf([&] {
            settings.looping = c.looping;
            oneEffect(settings, c.life, 1);
            PSFactory cached(&definition("Smoke"));
        });
        EXPECT_EQ(built != nullptr, c.refusal[0] != '\0') << "the cached systems are made when the factory is built";
    }
}

TEST_F(PSFactoryTest, entriesNamingOneFileShareAPoolAndItsFreeSystemsAreAStack)
{
    writeParticles(emitterFile(1.0f), "Particles/a.ps");
    writeParticles(emitterFile(1.0f), "Particles/b.ps");
    // Two of the three entries name a.ps. Its pool gets the larger of their counts, 3, and not the
    // sum of 4.
    definitions(effectOf("Spark", {},
                         entryOf("Default", nullptr, "a.ps", 3) + entryOf("material", "metal", "a.ps", 1) +
                             entryOf("material", "glass", "b.ps", 0)));
    PSFactory factory(&definition("Spark"));
    ASSERT_EQ(factory.getPools().size(), 2u);
    const X_ParticleSystemPool& shared = *factory.getPools().at("a.ps").pool;
    EXPECT_EQ(shared.getFreeCount(), 3) << "the larger count of the two entries";
    EXPECT_EQ(factory.getPools().at("b.ps").pool->getFreeCount(), 0);

    X_ParticleSystem* first = factory.getInstance("metal");
    X_ParticleSystem* second = factory.getInstance("default");
    EXPECT_EQ(first->getPool(), &shared);
    EXPECT_EQ(second->getPool(), &shared);
    EXPECT_EQ(shared.getUsedCount(), 2);
    // Given back in this order, the second system lies on top of the free stack and so is the next
    // to go out.
    PSFactory::releaseSystem(first);
    PSFactory::releaseSystem(second);
    EXPECT_EQ(factory.getInstance("metal"), second) << "the last given back goes out first";
    EXPECT_EQ(factory.getInstance("metal"), first);
    // The pool of b.ps starts empty, so this request has to make the file's first system, which
    // becomes the template that the next one copies.
    X_ParticleSystem* glass = factory.getInstance("glass");
    EXPECT_EQ(glass->getPool(), factory.getPools().at("b.ps").pool.get());
    X_ParticleSystem* copy = factory.getInstance("glass");
    EXPECT_TRUE(glass->isTemplate()) << "the second system of a file copies the first";
    EXPECT_EQ(copy->getTemplateSystem(), glass);
    EXPECT_EQ(copy->getConfiguration(), glass->getConfiguration());

    // Four systems are still out at this point. The trim ends their use and resets the peaks as
    // well, so the pointers fetched above must not be relied on afterwards.
    factory.trim();
    for (const auto& [file, record] : factory.getPools()) {
        SCOPED_TRACE(file);
        EXPECT_EQ(record.pool->getUsedCount(), 0);
        EXPECT_EQ(record.peakUsed, 0);
    }
    EXPECT_EQ(shared.getFreeCount(), 1) << "cut for each entry of the file: to default's 3, then to metal's 1";
    EXPECT_EQ(factory.getPools().at("b.ps").pool->getFreeCount(), 0);
}

TEST_F(PSFactoryTest, aDefinitionOffAtTheDetailLevelMakesItsPoolsButNoSystems)
{
    EffectSettings settings;
    settings.availableInDetailLevels = 2;
    const X_SharedDBParticle& smoke = oneEffect(settings, 1.0f, 4);
    // The level has to be set before the factory is built, since that is when cached systems are
    // made.
    X_SharedDBParticle::setParticleDetailLevel(1);
    PSFactory factory(&smoke);
    EXPECT_FALSE(factory.isEnabledAtDetailLevel());
    ASSERT_EQ(factory.getPools().size(), 1u);
    EXPECT_EQ(factory.getPools().at("a.ps").pool->getFreeCount(), 0);
}

TEST_F(PSFactoryTest, theDumpShowsUseTotalAndTheDeltaOfThePeakToTheCachedCount)
{
    // Three systems are cached and five are taken, so the peak lies 2 above the cached count, the
    // +2 in the dump.
    const X_SharedDBParticle& smoke = oneEffect({}, 1.0f, 3);
    PSFactory factory(&smoke);
    std::vector<X_ParticleSystem*> out;
    for (int i = 0; i < 5; ++i) {
        // No entry exists for metal, so the request is served by the default entry.
        out.push_back(factory.getInstance("metal"));
    }
    // One system stays in use and four go back, which gives the 1 in use and the total of 5.
    for (int i = 0; i < 4; ++i) {
        PSFactory::releaseSystem(out[static_cast<std::size_t>(i)]);
    }
    DumpCapture dump;
    verboseText().clear();
    // Starting at -1 shows that dump really writes each of its three results.
    int used = -1;
    int total = -1;
    int entries = -1;
    factory.dump(used, total, entries);
    EXPECT_EQ(dump.text(), "Smoke (1 materials, 1 files)\n    1/  5/ +2 [Default] a.ps\n");
    EXPECT_EQ(verboseText(), "  2,Smoke,Default,  1,  5, +2,a.ps\n");
    EXPECT_EQ(used, 1);
    EXPECT_EQ(total, 5);
    EXPECT_EQ(entries, 1);
}
} // namespace
