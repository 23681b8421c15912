// particlegen <data folder>: writes the sample content's particle files there, the effects the shared database
// names and the combination file.

#include "tools/particlegen/ParticleSamples.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: particlegen <data folder>\n");
        return 2;
    }
    try {
        for (const particlesamples::SampleFile& file : particlesamples::files()) {
            const std::filesystem::path path = std::filesystem::path(argv[1]) / file.path;
            std::filesystem::create_directories(path.parent_path());
            if (!particlewriter::save(path.string().c_str(), file.description)) {
                std::fprintf(stderr, "particlegen: cannot write %s\n", path.string().c_str());
                return 1;
            }
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "particlegen: %s\n", e.what());
        return 1;
    }
}
