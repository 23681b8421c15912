/*
 * Runs one emitter through its life: every step moves its age on, turns the emission rate into a
 * whole number of starts, places those particles in the system's store and drives the optional
 * point light. start must come first, because the other methods read the file's values through
 * m_emission. Within step, advance precedes the counting, since it sets the normalised interval
 * over which the rate is integrated. Positions and velocities are drawn in the emitter's frame and
 * carried into particle space by the inverse of the reference matrix.
 */
#include "effects/PS_RTEmitter.h"

#include "effects/PS_ParticleSystem.h"
#include "effects/PS_Random.h"
#include "effects/PS_System.h"
#include "leveldb/X_LevelDBStaticPointLight.h"

#include "P_Light.h"

#include <cmath>

namespace {
// A random direction of length 1: drawn in the cube until inside the unit ball, then normalised.
M_Vector3Template<float> randomDirection()
{
    for (;;) {
        M_Vector3Template<float> d;
        d.x = PS_random11();
        d.y = PS_random11();
        d.z = PS_random11();
        const float squared = d.dot(d);
        // Points outside the ball are drawn again because normalising them would favour the cube's
        // corners; the zero vector has no direction to normalise.
        if (squared != 0.0f && squared <= 1.0f) {
            return d.normalize();
        }
    }
}

// The inverse of the reference matrix; false when it has none (no particle can be placed through it then).
bool invertReference(const M_Matrix4x3Template<float>& reference, M_Matrix4x3Template<float>& inverse)
{
    const M_Matrix3Template<float>& r = reference.R;
    // The triple product of the rows is the determinant; 0 means the matrix flattens space and
    // cannot be inverted.
    const float det = r.row[0].dot(r.row[1].cross(r.row[2]));
    if (det == 0.0f || !std::isfinite(det)) {
        return false;
    }
    inverse = reference;
    inverse.invert();
    // A tiny but nonzero determinant can still overflow the inverse, so its elements are checked
    // too.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (!std::isfinite(inverse.R.row[i][j])) {
                return false;
            }
        }
    }
    return std::isfinite(inverse.t.x) && std::isfinite(inverse.t.y) && std::isfinite(inverse.t.z);
}
} // namespace

PS_RTEmitter::~PS_RTEmitter() = default;

void PS_RTEmitter::start(const PS_Emission* emission)
{
    m_emission = emission;
    restart();
}

void PS_RTEmitter::restart()
{
    const PS_Emitter& e = *m_emission->emitter;
    m_age = 0.0f;
    m_lifetime = PS_random11() * e.lifetimeSpread + e.lifetimeBase;
    // Written as a negated comparison so that NaN also gets the shortest life; this keeps the
    // division below away from 0.
    if (!(m_lifetime > kShortestLife)) {
        m_lifetime = kShortestLife;
    }
    m_inverseLifetime = 1.0f / m_lifetime;
    // Starting at a half makes the floor in countToEmit round the first step's amount to the
    // nearest whole number.
    m_emissionCarry = 0.5f;
    m_stopped = false;
}

float PS_RTEmitter::advance(float dt)
{
    m_startTime = m_age * m_inverseLifetime;
    m_age += dt;
    float covered = dt;
    if (m_age >= m_lifetime) {
        // Only the part of the step before the end of life counts. With age 1.8, lifetime 2 and dt
        // 0.5, the age becomes 2.3 and 0.2 is covered; the normalised interval runs from 0.9 to 1
        // instead of 1.15.
        covered = dt - (m_age - m_lifetime);
    }
    m_endTime = m_age * m_inverseLifetime;
    if (m_endTime > 1.0f && m_startTime < 1.0f) {
        m_endTime = 1.0f;
    }
    m_stepSpan = m_endTime - m_startTime;
    return covered;
}

