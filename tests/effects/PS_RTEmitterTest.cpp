// Inside one update: how an emitter times its life and counts its particles, where and how they start, how a
// particle moves under gravity and drag, how it is drawn, and the emitter's light. Random draws come from the
// seeded generator.

#include "tests/effects/ParticleTestSupport.h"

#include "effects/PS_RTEmitter.h"

#include "P_Light.h"

#include <cmath>
#include <functional>

namespace {
using namespace particletest;

// Drives PS_RTParticleEmitter and PS_RTParticle directly, one call or one step at a time, and
// compares times, counts, velocities and draw records with values worked out by hand. loadOne
// turns an edited description into a loaded system, and the emitter or particle under test then
// reads its curves from that system's first emission. An emitter is started on the emission before
// anything is asked of it. Particle tests mostly go through updateOne, which overwrites chosen
// fields after init so that random starts do not disturb the result. Where a row needs its own
// system, m_systems is cleared before the next row.
class PSRTEmitterTest : public ParticleTest
{
protected:
    // A system of one emission, changed as the test needs, and that emission.
    const PS_Emission& emissionOf(PS_ParticleSystem& system)
    {
        // This member hides the particletest helper of the same name, both in the fixture and in
        // the tests derived from it. That is why the calls that build a description spell out the
        // namespace.
        return system.getConfiguration()->system.getEmission(0);
    }
    PS_ParticleSystem& loadOne(const std::function<void(EmissionDesc&)>& change, unsigned maxParticles = 64)
    {
        // The change is applied to the description before it becomes a file, so a test sets what
        // the system reads and not the loaded objects. An empty change, as in the lifetime test,
        // leaves the plain emission with one 8 x 8 image.
        EmissionDesc e = particletest::emissionOf({cellOf("dot", 8, 8)});
        change(e);
        return load(fileOf({e}, maxParticles));
    }

    // A particle of the system's emission, set up by the caller after init, then updated by dt and drawn.
    std::vector<P_ParticleBuffer::ParticleData> updateOne(PS_ParticleSystem& system,
                                                          const std::function<void(PS_RTParticle&)>& set,
                                                          float dt = 0.0f, float gravity = 9.81f)
    {
        const int index = system.createParticle();
        PS_RTParticle& particle = system.getParticle(index);
        // init has to come before set: what the caller writes then replaces the starting values,
        // and fields it leaves alone keep what init gave them. In the other order init could
        // overwrite the values under test.
        particle.init(&emissionOf(system), 1.0f, {}, {}, 1.0f, 1.0f);
        set(particle);
        system.beginParticleDump();
        // With the default dt of 0 the particle keeps the age and position it was given, so
        // drawing can be checked at an exact moment. The update lies between the begin and the end
        // of the dump, and the records are read after the end.
        particle.update(system, index, dt, gravity);
        system.endParticleDump();
        return drawn(system);
    }
};

TEST_F(PSRTEmitterTest, theFractionOfAParticleIsCarriedFromStepToStep)
{
    // 1.6 particles per second over a quarter of a one-second life: 0.4 a step.
    PS_ParticleSystem& system = loadOne([](EmissionDesc& e) {
        // Both values of the rate are the same, so a random pick between them cannot change the
        // count and the sequence below is exact.
        e.emitter.emitter.emissionRateCurve = constant({1.6f, 1.6f});
    });
    PS_RTParticleEmitter emitter;
    emitter.start(&emissionOf(system));
    // An emitter starts with half a particle in hand, which makes the first count round to the
    // nearest instead of down.
    EXPECT_EQ(emitter.getEmissionCarry(), 0.5f);
    // The carry runs 0.5 + 0.4 = 0.9, giving 0; then 1.3, giving 1 and leaving 0.3; then 0.7,
    // giving 0; then 1.1, giving 1 and leaving 0.1. Four steps worth 1.6 particles emit 2.
    const int expected[4] = {0, 1, 0, 1};
    const float carries[4] = {0.9f, 0.3f, 0.7f, 0.1f};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // advance sets the step whose share countToEmit then adds to the carry, so the two are
        // called in this order, once per step.
        emitter.advance(0.25f);
        EXPECT_EQ(emitter.countToEmit(), expected[i]);
        EXPECT_NEAR(emitter.getEmissionCarry(), carries[i], 1e-5f);
    }
}

