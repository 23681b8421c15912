#include "effects/PS_Particle.h"

#include "effects/PS_Exception.h"
#include "effects/PS_TextureCombiner.h"

#include "O_MemoryFile.h"

#include <climits>

namespace {
constexpr const char* kBlock = "PS_Particle";
// The least a texture cell takes in the file: a name's length and an image's size, both possibly empty.
constexpr unsigned long long kLeastCellBytes = 8;
} // namespace

PS_Element::~PS_Element() = default;

void PS_Element::readElement(O_MemoryFile& f)
{
    PS_Block::readHeader(f, kBlockID, kVersion, "PS_Element");
    f >> gravityFactor >> dragSpeedMode >> dragSizeMode >> dragFactor;
}

PS_Particle::~PS_Particle()
{
    PS_TextureCombiner* combiner = PS_TextureCombiner::find();
    for (Variant& variant : variants) {
        for (PS_CombinedTexture*& entry : variant.entries) {
            if (entry && combiner) {
                combiner->releaseEntry(entry);
            }
            entry = nullptr;
        }
    }
}

int PS_Particle::getBlendMode() const
{
    return colourMode >= 0 && colourMode <= 2 ? colourMode : 2;
}

void PS_Particle::read(O_MemoryFile& f)
{
    PS_Block::readHeader(f, kBlockID, kVersion, kBlock);
    readElement(f);
    f >> frameMode >> framesPerSecond >> randomStartFrame >> unusedInteger >> rotationMin >> rotationMax >> flags;
    sizeCurve.read(f);
    rotationCurve.read(f);
    alphaCurve.read(f);
    colourCurve.read(f);
    imagesPerFrame = PS_Block::readCount(f, kBlock, "images per frame", 1, INT_MAX, kLeastCellBytes);
    f >> colourMode;
    const unsigned long long cellsPerFrame = static_cast<unsigned long long>(imagesPerFrame);
    // A variant holds its frame count and at least one frame.
    variantCount = PS_Block::readCount(f, kBlock, "variant count", 0, INT_MAX, 4 + cellsPerFrame * kLeastCellBytes);
    PS_TextureCombiner& combiner = PS_TextureCombiner::instance();
    variants.resize(static_cast<std::size_t>(variantCount));
    for (Variant& variant : variants) {
        variant.frameCount = PS_Block::readCount(f, kBlock, "frame count", 1, INT_MAX, cellsPerFrame * kLeastCellBytes);
        const std::size_t cells =
            static_cast<std::size_t>(variant.frameCount) * static_cast<std::size_t>(imagesPerFrame);
        // Sized before any cell is read: the combiner keeps the address of each slot until the system is combined.
        variant.entries.assign(cells, nullptr);
        variant.materialIndices.assign(cells, -1);
        for (PS_CombinedTexture*& slot : variant.entries) {
            combiner.combineParticle(&slot, f, *this);
        }
    }
}
