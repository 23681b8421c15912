#include "effects/PS_System.h"

#include "effects/PS_Exception.h"
#include "effects/PS_TextureCombiner.h"

#include "O_MemoryFile.h"

#include <climits>

namespace {
// The least an emission takes in the file: the headers of its two blocks.
constexpr unsigned long long kLeastEmissionBytes = 16;
} // namespace

void PS_System::checkLoopingPass(const O_MemoryFile& f, const PS_Emitter& emitter, int emission)
{
    if (!emitter.looping) {
        return;
    }
    // The life is the base plus the spread times a value from -1 to 1.000061 (a not-a-number fails the test).
    const float spread = emitter.lifetimeSpread;
    const float shortest = emitter.lifetimeBase + (spread < 0.0f ? 1.000061f * spread : -spread);
    if (!(shortest >= kShortestLoopingPass)) {
        PS_Block::refuse(f, "PS_System", "the looping emitter of emission %d runs passes from %g s, at least %g s",
                         emission, static_cast<double>(shortest), static_cast<double>(kShortestLoopingPass));
    }
}

PS_System::PS_System()
{
    PS_TextureCombiner::instance().addSystem();
}

PS_System::~PS_System()
{
    releaseEmissions();
    if (PS_TextureCombiner* combiner = PS_TextureCombiner::find()) {
        combiner->removeSystem();
    }
}

void PS_System::releaseEmissions()
{
    m_emissions.clear();
}

void PS_System::read(O_MemoryFile& f)
{
    PS_TextureCombiner& combiner = PS_TextureCombiner::instance();
    try {
        releaseEmissions();
        PS_Block::readHeader(f, kBlockID, kVersion, "PS_System");
        readElement(f);
        const int count = PS_Block::readCount(f, "PS_System", "emission count", 0, INT_MAX, kLeastEmissionBytes);
        for (int i = 0; i < count; ++i) {
            auto emission = std::make_unique<PS_Emission>();
            emission->particle = std::make_unique<PS_Particle>();
            // Appended before it is read, so that the cells it handed to the combiner go with it on a failure.
            PS_Particle& particle = *emission->particle;
            m_emissions.push_back(std::move(emission));
            particle.read(f);
            m_emissions.back()->emitter = std::make_unique<PS_ParticleEmitter>();
            const unsigned emitterAt = f.getPosition();
            m_emissions.back()->emitter->read(f);
            // The pass is known once the emitter was read whole, but a refusal names the byte where the emitter's
            // values stand, not the end of the emission: the file is put back there while the pass is checked.
            const int emitterBytes = static_cast<int>(f.getPosition() - emitterAt);
            f.seek(-emitterBytes, O_MemoryFile::kSeekCurrent);
            checkLoopingPass(f, *m_emissions.back()->emitter, i + 1);
            f.seek(emitterBytes, O_MemoryFile::kSeekCurrent);
        }
        combiner.combineSystem(f.getFilename());
    } catch (...) {
        // The pending cells point into the particles about to go.
        combiner.discardPending();
        releaseEmissions();
        throw;
    }
}

PS_Configuration::~PS_Configuration() = default;

void PS_Configuration::read(O_MemoryFile& f)
{
    PS_Block::readHeader(f, kBlockID, kVersion, "PS_Configuration");
    f >> maxParticles;
    if (maxParticles > kMaxParticles) {
        PS_Block::refuse(f, "PS_Configuration", "maxParticles %u, at most %u", maxParticles, kMaxParticles);
    }
    f >> unusedFloat1 >> unusedUnsigned1 >> unusedFloat2 >> unusedUnsigned2 >> localSpace >> particleMode;
    system.read(f);
    PS_TextureCombiner::instance().buildMaterialTable(*this);
}
