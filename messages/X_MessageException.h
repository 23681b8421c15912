#pragma once

// The failures of the message system: addressing, registration, and every way a script line can be wrong.
// Thrown with O_Exception::raise<E>(...) as pointers to one static instance per class; caught as pointers.

#include "O_Exception.h"

class X_MessageException : public O_Exception
{
};
class X_MessageException_NotBroadcast final : public X_MessageException
{
};
class X_MessageException_NotDirectlySent final : public X_MessageException
{
};
// A parse error wrapped with the line and its sender (parseOrReport).
class X_MessageException_General final : public X_MessageException
{
};
// No registry, or a message class or receiver pair that the operation needs is not registered.
class X_MessageException_NoneDefined final : public X_MessageException
{
};

class X_MessageParsingException : public X_MessageException
{
};
class X_MessageParsingException_SemicolonMissing final : public X_MessageParsingException
{
};
class X_MessageParsingException_UnknownReceiverName final : public X_MessageParsingException
{
};
class X_MessageParsingException_UnknownReceiverClass final : public X_MessageParsingException
{
};
class X_MessageParsingException_UnknownReceiverObject final : public X_MessageParsingException
{
};
class X_MessageParsingException_UncompatibleReceiverClass final : public X_MessageParsingException
{
};
class X_MessageParsingException_UnknownCommand final : public X_MessageParsingException
{
};
class X_MessageParsingException_StringDoesntEnd final : public X_MessageParsingException
{
};
class X_MessageParsingException_Generic final : public X_MessageParsingException
{
};
class X_MessageParsingException_UnsupportedType final : public X_MessageParsingException
{
};
class X_MessageParsingException_InvalidCommandFormat final : public X_MessageParsingException
{
};

// The base of what receivers' syntax checks throw; each check sets its own text.
class X_MessageCheckSyntaxException : public X_MessageException
{
};
