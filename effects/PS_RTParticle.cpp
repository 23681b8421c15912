/*
 * Carries a particle from its start to its death. init fixes the random choices; update ages it
 * and either kills it or lets integrate move it and draw turn its state into a record. The
 * description's curves are read at age / lifetime, so they span the life whatever its length. draw
 * also reports the squared extent from which the system's bounding radius is made.
 */
#include "effects/PS_RTParticle.h"

#include "effects/PS_ParticleSystem.h"
#include "effects/PS_Random.h"
#include "effects/PS_System.h"

#include "O_Random.h"
#include "P_Buffer.h"

#include <cmath>
#include <cstdlib>

namespace {
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kByteToUnit = 0.003921569f;

// A colour byte: the value truncated toward zero, its low 8 bits kept (300 gives 44, -1 gives 255).
unsigned char lowByte(float value)
{
    // Written as a negated test so that not-a-number also gives 0; converting that, or a value
    // beyond the range of int, would be undefined.
    if (!(std::fabs(value) < 2147483648.0f)) {
        return 0;
    }
    return static_cast<unsigned char>(static_cast<unsigned>(static_cast<int>(value)) & 0xFFu);
}

// The frame of the particle's variant, 0 to frameCount - 1; rounding is to the nearest integer, halves to even.
int frameOf(const PS_Particle& particle, const PS_RTParticle& p, float t, int frameCount)
{
    // Mode 0 plays by age, mode 1 spreads the frames once over the life (5 frames at t 0.5 give
    // frame 2), and another mode stays on frame 0.
    float frame = 0.0f;
    if (particle.frameMode == 0) {
        frame = std::nearbyint(p.age * particle.framesPerSecond + static_cast<float>(p.frameOffset));
    } else if (particle.frameMode == 1) {
        frame = std::nearbyint(static_cast<float>(frameCount - 1) * t);
    }
    if (!std::isfinite(frame)) {
        return 0;
    }
    // A negative frame rate counts backwards through the frames instead of before the first.
    double wrapped = std::fmod(static_cast<double>(frame), static_cast<double>(frameCount));
    // With 4 frames, -1 becomes 3 and -6 becomes 2.
    if (wrapped < 0.0) {
        wrapped += frameCount;
    }
    return static_cast<int>(wrapped);
}
} // namespace

void PS_RTParticle::init(const PS_Emission* emission_, float lifetime_, const M_Vector3Template<float>& position_,
                         const M_Vector3Template<float>& velocity_, float sizeFactor_, float rotationFactor_)
{
    emission = emission_;
    lifetime = lifetime_;
    position = position_;
    velocity = velocity_;
    age = 0.0f;
    sizeFactor = sizeFactor_;
    rotationFactor = rotationFactor_;
    flips = 0;
    const PS_Particle& particle = *emission->particle;
    // A number is drawn only when the flag is set, so the flags decide how many a particle uses
    // up, and reordering these tests changes what a seeded run gives.
    if ((particle.flags & PS_Particle::kRandomRotationDirection) && PS_random01() < 0.5f) {
        rotationFactor = -rotationFactor;
    }
    if ((particle.flags & PS_Particle::kRandomMirrorU) && PS_random01() < 0.5f) {
        flips |= kMirrorU;
    }
    if ((particle.flags & PS_Particle::kRandomMirrorV) && PS_random01() < 0.5f) {
        flips |= kMirrorV;
    }
    startRotation =
        (particle.rotationMin + PS_random01() * (particle.rotationMax - particle.rotationMin)) * kDegreesToRadians;
    variant = std::abs(O_Random::rand()) % particle.variantCount;
    frameOffset = particle.randomStartFrame ? O_Random::rand() : 0;
}

void PS_RTParticle::update(PS_ParticleSystem& system, int index, float dt, float gravity)
{
    const PS_Particle& particle = *emission->particle;
    const float size = particle.sizeCurve.firstValue(age / lifetime) * sizeFactor;
    age += dt;
    // A particle that reaches its lifetime in this step is neither moved nor drawn: at 0.95 s of 1
    // s, a step of 0.1 s ends it.
    if (age < lifetime) {
        integrate(dt, gravity, size);
    }
    if (age >= lifetime) {
        system.killParticle(index);
    } else {
        draw(system);
    }
}

