#pragma once

// A chunk as its object saves it, with the byte of every float in it, and the same chunk with one number forged: for
// the tests of readers that refuse a saved number no running game writes.

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

struct LoggedSave
{
    std::vector<unsigned char> bytes;
    std::vector<unsigned> floats; // the byte of each float, in the order written
};

// What save writes into a fresh memory file, with its floats' bytes.
template <class Save> LoggedSave saveLoggingFloats(Save&& save)
{
    LoggedSave logged;
    O_MemoryFile file;
    file.logFloatsTo(&logged.floats);
    save(file);
    file.logFloatsTo(nullptr);
    logged.bytes.assign(file.getData(), file.getData() + file.getSize());
    return logged;
}

// The bytes with the four at byte at holding value (a float or an int).
template <class T> std::vector<unsigned char> forgedAt(std::vector<unsigned char> bytes, unsigned at, T value)
{
    static_assert(sizeof value == 4);
    std::memcpy(&bytes[at], &value, sizeof value);
    return bytes;
}

// The text of the E that load throws on bytes; none when it reads them.
template <class E, class Load>
std::optional<std::string> refusalOf(const std::vector<unsigned char>& bytes, Load&& load)
{
    O_MemoryFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    try {
        load(file);
    } catch (E* e) {
        return std::string(e->getErrorMessage());
    }
    return std::nullopt;
}

// How a refusal of a saved number names it: "<what> at byte <at>".
inline std::string namedAt(const char* what, unsigned at)
{
    return std::string(what) + " at byte " + std::to_string(at);
}

// A chunk with one saved name changed, and the byte of that name's length.
struct RenamedSave
{
    std::vector<unsigned char> bytes;
    unsigned at = 0;
};

// The bytes with the nth string (from 0) that holds from, its length before it, holding to instead, of the same
// length: a name no game played on this content writes, where the reader looks it up.
inline RenamedSave renamedIn(std::vector<unsigned char> bytes, const std::string& from, const std::string& to,
                             int nth = 0)
{
    const std::uint32_t length = static_cast<std::uint32_t>(from.size());
    std::string saved(reinterpret_cast<const char*>(&length), sizeof length);
    saved += from;
    const std::string text(bytes.begin(), bytes.end());
    std::size_t at = text.find(saved);
    for (int i = 0; i < nth && at != std::string::npos; ++i) {
        at = text.find(saved, at + 1);
    }
    if (at == std::string::npos || to.size() != from.size()) {
        return {};
    }
    std::memcpy(&bytes[at + sizeof length], to.data(), to.size());
    return {bytes, static_cast<unsigned>(at)};
}

// How a refusal of a saved name names it: "<what> at byte <at> names "<name>"".
inline std::string namedAt(const char* what, unsigned at, const std::string& name)
{
    return namedAt(what, at) + " names \"" + name + "\"";
}
