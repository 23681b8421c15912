#pragma once

// Failures of the engine and of the render driver, thrown by both sides of the plug-in boundary as pointers
// to their one static instance (O_Exception::raise). Each class has its destructor defined in the engine
// library, so its type information lives there once: a pointer thrown inside the plug-in is caught by its
// class in the program.

#include "O_Exception.h"

class P_DriverException : public O_Exception
{
public:
    ~P_DriverException() override;
};

// The driver cannot do what was asked (a material it cannot draw, a mode it cannot open).
class P_DriverException_Failed : public P_DriverException
{
public:
    ~P_DriverException_Failed() override;
};

// A failed call into the graphics API; text "context : error name".
class P_DriverException_DirectDrawError final : public P_DriverException_Failed
{
public:
    ~P_DriverException_DirectDrawError() override;
};

class P_DriverException_OutOfVideoMemory final : public P_DriverException_Failed
{
public:
    ~P_DriverException_OutOfVideoMemory() override;
};

class P_DriverException_OutOfMemory final : public P_DriverException
{
public:
    ~P_DriverException_OutOfMemory() override;
};

class P_DriverException_TooManyBonesPerVertex final : public P_DriverException
{
public:
    ~P_DriverException_TooManyBonesPerVertex() override;
};
