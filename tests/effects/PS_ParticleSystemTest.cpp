// The runtime system: whole updates of particles and emitters, looping emitters, systems sharing one
// description, the reference matrix and stopping emission.

#include "tests/effects/ParticleTestSupport.h"

#include "effects/PS_Emitter.h"
#include "effects/PS_Exception.h"
#include "effects/PS_RTEmitterList.h"

#include "O_Memory.h"
#include "P_Light.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
using namespace particletest;

// A steady emitter: 20 particles a second that live 2 seconds and stand still, for an emitter life of 5 s.
EmissionDesc steady()
{
    EmissionDesc e = emissionOf({cellOf("dot", 8, 8)});
    // With the half that is carried from the start, 0.1 s gives 20 x 0.1 + 0.5 = 2.5, so two
    // particles start. Many counts below rest on this sum, and the half keeps it away from a whole
    // number, where rounding could tip it.
    e.emitter.emitter.emissionRateCurve = constant({20.0f, 20.0f});
    e.emitter.emitter.particleLifetimeCurve = constant({2.0f, 2.0f});
    e.emitter.emitter.lifetimeBase = 5.0f;
    return e;
}

class PSParticleSystemTest : public ParticleTest
{
};

TEST_F(PSParticleSystemTest, anUpdateStartsMovesAndDrawsParticles)
{
    PS_ParticleSystem& system = load(fileOf({steady()}));
    // Asked before the first update: a loaded system counts as emitting without having run a step.
    EXPECT_TRUE(system.isEmitting()) << "emitting from the start";
    system.update(0.1f);
    EXPECT_EQ(alive(system).size(), 2u) << "20 a second plus the half carried";
    EXPECT_EQ(drawn(system).size(), 2u);
    EXPECT_TRUE(system.isActive());
    EXPECT_FLOAT_EQ(system.getEmissionTime(), 0.1f);
    system.update(0.5f);
    // The total decides, not the single step: 20 x 0.6 + 0.5 = 12.5 gives 12 in all, ten of them
    // new. None has died, as each lives 2 s.
    EXPECT_EQ(alive(system).size(), 12u);
    EXPECT_FLOAT_EQ(system.getBoundingRadius(), 1.0f) << "standing at the emitter, only their size reaches out";
}

TEST_F(PSParticleSystemTest, aNegativeStepCountsAsNone)
{
    PS_ParticleSystem& system = load(fileOf({steady()}));
    // Starts six particles, 20 x 0.3 + 0.5 = 6.5, so there is a first one whose age can be
    // compared.
    system.update(0.3f);
    const std::vector<int> before = alive(system);
    const float age = system.getParticle(before[0]).age;
    const float emitterAge = system.getEmitters()->getEmitter(0).getAge();
    system.update(-1.0f);
    // Compares which particles live and not just how many, so one dying while another starts would
    // show.
    EXPECT_EQ(alive(system), before) << "nothing new started";
    // Exact equality is right here: a step that counts as none adds nothing to the age, so not
    // even a rounding error may appear.
    EXPECT_EQ(system.getParticle(before[0]).age, age);
    EXPECT_EQ(system.getEmitters()->getEmitter(0).getAge(), emitterAge);
    EXPECT_EQ(drawn(system).size(), before.size()) << "still drawn";
}

TEST_F(PSParticleSystemTest, aFileWithoutVariantsGivesAQuietSystem)
{
    EmissionDesc empty = steady();
    empty.particle.variants.clear();
    PS_ParticleSystem& system = load(fileOf({empty}));
    EXPECT_EQ(system.getEmitters()->getCount(), 0);
    EXPECT_EQ(system.getLength(), 0.0f);
    // Without an emitter the system still reports that it is emitting until an update has found
    // that none is left.
    EXPECT_TRUE(system.isEmitting());
    system.update(0.1f);
    EXPECT_FALSE(system.isEmitting());
    EXPECT_FALSE(system.isActive());
}

