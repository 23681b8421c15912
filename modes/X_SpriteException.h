#pragma once

// Pictures that cannot become sprites: the texts name the files.

#include "O_Exception.h"

class X_SpriteException : public O_Exception
{
};
// An alpha image whose size differs from its colour image's.
class X_SpriteException_AlphaSize final : public X_SpriteException
{
};
