#pragma once

// The failures of the level's AI object and of the movement network file it reads. The network's readers
// report through this family too, so that a caller sees one kind of error whatever part of the file was wrong.

#include "O_Exception.h"

class O_MemoryFile;

class X_GlobalAIObjectException : public O_Exception
{
};
// "AI network file \"%s\" not found\nCalculate AI network for corresponding level."
class X_GlobalAIObjectException_FileNotFound final : public X_GlobalAIObjectException
{
};
// "AI network file \"%s\" is incompatible\nYou need to recalculate the network."
class X_GlobalAIObjectException_IncompatibleFile final : public X_GlobalAIObjectException
{
};
// "Internal AI error\nCan not find room \"%s\""
class X_GlobalAIObjectException_RoomNotFound final : public X_GlobalAIObjectException
{
};
// "AI network calculation aborted"
class X_GlobalAIObjectException_Abort final : public X_GlobalAIObjectException
{
};

// Throws X_GlobalAIObjectException_IncompatibleFile for the file: the incompatible-file text, then what is wrong
// and the byte at which reading stood.
[[noreturn]] void X_refuseNetworkFile(const O_MemoryFile& file, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// A count of records of at least minimumRecordBytes each: refused when negative or when that many records cannot
// fit in the bytes left, before anything is allocated for them.
int X_readNetworkCount(O_MemoryFile& file, unsigned minimumRecordBytes, const char* what);
