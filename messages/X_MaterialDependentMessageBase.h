#pragma once

// A lagged message with the surface material it happened on, so that sound and particle messages can pick the
// effect that fits the surface (the audio and particle-system message families derive from it).

#include "messages/X_LaggedMessage.h"

#include <cstddef>

class X_MaterialDependentMessageBase : public X_LaggedMessage
{
public:
    static constexpr std::size_t kMaterialNameCapacity = 28; // 27 characters and the terminator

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
