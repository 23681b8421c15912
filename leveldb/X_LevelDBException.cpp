#include "leveldb/X_LevelDBException.h"

#include "O_MemoryFile.h"
#include "O_String.h"

#include <cstdio>
#include <cstring>

int X_LevelDBFileCheck::readCount(O_MemoryFile& f, unsigned minimumElementSize, const char* owner, const char* what)
{
    int count = 0;
    f >> count;
    checkCount(f, count, minimumElementSize, owner, what);
    return count;
}

void X_LevelDBFileCheck::checkCount(const O_MemoryFile& f, long long count, unsigned minimumElementSize,
                                    const char* owner, const char* what)
{
    if (count < 0) {
        raise<X_LevelDBException_BadCount>(f, "%s: %s count %lld is negative", owner, what, count);
    }
    const unsigned long long needed = static_cast<unsigned long long>(count) * minimumElementSize;
    if (needed > f.getBytesLeft()) {
        raise<X_LevelDBException_BadCount>(f, "%s: %s count %lld needs at least %llu bytes at byte %u, %u left", owner,
                                           what, count, needed, f.getPosition(), f.getBytesLeft());
    }
}

void X_LevelDBFileCheck::addContext(O_Exception* e, const O_MemoryFile& f, const char* context)
{
    if (dynamic_cast<O_MemoryException*>(e)) {
        return;
    }
    const std::os shown = o_printable(f.getFilename());
    const char* text = e->getErrorMessage();
    // The text starts with the file's name as its reader wrote it: escaped by the level readers, as it stands by the
    // memory file's own checks.
    for (const std::os& name : {shown, std::os(f.getFilename())}) {
        const std::os prefix = name + ": ";
        if (std::strncmp(text, prefix.c_str(), prefix.size()) == 0) {
            text += prefix.size();
            break;
        }
    }
    // setError formats into a fresh buffer first, so text may point into the exception's own message.
    e->setError("%s: %s: %s", shown.c_str(), context, text);
}

void X_LevelDBFileCheck::raiseV(O_Exception& e, const O_MemoryFile& f, const char* format, std::va_list args)
{
    char what[O_Exception::kMaxText];
    std::vsnprintf(what, sizeof what, format, args);
    e.setError("%s: %s", o_printable(f.getFilename()).c_str(), what);
}
