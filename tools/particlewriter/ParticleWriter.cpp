/*
 * Turns the plain descriptions into the bytes of a particle file by streaming their values into an
 * O_MemoryFile. The write overloads nest like the file: configuration, system, then a particle and
 * an emitter for each emission, down to curves, elements and images. The order of the writes is
 * the layout, so moving or dropping one shifts what follows. Counts come from the data unless an
 * override replaces them, and an override changes the number alone, not the data after it. bytes
 * and save share the same path, so a file in memory equals the one on disk.
 */
#include "tools/particlewriter/ParticleWriter.h"

#include "O_MemoryFile.h"

#include <algorithm>
#include <iterator>

namespace particlewriter {
namespace {
// Takes the header from the description rather than from constants, so a caller can write another
// id or version, as the old_emitter.ps seed does with version 4.
void write(O_MemoryFile& f, const BlockHeader& header)
{
    f << header.id << header.version;
}

void write(O_MemoryFile& f, const ElementDesc& element)
{
    write(f, element.header);
    f << element.gravityFactor << element.dragSpeedMode << element.dragSizeMode << element.dragFactor;
}

void write(O_MemoryFile& f, const ImageDesc& image)
{
    f << image.name << image.sizeOverride.value_or(static_cast<int>(image.bytes.size()));
    // An empty image is just its name and size, with no data after them.
    if (!image.bytes.empty()) {
        f.write(image.bytes.data(), static_cast<unsigned>(image.bytes.size()));
    }
}

void write(O_MemoryFile& f, const ParticleDesc& p)
{
    write(f, p.header);
    write(f, p.element);
    f << p.frameMode << p.framesPerSecond << p.randomStartFrame << p.unusedInteger << p.rotationMin << p.rotationMax
      << p.flags;
    write(f, p.sizeCurve);
    write(f, p.rotationCurve);
    write(f, p.alphaCurve);
    write(f, p.colourCurve);
    f << p.imagesPerFrame << p.colourMode << p.variantCountOverride.value_or(static_cast<int>(p.variants.size()));
    // Guards the division below: zero or a negative number is written to the file as it stands but
    // counts as 1 here.
    const int perFrame = p.imagesPerFrame > 0 ? p.imagesPerFrame : 1;
    for (const VariantDesc& variant : p.variants) {
        // Frames, not cells: two cells at two images per frame make 1 frame. The division rounds
        // down, yet the loop below writes every cell.
        f << variant.frameCountOverride.value_or(static_cast<int>(variant.cells.size()) / perFrame);
        for (const CellDesc& cell : variant.cells) {
            write(f, cell.colour);
            // Decided by the particle's mode, not by whether an alpha image exists: the
            // colour_mode_1.ps seed still holds alpha images in its cells, and they are left out.
            if (p.colourMode == 0) {
                write(f, cell.alpha);
            }
        }
    }
}

void write(O_MemoryFile& f, const ParticleEmitterDesc& p)
{
    write(f, p.header);
    const EmitterDesc& e = p.emitter;
    // The inner emitter block has a header of its own, straight after the outer one.
    write(f, e.header);
    write(f, e.emissionRateCurve);
    write(f, e.speedCurve);
    write(f, e.particleLifetimeCurve);
    write(f, e.velocityCurve);
    // The unused fields are written too, since they hold the places of the values that follow.
    f << e.unusedVector << e.velocitySpread << e.emitterOffset << e.inheritedVelocityFactor << e.lifetimeBase
      << e.lifetimeSpread << e.unusedFloat << e.unusedInteger << e.looping << e.shape << e.unusedVector2
      << e.unusedFloats[0] << e.unusedFloats[1] << e.unusedFloats[2] << e.innerRadius << e.outerRadius << e.boxCorner1
      << e.boxCorner2;
    write(f, p.sizeFactorCurve);
    write(f, p.rotationFactorCurve);
    f << p.lightEnabled;
    write(f, p.lightColourCurve);
    write(f, p.lightRangeCurve);
    f << p.unusedFloat << p.lightOffset;
}
} // namespace

// Goes through ramp so that a constant also has two samples: {4} becomes one channel with the
// samples 4 and 4.
CurveDesc constant(std::initializer_list<float> values)
{
    return ramp(values, values);
}

// The channel count comes from the first list alone, so both lists must have the same length.
// Three values each give 3 channels and 6 samples: the three starting values, then the three final
// ones.
CurveDesc ramp(std::initializer_list<float> from, std::initializer_list<float> to)
{
    CurveDesc curve;
    curve.channels = static_cast<int>(from.size());
    curve.samples.assign(from.begin(), from.end());
    curve.samples.insert(curve.samples.end(), to.begin(), to.end());
    return curve;
}

void write(O_MemoryFile& f, const CurveDesc& curve)
{
    write(f, curve.header);
    // Samples per channel: 6 values over 3 channels are written as 2. Without channels the count
    // is 0, which avoids dividing by zero.
    const int count = curve.channels > 0 ? static_cast<int>(curve.samples.size()) / curve.channels : 0;
    f << curve.channels << curve.sampleCountOverride.value_or(count);
    for (const float value : curve.samples) {
        f << value;
    }
}

void write(O_MemoryFile& f, const ConfigurationDesc& c)
{
    write(f, c.header);
    f << c.maxParticles << c.unusedFloat1 << c.unusedUnsigned1 << c.unusedFloat2 << c.unusedUnsigned2 << c.localSpace
      << c.particleMode;
    const SystemDesc& s = c.system;
    write(f, s.header);
    write(f, s.element);
    f << s.countOverride.value_or(static_cast<int>(s.emissions.size()));
    for (const EmissionDesc& emission : s.emissions) {
        // Particle and emitter alternate, one pair per emission, rather than forming two separate
        // lists.
        write(f, emission.particle);
        write(f, emission.emitter);
    }
}

Bytes bytes(const ConfigurationDesc& file)
{
    O_MemoryFile f;
    write(f, file);
    // Copies the data out, because the memory file goes away when the function returns.
    return Bytes(f.getData(), f.getData() + f.getSize());
}

bool save(const char* path, const ConfigurationDesc& file)
{
    O_MemoryFile f;
    write(f, file);
    // Only a result of 1 counts as success.
    return f.save(path) == 1;
}

// Expects width x height x 4 bytes of pixels and does not check it. The header stores the sides in
// two bytes each, low byte first, so 300 becomes 44 and 1, and a side above 65535 would lose its
// upper bits.
Bytes tga(int width, int height, const Bytes& bgra)
{
    // Uncompressed true colour, 32 bits with 8 alpha bits, top-left origin.
    const unsigned char header[18] = {0,
                                      0,
                                      2,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      static_cast<unsigned char>(width),
                                      static_cast<unsigned char>(width >> 8),
                                      static_cast<unsigned char>(height),
                                      static_cast<unsigned char>(height >> 8),
                                      32,
                                      0x28};
    // Sized in full before copying, so both copies write into existing bytes: a 32 x 32 image
    // takes 18 + 4096 = 4114.
    Bytes file(sizeof header + bgra.size());
    std::copy(std::begin(header), std::end(header), file.begin());
    std::copy(bgra.begin(), bgra.end(), file.begin() + sizeof header);
    return file;
}

ImageDesc solidImage(const std::os& name, int width, int height, unsigned char r, unsigned char g, unsigned char b,
                     unsigned char a)
{
    Bytes pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int i = 0; i < width * height; ++i) {
        // Swaps the red, green, blue parameters into the blue-first order tga() expects.
        pixels.insert(pixels.end(), {b, g, r, a});
    }
    return {name, tga(width, height, pixels)};
}

} // namespace particlewriter