void PS_RTParticle::integrate(float h, float gravity, float size)
{
    const PS_Particle& e = *emission->particle;
    const float fall = e.gravityFactor * gravity;
    float sizeTerm = 1.0f;
    if (e.dragSizeMode == 1) {
        sizeTerm = size;
    } else if (e.dragSizeMode == 2) {
        sizeTerm = size * size;
    }
    for (;;) {
        M_Vector3Template<float> w = velocity;
        w.y -= 0.5f * h * fall;
        float speedTerm = 1.0f;
        if (e.dragSpeedMode == 1) {
            speedTerm = w.length();
        } else if (e.dragSpeedMode == 2) {
            speedTerm = w.dot(w);
        }
        const float drag = e.dragFactor * sizeTerm * speedTerm;
        // Where drag * h is above 1, part of the step is taken on its own and the drag worked out
        // anew for the rest. With a constant drag of 15 and h 0.1 the product is 1.5; sub is the
        // larger of 0.066 and 0.05, which brings it to 0.99, and the 0.034 left needs no split. An
        // h below 0.001 is taken whole, so the splitting ends.
        if (drag * h > 1.0f && h >= 0.001f) {
            const float sub = std::fmax(1.0f / (1.01f * drag), 0.5f * h);
            integrate(sub, gravity, size);
            h -= sub;
            continue;
        }
        const M_Vector3Template<float> change =
            (w * (-drag * h) - M_Vector3Template<float>(0.0f, h * fall, 0.0f)) * 0.5f;
        position += velocity * (0.5f * h);
        // Drag and gravity may stop a component but never turn it round within one step.
        for (int axis = 0; axis < 3; ++axis) {
            // A component already at 0 may go either way, so a rising particle that is stopped
            // here can fall in the next step.
            float& v = velocity[axis];
            const float turned = v + change[axis];
            v = (v > 0.0f && turned < 0.0f) || (v < 0.0f && turned > 0.0f) ? 0.0f : turned;
        }
        position += velocity * (0.5f * h);
        return;
    }
}

void PS_RTParticle::draw(PS_ParticleSystem& system) const
{
    const PS_Particle& particle = *emission->particle;
    const float t = age / lifetime;
    P_ParticleBuffer::ParticleData record;
    record.position = position;
    const float size = particle.sizeCurve.firstValue(t) * sizeFactor;
    record.width = size;
    record.height = size;

    const int frame = frameOf(particle, *this, t, particle.variants[static_cast<std::size_t>(variant)].frameCount);
    record.materialIndex = particle.getMaterialIndex(variant, frame);
    const std::ov<P_ParticleMaterial>& materials = system.getParticleMaterials();
    if (record.materialIndex >= 0 && record.materialIndex < static_cast<int>(materials.size())) {
        const P_ParticleMaterial& m = materials[static_cast<std::size_t>(record.materialIndex)];
        // A mirrored side swaps its ends: left 0.25 and width 0.5 give u0 0.75 and u1 0.25.
        const float u0 = (flips & kMirrorU) ? 1.0f : 0.0f;
        const float v0 = (flips & kMirrorV) ? 1.0f : 0.0f;
        record.u0 = m.left + u0 * m.width;
        record.u1 = m.left + (1.0f - u0) * m.width;
        record.v0 = m.top + v0 * m.height;
        record.v1 = m.top + (1.0f - v0) * m.height;
    }

    const float turn = particle.rotationCurve.firstValue(t);
    // Only the curve's part carries the factor, so the random direction from init reverses the
    // turning and not the start rotation.
    record.angle = turn * rotationFactor * kDegreesToRadians + startRotation;

    float colour[T_Graph::kMaxChannels] = {};
    particle.colourCurve.sample(t, colour);
    const float alpha = particle.alphaCurve.firstValue(t);
    record.color.a = 255;
    // Mode 0 puts the alpha in the record. Mode 1 scales the colours by alpha / 255 and leaves the
    // record's alpha at 255, so colour 200 at alpha 128 gives 100. In another mode the alpha has
    // no effect.
    if (particle.colourMode == 0) {
        record.color.a = lowByte(alpha);
    } else if (particle.colourMode == 1) {
        for (float& c : colour) {
            c *= alpha * kByteToUnit;
        }
    }
    record.color.r = lowByte(colour[0]);
    record.color.g = lowByte(colour[1]);
    record.color.b = lowByte(colour[2]);
    system.addParticle(record);

    const M_Vector3Template<float> q = system.getReferenceMatrix().transformPoint(position);
    // Squares save a root per particle: a distance of 3 and a size of 4 give 25, and
    // PS_RTEmitterList::update turns the largest into a radius, here 5.
    system.growBounds(q.dot(q) + size * size);
}
