#pragma once

// Failures of the engine and of the render driver, thrown by both sides of the plug-in boundary as pointers
// to their one static instance (O_Exception::raise).

#include "O_Exception.h"

class P_DriverException : public O_Exception
{
};

// The driver cannot do what was asked (a material it cannot draw, a mode it cannot open).
class P_DriverException_Failed : public P_DriverException
{
};

// A failed call into the graphics API; text "context : error name".
class P_DriverException_DirectDrawError final : public P_DriverException_Failed
{
};

class P_DriverException_OutOfVideoMemory final : public P_DriverException_Failed
{
};

class P_DriverException_OutOfMemory final : public P_DriverException
{
};

class P_DriverException_TooManyBonesPerVertex final : public P_DriverException
{
};
