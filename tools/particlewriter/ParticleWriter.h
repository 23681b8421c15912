#pragma once

// Writes particle files from plain descriptions, value by value with the memory file's operators and without the
// particle reader's own code: tests build files (and broken ones) in code, the sample-content generator and the
// fuzzer's seeds come from it. docs/particles.md has the layout.
//
// Defaults describe a small valid file. Broken variants: every block's header can carry another identifier or
// version; the overrides write another count than the data has.

#include "M_Vector3Template.h"
#include "O_String.h"

#include <initializer_list>
#include <optional>
#include <vector>

class O_MemoryFile;

namespace particlewriter {

using V3 = M_Vector3Template<float>;
using Bytes = std::vector<unsigned char>;

struct BlockHeader
{
    int id;
    int version;
};

// Samples sample-major: all channels of sample 0, then of sample 1, ...
struct CurveDesc
{
    int channels = 1;
    std::vector<float> samples{0.0f, 0.0f};
    std::optional<int> sampleCountOverride{};
    BlockHeader header{0x71, 3};
};
// Two equal samples per channel: the value over the whole life.
CurveDesc constant(std::initializer_list<float> values);
// From the first values at time 0 to the second at time 1.
CurveDesc ramp(std::initializer_list<float> from, std::initializer_list<float> to);

struct ElementDesc
{
    float gravityFactor = 0.0f;
    int dragSpeedMode = 0;
    int dragSizeMode = 0;
    float dragFactor = 0.0f;
    BlockHeader header{0x20, 3};
};

// An embedded image file: its name (whose extension tells the format) and its bytes.
struct ImageDesc
{
    std::os name{};
    Bytes bytes{};
    std::optional<int> sizeOverride{};
};

// The alpha image is written only for colour mode 0.
struct CellDesc
{
    ImageDesc colour{};
    ImageDesc alpha{};
};

// Frames of imagesPerFrame cells each, frame after frame.
struct VariantDesc
{
    std::vector<CellDesc> cells{};
    std::optional<int> frameCountOverride{};
};

struct ParticleDesc
{
    ElementDesc element{};
    int frameMode = 0;
    float framesPerSecond = 0.0f;
    int randomStartFrame = 0;
    int unusedInteger = 0;
    float rotationMin = 0.0f;
    float rotationMax = 0.0f;
    unsigned flags = 0;
    CurveDesc sizeCurve = constant({1.0f});
    CurveDesc rotationCurve = constant({0.0f});
    CurveDesc alphaCurve = constant({255.0f});
    CurveDesc colourCurve = constant({255.0f, 255.0f, 255.0f});
    int imagesPerFrame = 1;
    int colourMode = 0;
    std::vector<VariantDesc> variants{};
    std::optional<int> variantCountOverride{};
    BlockHeader header{0x30, 4};
};

struct EmitterDesc
{
    CurveDesc emissionRateCurve = constant({0.0f, 0.0f});
    CurveDesc speedCurve = constant({0.0f, 0.0f});
    CurveDesc particleLifetimeCurve = constant({1.0f, 1.0f});
    CurveDesc velocityCurve = constant({0.0f, 0.0f, 0.0f});
    V3 unusedVector{};
    V3 velocitySpread{};
    V3 emitterOffset{};
    float inheritedVelocityFactor = 0.0f;
    float lifetimeBase = 1.0f;
    float lifetimeSpread = 0.0f;
    float unusedFloat = 0.0f;
    int unusedInteger = 0;
    int looping = 0;
    int shape = 0;
    V3 unusedVector2{};
    float unusedFloats[3] = {};
    float innerRadius = 0.0f;
    float outerRadius = 0.0f;
    V3 boxCorner1{};
    V3 boxCorner2{};
    BlockHeader header{0x21, 5};
};

struct ParticleEmitterDesc
{
    EmitterDesc emitter{};
    CurveDesc sizeFactorCurve = constant({1.0f, 1.0f});
    CurveDesc rotationFactorCurve = constant({1.0f, 1.0f});
    int lightEnabled = 0;
    CurveDesc lightColourCurve = constant({0.0f, 0.0f, 0.0f});
    CurveDesc lightRangeCurve = constant({0.0f});
    float unusedFloat = 0.0f;
    V3 lightOffset{};
    BlockHeader header{0x40, 2};
};

struct EmissionDesc
{
    ParticleDesc particle{};
    ParticleEmitterDesc emitter{};
};

struct SystemDesc
{
    ElementDesc element{};
    std::vector<EmissionDesc> emissions{};
    std::optional<int> countOverride{};
    BlockHeader header{0x31, 1};
};

struct ConfigurationDesc
{
    unsigned maxParticles = 64;
    float unusedFloat1 = 0.0f;
    unsigned unusedUnsigned1 = 0;
    float unusedFloat2 = 0.0f;
    unsigned unusedUnsigned2 = 0;
    int localSpace = 0;
    int particleMode = 0;
    SystemDesc system{};
    BlockHeader header{0x60, 5};
};

void write(O_MemoryFile& f, const CurveDesc& curve);
void write(O_MemoryFile& f, const ConfigurationDesc& file);
Bytes bytes(const ConfigurationDesc& file);
// Writes the file beside its target and renames it over, so a failure leaves no half file; false on failure.
bool save(const char* path, const ConfigurationDesc& file);

// An uncompressed 32-bit TGA file of rows of blue, green, red, alpha, top row first.
Bytes tga(int width, int height, const Bytes& bgra);
// A TGA image of one colour.
ImageDesc solidImage(const std::os& name, int width, int height, unsigned char r, unsigned char g, unsigned char b,
                     unsigned char a = 255);

} // namespace particlewriter