TEST_F(PSRTEmitterTest, aLifeEndingInsideAStepCoversOnlyItsPart)
{
    struct Row
    {
        const char* name;
        // first is the time that passes before the step under test, so it decides where in the
        // life that step begins.
        float lifetime, first, step;
        // covered is in seconds, while the start and end times are fractions of the life. With a
        // lifetime of 1 they look alike; the last row tells them apart, where 0.0001 seconds are
        // covered but the end time is 1.
        float covered, startTime, endTime;
        // Finished means that the step began after the end of the life. A step in which the life
        // ends, even exactly at its end, is not finished yet and still covers its part.
        bool finished;
    };
    // A step crossing the end is cut there: from 0.9 a step of 0.25 covers 0.1 and ends at 1. One
    // that begins past the end is not cut, so from 1.5 it ends at 1.75 and covers 1 - 1.5 = -0.5,
    // a negative length that callers must expect.
    const Row rows[] = {
        {"inside the life", 1.0f, 0.25f, 0.5f, 0.5f, 0.25f, 0.75f, false},
        {"the life ends inside", 1.0f, 0.9f, 0.25f, 0.1f, 0.9f, 1.0f, false},
        {"the life ends exactly at the step's end", 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, false},
        {"after the life", 1.0f, 1.5f, 0.25f, -0.5f, 1.5f, 1.75f, true},
        {"a life too short to measure is a ten-thousandth", 0.0f, 0.0f, 0.001f, 0.0001f, 0.0f, 1.0f, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PS_ParticleSystem& system = loadOne([&row](EmissionDesc& e) { e.emitter.emitter.lifetimeBase = row.lifetime; });
        PS_RTParticleEmitter emitter;
        emitter.start(&emissionOf(system));
        emitter.advance(row.first);
        EXPECT_NEAR(emitter.advance(row.step), row.covered, 1e-5f);
        EXPECT_NEAR(emitter.getStartTime(), row.startTime, 1e-5f);
        EXPECT_NEAR(emitter.getEndTime(), row.endTime, 1e-5f);
        EXPECT_NEAR(emitter.getStepSpan(), row.endTime - row.startTime, 1e-5f);
        EXPECT_EQ(emitter.isFinished(), row.finished);
        m_systems.clear();
    }
}

TEST_F(PSRTEmitterTest, theSpawnShapesPlaceParticlesAroundTheOffset)
{
    PS_ParticleSystem& system = loadOne([](EmissionDesc& e) {
        e.emitter.emitter.shape = 1;
        e.emitter.emitter.innerRadius = 0.0f;
        e.emitter.emitter.outerRadius = 2.0f;
        e.emitter.emitter.emitterOffset = V3(5, 0, 0);
    });
    PS_RTParticleEmitter emitter;
    emitter.start(&emissionOf(system));
    int atCentre = 0;
    for (int i = 0; i < 1000; ++i) {
        // Taking the offset away leaves the place relative to the shape's centre. 5 - 5 is exactly
        // 0 in floating point, so a particle at the centre can be counted with a plain comparison
        // below.
        const V3 p = emitter.spawnPosition(0.0f) - V3(5, 0, 0);
        const float distance = std::sqrt(p.dot(p));
        EXPECT_LE(distance, 2.0001f);
        atCentre += distance == 0.0f;
    }
    // The inner radius takes about half of the draws, and with a radius of 0 they all land on the
    // centre. Of 1000 draws about 500 are expected; the bounds leave 100 either way, over six
    // standard deviations.
    EXPECT_GT(atCentre, 400) << "about half inside an inner radius of 0";
    EXPECT_LT(atCentre, 600);
    m_systems.clear();

    PS_ParticleSystem& box = loadOne([](EmissionDesc& e) {
        // The corners are given in no particular order: x and y run from the larger value to the
        // smaller one. z is the same in both, so the box is flat and every particle must have z
        // exactly 3.
        e.emitter.emitter.boxCorner1 = V3(1, 2, 3);
        e.emitter.emitter.boxCorner2 = V3(-1, 1, 3);
    });
    PS_RTParticleEmitter inBox;
    inBox.start(&emissionOf(box));
    for (int i = 0; i < 100; ++i) {
        const V3 p = inBox.spawnPosition(0.0f);
        EXPECT_TRUE(p.x >= -1 && p.x <= 1 && p.y >= 1 && p.y <= 2 && p.z == 3) << p.x << "," << p.y << "," << p.z;
    }
}

TEST_F(PSRTEmitterTest, startVelocitiesAddSpeedSpreadAndTheCurveTurnedIntoParticleSpace)
{
    PS_ParticleSystem& system = loadOne([](EmissionDesc& e) {
        // With equal speed bounds the spread can only turn the velocity, not change its length.
        // What remains after taking off the curve's (0, 10, 0) must therefore be 2 long in
        // whatever direction was drawn.
        e.emitter.emitter.speedCurve = constant({2.0f, 2.0f});
        e.emitter.emitter.velocityCurve = constant({0.0f, 10.0f, 0.0f});
    });
    PS_RTParticleEmitter emitter;
    emitter.start(&emissionOf(system));
    emitter.advance(0.1f);
    // A quarter turn about z: particle space's y is the emitter frame's -x.
    const M_Matrix4x3Template<float> turn(0, 1, 0, -1, 0, 0, 0, 0, 1, 7, 7, 7);
    for (int i = 0; i < 20; ++i) {
        const V3 plain = emitter.spawnVelocity(0.0f, M_Matrix4x3Template<float>());
        EXPECT_NEAR(std::sqrt((plain - V3(0, 10, 0)).dot(plain - V3(0, 10, 0))), 2.0f, 1e-4f);
        const V3 turned = emitter.spawnVelocity(0.0f, turn);
        // The curve's 10 along y becomes -10 along x, and the spread adds at most 2 either way,
        // hence the wide tolerance. Had the matrix's translation of 7 been added, x would lie
        // between -5 and -1 and fail.
        EXPECT_NEAR(turned.x, -10.0f, 2.0001f) << "rotated only, never moved";
    }
}

struct MoveRow
{
    const char* name;
    float gravityFactor, dragFactor;
    V3 velocity;
    // The length of the update in seconds. It stays well below the particle's life, so no row ends
    // with a killed particle.
    float h;
    // The velocity after the update. Drag takes a factor of 1 - D * h / 2 per piece: with D = 2
    // and h = 0.2 that is 0.8, so 2 becomes 1.6. With D = 10 two pieces of 0.1 halve it twice, 2
    // to 1 to 0.5. With D = 6 and h = 0.3 the pieces are 0.165017 and 0.134983, with factors
    // 0.50495 and 0.59505. With D = 5000 the unsplit factor would be negative, so the particle
    // stops at 0.
    V3 expected;
};

// Drag D is the drag factor alone here (no speed or size dependence); a step longer than 1 / D is split into
// pieces of at least half the step, each of the larger of that and 1 / (1.01 D).
const MoveRow kMoves[] = {
    {"a rise that gravity would reverse stops", 1.0f, 0.0f, V3(0, 0.1f, 0), 0.1f, V3(0, 0, 0)},
    {"a fall speeds up by half a step of gravity", 1.0f, 0.0f, V3(0, -1, 0), 0.1f, V3(0, -1.4905f, 0)},
    {"drag within one step", 0.0f, 2.0f, V3(2, 0, 0), 0.2f, V3(1.6f, 0, 0)},
    {"drag times step 2 splits in halves", 0.0f, 10.0f, V3(2, 0, 0), 0.2f, V3(0.5f, 0, 0)},
    {"the first piece is 1 / (1.01 D) when that is longer than half", 0.0f, 6.0f, V3(2, 0, 0), 0.3f,
     V3(0.600941f, 0, 0)},
    {"a step under a millisecond is never split", 0.0f, 5000.0f, V3(2, 0, 0), 0.0009f, V3(0, 0, 0)},
};

TEST_F(PSRTEmitterTest, particlesMoveUnderGravityAndDragWithoutTurningRound)
{
    for (const MoveRow& row : kMoves) {
        SCOPED_TRACE(row.name);
        PS_ParticleSystem& system = loadOne([&row](EmissionDesc& e) {
            // The two zeros between gravity and drag switch off the dependence on speed and size,
            // which leaves the drag factor as the whole of D.
            e.particle.element = {row.gravityFactor, 0, 0, row.dragFactor};
            e.particle.sizeCurve = constant({1.0f});
        });
        V3 velocity;
        updateOne(
            system, [&](PS_RTParticle& p) { p.velocity = row.velocity; }, row.h);
        // The system is new in each row, so the particle updateOne created has index 0. Velocity
        // is not part of the checks on draw records and is read from the store instead.
        velocity = system.getParticle(0).velocity;
        EXPECT_NEAR(velocity.x, row.expected.x, 1e-4f);
        EXPECT_NEAR(velocity.y, row.expected.y, 1e-4f);
        m_systems.clear();
    }
}

TEST_F(PSRTEmitterTest, aParticleReachingItsLifetimeAtTheStepsEndIsKilledNotDrawn)
{
    PS_ParticleSystem& system = loadOne([](EmissionDesc&) {});
    // 0.25 + 0.25 is exactly 0.5 in floating point, so the age equals the lifetime and the test
    // for the end must include equality. The second update stops at 0.4999 and still yields its
    // record.
    const std::vector<P_ParticleBuffer::ParticleData> records = updateOne(
        system,
        [](PS_RTParticle& p) {
            p.lifetime = 0.5f;
            p.age = 0.25f;
        },
        0.25f);
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(alive(system).empty());
    const std::vector<P_ParticleBuffer::ParticleData> younger = updateOne(
        system,
        [](PS_RTParticle& p) {
            p.lifetime = 0.5f;
            p.age = 0.25f;
        },
        0.2499f);
    EXPECT_EQ(younger.size(), 1u);
}

struct ColourRow
{
    const char* name;
    int colourMode;
    float alpha;
    // Red, green and blue on a scale of 0 to 255, as is alpha, unlike the light's colour curve,
    // where 1 is full.
    std::initializer_list<float> colour;
    G_Color expected;
};

// Mode 1 multiplies the colour by alpha / 255 and writes 255 as the record's alpha; modes 2 and 7
// ignore the alpha curve. Values are cut to whole numbers and then to a byte, not clamped: 300
// becomes 300 - 256 = 44, 255.9 becomes 255 and -1 becomes 255.
const ColourRow kColours[] = {
    {"alpha from the curve", 0, 128.0f, {10, 20, 30}, G_Color(10, 20, 30, 128)},
    {"scaled by full alpha keeps the colour", 1, 255.0f, {200, 100, 50}, G_Color(200, 100, 50, 255)},
    {"scaled by alpha 0 is black", 1, 0.0f, {200, 100, 50}, G_Color(0, 0, 0, 255)},
    {"the colour alone", 2, 17.0f, {200, 100, 50}, G_Color(200, 100, 50, 255)},
    {"another mode draws as the colour alone", 7, 17.0f, {200, 100, 50}, G_Color(200, 100, 50, 255)},
    {"bytes keep their low 8 bits", 2, 0.0f, {300, 255.9f, -1}, G_Color(44, 255, 255, 255)},
};

TEST_F(PSRTEmitterTest, theColourComesFromTheCurvesByColourMode)
{
    for (const ColourRow& row : kColours) {
        SCOPED_TRACE(row.name);
        PS_ParticleSystem& system = loadOne([&row](EmissionDesc& e) {
            // The description is rebuilt so that the cell and the emission agree on the mode. This
            // comes first, since it would wipe out curves set before it.
            e = particletest::emissionOf({cellOf("dot", 8, 8, row.colourMode)}, row.colourMode);
            e.particle.alphaCurve = constant({row.alpha});
            e.particle.colourCurve = constant(row.colour);
        });
        const std::vector<P_ParticleBuffer::ParticleData> records = updateOne(system, [](PS_RTParticle&) {});
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].color, row.expected) << int(records[0].color.r) << "," << int(records[0].color.g) << ","
                                                  << int(records[0].color.b) << "," << int(records[0].color.a);
        m_systems.clear();
    }
}