int PS_RTEmitter::countToEmit()
{
    // The integral runs over normalised time, so the lifetime turns it into particles. At a steady
    // 8 per second, life 2 and a normalised step of 0.05, each step adds 0.8: from a carry of 0.5
    // the values 1.3, 1.1 and 0.9 start 1, 1 and 0 particles, carrying 0.3, 0.1 and 0.9.
    const float value =
        m_emission->emitter->emissionRateCurve.randomIntegral(m_startTime, m_endTime) * m_lifetime + m_emissionCarry;
    const float count = std::floor(value);
    // Uses the uncut count, so starts dropped by the limit below are not made up in later steps.
    m_emissionCarry = value - count;
    // A negative or unreadable rate starts nothing; a rate beyond any store's size is a broken file and is cut, so
    // that one step stays bounded.
    if (!(count > 0.0f)) {
        return 0;
    }
    // Compared as float before the cast, because converting a float too large for int is
    // undefined.
    return count < static_cast<float>(kMostPerStep) ? static_cast<int>(count) : kMostPerStep;
}

M_Vector3Template<float> PS_RTEmitter::spawnPosition(float) const
{
    const PS_Emitter& e = *m_emission->emitter;
    M_Vector3Template<float> p;
    if (e.shape == PS_Emitter::kBox) {
        for (int axis = 0; axis < 3; ++axis) {
            // Interpolates between the corners, so either may be the larger: corners 4 and -2 with
            // a draw of 0.25 give -2 + 0.25 * 6 = -0.5.
            p[axis] = e.boxCorner2[axis] + PS_random01() * (e.boxCorner1[axis] - e.boxCorner2[axis]);
        }
    } else if (e.shape == PS_Emitter::kSphere) {
        const M_Vector3Template<float> d = randomDirection();
        // Below 0: the shell between the radii; otherwise inside the inner radius.
        const float radius = PS_random11() < 0.0f ? PS_random01() * (e.outerRadius - e.innerRadius) + e.innerRadius
                                                  : PS_random01() * e.innerRadius;
        // The radius is drawn evenly, not by volume, so starts crowd towards the centre. With an
        // inner radius of 0, every draw outside the shell case lands exactly on the emitter
        // offset.
        p = d * radius;
    }
    return p + e.emitterOffset;
}

M_Vector3Template<float> PS_RTEmitter::spawnVelocity(float f, const M_Matrix4x3Template<float>& inverseReference) const
{
    const PS_Emitter& e = *m_emission->emitter;
    const float t = timeAt(f);
    M_Vector3Template<float> d = randomDirection();
    d *= e.speedCurve.randomSample(t);
    float offset[T_Graph::kMaxChannels] = {};
    e.velocityCurve.sample(t, offset);
    M_Vector3Template<float> v;
    for (int axis = 0; axis < 3; ++axis) {
        v[axis] = PS_random11() * e.velocitySpread[axis] + d[axis] + offset[axis];
    }
    // A velocity is only rotated; the inverse's translation matters to positions, which go through
    // transformPoint in step.
    return inverseReference.rotateDirection(v);
}

float PS_RTEmitter::particleLifetime(float f) const
{
    const float lifetime = m_emission->emitter->particleLifetimeCurve.randomSample(timeAt(f));
    return lifetime >= kShortestLife ? lifetime : kShortestLife; // NaN too
}

PS_RTParticleEmitter::PS_RTParticleEmitter() = default;

PS_RTParticleEmitter::~PS_RTParticleEmitter()
{
    removeLight();
}

void PS_RTParticleEmitter::removeLight()
{
    // The test lets the destructor, a reset and a dark step all call this, whether or not a light
    // was ever made or attached.
    if (m_light && m_light->isInContainer()) {
        m_light->remove();
    }
}

void PS_RTParticleEmitter::start(const PS_Emission* emission)
{
    // The base call sets m_emission, which resetLight reads.
    PS_RTEmitter::start(emission);
    resetLight();
}