TEST_F(PSParticleSystemTest, theLengthIsTheLongestSureEmitterLife)
{
    EmissionDesc a = steady();
    a.emitter.emitter.lifetimeBase = 2.0f;
    a.emitter.emitter.lifetimeSpread = 0.5f;
    EmissionDesc b = steady();
    b.emitter.emitter.lifetimeBase = 3.0f;
    b.emitter.emitter.lifetimeSpread = 2.0f;
    EmissionDesc silent = steady();
    silent.particle.variants.clear();
    silent.emitter.emitter.lifetimeBase = 50.0f;
    // The sure life is the base less the spread: 2 - 0.5 = 1.5 for the first and 3 - 2 = 1 for the
    // second, so the longest is 1.5. The third has no variants and therefore no emitter, and its
    // 50 s must not count.
    EXPECT_EQ(load(fileOf({a, b, silent})).getLength(), 1.5f);
}

TEST_F(PSParticleSystemTest, anEmitterEndsOnceItsLifeIsOverUnlessItLoops)
{
    EmissionDesc once = steady();
    // In steps of 0.15 s the life of 0.2 s ends inside the second: the first step emits for 0.15
    // s, the second for the remaining 0.05 s, the third for none. The system reports the end of
    // emission in the third step, not in the one where the life ran out.
    once.emitter.emitter.lifetimeBase = 0.2f;
    PS_ParticleSystem& system = load(fileOf({once}));
    system.update(0.15f);
    EXPECT_TRUE(system.isEmitting());
    system.update(0.15f);
    EXPECT_TRUE(system.isEmitting()) << "the life ended inside this step";
    EXPECT_FLOAT_EQ(system.getEmissionTime(), 0.05f);
    system.update(0.15f);
    EXPECT_FALSE(system.isEmitting());
    EXPECT_TRUE(system.getEmitters()->getEmitter(0).isStopped());
    EXPECT_TRUE(system.isActive()) << "its particles live on";
    // Longer than the 2 s a particle lives, so all of them die in this one step and the system
    // falls idle.
    system.update(5.0f);
    EXPECT_FALSE(system.isActive());
    system.restartEmitters();
    // Restarting shows at once, with no update in between; new particles need the update below.
    EXPECT_TRUE(system.isEmitting());
    system.update(0.1f);
    EXPECT_FALSE(alive(system).empty());
}

