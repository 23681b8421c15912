/*
 * Reads an emission's emitter in file order: PS_ParticleEmitter::read checks its own header, lets
 * readEmitter consume the nested PS_Emitter block with its separate header, then reads the
 * particle and light fields behind it.
 */
#include "effects/PS_Emitter.h"

#include "effects/PS_Exception.h"

#include "O_MemoryFile.h"

PS_Emitter::~PS_Emitter() = default;

void PS_Emitter::readEmitter(O_MemoryFile& f)
{
    PS_Block::readHeader(f, kBlockID, kVersion, "PS_Emitter");
    emissionRateCurve.read(f);
    speedCurve.read(f);
    particleLifetimeCurve.read(f);
    velocityCurve.read(f);
    // Nothing tags these values, so their order is the format; unused fields must still be read to
    // keep later ones aligned.
    f >> unusedVector >> velocitySpread >> emitterOffset >> inheritedVelocityFactor >> lifetimeBase >> lifetimeSpread >>
        unusedFloat >> unusedInteger >> looping >> shape >> unusedVector2 >> unusedFloats[0] >> unusedFloats[1] >>
        unusedFloats[2] >> innerRadius >> outerRadius >> boxCorner1 >> boxCorner2;
}

void PS_ParticleEmitter::read(O_MemoryFile& f)
{
    PS_Block::readHeader(f, kBlockID, kVersion, "PS_ParticleEmitter");
    readEmitter(f);
    sizeFactorCurve.read(f);
    rotationFactorCurve.read(f);
    f >> lightEnabled;
    lightColourCurve.read(f);
    lightRangeCurve.read(f);
    f >> unusedLightFloat >> lightOffset;
}