void PS_RTParticleEmitter::restart()
{
    PS_RTEmitter::restart();
    resetLight();
}

void PS_RTParticleEmitter::resetLight()
{
    const PS_ParticleEmitter& e = *m_emission->emitter;
    if (!e.lightEnabled) {
        return;
    }
    // Made once and reused by later restarts; it stays detached, black and without range until a
    // step lights it.
    if (!m_light) {
        m_light = newPointLight();
    }
    removeLight();
    m_light->setColor(0.0f, 0.0f, 0.0f, 255.0f);
    m_light->setFalloffRange(0.0f);
    m_light->setPosition(e.emitterOffset + e.lightOffset);
}

float PS_RTParticleEmitter::initialSize(float f) const
{
    return m_emission->emitter->sizeFactorCurve.randomSample(timeAt(f));
}

float PS_RTParticleEmitter::initialRotationFactor(float f) const
{
    return m_emission->emitter->rotationFactorCurve.randomSample(timeAt(f));
}

float PS_RTParticleEmitter::step(PS_ParticleSystem& system, float dt, float gravity, bool& emitted, bool& lightOn,
                                 int& startsLeft)
{
    const float covered = advance(dt);
    emitted = false;
    lightOn = false;
    if (!isFinished()) {
        int count = countToEmit();
        M_Matrix4x3Template<float> inverse;
        if (!invertReference(system.getReferenceMatrix(), inverse)) {
            // The count has already been taken, so the carry moves on and these starts are lost,
            // not postponed.
            count = 0;
        }
        // Spreads the starts over the step: a count of 4 samples the curves at f = 0, 0.25, 0.5
        // and 0.75.
        const float increment = count != 0 ? 1.0f / static_cast<float>(count) : 0.0f;
        float f = 0.0f;
        // Reports that starts were due, even if a full store or a spent startsLeft then prevents
        // them.
        emitted = count != 0;
        for (int i = 0; i < count && startsLeft > 0; ++i, f += increment) {
            // Nothing frees a place in a full store while the emitters run, short of a particle that dies in its
            // own first step: asking again would only spend time.
            const int index = system.createParticle();
            if (index == -1) {
                break;
            }
            --startsLeft;
            const float lifetime = particleLifetime(f);
            const M_Vector3Template<float> position = inverse.transformPoint(spawnPosition(f));
            const M_Vector3Template<float> velocity = spawnVelocity(f, inverse);
            const float size = initialSize(f);
            const float rotation = initialRotationFactor(f);
            PS_RTParticle& particle = system.getParticle(index);
            particle.init(m_emission, lifetime, position, velocity, size, rotation);
            particle.update(system, index, f * dt, gravity);
        }
    }
    const PS_ParticleEmitter& e = *m_emission->emitter;
    if (!e.lightEnabled || !m_light) {
        return covered;
    }
    if (isFinished()) {
        removeLight();
        return covered;
    }
    float colour[T_Graph::kMaxChannels] = {};
    // One sample from the middle of the step stands for the whole step.
    e.lightColourCurve.sample(timeAt(0.5f), colour);
    // Channels run to 255, so a light with all of them below 1 counts as dark: 0.9, 0.5, 0 takes
    // it out, while 0, 0, 1 keeps it.
    if (colour[0] < 1.0f && colour[1] < 1.0f && colour[2] < 1.0f) {
        removeLight();
        return covered;
    }
    // A lit light stays attached between steps, so it is added only when it comes on.
    if (!m_light->isInContainer()) {
        m_light->addTo(&system);
    }
    m_light->setColor(colour[0], colour[1], colour[2], 255.0f);
    const float range = e.lightRangeCurve.firstValue(timeAt(0.5f));
    m_light->setFalloffRange(range);
    // Widens the bounds to the light's reach, squared as growBounds expects: a range of 3 passes
    // 9.
    system.growBounds(range * range);
    lightOn = true;
    return covered;
}
