#pragma once

// Failures of the audio: a message line naming a sound category, sound effect or music that the shared database
// lacks, a part of a level object that a 3D sound cannot attach to, and a sound whose factory is missing where one
// must exist. The texts name the item as the line wrote it.

#include "O_Exception.h"

class X_AudioException : public O_Exception
{
};
class X_AudioException_SoundCategoryNotFound final : public X_AudioException
{
};
class X_AudioException_SoundEffectNotFound final : public X_AudioException
{
};
class X_AudioException_MusicNotFound final : public X_AudioException
{
};
class X_AudioException_SoundFactoryNotFound final : public X_AudioException
{
};
class X_AudioException_ObjectNotFound final : public X_AudioException
{
};
