#pragma once

// The particle messages that objects' lines send: PS_StartEffect starts a particle system at a part of the
// receiver (none named: the receiver itself), PS_StopAllEmissions lets the systems at a part die out. Both carry
// the surface material the sender set ("default" unless set). Names longer than their fields keep their first
// characters, as the fixed fields of saved lines do.

#include "messages/X_MaterialDependentMessageBase.h"
#include "messages/X_MessageTemplate.h"

#include "O_String.h"

#include <cstddef>

class X_ParticleSystemMessage : public X_MessageFamily<X_MaterialDependentMessageBase>
{
};

class X_ParticleSystemMessage_PlayAnimation final
    : public X_MessageTemplate<X_ParticleSystemMessage_PlayAnimation, X_ParticleSystemMessage, "PS_StartEffect",
                               "%s, %s">
{
public:
    static constexpr std::size_t kStringCapacity = 1024;
    static constexpr std::size_t kSystemNameLength = 31;
    static constexpr std::size_t kObjectNameLength = 11;

    const std::os& getSystemName() const { return m_systemName; }
    const std::os& getObjectName() const { return m_objectName; }

    // Longer names keep their first characters, as the fixed fields of saved lines do.
    void parseArguments(const char* text) override
    {
        X_MessageTemplate::parseArguments(text);
        if (m_systemName.size() > kSystemNameLength) {
            m_systemName.resize(kSystemNameLength);
        }
        if (m_objectName.size() > kObjectNameLength) {
            m_objectName.resize(kObjectNameLength);
        }
    }
    X_MESSAGE_ARGUMENTS(&X_ParticleSystemMessage_PlayAnimation::m_systemName,
                        &X_ParticleSystemMessage_PlayAnimation::m_objectName)

private:
    std::os m_systemName;
    std::os m_objectName;
};

class X_ParticleSystemMessage_StopEmission final
    : public X_MessageTemplate<X_ParticleSystemMessage_StopEmission, X_ParticleSystemMessage, "PS_StopAllEmissions",
                               "%s">
{
public:
    static constexpr std::size_t kStringCapacity = 1024;
    static constexpr std::size_t kObjectNameLength = 11;

    const std::os& getObjectName() const { return m_objectName; }

    void parseArguments(const char* text) override
    {
        X_MessageTemplate::parseArguments(text);
        if (m_objectName.size() > kObjectNameLength) {
            m_objectName.resize(kObjectNameLength);
        }
    }
    X_MESSAGE_ARGUMENTS(&X_ParticleSystemMessage_StopEmission::m_objectName)

private:
    std::os m_objectName;
};
