/*
 * Builds the texts with which readers of saved data refuse a number, a name or a value cut short.
 * These functions only format; throwing is left to the caller.
 */
#include "messages/X_SavedNumbers.h"

std::os X_SavedNumbers::refusal(const O_MemoryFile& file, const char* subject, const char* what, unsigned at,
                                float value, X_SavedRange range)
{
    // %g keeps six significant digits, so a value just past a limit can print like the limit:
    // 1000000.0625 shows as 1e+06.
    return O_STR("%s: %s: %s at byte %u holds %g, expected %g to %g", file.getFilename(), subject, what, at,
                 static_cast<double>(value), static_cast<double>(range.lowest), static_cast<double>(range.highest));
}

// Taking long long lets int and unsigned values share this text: 4294967295 prints as itself, not
// as -1.
std::os X_SavedNumbers::refusal(const O_MemoryFile& file, const char* subject, const char* what, unsigned at,
                                long long value, long long lowest, long long highest)
{
    return O_STR("%s: %s: %s at byte %u holds %lld, expected %lld to %lld", file.getFilename(), subject, what, at,
                 value, lowest, highest);
}

std::os X_SavedNumbers::nameRefusal(const O_MemoryFile& file, const char* subject, const char* what, unsigned at,
                                    const std::os& name, const char* lacking)
{
    // The name is escaped here, so callers pass it raw.
    return O_STR("%s: %s: %s at byte %u names \"%s\", %s", file.getFilename(), subject, what, at,
                 o_printable(name).c_str(), lacking);
}

std::os X_SavedNumbers::shortRefusal(const O_MemoryFile& file, const char* subject, const char* what, unsigned at,
                                     unsigned left)
{
    return O_STR("%s: %s: %s at byte %u does not fit in the %u bytes left", file.getFilename(), subject, what, at,
                 left);
}
