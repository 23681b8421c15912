/*
 * Draws a small set of sprites in code and describes the particle effects that use them, ready for
 * particlewriter to turn into files. makeSprites computes the pixels once, behind the static in
 * sprites(), and the effect functions fetch a sprite from there by its file name. burst turns it
 * into an emission, the effect function adjusts curves and physics, and effect wraps the result
 * with its path and particle limit. files() gathers the descriptions; nothing here touches the
 * disk. The combination file walks the same sprite list, so a sprite added to makeSprites lands in
 * it without further work.
 */
#include "tools/particlegen/ParticleSamples.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace particlesamples {
namespace {
using namespace particlewriter;

constexpr int kAdditive = 1;
constexpr int kAlphaBlended = 0;

// Clamps before rounding, so the cast can't wrap: 300 gives 255 and -4 gives 0.
unsigned char toByte(float value)
{
    return static_cast<unsigned char>(std::lround(std::clamp(value, 0.0f, 255.0f)));
}

// Coverage 0 to 1 of each pixel, measured from the pixel's centre relative to the sprite's centre in pixels.
Sprite makeSprite(const char* name, int colourMode, int width, int height, float r, float g, float b,
                  const std::function<float(float, float)>& coverage)
{
    // The braces follow the member order of Sprite, so reordering the struct means changing this
    // line too.
    Sprite s{name, {}, colourMode, width, height, {}, {}};
    if (colourMode == kAlphaBlended) {
        // "spark.tga" becomes "spark_alpha.tga"; a name without a dot is kept whole and gets the
        // ending appended.
        const std::string base(name);
        s.alphaName = base.substr(0, base.rfind('.')) + "_alpha.tga";
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // In a sprite 16 wide, x runs from -7.5 to 7.5, so shapes stay symmetric about the
            // centre. The clamp lets the coverage functions return values outside 0 to 1.
            const float c = std::clamp(coverage(x + 0.5f - width * 0.5f, y + 0.5f - height * 0.5f), 0.0f, 1.0f);
            // Additive sprites carry their fade in the colour; blended ones in the alpha image.
            const float shade = colourMode == kAdditive ? c : 1.0f;
            // Blue comes first because tga() copies these rows unchanged into the file. The fourth
            // byte stays 255 in both modes, since the fade lives elsewhere.
            s.colour.insert(s.colour.end(), {toByte(b * shade), toByte(g * shade), toByte(r * shade), 255});
            if (colourMode == kAlphaBlended) {
                const unsigned char grey = toByte(255.0f * c);
                s.alpha.insert(s.alpha.end(), {grey, grey, grey, 255});
            }
        }
    }
    return s;
}

// Linear fall from 1 at distance 0 to 0 at distance 1. It goes negative beyond that and is not
// clamped here.
float soft(float distance)
{
    return 1.0f - distance;
}

std::vector<Sprite> makeSprites()
{
    std::vector<Sprite> all;
    all.push_back(makeSprite("flash.tga", kAdditive, 32, 32, 255, 230, 160, [](float x, float y) {
        const float d = std::sqrt(x * x + y * y) / 16.0f;
        return soft(d) * soft(d);
    }));
    // The fade follows an ellipse reaching 8 pixels sideways and 3 up and down, which makes a
    // streak; outside it the value is negative and makeSprite clamps it to 0.
    all.push_back(makeSprite("spark.tga", kAlphaBlended, 16, 8, 255, 240, 200, [](float x, float y) {
        return soft(std::sqrt((x / 8.0f) * (x / 8.0f) + (y / 3.0f) * (y / 3.0f)));
    }));
    all.push_back(makeSprite("shard.tga", kAlphaBlended, 16, 16, 190, 220, 235, [](float x, float y) {
        // A thin triangle: inside all three edges.
        const auto side = [x, y](float ax, float ay, float bx, float by) {
            // The sign of the cross product tells on which side of the edge from a to b the pixel
            // lies. The three calls must go round the corners in one direction: the centre (0, 0)
            // gives 54, 30 and 48 and is inside, while swapping the ends of one edge would reject
            // it.
            return (bx - ax) * (y - ay) - (by - ay) * (x - ax) >= 0.0f;
        };
        return side(-6, -6, 6, -3) && side(6, -3, -2, 6) && side(-2, 6, -6, -6) ? 1.0f : 0.0f;
    }));
    all.push_back(makeSprite("smoke.tga", kAlphaBlended, 32, 32, 200, 200, 200, [](float x, float y) {
        const float d = std::sqrt(x * x + y * y) / 15.0f;
        // Shifts the coverage by at most 0.15 either way, so the puff is not a perfect disc.
        const float lumps = 0.15f * std::sin(x * 0.7f) * std::cos(y * 0.6f);
        // The max must come before pow: a negative base with the exponent 1.5 gives NaN, which
        // makeSprite's clamp would not remove.
        return std::pow(std::max(soft(d) + lumps, 0.0f), 1.5f);
    }));
    // A disc that is full up to 5.5 pixels from the centre and gone at 6.5, so its edge is
    // smoothed over one pixel.
    all.push_back(makeSprite("splash.tga", kAlphaBlended, 16, 16, 210, 230, 255,
                             [](float x, float y) { return std::clamp(6.5f - std::sqrt(x * x + y * y), 0.0f, 1.0f); }));
    // Three lobes: the outer radius swings between 4 and 7 pixels with the angle, which stays
    // inside the 8 pixels from the centre to the sprite's side.
    all.push_back(makeSprite("blood.tga", kAlphaBlended, 16, 16, 160, 12, 10, [](float x, float y) {
        const float angle = std::atan2(y, x);
        return std::clamp(5.5f + 1.5f * std::sin(3.0f * angle) - std::sqrt(x * x + y * y), 0.0f, 1.0f);
    }));
    return all;
}

