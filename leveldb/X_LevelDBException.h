#pragma once

// The failures of the level database. Every text starts with the file's name; the containers add which
// container and which record was being read, so a broken level names the place to look.

#include "O_Exception.h"

class O_MemoryFile;

class X_LevelDBException : public O_Exception
{
};
class X_LevelDBException_WrongVersion final : public X_LevelDBException
{
};
class X_LevelDBException_TooManyVertices final : public X_LevelDBException
{
};
class X_LevelDBException_InvalidCategory final : public X_LevelDBException
{
};
class X_LevelDBException_InvalidCharacter final : public X_LevelDBException
{
};
class X_LevelDBException_InvalidLevelItem final : public X_LevelDBException
{
};
// A count taken from the file that the bytes left cannot hold, or a negative one where none is allowed.
class X_LevelDBException_BadCount final : public X_LevelDBException
{
};
// An index taken from the file that lies outside the array or container it refers to.
class X_LevelDBException_BadIndex final : public X_LevelDBException
{
};
// A record whose fields contradict each other or the records it refers to.
class X_LevelDBException_BadRecord final : public X_LevelDBException
{
};

// A level read while another level is still alive: their materials would share the engine's map cache.
class X_LevelDBException_AnotherLevelAlive final : public X_LevelDBException
{
};

// An engine map asked of an image whose bytes were already released.
class X_LevelDBException_DataReleased final : public X_LevelDBException
{
};

// Checks of values read from a level file, shared by every record and container.
class X_LevelDBFileCheck
{
public:
    // Reads an int count of elements that each take at least minimumElementSize bytes of the file. A negative
    // count, or one the bytes left cannot hold, throws X_LevelDBException_BadCount naming the file, the
    // container or record (owner) and the list (what).
    static int readCount(O_MemoryFile& f, unsigned minimumElementSize, const char* owner, const char* what);
    // The same check for a count already read (unsigned counts, or counts read by a caller).
    static void checkCount(const O_MemoryFile& f, long long count, unsigned minimumElementSize, const char* owner,
                           const char* what);

    // Puts "container, record key" after the file name at the head of the text of an exception thrown while
    // a record was read; allocation failures keep their text.
    static void addContext(O_Exception* e, const O_MemoryFile& f, const char* context);

    // Throws E with "<file>: <text>".
    template <class E>
    [[noreturn]] static void raise(const O_MemoryFile& f, const char* format, ...)
        __attribute__((format(printf, 2, 3)));

private:
    static void raiseV(O_Exception& e, const O_MemoryFile& f, const char* format, std::va_list args)
        __attribute__((format(printf, 3, 0)));
};

template <class E> void X_LevelDBFileCheck::raise(const O_MemoryFile& f, const char* format, ...)
{
    E& e = O_Exception::instance<E>();
    std::va_list args;
    va_start(args, format);
    raiseV(e, f, format, args);
    va_end(args);
    throw &e;
}
