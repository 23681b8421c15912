#pragma once

// The failures of the menu's description that the script reader does not see itself. Each text starts with the
// script's name and names the block and the key.

#include "O_Exception.h"

class X_MenuModeException : public O_Exception
{
};
// A font or picture that menu.txt names and that does not load.
class X_MenuModeException_BadFile final : public X_MenuModeException
{
};
// A block of a page that is no kind of line, or a page without its Properties block first.
class X_MenuModeException_BadBlock final : public X_MenuModeException
{
};