VariantDesc oneFrame(const Sprite& s)
{
    CellDesc cell;
    cell.colour = {s.name, tga(s.width, s.height, s.colour)};
    // An additive sprite has no alpha name, so the cell's alpha image stays empty; the writer
    // skips it for that colour mode anyway.
    if (!s.alphaName.empty()) {
        cell.alpha = {s.alphaName, tga(s.width, s.height, s.alpha)};
    }
    return {{cell}};
}

// The colour mode has to travel with the images, because the writer decides by it whether the
// alpha image goes into the file.
ParticleDesc particleOf(const Sprite& s)
{
    ParticleDesc p;
    p.colourMode = s.colourMode;
    p.variants = {oneFrame(s)};
    return p;
}

// A short burst: the emitter lives for `life` seconds at `rate` particles per second, each particle starting
// from the emitter with a speed between the two given, in every direction.
EmissionDesc burst(const Sprite& s, float life, float rate, float slowest, float fastest, float shortest, float longest)
{
    EmissionDesc e;
    e.particle = particleOf(s);
    EmitterDesc& emitter = e.emitter.emitter;
    emitter.lifetimeBase = life;
    // Two channels, the ends of a range; equal values leave the rate no spread, while the speed
    // and lifetime below use different ends.
    emitter.emissionRateCurve = constant({rate, rate});
    emitter.speedCurve = constant({slowest, fastest});
    emitter.particleLifetimeCurve = constant({shortest, longest});
    emitter.shape = 1; // a sphere of radius 0: every particle starts at the emitter
    return e;
}

// maxParticles is chosen by hand and not checked against the emission: spark_metal.ps emits about
// 800 x 0.05 = 40 particles and allows 64.
SampleFile effect(const std::string& name, unsigned maxParticles, EmissionDesc emission)
{
    SampleFile file{"SharedDB/Particles/" + name, {}};
    file.description.maxParticles = maxParticles;
    file.description.system.emissions.push_back(std::move(emission));
    return file;
}

SampleFile muzzleFlash()
{
    EmissionDesc e = burst(sprite("flash.tga"), 0.05f, 200.0f, 0.5f, 1.0f, 0.08f, 0.12f);
    e.particle.sizeCurve = ramp({0.6f}, {1.2f});
    e.particle.alphaCurve = ramp({255.0f}, {0.0f});
    e.particle.colourCurve = constant({255.0f, 220.0f, 150.0f});
    e.particle.flags = 1 | 2 | 4;
    e.particle.rotationMax = 360.0f;
    e.emitter.lightEnabled = 1;
    // The light fades by its colour running to black, while its range stays at 4.
    e.emitter.lightColourCurve = ramp({255.0f, 200.0f, 120.0f}, {0.0f, 0.0f, 0.0f});
    e.emitter.lightRangeCurve = constant({4.0f});
    return effect("muzzleflash.ps", 16, std::move(e));
}

// The two spark effects differ in name, rate and starting colour; the rest is shared, so a change
// here alters both.
SampleFile sparks(const std::string& name, float rate, float hottest)
{
    EmissionDesc e = burst(sprite("spark.tga"), 0.05f, rate, 3.0f, 6.0f, 0.3f, 0.6f);
    // Fills gravity factor, speed drag mode, size drag mode and drag factor in that order; the
    // block header keeps its default.
    e.particle.element = {1.0f, 1, 0, 0.5f};
    e.particle.sizeCurve = constant({0.06f});
    e.particle.alphaCurve = ramp({255.0f}, {0.0f});
    // hottest sets green, and 0.6 of it blue, at birth: 200 starts at (255, 200, 120) and 240 at
    // (255, 240, 144). Both cool to the same orange.
    e.particle.colourCurve = ramp({255.0f, hottest, hottest * 0.6f}, {255.0f, 120.0f, 40.0f});
    return effect(name, 64, std::move(e));
}

