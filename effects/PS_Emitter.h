#pragma once

// The emitter half of an emission in a particle file: when, how many, where and how fast particles start
// (PS_Emitter), and what each starts with and the emitter's optional point light (PS_ParticleEmitter). Curves run
// over the emitter's normalised life; two-channel curves are the bounds of a random value.

#include "curves/T_Graph.h"

#include "M_Vector3Template.h"

class O_MemoryFile;

class PS_Emitter
{
public:
    static constexpr int kBlockID = 0x21;
    static constexpr int kVersion = 5;
    // shape
    static constexpr int kBox = 0;
    static constexpr int kSphere = 1;

    PS_Emitter() = default;
    virtual ~PS_Emitter();
    PS_Emitter(const PS_Emitter&) = delete;
    PS_Emitter& operator=(const PS_Emitter&) = delete;

    // The emitter's own block. Throws PS_FileFormatException, PS_FileVersionException, T_Graph's and the memory
    // file's exceptions.
    void readEmitter(O_MemoryFile& f);

    T_Graph emissionRateCurve;     // particles per second, minimum and maximum
    T_Graph speedCurve;            // start speed, minimum and maximum
    T_Graph particleLifetimeCurve; // seconds, minimum and maximum
    T_Graph velocityCurve;         // start velocity added per axis
    M_Vector3Template<float> unusedVector;
    M_Vector3Template<float> velocitySpread; // times a value from -1 to 1 per axis
    M_Vector3Template<float> emitterOffset;  // the spawn centre
    float inheritedVelocityFactor = 0.0f;    // has no effect
    float lifetimeBase = 0.0f;               // seconds
    float lifetimeSpread = 0.0f;             // times a value from -1 to 1
    float unusedFloat = 0.0f;
    int unusedInteger = 0;
    int looping = 0;
    int shape = kBox; // other values spawn at the offset
    M_Vector3Template<float> unusedVector2;
    float unusedFloats[3] = {};
    float innerRadius = 0.0f;
    float outerRadius = 0.0f;
    M_Vector3Template<float> boxCorner1;
    M_Vector3Template<float> boxCorner2;
};

class PS_ParticleEmitter final : public PS_Emitter
{
public:
    static constexpr int kBlockID = 0x40;
    static constexpr int kVersion = 2;

    void read(O_MemoryFile& f);

    T_Graph sizeFactorCurve;     // the particle's size factor at emission
    T_Graph rotationFactorCurve; // the particle's rotation factor at emission
    int lightEnabled = 0;
    T_Graph lightColourCurve; // red, green, blue
    T_Graph lightRangeCurve;
    float unusedLightFloat = 0.0f;
    M_Vector3Template<float> lightOffset; // from emitterOffset
};
