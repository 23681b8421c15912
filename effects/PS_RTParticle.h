#pragma once

// One live particle of a PS_ParticleSystem: where it is and how fast it moves in particle space (the space of
// the system's reference matrix), how old it is, and the random choices made when it started. Each update ages
// and moves it under gravity and drag, then kills it or hands its draw record to the engine. Records are reused
// through the engine's live list; nothing here allocates.

#include "M_Vector3Template.h"

struct PS_Emission;
class PS_ParticleSystem;

class PS_RTParticle
{
public:
    // A new particle at age 0; draws its random rotation direction, mirrors, start rotation, variant and frame
    // offset from O_Random in that order.
    void init(const PS_Emission* emission, float lifetime, const M_Vector3Template<float>& position,
              const M_Vector3Template<float>& velocity, float sizeFactor, float rotationFactor);
    // Ages the particle by dt seconds and moves it; a particle whose age reaches its lifetime is killed (the
    // engine's index), the others are drawn.
    void update(PS_ParticleSystem& system, int index, float dt, float gravity);

    // flips
    static constexpr unsigned char kMirrorV = 1;
    static constexpr unsigned char kMirrorU = 2;

    const PS_Emission* emission = nullptr;
    float age = 0.0f;      // seconds
    float lifetime = 0.0f; // seconds
    M_Vector3Template<float> position;
    M_Vector3Template<float> velocity; // units per second
    float sizeFactor = 0.0f;
    float rotationFactor = 0.0f;
    float startRotation = 0.0f; // radians
    int variant = 0;
    int frameOffset = 0;
    unsigned char flips = 0;

private:
    // Half-step velocity integration over h seconds, split while the drag would overshoot.
    void integrate(float h, float gravity, float size);
    void draw(PS_ParticleSystem& system) const;
};