TEST_F(PSRTEmitterTest, theRecordTakesSizeRotationAndTheEntrysRectangleMirroredByTheFlips)
{
    PS_ParticleSystem& system = loadOne([](EmissionDesc& e) {
        // Ramps, unlike constants, show that the curves are read at the age: at half the life the
        // size is 2 and the rotation 45 degrees.
        e.particle.sizeCurve = ramp({1.0f}, {3.0f});
        e.particle.rotationCurve = ramp({0.0f}, {90.0f});
    });
    const P_ParticleMaterial& m = system.getConfiguration()->materials[0];
    struct Row
    {
        unsigned char flips;
        float u0, v0, u1, v1;
    };
    // A mirrored record covers the same rectangle with its two edges swapped on that axis, while
    // width and height stay positive.
    const Row rows[] = {{0, m.left, m.top, m.left + m.width, m.top + m.height},
                        {PS_RTParticle::kMirrorU, m.left + m.width, m.top, m.left, m.top + m.height},
                        {PS_RTParticle::kMirrorV, m.left, m.top + m.height, m.left + m.width, m.top}};
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.flips));
        // Without this the particles of earlier rows would still be in the system, and the check
        // for a single record could fail.
        system.reset();
        const std::vector<P_ParticleBuffer::ParticleData> records = updateOne(system, [&row](PS_RTParticle& p) {
            p.flips = row.flips;
            p.age = 0.5f;
            p.sizeFactor = 2.0f;
            p.rotationFactor = 2.0f;
            p.startRotation = 0.25f;
            p.position = V3(1, 2, 3);
        });
        ASSERT_EQ(records.size(), 1u);
        EXPECT_FLOAT_EQ(records[0].width, 4.0f) << "2 at half the life, times the size factor";
        EXPECT_FLOAT_EQ(records[0].height, 4.0f);
        // The factor scales the curve's angle in degrees, 45 * 2 = 90, which is then turned into
        // radians. The start rotation is already in radians and is added unscaled, giving about
        // 1.8208.
        EXPECT_NEAR(records[0].angle, 45.0f * 2.0f * 0.017453292f + 0.25f, 1e-5f);
        EXPECT_EQ(records[0].position, V3(1, 2, 3));
        EXPECT_FLOAT_EQ(records[0].u0, row.u0);
        EXPECT_FLOAT_EQ(records[0].v0, row.v0);
        EXPECT_FLOAT_EQ(records[0].u1, row.u1);
        EXPECT_FLOAT_EQ(records[0].v1, row.v1);
    }
    // The squared distance from the origin, 1 + 4 + 9 = 14, plus the squared width, 4 * 4 = 16,
    // makes 30.
    EXPECT_NEAR(system.getBoundingRadius(), 1 + 4 + 9 + 16, 1e-3f) << "the squared extent, until the update ends";
}