// The alpha and colour curves keep their defaults, full alpha and white, so shards do not fade and
// show the sprite's own tint.
SampleFile glassShards()
{
    EmissionDesc e = burst(sprite("shard.tga"), 0.05f, 300.0f, 2.0f, 4.0f, 0.6f, 0.9f);
    e.particle.element = {1.0f, 0, 0, 0.0f};
    e.particle.sizeCurve = constant({0.08f});
    e.particle.rotationCurve = ramp({0.0f}, {720.0f});
    e.particle.flags = 1 | 2;
    e.particle.rotationMax = 360.0f;
    e.emitter.emitter.velocityCurve = constant({0.0f, 1.0f, 0.0f});
    return effect("glass_shards.ps", 32, std::move(e));
}

SampleFile smoke()
{
    EmissionDesc e = burst(sprite("smoke.tga"), 0.3f, 30.0f, 0.1f, 0.3f, 1.5f, 2.5f);
    // The negative gravity factor turns round the pull that sparks and shards get with 1, so the
    // smoke drifts the other way.
    e.particle.element = {-0.05f, 1, 0, 0.8f};
    e.particle.sizeCurve = ramp({0.3f}, {1.5f});
    e.particle.alphaCurve = ramp({160.0f}, {0.0f});
    e.particle.colourCurve = constant({120.0f, 120.0f, 120.0f});
    e.particle.flags = 1;
    e.particle.rotationCurve = ramp({0.0f}, {90.0f});
    e.particle.rotationMax = 360.0f;
    return effect("smoke.ps", 32, std::move(e));
}

// The chimney's smoke: a slow grey column whose emitter runs six seconds; the effect loops it.
SampleFile harbourSmoke()
{
    // One run emits about 12 x 6 = 72 particles, but as none lives beyond 3.5 seconds about 42
    // exist at once, which fits the limit of 64.
    EmissionDesc e = burst(sprite("smoke.tga"), 6.0f, 12.0f, 0.2f, 0.4f, 2.5f, 3.5f);
    e.particle.element = {-0.1f, 1, 0, 0.3f};
    e.particle.sizeCurve = ramp({0.5f}, {2.0f});
    e.particle.alphaCurve = ramp({200.0f}, {0.0f});
    e.particle.colourCurve = constant({140.0f, 140.0f, 140.0f});
    e.particle.flags = 1;
    e.particle.rotationCurve = ramp({0.0f}, {60.0f});
    e.particle.rotationMax = 360.0f;
    e.emitter.emitter.velocityCurve = constant({0.0f, 1.0f, 0.0f});
    return effect("harboursmoke.ps", 64, std::move(e));
}

SampleFile splash()
{
    EmissionDesc e = burst(sprite("splash.tga"), 0.05f, 300.0f, 1.0f, 2.0f, 0.4f, 0.7f);
    e.particle.element = {1.0f, 0, 0, 0.0f};
    e.particle.sizeCurve = ramp({0.05f}, {0.1f});
    e.particle.alphaCurve = ramp({220.0f}, {0.0f});
    e.particle.colourCurve = constant({200.0f, 220.0f, 255.0f});
    // Twice the constant y velocity given to the shards, on top of burst's speed in every
    // direction.
    e.emitter.emitter.velocityCurve = constant({0.0f, 2.0f, 0.0f});
    return effect("splash.ps", 32, std::move(e));
}

// Sets no velocity curve, so the default of zero leaves the drops with burst's speed alone.
SampleFile blood()
{
    EmissionDesc e = burst(sprite("blood.tga"), 0.05f, 300.0f, 1.0f, 2.0f, 0.4f, 0.6f);
    e.particle.element = {1.0f, 0, 0, 0.0f};
    e.particle.sizeCurve = constant({0.08f});
    e.particle.alphaCurve = ramp({255.0f}, {0.0f});
    e.particle.colourCurve = constant({150.0f, 10.0f, 10.0f});
    return effect("blood.ps", 32, std::move(e));
}

// Every sprite once, as the effects use it; its emitters start nothing.
SampleFile combination()
{
    SampleFile file{"Particles/Combination.rps", {}};
    file.description.maxParticles = 0;
    for (const Sprite& s : sprites()) {
        // The default emission rate curve is zero, which is what keeps these emitters idle.
        EmissionDesc e;
        e.particle = particleOf(s);
        file.description.system.emissions.push_back(std::move(e));
    }
    return file;
}
} // namespace

// Built on the first call and kept until the program ends, so references into the list stay valid.
const std::vector<Sprite>& sprites()
{
    static const std::vector<Sprite> all = makeSprites();
    return all;
}

const Sprite& sprite(const std::string& name)
{
    for (const Sprite& s : sprites()) {
        if (s.name == name) {
            return s;
        }
    }
    throw std::invalid_argument("no sample sprite " + name);
}

// Builds the descriptions afresh at each call, with their own copies of the image bytes. An effect
// function not listed here produces no file.
std::vector<SampleFile> files()
{
    return {muzzleFlash(),
            sparks("spark.ps", 400.0f, 200.0f),
            sparks("spark_metal.ps", 800.0f, 240.0f),
            glassShards(),
            smoke(),
            harbourSmoke(),
            splash(),
            blood(),
            combination()};
}

} // namespace particlesamples
