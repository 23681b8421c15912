#pragma once

// Failures of the graphics library. Every text names the file, or "embedded image" with its format code for
// bytes decoded from memory, then says what is wrong.

#include "O_Exception.h"

class G_ImageException : public O_Exception
{
};

class G_ImageLoaderException : public G_ImageException
{
};
class G_ImageLoaderException_FileNotFound final : public G_ImageLoaderException
{
};
class G_ImageLoaderException_UnknownFormat final : public G_ImageLoaderException
{
};
class G_ImageLoaderException_Decode final : public G_ImageLoaderException
{
};
// Text: "Failed to decode DDS image: " and the reason in double quotation marks (after the file name when
// one is known).
class G_ImageLoaderException_DDSDecode final : public G_ImageLoaderException
{
};

// A picture that could not be written; the target file is left as it was.
class G_ImageWriterException final : public G_ImageException
{
};
