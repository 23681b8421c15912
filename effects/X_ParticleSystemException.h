#pragma once

// The failures of the game's particle effects: a definition whose file is too short or too long for what it
// claims, a name the content does not define, and a parent part an owner does not have.

#include "O_Exception.h"

class X_ParticleSystemException : public O_Exception
{
};
class X_ParticleSystemException_LoopingParticleSystemTooShort final : public X_ParticleSystemException
{
};
class X_ParticleSystemException_LoopingParticleSystemTooLong final : public X_ParticleSystemException
{
};
class X_ParticleSystemException_ParticleSystemInitialUpdateTooLong final : public X_ParticleSystemException
{
};
class X_ParticleSystemException_ParticleSystemNotFound final : public X_ParticleSystemException
{
};
class X_ParticleSystemException_ParentObjectNotFound final : public X_ParticleSystemException
{
};