TEST_F(PSRTEmitterTest, framesRoundToTheNearestHalvesToEven)
{
    struct Row
    {
        const char* name;
        int frameMode;
        float age;
        int offset;
        int frame;
    };
    // In mode 0 the frame is age times frames per second, so an age of 6 gives 6 % 5 = 1. In mode
    // 1 the life is spread over the four gaps between five frames: 0.625 * 4 = 2.5 rounds to 2 and
    // 0.875 * 4 = 3.5 to 4. These ages are exact in binary, so the ties are real ones.
    const Row rows[] = {
        {"2.5 frames in", 0, 2.5f, 0, 2},
        {"3.5 frames in", 0, 3.5f, 0, 4},
        {"past the last frame wraps", 0, 6.0f, 0, 1},
        {"the start offset counts", 0, 0.5f, 10, 0},
        {"spread over the life, 2.5", 1, 0.625f, 0, 2},
        {"spread over the life, 3.5", 1, 0.875f, 0, 4},
        {"another mode shows the first", 3, 0.875f, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PS_ParticleSystem& system = loadOne([&row](EmissionDesc& e) {
            e = particletest::emissionOf(
                {cellOf("f0", 8, 8), cellOf("f1", 8, 8), cellOf("f2", 8, 8), cellOf("f3", 8, 8), cellOf("f4", 8, 8)});
            e.particle.frameMode = row.frameMode;
            e.particle.framesPerSecond = 1.0f;
        });
        const std::vector<P_ParticleBuffer::ParticleData> records = updateOne(system, [&row](PS_RTParticle& p) {
            // Mode 0 needs a life longer than the oldest age of 6, or the particle would be killed
            // and not drawn. The other modes need a life of 1, so that the age is also the
            // fraction lived.
            p.lifetime = 10.0f * (row.frameMode == 0) + 1.0f * (row.frameMode != 0);
            p.age = row.age;
            p.frameOffset = row.offset;
        });
        ASSERT_EQ(records.size(), 1u);
        const PS_Particle& particle = *emissionOf(system).particle;
        EXPECT_EQ(records[0].materialIndex, particle.getMaterialIndex(0, row.frame));
        m_systems.clear();
    }
}

TEST_F(PSRTEmitterTest, aParticleDrawsTheRandomChoicesOfItsStart)
{
    PS_ParticleSystem& system = loadOne([](EmissionDesc& e) {
        // Three bits together switch on the random reversal of the rotation and the random
        // mirroring on both axes. Each choice is expected in about 150 of 300 starts.
        e.particle.flags = 1 | 2 | 4;
        // Equal bounds leave one possible start rotation, 90 degrees, which init stores in radians
        // as 1.5707963.
        e.particle.rotationMin = 90.0f;
        e.particle.rotationMax = 90.0f;
        e.particle.randomStartFrame = 1;
        e.particle.variants.push_back(e.particle.variants[0]);
        e.particle.variants.push_back(e.particle.variants[0]);
    });
    int reversed = 0, mirroredU = 0, mirroredV = 0;
    int variants[3] = {};
    for (int i = 0; i < 300; ++i) {
        // The particle is a local one that never enters the store, so 300 starts do not run into
        // the limit of 64.
        PS_RTParticle p;
        p.init(&emissionOf(system), 1.0f, {}, {}, 1.0f, 1.0f);
        reversed += p.rotationFactor < 0.0f;
        mirroredU += (p.flips & PS_RTParticle::kMirrorU) != 0;
        mirroredV += (p.flips & PS_RTParticle::kMirrorV) != 0;
        ++variants[p.variant];
        EXPECT_NEAR(p.startRotation, 1.5707963f, 1e-5f);
        EXPECT_GE(p.frameOffset, 0);
    }
    for (const int count : {reversed, mirroredU, mirroredV}) {
        EXPECT_GT(count, 100);
        EXPECT_LT(count, 200);
    }
    for (const int count : variants) {
        EXPECT_GT(count, 60);
    }
}

TEST_F(PSRTEmitterTest, aFullStoreOrASpentUpdateSkipsParticlesButKeepsTheirFractions)
{
    struct Row
    {
        const char* name;
        unsigned store;
        int starts, startsAfter;
    };
    // The first row is stopped by the store and still has 98 of its 100 starts left. The second
    // has room for 64 but uses up its two starts. Both end with two living particles.
    const Row rows[] = {{"a store of two", 2, 100, 98}, {"an update with two starts left", 64, 2, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PS_ParticleSystem& system = loadOne(
            [](EmissionDesc& e) {
                // Four particles in the first step: 3.5 plus the half carried.
                e.emitter.emitter.emissionRateCurve = constant({35.0f, 35.0f});
                e.emitter.emitter.particleLifetimeCurve = constant({5.0f, 5.0f});
            },
            row.store);
        PS_RTParticleEmitter emitter;
        emitter.start(&emissionOf(system));
        bool emitted = false, light = false;
        int starts = row.starts;
        system.beginParticleDump();
        emitter.step(system, 0.1f, 9.81f, emitted, light, starts);
        system.endParticleDump();
        EXPECT_TRUE(emitted);
        EXPECT_EQ(starts, row.startsAfter);
        ASSERT_EQ(alive(system).size(), 2u);
        EXPECT_FLOAT_EQ(system.getParticle(alive(system)[0]).age, 0.0f);
        // The second of four particles is one quarter of 0.1 old. Had the step been divided among
        // the two that found room, its age would be 0.05.
        EXPECT_FLOAT_EQ(system.getParticle(alive(system)[1]).age, 0.025f) << "a quarter of the step: four turns";
        m_systems.clear();
    }
}

TEST_F(PSRTEmitterTest, theLightShinesWhileItsColourReachesOneAndGoesWithTheLife)
{
    struct Row
    {
        const char* name;
        std::initializer_list<float> colour;
        bool shines;
    };
    const Row rows[] = {{"every channel below 1", {0.5f, 0.9f, 0.99f}, false}, {"one channel at 1", {0, 1, 0}, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PS_ParticleSystem& system = loadOne([&row](EmissionDesc& e) {
            e.emitter.lightEnabled = 1;
            e.emitter.lightColourCurve = constant(row.colour);
            e.emitter.lightRangeCurve = constant({3.0f});
            e.emitter.lightOffset = V3(0, 1, 0);
            e.emitter.emitter.emitterOffset = V3(2, 0, 0);
            e.emitter.emitter.lifetimeBase = 0.5f;
        });
        PS_RTParticleEmitter emitter;
        emitter.start(&emissionOf(system));
        ASSERT_NE(emitter.getLight(), nullptr);
        // The light exists and has its place as soon as the emitter starts, before it shines: the
        // emitter's offset (2, 0, 0) plus the light's own (0, 1, 0).
        EXPECT_EQ(emitter.getLight()->getPosition(), V3(2, 1, 0));
        bool emitted = false, light = false;
        int starts = 100;
        system.setBoundingRadius(0.0f);
        emitter.step(system, 0.1f, 9.81f, emitted, light, starts);
        EXPECT_EQ(light, row.shines);
        // Shining is the same as being in the system's container; a dark light stays out of it but
        // is still held by the emitter.
        EXPECT_EQ(emitter.getLight()->getContainer() == &system, row.shines);
        if (row.shines) {
            EXPECT_FLOAT_EQ(emitter.getLight()->getRange(), 3.0f);
            EXPECT_FLOAT_EQ(emitter.getLight()->getDiffuseColor().g, 1.0f);
            EXPECT_FLOAT_EQ(system.getBoundingRadius(), 9.0f) << "the range squared";
        }
        // This step starts at 0.1 and runs past the life of 0.5, and the next one starts after it.
        // In the row that shone, light was true before, so step must write false and not merely
        // leave the flag alone.
        emitter.step(system, 1.0f, 9.81f, emitted, light, starts);
        emitter.step(system, 0.1f, 9.81f, emitted, light, starts);
        EXPECT_FALSE(light) << "the life is over";
        EXPECT_FALSE(emitter.getLight()->isInContainer());
        m_systems.clear();
    }
}
} // namespace
