// Writes the seeds of the particle-file fuzzer into the folder named on the command line: the sample effects
// and the combination file, and variants of a small file that reach the readers' other paths (each colour mode,
// several images per frame, lit particles, lights, no variants, no emissions) and their refusals.

#include "tools/particlegen/ParticleSamples.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {
using namespace particlewriter;

// A small valid file: one emission of two 8 x 8 frames.
ConfigurationDesc small()
{
    ConfigurationDesc file;
    EmissionDesc e;
    e.particle.variants = {{{{solidImage("a.tga", 8, 8, 255, 0, 0), solidImage("a_alpha.tga", 8, 8, 128, 128, 128)},
                             {solidImage("b.tga", 8, 8, 0, 255, 0), solidImage("b_alpha.tga", 8, 8, 64, 64, 64)}}}};
    e.emitter.emitter.emissionRateCurve = constant({10.0f, 20.0f});
    file.system.emissions.push_back(e);
    return file;
}

bool save(const std::filesystem::path& folder, const std::string& name, const ConfigurationDesc& file)
{
    const std::filesystem::path path = folder / name;
    if (!particlewriter::save(path.string().c_str(), file)) {
        std::fprintf(stderr, "write_particle_seeds: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_particle_seeds <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    bool ok = true;
    for (const particlesamples::SampleFile& file : particlesamples::files()) {
        ok = save(folder, std::filesystem::path(file.path).filename().string(), file.description) && ok;
    }
    ok = save(folder, "small.ps", small()) && ok;
    for (const int mode : {1, 2, 7}) {
        ConfigurationDesc file = small();
        file.system.emissions[0].particle.colourMode = mode;
        ok = save(folder, "colour_mode_" + std::to_string(mode) + ".ps", file) && ok;
    }
    ConfigurationDesc pairs = small();
    pairs.system.emissions[0].particle.imagesPerFrame = 2;
    pairs.system.emissions[0].particle.flags = 8;
    pairs.system.emissions[0].emitter.lightEnabled = 1;
    ok = save(folder, "two_images_lit.ps", pairs) && ok;
    ConfigurationDesc noVariants = small();
    noVariants.system.emissions[0].particle.variants.clear();
    ok = save(folder, "no_variants.ps", noVariants) && ok;
    ConfigurationDesc noEmissions = small();
    noEmissions.system.emissions.clear();
    ok = save(folder, "no_emissions.ps", noEmissions) && ok;
    ConfigurationDesc oldEmitter = small();
    oldEmitter.system.emissions[0].emitter.emitter.header.version = 4;
    ok = save(folder, "old_emitter.ps", oldEmitter) && ok;
    ConfigurationDesc manyVariants = small();
    manyVariants.system.emissions[0].particle.variantCountOverride = 1000000;
    ok = save(folder, "many_variants.ps", manyVariants) && ok;
    return ok ? 0 : 1;
}
