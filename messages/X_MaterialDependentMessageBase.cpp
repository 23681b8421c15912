/*
 * Keeps a surface material name in a fixed buffer on top of the lagged message level. Every write
 * of the name goes through copyName except the clearing in reset, and copy first resets this
 * message, then takes the source's levels base first.
 */
#include "messages/X_MaterialDependentMessageBase.h"

#include <cstring>
#include <typeinfo>

namespace {
void copyName(char (&to)[X_MaterialDependentMessageBase::kMaterialNameCapacity], const char* from)
{
    // The parameter is a reference to the array, so sizeof gives 28 and at most 27 characters are
    // taken; null counts as an empty name.
    const std::size_t length = from ? strnlen(from, sizeof to - 1) : 0;
    // The source may be this very buffer, as when a message is given its own getMaterialName, so
    // the move must allow overlap.
    std::memmove(to, from ? from : "", length);
    to[length] = '\0';
}
} // namespace

X_MaterialDependentMessageBase::X_MaterialDependentMessageBase()
{
    copyName(m_materialName, "default");
}

void X_MaterialDependentMessageBase::copy(const X_Message& other)
{
    if (&other == this) {
        return;
    }
    const auto* source = dynamic_cast<const X_MaterialDependentMessageBase*>(&other);
    if (!source) {
        raiseCopyMismatch(other, typeid(X_MaterialDependentMessageBase));
    }
    reset();
    copyLevel(*source);
}

void X_MaterialDependentMessageBase::copyLevel(const X_MaterialDependentMessageBase& other)
{
    X_LaggedMessage::copyLevel(other);
    m_initialised = other.m_initialised;
    copyName(m_materialName, other.m_materialName);
}

void X_MaterialDependentMessageBase::setMaterialName(const char* name)
{
    copyName(m_materialName, name);
}

void X_MaterialDependentMessageBase::reset()
{
    if (m_initialised) {
        m_materialName[0] = '\0';
        m_initialised = false;
    }
    X_LaggedMessage::reset();
}
