// Reads the input as a particle file through the texture combiner on the recording driver. Every read either
// loads a system or fails with the system's exception; a refused file leaves the combiner's groups, pages and
// entries as they were, and a loaded one gives them back when it goes.

#include "effects/PS_ParticleSystem.h"
#include "effects/PS_System.h"
#include "effects/PS_TextureCombiner.h"
#include "fuzz/FuzzEngine.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
struct Counts
{
    int groups, pages, entries;
    bool operator==(const Counts&) const = default;
};

Counts counts()
{
    const PS_TextureCombiner& combiner = *PS_TextureCombiner::find();
    return {combiner.getGroupCount(), combiner.getPageCount(), combiner.getEntryCount()};
}

void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz_particle_file: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzEngine();
    // Keeps the combiner (and its image cache) alive from one input to the next, as a running game does.
    static PS_System* keeper = new PS_System; // lives until the process ends
    (void)keeper;
    const Counts before = counts();
    {
        O_MemoryFile file(data, static_cast<unsigned>(size));
        PS_ParticleSystem system;
        try {
            system.load(file, PS_ParticleSystem::kGravity);
        } catch (O_Exception*) {
            check(!system.isLoaded(), "a refused file left the system loaded");
            check(counts() == before, "a refused file changed the combiner's counts");
            return 0;
        }
        system.update(0.1f);
    }
    check(counts() == before, "a released system kept some of the combiner");
    return 0;
}
