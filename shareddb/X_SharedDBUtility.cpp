/*
 * Enforces limits on names and cache counts, derives names and data directories from file names,
 * and reads message lines out of a script block. Both derivations share one search for ".txt", so
 * they cut by the same rule. The limit checks return nothing and report a bad value by raising.
 */
#include "shareddb/X_SharedDBUtility.h"

#include "shareddb/X_SharedDBException.h"

#include "O_Compat.h"
#include "O_File.h"
#include "O_Script.h"
#include "O_String.h"

#include <memory>

namespace {
std::size_t findTxt(std::string_view text)
{
    constexpr std::string_view kTxt = ".txt";
    // Adding to i instead of subtracting from the size keeps text shorter than four characters
    // from wrapping the unsigned arithmetic.
    for (std::size_t i = 0; i + kTxt.size() <= text.size(); ++i) {
        if (_strnicmp(text.data() + i, kTxt.data(), kTxt.size()) == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

template <class Exception> void checkCacheCount(const O_Script& script, const char* key, int count)
{
    // Both ends are allowed: 0 and 100000 pass, -1 and 100001 raise.
    if (count < 0 || count > kSharedDBMostItemsToCache) {
        O_Exception::raise<Exception>("X_SharedDB: %s: %s %d is outside 0 to %d, defined in block\n%s\n",
                                      o_printable(script.getScriptName()).c_str(), key, count,
                                      kSharedDBMostItemsToCache, o_printable(script.staticNesting()).c_str());
    }
}
} // namespace

void X_SharedDBCheckNameLength(const char* label, const std::os& name, int limit)
{
    if (name.size() > static_cast<std::size_t>(limit)) {
        O_Exception::raise<X_SharedDBException_NameTooLong>(X_SharedDBText::kNameTooLong, label,
                                                            o_printable(name).c_str(), limit);
    }
}

void X_SharedDBCheckItemsToCache(const O_Script& script, int itemsToCache)
{
    checkCacheCount<X_SharedDBException_ItemsToCacheOutOfRange>(script, "ItemsToCache", itemsToCache);
}

void X_SharedDBCheckMeshesToCache(const O_Script& script, int meshesToCache)
{
    checkCacheCount<X_SharedDBException_MeshesToCacheOutOfRange>(script, "MeshesToCache", meshesToCache);
}

std::os X_SharedDBLowerCase(std::string_view text)
{
    std::os lower(text);
    for (char& c : lower) {
        // Going through unsigned char keeps bytes above 127 from becoming negative where char is
        // signed.
        c = static_cast<char>(o_asciiLower(static_cast<unsigned char>(c)));
    }
    return lower;
}

std::os X_SharedDBFileItemName(std::string_view fileName)
{
    // Without ".txt" the search gives npos, and substr then keeps the whole name.
    return std::os(fileName.substr(0, findTxt(fileName)));
}

std::os X_SharedDBDataDirectory(std::string_view fullPath)
{
    const std::size_t slash = fullPath.find_last_of("/\\");
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    // The position found is relative to start, so start is added back below: "a.txt/Guard.txt" has
    // start 6 and txt 5, which keeps 11 characters, "a.txt/Guard".
    const std::size_t txt = findTxt(fullPath.substr(start));
    return std::os(txt == std::string_view::npos ? fullPath : fullPath.substr(0, start + txt));
}

bool X_SharedDBFileExists(const char* name)
{
    return File.where(name) != O_File::kNowhere && !File.isDirectory(name);
}

std::ov<std::os> X_SharedDBReadMessageLines(O_Script& script, const char* blockName)
{
    const auto line = std::make_unique<char[]>(kSharedDBMessageLineLimit + 1);
    const O_Script::Variables table[] = {
        {"String", line.get(), nullptr, O_Script::t_string, kSharedDBMessageLineLimit + 1},
        {},
    };
    std::ov<std::os> lines;
    const int count = script.count(blockName);
    lines.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Every pass overwrites the one buffer, so its text is copied into lines before the next
        // parse.
        script.parse(table, blockName, i, true);
        lines.emplace_back(line.get());
    }
    return lines;
}
