/*
 * Fills, parses and copies the audio messages, which hold sound, music and part names in
 * fixed-size character fields. The parsers scan a script line into wide local buffers and pass
 * these to the setters, which cut each name to its field through copyCut and mark the argument as
 * present. A copy takes the resolved database pointer along, so it refers to the same item as its
 * source.
 */
#include "audio/X_AudioMessage.h"

#include <cstring>

void X_AudioMessageText::copyCut(char* field, std::size_t capacity, const char* name)
{
    // Capacity must be at least 1, since 0 - 1 would wrap to a huge bound. With capacity 12, a
    // name of 15 characters gives length 11, and the terminator goes to index 11.
    const std::size_t length = name ? strnlen(name, capacity - 1) : 0;
    // Name may point into field itself, as when a setter is given its own getter's result; memmove
    // allows that overlap.
    std::memmove(field, name ? name : "", length);
    field[length] = '\0';
}

X_AudioMessage_PlaySound::X_AudioMessage_PlaySound(const char* categoryName, const char* effectName)
{
    setCategoryName(categoryName);
    setEffectName(effectName);
}

void X_AudioMessage_PlaySound::copy(const X_Message& other)
{
    X_MessageTemplate::copy(other);
    // The template copied the names; the resolved sound is no argument.
    m_sound = static_cast<const X_AudioMessage_PlaySound&>(other).m_sound;
}

void X_AudioMessage_PlaySound::copyLevel(const X_AudioMessage_PlaySound& source)
{
    X_MessageTemplate::copyLevel(source);
    m_sound = source.m_sound;
}

void X_AudioMessage_PlaySound::parseArguments(const char* text)
{
    char category[X_AudioMessageText::kScanCapacity];
    char effect[X_AudioMessageText::kScanCapacity];
    scanArguments(text, kFormat, category, effect);
    setCategoryName(category);
    setEffectName(effect);
}

void X_AudioMessage_PlaySound::setCategoryName(const char* name)
{
    X_AudioMessageText::copyCut(m_categoryName, sizeof m_categoryName, name);
    // Set for a null or empty name too, so "" counts as a given argument.
    setArgumentPresent(true);
}

void X_AudioMessage_PlaySound::setEffectName(const char* name)
{
    X_AudioMessageText::copyCut(m_effectName, sizeof m_effectName, name);
    setArgumentPresent(true);
}

void X_AudioMessage_PlayMusic::copy(const X_Message& other)
{
    X_MessageTemplate::copy(other);
    m_music = static_cast<const X_AudioMessage_PlayMusic&>(other).m_music;
}

void X_AudioMessage_PlayMusic::parseArguments(const char* text)
{
    char music[X_AudioMessageText::kScanCapacity];
    scanArguments(text, kFormat, music);
    setMusicName(music);
}

void X_AudioMessage_PlayMusic::setMusicName(const char* name)
{
    X_AudioMessageText::copyCut(m_musicName, sizeof m_musicName, name);
    setArgumentPresent(true);
}

void X_AudioMessage_StopAll3DSounds::parseArguments(const char* text)
{
    char object[X_AudioMessageText::kScanCapacity];
    scanArguments(text, kFormat, object);
    setObjectName(object);
}

void X_AudioMessage_StopAll3DSounds::setObjectName(const char* name)
{
    X_AudioMessageText::copyCut(m_objectName, sizeof m_objectName, name);
    setArgumentPresent(true);
}
