#pragma once

// The failures of the console's text window: its script's words and aliases, and values of console.txt that the
// window cannot work with. Each text starts with the script's name.

#include "O_Exception.h"

class X_ScrollingTextWindowException : public O_Exception
{
};
// A word given twice among the colour-keyed words (message names, aliases, "commandcomplete" words).
class X_ScrollingTextWindowException_KnownWordAlreadyDefined final : public X_ScrollingTextWindowException
{
};
// An alias whose expansion would use an alias twice, itself included.
class X_ScrollingTextWindowException_IllegalAliasDefinition final : public X_ScrollingTextWindowException
{
};
// A value of the "general" block out of range, or a font or picture it names that cannot be loaded.
class X_ScrollingTextWindowException_BadValue final : public X_ScrollingTextWindowException
{
};
