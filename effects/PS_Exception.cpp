/*
 * Gives the block readers their shared checks: a header must match, a count must be plausible, and
 * a refusal ends in an exception that carries the file name.
 */
#include "effects/PS_Exception.h"

#include "O_MemoryFile.h"
#include "O_String.h"

#include <cstdarg>
#include <cstdio>

void PS_Block::readHeader(O_MemoryFile& f, int id, int version, const char* block)
{
    int readId = 0;
    int readVersion = 0;
    f >> readId >> readVersion;
    // The identifier goes first, because a version number means something only once the block is
    // known to be the expected kind.
    if (readId != id) {
        O_Exception::raise<PS_FileFormatException>("PS_ParticleSystem: Invalid File Structure in %s\nin %s", block,
                                                   o_printable(f.getFilename()).c_str());
    }
    if (readVersion != version) {
        O_Exception::raise<PS_FileVersionException>(
            "PS_ParticleSystem: Invalid File Version in %s\nCurrent: %8x  Expected: %8x\nin %s", block, readVersion,
            version, o_printable(f.getFilename()).c_str());
    }
}

void PS_Block::refuse(const O_MemoryFile& f, const char* block, const char* format, ...)
{
    // The caller's text is formatted here first, so it reaches raise as a plain argument; anything
    // past 511 characters is cut.
    char what[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    O_Exception::raise<PS_FileFormatException>("%s: %s: %s at byte %u", o_printable(f.getFilename()).c_str(), block,
                                               what, f.getPosition());
}

int PS_Block::readCount(O_MemoryFile& f, const char* block, const char* what, int minimum, int maximum,
                        unsigned long long bytesEach)
{
    int count = 0;
    f >> count;
    if (count < minimum) {
        refuse(f, block, "%s %d, at least %d", what, count, minimum);
    }
    if (count > maximum) {
        refuse(f, block, "%s %d, at most %d", what, count, maximum);
    }
    // Dividing the bytes left avoids the overflow that count times bytesEach could give. With 20
    // bytes left and 8 each, 20 / 8 is 2, so a count of 3 is refused.
    if (bytesEach > 0 && static_cast<unsigned long long>(count) > f.getBytesLeft() / bytesEach) {
        refuse(f, block, "%s %d does not fit in the %u bytes left", what, count, f.getBytesLeft());
    }
    return count;
}
