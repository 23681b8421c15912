/*
 * Defines the exception family's destructors out of line; a further class declared the same way
 * needs its own definition here, or linking fails.
 */
#include "P_DriverException.h"

P_DriverException::~P_DriverException() = default;
P_DriverException_Failed::~P_DriverException_Failed() = default;
P_DriverException_DirectDrawError::~P_DriverException_DirectDrawError() = default;
P_DriverException_OutOfVideoMemory::~P_DriverException_OutOfVideoMemory() = default;
P_DriverException_OutOfMemory::~P_DriverException_OutOfMemory() = default;
P_DriverException_TooManyBonesPerVertex::~P_DriverException_TooManyBonesPerVertex() = default;