TEST_F(PSParticleSystemTest, aLoopingEmitterShorterThanTheStepRestartsWithTheTimeLeft)
{
    struct Row
    {
        const char* name;
        float lifetime, step;
        // What is expected after one update: the age of the emitter within its current pass, and
        // the seconds of the step in which it emitted.
        float emitterAge, emissionTime;
    };
    // The age is what the last pass has used: 1 - 3 x 0.3 = 0.1 after three restarts. When the
    // passes fill the step exactly, as 2 x 0.5 does, the emitter stays at the end of its pass with
    // age 0.5 instead of restarting at 0. Restarts leave no gap, so the emission time is the whole
    // step in each row.
    const Row rows[] = {
        {"longer than the step", 2.0f, 1.0f, 1.0f, 1.0f},
        {"three restarts", 0.3f, 1.0f, 0.1f, 1.0f},
        {"ends with the step", 0.5f, 1.0f, 0.5f, 1.0f},
        {"the shortest pass a file may give", 0.01f, 0.5f, 0.01f, 0.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EmissionDesc e = steady();
        e.emitter.emitter.lifetimeBase = row.lifetime;
        e.emitter.emitter.looping = 1;
        // No particles are wanted: the rows are about time alone.
        e.emitter.emitter.emissionRateCurve = constant({0.0f, 0.0f});
        PS_ParticleSystem& system = load(fileOf({e}));
        system.update(row.step);
        const PS_RTParticleEmitter& emitter = system.getEmitters()->getEmitter(0);
        // A tolerance is needed because the last row runs through fifty passes of 0.01 s, and each
        // may add a rounding error.
        EXPECT_NEAR(emitter.getAge(), row.emitterAge, 1e-4f);
        EXPECT_NEAR(system.getEmissionTime(), row.emissionTime, 1e-4f);
        EXPECT_FALSE(emitter.isStopped());
        m_systems.clear();
    }
}

// Where the emitter block of the file's second emission starts: the second place its header stands, followed by
// the header of the emitter's own values.
std::size_t secondEmitterAt(const Bytes& file)
{
    const int headers[] = {PS_ParticleEmitter::kBlockID, PS_ParticleEmitter::kVersion, PS_Emitter::kBlockID,
                           PS_Emitter::kVersion};
    // Round brackets give a buffer of that many zero bytes for the copy below to fill; braces
    // would make one byte with that value.
    Bytes pattern(sizeof headers);
    // The four ints are searched for as they lie in memory, which works because the file holds
    // them in the same byte order. Four in a row are far less likely to turn up by chance in image
    // data than a single id.
    std::memcpy(pattern.data(), headers, sizeof headers);
    auto at = std::search(file.begin(), file.end(), pattern.begin(), pattern.end());
    // The second search starts one byte on, or it would find the first place again. Without a
    // first match it must not run, as there is nothing behind the end to step to.
    if (at != file.end()) {
        at = std::search(at + 1, file.end(), pattern.begin(), pattern.end());
    }
    // When either search fails this is the size of the file, which the caller's check that the
    // place lies inside the file catches.
    return static_cast<std::size_t>(at - file.begin());
}

// A looping emitter of a shorter pass would restart thousands of times an update: the file is refused, naming
// itself, the emission and the byte where its emitter stands, whatever its effect's own settings say.
TEST_F(PSParticleSystemTest, aFileWithALoopingEmitterOfTooShortAPassIsRefused)
{
    struct Row
    {
        const char* name;
        float base, spread;
        const char* fragment;
    };
    // The shortest pass is the base less the spread: 0.5 - 0.495 = 0.005 s is refused although the
    // base alone is long enough. The last row needs its own care in the reader, since a NaN
    // compares false with any limit and slips through a plain "less than" test.
    const Row rows[] = {
        {"a pass near 0 s", 0.0001f, 0.0f, "emission 2 runs passes from 0.0001 s, at least 0.01 s"},
        {"a spread that reaches below", 0.5f, 0.495f, "emission 2 runs passes from 0.005 s"},
        {"a life that is no number", std::nanf(""), 0.0f, "emission 2 runs passes from nan s"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EmissionDesc looping = steady();
        looping.emitter.emitter.looping = 1;
        looping.emitter.emitter.lifetimeBase = row.base;
        looping.emitter.emitter.lifetimeSpread = row.spread;
        // The sound emitter comes first, so the message must count to the second emission,
        // numbering from one, and give the place of the second block.
        const ConfigurationDesc file = fileOf({steady(), looping});
        const std::string text = refusalOf<PS_FileFormatException>(write(file, "loop.ps"));
        EXPECT_NE(text.find("loop.ps: PS_System: the looping emitter of "), std::string::npos) << text;
        EXPECT_NE(text.find(row.fragment), std::string::npos) << text;
        // The place is worked out from the file's bytes and not from the reader, so the two have
        // to agree independently.
        const std::size_t emitterAt = secondEmitterAt(bytes(file));
        ASSERT_LT(emitterAt, bytes(file).size());
        EXPECT_TRUE(text.ends_with(" at byte " + std::to_string(emitterAt))) << text;
    }
}

// What made one update endless: a looping emitter of the shortest pass, a rate beyond any store and particles
// that die in their first step. The update runs the most passes and starts at most a store of particles, each
// of which draws several random numbers: far fewer draws than the emitter asks particles for.
TEST_F(PSParticleSystemTest, oneUpdateRunsTheMostPassesAndStartsAtMostAStoreOfParticles)
{
    EmissionDesc e = steady();
    e.emitter.emitter.looping = 1;
    e.emitter.emitter.lifetimeBase = PS_System::kShortestLoopingPass;
    e.emitter.emitter.emissionRateCurve = constant({1e9f, 1e9f});
    e.emitter.emitter.particleLifetimeCurve = constant({0.0001f, 0.0001f});
    PS_ParticleSystem& system = load(fileOf({e}, 16));
    // Seeded after loading, so that whatever loading draws does not count towards the update.
    O_Random::seed(7);
    // At 0.01 s a pass, 4096 s would be 409600 passes, each asking for ten million particles.
    system.update(4096.0f);
    // The next four numbers mark how far the update has moved the generator along its sequence.
    int next[4];
    for (int& value : next) {
        value = O_Random::rand();
    }
    // From the same seed the sequence is replayed until those four numbers come by again, which
    // tells how many draws came before. The count includes the four themselves: an update that
    // drew none would give 4.
    O_Random::seed(7);
    int draws = 0;
    std::vector<int> recent;
    // The limit ends the search when the four numbers never come, and the check below then fails
    // because 100000 is far above 5000.
    while (draws < 100000) {
        recent.push_back(O_Random::rand());
        ++draws;
        // The size is tested first, since there is no place four before the end of a shorter list.
        // Four numbers are compared because a single one may repeat by chance.
        if (recent.size() >= 4 && std::equal(next, next + 4, recent.end() - 4)) {
            break;
        }
    }
    EXPECT_LT(draws, 5000) << "random draws of one update";
    // The time emitted is that of the passes run and not the 4096 s asked for, which shows that
    // the limit on passes ended the update.
    EXPECT_NEAR(system.getEmissionTime(),
                PS_RTEmitterList::kMostPassesPerUpdate * PS_System::kShortestLoopingPass, 1e-3f);
    EXPECT_FALSE(system.getEmitters()->getEmitter(0).isStopped()) << "it goes on in the next update";
    system.update(0.1f);
    EXPECT_TRUE(system.isEmitting());
}

TEST_F(PSParticleSystemTest, twoSystemsShareOneDescriptionAndTheLastGivesEverythingBack)
{
    RecordingLog::instance().setEnabled(false);
    const std::string path = write(fileOf({steady()}), "shared.ps");
    const auto outstanding = [] { return O_Memory::getNewCount() - O_Memory::getDeleteCount(); };
    // Both systems live inside this function, so on return everything they held must be gone. The
    // first is held by pointer so that it can go while the second lives on.
    const auto round = [&path] {
        auto first = std::make_unique<PS_ParticleSystem>(path.c_str(), PS_ParticleSystem::kGravity);
        PS_ParticleSystem second;
        second.copyFrom(*first);
        ASSERT_EQ(second.getConfiguration(), first->getConfiguration());
        // The copy takes part in the same description and raises its count to 2. Once the first is
        // gone the count is 1 and the page is still there, so the description does not depend on
        // the system that loaded it.
        EXPECT_EQ(second.getConfiguration()->referenceCount, 2);
        EXPECT_NE(second.getPrimitive(0), first->getPrimitive(0)) << "each draws its own particles";
        first.reset();
        EXPECT_EQ(second.getConfiguration()->referenceCount, 1);
        EXPECT_EQ(combiner().getPageCount(), 1);
        second.update(0.1f);
        EXPECT_EQ(drawn(second).size(), 2u);
    };
    // The first round makes whatever lasts for the process.
    round();
    // Counted after one full round, or allocations made once for the whole process would look like
    // memory that was not given back.
    const long long before = outstanding();
    round();
    EXPECT_EQ(PS_TextureCombiner::find(), nullptr);
    EXPECT_EQ(outstanding(), before) << "every allocation given back";
    RecordingLog::instance().setEnabled(true);
}

TEST_F(PSParticleSystemTest, aCopyOfAnUnloadedSystemStaysUnloaded)
{
    PS_ParticleSystem& loaded = load(fileOf({steady()}));
    const PS_ParticleSystem empty;
    // Copying from an unloaded system also takes away the description the target had; the calls
    // below must then cope with having none.
    loaded.copyFrom(empty);
    EXPECT_FALSE(loaded.isLoaded());
    loaded.update(0.1f);
    EXPECT_FALSE(loaded.executeAlways());
}

TEST_F(PSParticleSystemTest, particlesStayWhereTheyStartedInTheWorldWhenTheSystemMoves)
{
    PS_ParticleSystem& system = load(fileOf({steady()}));
    system.setPosition(10.0f, 0.0f, 0.0f);
    // Needed after each change of position, before the update that works with the new matrix.
    system.invalidateMatrices();
    // The records hold particle space; the reference matrix carries them into the object's frame.
    const auto inObjectFrame = [&system] {
        return system.getReferenceMatrix().transformPoint(drawn(system).at(0).position);
    };
    system.update(0.1f);
    EXPECT_NEAR(inObjectFrame().x, 0.0f, 1e-5f) << "started at the emitter";
    EXPECT_NEAR(drawn(system)[0].position.x, 10.0f, 1e-5f) << "particle space is the world";
    system.setPosition(12.0f, 0.0f, 0.0f);
    system.invalidateMatrices();
    // A step of no time ages and moves nothing but renews the reference matrix. The particle stays
    // at 10 in the world, so seen from the object at 12 it lies at 10 - 12 = -2.
    system.update(0.0f);
    EXPECT_NEAR(inObjectFrame().x, -2.0f, 1e-5f) << "left behind where it started";
}

TEST_F(PSParticleSystemTest, inLocalSpaceTheEmitterMatrixChangesNothing)
{
    for (const int localSpace : {0, 1}) {
        SCOPED_TRACE(localSpace);
        ConfigurationDesc file = fileOf({steady()});
        file.localSpace = localSpace;
        PS_ParticleSystem& system = load(file);
        system.setPosition(3.0f, 0.0f, 0.0f);
        system.invalidateMatrices();
        system.update(0.1f);
        // The last three numbers are the translation, so this moves by 5 along x without turning.
        // In world space the particle that started at 3 comes out at 3 - 3 + 5 = 5; in local space
        // the reference matrix stays the identity and it comes out at 0.
        system.setEmitterMatrix(M_Matrix4x3Template<float>(1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0));
        system.update(0.0f);
        const float x = system.getReferenceMatrix().transformPoint(drawn(system).at(0).position).x;
        if (localSpace) {
            EXPECT_EQ(system.getReferenceMatrix(), M_Matrix4x3Template<float>::identity());
            EXPECT_NEAR(x, 0.0f, 1e-5f) << "the particles keep to the object's frame";
        } else {
            EXPECT_NEAR(x, 5.0f, 1e-5f) << "the emitter matrix carries particle space along";
        }
        // A restart drops the emitter matrix set above and removes the living particles, in both
        // spaces.
        system.restart();
        EXPECT_EQ(system.getEmitterMatrix(), M_Matrix4x3Template<float>::identity());
        EXPECT_TRUE(alive(system).empty());
        m_systems.clear();
    }
}

TEST_F(PSParticleSystemTest, aReferenceMatrixWithoutInverseStartsNothing)
{
    PS_ParticleSystem& system = load(fileOf({steady()}));
    // The middle row is zero, which flattens y and makes the determinant 0, so the matrix cannot
    // be inverted.
    system.setEmitterMatrix(M_Matrix4x3Template<float>(1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0));
    // Half a second would otherwise start ten particles, 20 x 0.5 + 0.5 = 10.5.
    system.update(0.5f);
    EXPECT_TRUE(alive(system).empty());
    EXPECT_TRUE(system.isEmitting());
    // Dividing by the zero determinant would leave infinities or NaN in the radius.
    EXPECT_TRUE(std::isfinite(system.getBoundingRadius()));
}

TEST_F(PSParticleSystemTest, stoppingEmissionPutsTheLightsOutWhileParticlesAgeOn)
{
    EmissionDesc lit = steady();
    lit.emitter.lightEnabled = 1;
    lit.emitter.lightColourCurve = constant({255.0f, 128.0f, 0.0f});
    lit.emitter.lightRangeCurve = constant({2.0f});
    PS_ParticleSystem& system = load(fileOf({lit}));
    // Set before the first update, so the light must already carry both when it first comes on.
    system.setLightGroup(7);
    system.setLightFalloffCurve(1.0f, 0.5f, 0.25f);
    system.update(0.1f);
    // The same pointer is used to the end of the test, so stopping and restarting must keep the
    // light object and merely take it out of its container and put it back.
    const P_PointLight* light = system.getEmitters()->getEmitter(0).getLight();
    ASSERT_NE(light, nullptr);
    EXPECT_TRUE(system.isLightOn());
    EXPECT_EQ(light->getContainer(), &system);
    EXPECT_EQ(light->getCollisionGroup(), 7);
    EXPECT_EQ(light->getAttenuation(), V3(1.0f, 0.5f, 0.25f));

    const std::vector<int> before = alive(system);
    system.stopEmission(true);
    EXPECT_TRUE(system.isEmissionStopped());
    // The light is out as soon as emission is stopped, without waiting for an update.
    EXPECT_FALSE(light->isInContainer());
    system.update(0.5f);
    EXPECT_EQ(alive(system), before) << "nothing new";
    // The age is the 0.5 s of this update alone; the update that started the particle added
    // nothing to it.
    EXPECT_FLOAT_EQ(system.getParticle(before[0]).age, 0.5f);
    EXPECT_FALSE(system.isLightOn());
    EXPECT_FALSE(system.isEmitting());

    system.restartEmitters();
    EXPECT_FALSE(system.isEmissionStopped());
    system.update(0.1f);
    EXPECT_TRUE(system.isLightOn());
    EXPECT_EQ(light->getCollisionGroup(), 7) << "the settings stay with the lights";
}

TEST_F(PSParticleSystemTest, theEngineHookStepsOnlySystemsNobodyUpdates)
{
    PS_ParticleSystem& system = load(fileOf({steady()}));
    // Made a string so that the text is compared and not the addresses of two literals.
    EXPECT_EQ(std::string(system.getObjectType()), "P_ParticleSystemTemplate");
    system.update(0.2f);
    const float age = system.getParticle(alive(system)[0]).age;
    system.setExternallyUpdated(true);
    // The hook still answers true for a loaded system that is updated from outside; it just leaves
    // the particles as old as they were.
    EXPECT_TRUE(system.executeAlways());
    EXPECT_EQ(system.getParticle(alive(system)[0]).age, age);
    EXPECT_FALSE(PS_ParticleSystem().executeAlways()) << "nothing to do without a description";
}

TEST_F(PSParticleSystemTest, aDuplicateCopiesTheParticleRecords)
{
    PS_ParticleSystem& system = load(fileOf({steady()}));
    system.update(0.2f);
    PS_ParticleSystem copy;
    // The source is passed as its template base type, which selects the duplicate made for that
    // type.
    copy.duplicate(static_cast<const P_ParticleSystemTemplate<PS_RTParticle>&>(system));
    // Stops the test if the sizes differ, since the next line takes the first record of both.
    ASSERT_EQ(copy.m_particles.size(), system.m_particles.size());
    EXPECT_EQ(copy.m_particles[0].age, system.m_particles[0].age);
}
} // namespace
