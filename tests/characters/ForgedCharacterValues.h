#pragma once

// For the tests of the character's readers that refuse a saved value no running game writes: where a value a test
// gave an object stands in what it saved, and the check that forged floats are each refused naming their bytes with
// the object as it was.

#include "characters/X_CharacterException.h"
#include "tests/support/ForgedNumbers.h"

#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace charactertest {

// The byte a value stands at, found by its bytes: a test of a refused value learns the byte the refusal must name
// without spelling out the chunk's layout. The last place the bytes stand is taken, so the value must be one that
// nothing saved after it repeats.
template <class T> unsigned savedByteOf(const std::vector<unsigned char>& saved, T value)
{
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    const auto at = std::find_end(saved.begin(), saved.end(), bytes, bytes + sizeof value);
    EXPECT_NE(at, saved.end()) << "the value was not saved";
    return static_cast<unsigned>(at - saved.begin());
}

// One float of a logged save, by its place among the floats written, put at a value no running game writes.
struct ForgedFloat
{
    const char* name;
    std::size_t index;
    float value;
    const char* what; // "<subject>: <what>", as the refusal names the value
    const char* rest; // what the refusal says after the value: its range, or nothing
};

// Each forgery is loaded through load and refused with X_CharacterException_BadVector as
// "(memory file): <what> at byte <the float's byte> holds <value><rest>", the file back where the chunk began and the
// object writing through save what it wrote before.
inline void expectForgedFloatsRefused(const LoggedSave& saved, std::span<const ForgedFloat> forgeries,
                                      const std::function<void(O_MemoryFile&)>& load,
                                      const std::function<void(O_MemoryFile&)>& save)
{
    const auto saving = [&save] {
        O_MemoryFile file;
        save(file);
        return std::vector<unsigned char>(file.getData(), file.getData() + file.getSize());
    };
    const std::vector<unsigned char> before = saving();
    for (const ForgedFloat& forgery : forgeries) {
        SCOPED_TRACE(forgery.name);
        const unsigned at = saved.floats[forgery.index];
        const std::vector<unsigned char> bad = forgedAt(saved.bytes, at, forgery.value);
        O_MemoryFile file(bad.data(), static_cast<unsigned>(bad.size()));
        try {
            load(file);
            ADD_FAILURE() << "loaded";
        } catch (X_CharacterException_BadVector* e) {
            char value[32];
            std::snprintf(value, sizeof value, "%g", static_cast<double>(forgery.value));
            const std::string expected =
                "(memory file): " + namedAt(forgery.what, at) + " holds " + value + forgery.rest;
            const std::string text = e->getErrorMessage();
            EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
        }
        EXPECT_EQ(file.getPosition(), 0u) << "the file is back where the chunk began";
        EXPECT_EQ(saving(), before) << "the object changed";
    }
}

} // namespace charactertest
