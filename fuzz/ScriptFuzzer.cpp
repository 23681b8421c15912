// Feeds arbitrary text to the script reader and walks whatever it accepts with every reading operation.

#include "O_Script.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {
// Runs the reading calls on the current block, then calls itself for each block inside it, so the
// depth of recursion follows the nesting of the text.
void walk(O_Script& s)
{
    int i = 0;
    unsigned u = 0;
    unsigned h = 0;
    float f = 0;
    float v[3] = {};
    char text[16] = {};
    const O_Script::Variables defaults[] = {
        {"i", &i, "0", O_Script::t_int},
        {"u", &u, "0", O_Script::t_unsigned},
        {"h", &h, "0", O_Script::t_hex},
        {"f", &f, "0", O_Script::t_float},
        {"v", v, "(0,0,0)", O_Script::t_float3},
        {"s", text, "", O_Script::t_string, sizeof text},
        {},
    };
    const O_Script::Variables required[] = {{"required", &i, nullptr, O_Script::t_int}, {}};
    const O_Script::Blocks blocks[] = {{"a", 0, 1}, {"[b]", 1, O_Script::kAny}, {}};
    // Each of the three checks has its own try block, so a refusal by one still lets the next run
    // on the same block.
    try {
        s.parse(defaults, false);
    } catch (O_ScriptException*) {
    }
    try {
        s.parse(required, false);
    } catch (O_ScriptException*) {
    }
    try {
        s.blockCheck(blocks, false);
    } catch (O_ScriptException*) {
    }
    std::size_t length = std::string_view(s.staticNesting()).size();
    for (int k = 0; k < s.countLvalues(); ++k) {
        length += std::string_view(s.getLvalue(k)).size() + std::string_view(s.getAssignment(k)).size();
        length += static_cast<std::size_t>(s.countLvalues(s.getLvalue(k)));
    }
    const int n = s.count();
    for (int k = 0; k < n; ++k) {
        // The name and counts are asked for before the lock, while k still numbers the blocks of
        // the parent; the lock ends with each pass, so the next k counts in the parent again.
        const char* name = s.getBlockName(k);
        length += static_cast<std::size_t>(s.count(name) + s.getBlockIndex(name, 0));
        O_ScriptLock lock(s, k);
        walk(s);
    }
    if (length == 1u << 31) {
        __builtin_trap(); // keeps the reads from being optimised away
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        // Construction is inside the try block too, so text refused outright never reaches walk
        // and the input ends normally.
        O_Script s("fuzz.txt", std::string_view(reinterpret_cast<const char*>(data), size));
        walk(s);
    } catch (O_Exception*) {
    }
    return 0;
}
