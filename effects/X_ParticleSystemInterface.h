#pragma once

// What the owners of running effects (through their particle-system part) and the game mode ask of the
// particle-system service. Particle names are compared regardless of case.

class X_ParticleSystem;
class X_ParticleSystemMessage_PlayAnimation;
class X_ParticleSystemMessage_StopEmission;

class X_ParticleSystemInterface
{
public:
    virtual ~X_ParticleSystemInterface() = default;

    // getParticleSystem with the message's system and material names.
    virtual X_ParticleSystem* getParticleSystemForMessage(const X_ParticleSystemMessage_PlayAnimation& message) = 0;
    // A system of the particle for the material (else its "default" entry), named after the particle in lower
    // case; null when the particle's factory was never loaded. The caller places it and gives it back.
    virtual X_ParticleSystem* getParticleSystem(const char* name, const char* material) = 0;
    virtual void releaseParticleSystem(X_ParticleSystem* system) = 0;
    // Makes sure the particle's factory exists; throws X_ParticleSystemException_ParticleSystemNotFound for a
    // name the content does not define, with the service unchanged.
    virtual void loadFactory(const char* name) = 0;
    virtual void preloadForMessage(const X_ParticleSystemMessage_PlayAnimation& message) = 0;
    virtual void checkStopMessage(const X_ParticleSystemMessage_StopEmission& message) = 0;
    // What exists now stays for the whole run; what is loaded later goes at the end of its level.
    virtual void keepLoadedFactories() = 0;
    virtual void cleanUpFactories() = 0;
    // Whether an effect may have been started for the material: none, "default", a hit on a character's
    // (X_MaterialDependentMessageBase::kCharacterMaterial), one of the content's surface materials, or a name of the
    // length a system keeps, which may be a longer one's beginning.
    virtual bool isStartedMaterial(const char* material) const = 0;
    // False for a particle whose factory was never loaded.
    virtual bool isAdultContent(const char* name) = 0;
    virtual bool isEnabledAtDetailLevel(const char* name) = 0;
    virtual void dump() = 0;
};
