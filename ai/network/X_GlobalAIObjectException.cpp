/*
 * Turns damage found in a network file into one exception type: the count reader hands an
 * impossible count to the refusing function, which formats the detail and throws.
 */
#include "ai/network/X_GlobalAIObjectException.h"

#include "O_MemoryFile.h"
#include "O_String.h"

#include <cstdarg>
#include <cstdio>

void X_refuseNetworkFile(const O_MemoryFile& file, const char* format, ...)
{
    char detail[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(detail, sizeof detail, format, args);
    va_end(args);
    O_Exception::raise<X_GlobalAIObjectException_IncompatibleFile>(
        "AI network file \"%s\" is incompatible\nYou need to recalculate the network.\n(%s)",
        o_printable(file.getFilename()).c_str(), detail);
}

int X_readNetworkCount(O_MemoryFile& file, unsigned minimumRecordBytes, const char* what)
{
    const unsigned at = file.getPosition();
    int count = 0;
    file >> count;
    const unsigned left = file.getBytesLeft();
    // The sign is tested before the cast, which would make -1 huge. With 130 bytes left and
    // 64-byte records, 2 passes and 3 is refused.
    if (count < 0 || static_cast<unsigned>(count) > left / minimumRecordBytes) {
        X_refuseNetworkFile(file, "%d %s at byte %u cannot fit in the %u bytes left", count, what, at, left);
    }
    return count;
}
