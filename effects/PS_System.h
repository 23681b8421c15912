#pragma once

// What one particle file describes, read once and shared by every system made from it: the configuration (the
// limits of each system), the system's emissions in file order, each a particle description with its emitter,
// and the particle materials built from the combined texture pages. docs/particles.md has the file's layout.

#include "effects/PS_Emitter.h"
#include "effects/PS_Particle.h"

#include "P_ParticleSystem.h"

#include <memory>

class O_MemoryFile;

// One particle description with the emitter that starts its particles.
struct PS_Emission
{
    std::unique_ptr<PS_Particle> particle;
    std::unique_ptr<PS_ParticleEmitter> emitter;
};

class PS_System final : public PS_Element
{
public:
    static constexpr int kBlockID = 0x31;
    static constexpr int kVersion = 1;
    // The shortest pass a looping emitter may run, in seconds: it starts over within one update as often as its
    // passes fit into the step, so a pass near 0 would restart it thousands of times an update.
    static constexpr float kShortestLoopingPass = 0.01f;

    // Counts one system with the texture combiner, which lives while systems do.
    PS_System();
    // The emissions give their combined textures back before the combiner counts the system down.
    ~PS_System() override;

    // Reads the block and then combines every texture cell of the file into pages. On a failure nothing the
    // file took stays with the combiner. Throws the readers' exceptions, and PS_FileFormatException naming the
    // file and the emission for a looping emitter whose shortest pass is below kShortestLoopingPass.
    void read(O_MemoryFile& f);

    int getEmissionCount() const { return static_cast<int>(m_emissions.size()); }
    // Stays at its address while the system exists.
    const PS_Emission& getEmission(int i) const { return *m_emissions[static_cast<std::size_t>(i)]; }

private:
    void releaseEmissions();
    // emission counts from 1, as the refusal names it.
    static void checkLoopingPass(const O_MemoryFile& f, const PS_Emitter& emitter, int emission);

    std::ov<std::unique_ptr<PS_Emission>> m_emissions;
};

class PS_Configuration final
{
public:
    static constexpr int kBlockID = 0x60;
    static constexpr int kVersion = 5;
    // The largest particle store a file may ask for.
    static constexpr unsigned kMaxParticles = 65536;

    PS_Configuration() = default;
    ~PS_Configuration();
    PS_Configuration(const PS_Configuration&) = delete;
    PS_Configuration& operator=(const PS_Configuration&) = delete;

    // The whole file: its configuration block with the system, then the material table. Throws
    // PS_FileFormatException, PS_FileVersionException, T_Graph's, the image decoder's (rethrown as a format
    // error naming the image) and the memory file's exceptions.
    void read(O_MemoryFile& f);

    int referenceCount = 0; // the systems using it
    unsigned maxParticles = 0;
    float unusedFloat1 = 0.0f;
    unsigned unusedUnsigned1 = 0;
    float unusedFloat2 = 0.0f;
    unsigned unusedUnsigned2 = 0;
    int localSpace = 0;   // non-zero: particles stay in the engine object's frame
    int particleMode = 0; // handed to the engine object
    PS_System system;
    std::ov<P_ParticleMaterial> materials;
};
