#pragma once

// What every fuzzed chunk reader must hold to: a refused chunk leaves the object exactly as it was, and an accepted
// one leaves an object whose chunk reads again into the same bytes. Either failure aborts, which the fuzzer reports.

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <cstdlib>
#include <cstring>

inline bool sameBytes(const O_MemoryFile& a, const O_MemoryFile& b)
{
    return a.getSize() == b.getSize() && std::memcmp(a.getData(), b.getData(), a.getSize()) == 0;
}

// save(file) writes the object, load(file) reads f into it; reread(in, out) reads the object's own chunk into a
// second object (or the same one again) and writes that into out. True when the chunk was accepted.
template <class Save, class Load, class Reread>
bool checkChunkReader(O_MemoryFile& f, Save save, Load load, Reread reread)
{
    O_MemoryFile before;
    save(before);
    try {
        load(f);
    } catch (O_Exception*) {
        O_MemoryFile after;
        save(after);
        if (!sameBytes(before, after)) {
            std::abort(); // a refused chunk changed the object
        }
        return false;
    }
    O_MemoryFile written;
    save(written);
    O_MemoryFile in(written.getData(), written.getSize());
    O_MemoryFile rewritten;
    reread(in, rewritten);
    if (!sameBytes(written, rewritten)) {
        std::abort(); // what was written does not read back the same
    }
    return true;
}
