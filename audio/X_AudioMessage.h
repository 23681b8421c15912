#pragma once

// The audio messages: what scripts, settings and modes send to have sounds and music played. A sound is named by
// its category and effect in the shared database, music by its name; the surface material of the base class
// picks the sound's variant. A_PlaySound and A_PlayMusic go to modes (X_ReceiverSound, X_ReceiverMusic), the
// three 3D messages to level objects that carry sounds. Names longer than their fields are cut without an error;
// the shared audio's global checks store the database item a line names in its message.

#include "messages/X_MaterialDependentMessageBase.h"
#include "messages/X_MessageTemplate.h"

#include <cstddef>

class X_SharedDBMusic;
class X_SharedDBSound;

class X_AudioMessage : public X_MessageFamily<X_MaterialDependentMessageBase>
{
};

class X_AudioMessage_PlaySound
    : public X_MessageTemplate<X_AudioMessage_PlaySound, X_AudioMessage, "A_PlaySound", "%s, %s">
{
public:
    static constexpr std::size_t kCategoryNameLength = 19; // characters kept of a longer name
    static constexpr std::size_t kEffectNameLength = 31;

    X_AudioMessage_PlaySound() = default;
    // How modes build the messages of their own sounds.
    X_AudioMessage_PlaySound(const char* categoryName, const char* effectName);

    void copy(const X_Message& other) override;
    // Scans up to 255 characters of each name, then keeps what fits.
    void parseArguments(const char* text) override;
    X_MESSAGE_ARGUMENTS(&X_AudioMessage_PlaySound::m_categoryName, &X_AudioMessage_PlaySound::m_effectName)

    const char* getCategoryName() const { return m_categoryName; }
    void setCategoryName(const char* name);
    const char* getEffectName() const { return m_effectName; }
    void setEffectName(const char* name);
    // The sound the line names; null until the global check (or the handler) resolves it.
    const X_SharedDBSound* getSound() const { return m_sound; }
    void setSound(const X_SharedDBSound* sound) { m_sound = sound; }

protected:
    // The level the 3D messages copy through: the names, then the resolved sound.
    void copyLevel(const X_AudioMessage_PlaySound& source);

    char m_categoryName[kCategoryNameLength + 1] = "";
    char m_effectName[kEffectNameLength + 1] = "";

private:
    const X_SharedDBSound* m_sound = nullptr;
};

// The two 3D sound messages: a sound as A_PlaySound names it and the part of the receiver it follows.
template <class Derived, X_MessageText ScriptName>
class X_AudioMessage3DSound : public X_MessageTemplate<Derived, X_AudioMessage_PlaySound, ScriptName, "%s, %s, %s">
{
public:
    static constexpr std::size_t kObjectNameLength = 11;

    void parseArguments(const char* text) override;
    X_MESSAGE_ARGUMENTS(&X_AudioMessage3DSound::m_categoryName, &X_AudioMessage3DSound::m_effectName,
                        &X_AudioMessage3DSound::m_objectName)

    const char* getObjectName() const { return m_objectName; }
    void setObjectName(const char* name);

private:
    char m_objectName[kObjectNameLength + 1] = "";
};

class X_AudioMessage_Play3DSound final : public X_AudioMessage3DSound<X_AudioMessage_Play3DSound, "A_Play3DSound">
{
};

class X_AudioMessage_PlayFloating3DSound final
    : public X_AudioMessage3DSound<X_AudioMessage_PlayFloating3DSound, "A_PlayFloating3DSound">
{
};

class X_AudioMessage_PlayMusic final
    : public X_MessageTemplate<X_AudioMessage_PlayMusic, X_AudioMessage, "A_PlayMusic", "%s">
{
public:
    static constexpr std::size_t kMusicNameLength = 31;

    void copy(const X_Message& other) override;
    void parseArguments(const char* text) override;
    X_MESSAGE_ARGUMENTS(&X_AudioMessage_PlayMusic::m_musicName)

    // "" stops the music.
    const char* getMusicName() const { return m_musicName; }
    void setMusicName(const char* name);
    // Null until the global check resolves a name; always null for "".
    const X_SharedDBMusic* getMusic() const { return m_music; }
    void setMusic(const X_SharedDBMusic* music) { m_music = music; }

private:
    char m_musicName[kMusicNameLength + 1] = "";
    const X_SharedDBMusic* m_music = nullptr;
};

class X_AudioMessage_StopAll3DSounds final
    : public X_MessageTemplate<X_AudioMessage_StopAll3DSounds, X_AudioMessage, "A_StopAll3DSounds", "%s">
{
public:
    static constexpr std::size_t kObjectNameLength = 11;

    void parseArguments(const char* text) override;
    X_MESSAGE_ARGUMENTS(&X_AudioMessage_StopAll3DSounds::m_objectName)

    const char* getObjectName() const { return m_objectName; }
    void setObjectName(const char* name);

private:
    char m_objectName[kObjectNameLength + 1] = "";
};

namespace X_AudioMessageText {
// Copies at most capacity - 1 characters of name (null: none) and terminates.
void copyCut(char* field, std::size_t capacity, const char* name);
// The scan buffer of every name argument, terminator included.
constexpr std::size_t kScanCapacity = 256;
} // namespace X_AudioMessageText

template <class Derived, X_MessageText ScriptName>
void X_AudioMessage3DSound<Derived, ScriptName>::parseArguments(const char* text)
{
    char category[X_AudioMessageText::kScanCapacity];
    char effect[X_AudioMessageText::kScanCapacity];
    char object[X_AudioMessageText::kScanCapacity];
    X_Message::scanArguments(text, this->getFormat(), category, effect, object);
    this->setCategoryName(category);
    this->setEffectName(effect);
    setObjectName(object);
    this->setArgumentPresent(true);
}

template <class Derived, X_MessageText ScriptName>
void X_AudioMessage3DSound<Derived, ScriptName>::setObjectName(const char* name)
{
    X_AudioMessageText::copyCut(m_objectName, sizeof m_objectName, name);
    this->setArgumentPresent(true);
}
