#pragma once

// The audio messages: what scripts, settings and modes send to have a sound played. Each names the sound by its
// category and effect in the shared database; the surface material of the base class picks the sound's variant.
// A_PlaySound goes to modes, which play it on their own audio (X_ReceiverSound).

#include "messages/X_MaterialDependentMessageBase.h"
#include "messages/X_MessageTemplate.h"

#include "O_String.h"

#include <cstddef>

class X_AudioMessage : public X_MessageFamily<X_MaterialDependentMessageBase>
{
};

class X_AudioMessage_PlaySound final
    : public X_MessageTemplate<X_AudioMessage_PlaySound, X_AudioMessage, "A_PlaySound", "%s, %s">
{
public:
    static constexpr std::size_t kCategoryNameLength = 19; // characters kept of a longer name
    static constexpr std::size_t kEffectNameLength = 31;

    X_AudioMessage_PlaySound() = default;
    X_AudioMessage_PlaySound(const char* categoryName, const char* effectName);

    const std::os& getCategoryName() const { return m_categoryName; }
    const std::os& getEffectName() const { return m_effectName; }
    // Both keep at most their length of characters.
    void setCategoryName(const char* name);
    void setEffectName(const char* name);

    // Scans 255 characters at most of each name, then keeps what fits.
    void parseArguments(const char* text) override;
    X_MESSAGE_ARGUMENTS(&X_AudioMessage_PlaySound::m_categoryName, &X_AudioMessage_PlaySound::m_effectName)

private:
    std::os m_categoryName;
    std::os m_effectName;
};
