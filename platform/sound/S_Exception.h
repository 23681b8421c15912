#pragma once

// Failures of the sound library: a sound file that does not exist or cannot be decoded. The text starts with
// the file name as the caller gave it.

#include "O_Exception.h"

class S_Exception : public O_Exception
{
};
class S_Exception_FileNotFound final : public S_Exception
{
};
class S_Exception_Decode final : public S_Exception
{
};
