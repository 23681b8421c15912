#pragma once

// A lagged message with the surface material it happened on, so that sound and particle messages can pick the
// effect that fits the surface (the audio and particle-system message families derive from it).

#include "messages/X_LaggedMessage.h"

#include <cstddef>

class X_MaterialDependentMessageBase : public X_LaggedMessage
{
public:
    static constexpr std::size_t kMaterialNameCapacity = 28; // 27 characters and the terminator
    // The material of a hit on a character, which has no surface material of its own: the decals send their
    // messages with it, and the effects and sounds those start keep it. No surface of the content has it, so the
    // readers of saved effects and sounds take it besides the content's surfaces.
    static constexpr const char* kCharacterMaterial = "Character";

    void copy(const X_Message& other) override;

    // Copies at most 27 characters.
    void setMaterialName(const char* name);
    const char* getMaterialName() const { return m_materialName; }

    // This level: material name empty, flag cleared; then the lagged level.
    void reset();
    bool isInitialised() const { return m_initialised; }

protected:
    X_MaterialDependentMessageBase();
    void copyLevel(const X_MaterialDependentMessageBase& other);

private:
    char m_materialName[kMaterialNameCapacity];
    bool m_initialised = true;
};
