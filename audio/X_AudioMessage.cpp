#include "audio/X_AudioMessage.h"

X_AudioMessage_PlaySound::X_AudioMessage_PlaySound(const char* categoryName, const char* effectName)
{
    setCategoryName(categoryName);
    setEffectName(effectName);
}

void X_AudioMessage_PlaySound::setCategoryName(const char* name)
{
    m_categoryName.assign(name ? name : "");
    if (m_categoryName.size() > kCategoryNameLength) {
        m_categoryName.resize(kCategoryNameLength);
    }
    setArgumentPresent(true);
}

void X_AudioMessage_PlaySound::setEffectName(const char* name)
{
    m_effectName.assign(name ? name : "");
    if (m_effectName.size() > kEffectNameLength) {
        m_effectName.resize(kEffectNameLength);
    }
    setArgumentPresent(true);
}

void X_AudioMessage_PlaySound::parseArguments(const char* text)
{
    X_MessageTemplate::parseArguments(text);
    const std::os category = m_categoryName;
    const std::os effect = m_effectName;
    setCategoryName(category.c_str());
    setEffectName(effect.c_str());
}
