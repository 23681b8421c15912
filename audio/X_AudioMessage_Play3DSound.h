#pragma once

// A_Play3DSound: a sound of the shared database (category and effect) played at a level object and following it,
// or following the named part of the object (empty for the object itself). The animation sets of weapons, skins
// and skin items send it from their frames. Its receivers take it without effect until their sounds play.

#include "audio/X_AudioMessage.h"

#include "messages/X_MessageTemplate.h"

#include "O_String.h"

#include <cstddef>

class X_AudioMessage_Play3DSound final
    : public X_MessageTemplate<X_AudioMessage_Play3DSound, X_AudioMessage, "A_Play3DSound", "%s, %s, %s">
{
public:
    static constexpr std::size_t kCategoryNameLength = 19; // characters kept of a longer name
    static constexpr std::size_t kEffectNameLength = 31;
    static constexpr std::size_t kObjectNameLength = 11;

    const std::os& getCategoryName() const { return m_categoryName; }
    const std::os& getEffectName() const { return m_effectName; }
    const std::os& getObjectName() const { return m_objectName; }

    // Scans 255 characters at most of each name, then keeps what fits.
    void parseArguments(const char* text) override
    {
        X_MessageTemplate::parseArguments(text);
        cut(m_categoryName, kCategoryNameLength);
        cut(m_effectName, kEffectNameLength);
        cut(m_objectName, kObjectNameLength);
    }
    X_MESSAGE_ARGUMENTS(&X_AudioMessage_Play3DSound::m_categoryName, &X_AudioMessage_Play3DSound::m_effectName,
                        &X_AudioMessage_Play3DSound::m_objectName)

private:
    static void cut(std::os& name, std::size_t length)
    {
        if (name.size() > length) {
            name.resize(length);
        }
    }

    std::os m_categoryName;
    std::os m_effectName;
    std::os m_objectName;
};
