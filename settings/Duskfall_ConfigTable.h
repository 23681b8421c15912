#pragma once

// The reading shared by the sixteen settings records of globalconfig.txt. Each record states its keys once, in a
// table of key, member, format and initial value; resetting and parsing walk that table. Every key must be
// present (no table gives a default), and every text has a buffer size that bounds it: a longer value is refused
// by the script, never cut, since a cut file name would silently name another file.

#include "settings/Duskfall_ConfigMessageList.h"

#include "M_Vector3Template.h"
#include "O_Script.h"
#include "O_String.h"

#include <span>
#include <type_traits>
#include <variant>
#include <vector>

class Duskfall_ConfigException : public O_ScriptException
{
};
// A value that reads as its format but that the game cannot work with (a fade time of 0, ...).
class Duskfall_ConfigException_OutOfRange final : public Duskfall_ConfigException
{
};

// One key of a record's table, bound to a member of Record. Booleans are written as unsigned numbers (any
// non-zero value is true); colours as hexadecimal. A single script message is a text key whose member also
// holds the parsed message.
template <class Record> struct Duskfall_ConfigKey
{
    using Member = std::variant<float Record::*, int Record::*, unsigned Record::*, bool Record::*, std::os Record::*,
                                M_Vector3Template<float> Record::*, Duskfall_ConfigMessage Record::*>;

    const char* key;
    Member member;
    O_Script::Format format;
    float initial = 0.0f;  // floats only: what reset gives; every other member starts at 0 or empty
    unsigned capacity = 0; // texts only: buffer bytes, terminator included
};

// A key bound to one record object, for the untyped reader.
struct Duskfall_ConfigBinding
{
    using Destination =
        std::variant<float*, int*, unsigned*, bool*, std::os*, M_Vector3Template<float>*, Duskfall_ConfigMessage*>;

    const char* key;
    Destination destination;
    O_Script::Format format;
    unsigned capacity;
};

class Duskfall_ConfigReader
{
public:
    // The record's block must occur exactly once among the sub-blocks of the current block. Throws
    // O_ScriptException_BlockCount.
    static void checkBlock(O_Script& script, const char* block);

    // Reads every key from the first sub-block of that name of the current block. All values are checked before
    // any member is written. Returns the block's path as written in the file (e.g. "[GameMode][General]") for
    // later error texts. Throws O_ScriptException_* naming the file, block and key.
    static std::os parse(O_Script& script, std::span<const Duskfall_ConfigBinding> keys, const char* block);

    // Throws Duskfall_ConfigException_OutOfRange: "<file>: value <v> of "<key>" in block <path> <rule>".
    [[noreturn]] static void raiseOutOfRange(const O_Script& script, const std::os& blockPath, const char* key,
                                             double value, const char* rule);
};

// The format a key of this member type must have; t_hex is also allowed for unsigned members.
template <class Record> constexpr bool isConsistent(const Duskfall_ConfigKey<Record>& k)
{
    return std::visit(
        [&k](auto member) {
            using T = std::remove_cvref_t<decltype(std::declval<Record&>().*member)>;
            if constexpr (std::is_same_v<T, float>) {
                return k.format == O_Script::t_float;
            } else if constexpr (std::is_same_v<T, int>) {
                return k.format == O_Script::t_int && k.initial == 0.0f;
            } else if constexpr (std::is_same_v<T, unsigned>) {
                return (k.format == O_Script::t_unsigned || k.format == O_Script::t_hex) && k.initial == 0.0f;
            } else if constexpr (std::is_same_v<T, bool>) {
                return k.format == O_Script::t_unsigned && k.initial == 0.0f;
            } else if constexpr (std::is_same_v<T, M_Vector3Template<float>>) {
                return k.format == O_Script::t_float3 && k.initial == 0.0f;
            } else {
                return k.format == O_Script::t_string && k.capacity > 0 && k.initial == 0.0f;
            }
        },
        k.member);
}

template <class Record, std::size_t N> constexpr bool isConsistent(const Duskfall_ConfigKey<Record> (&keys)[N])
{
    for (const auto& k : keys) {
        if (!isConsistent(k)) {
            return false;
        }
    }
    return true;
}

// Every member of the table back to its initial value; allocates nothing.
template <class Record> void resetConfigKeys(Record& record, std::span<const Duskfall_ConfigKey<Record>> keys)
{
    for (const auto& k : keys) {
        std::visit(
            [&](auto member) {
                auto& field = record.*member;
                using T = std::remove_cvref_t<decltype(field)>;
                if constexpr (std::is_same_v<T, float>) {
                    field = k.initial;
                } else if constexpr (std::is_same_v<T, std::os>) {
                    field.clear();
                } else if constexpr (std::is_same_v<T, Duskfall_ConfigMessage>) {
                    field.clear();
                } else {
                    field = T{};
                }
            },
            k.member);
    }
}

template <class Record>
std::os parseConfigKeys(O_Script& script, Record& record, std::span<const Duskfall_ConfigKey<Record>> keys,
                        const char* block)
{
    std::vector<Duskfall_ConfigBinding> bound;
    bound.reserve(keys.size());
    for (const auto& k : keys) {
        bound.push_back(
            {k.key,
             std::visit([&](auto member) { return Duskfall_ConfigBinding::Destination(&(record.*member)); }, k.member),
             k.format, k.capacity});
    }
    return Duskfall_ConfigReader::parse(script, bound, block);
}
