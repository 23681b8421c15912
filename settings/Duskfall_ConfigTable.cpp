#include "settings/Duskfall_ConfigTable.h"

#include <array>
#include <cstring>

namespace {
// The storage that the script writes into, for the members it cannot write directly: text buffers of the
// table's size, the unsigned a boolean is written as, the three floats of a vector.
struct Staging
{
    std::ov<std::os> texts;
    std::ov<unsigned> flags;
    std::ov<std::array<float, 3>> vectors;
};

template <class... F> struct Overloaded : F...
{
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;
} // namespace

void Duskfall_ConfigReader::checkBlock(O_Script& script, const char* block)
{
    const O_Script::Blocks blocks[] = {{block, 1, 1}, {}};
    // The other records' blocks share the file, so unknown blocks are not reported here.
    script.blockCheck(blocks, false);
}

std::os Duskfall_ConfigReader::parse(O_Script& script, std::span<const Duskfall_ConfigBinding> keys, const char* block)
{
    Staging staging;
    // Reserved up front: the table holds pointers into these vectors.
    staging.texts.reserve(keys.size());
    staging.flags.reserve(keys.size());
    staging.vectors.reserve(keys.size());

    std::ov<O_Script::Variables> variables;
    variables.reserve(keys.size() + 1);
    for (const Duskfall_ConfigBinding& k : keys) {
        void* destination = std::visit(
            Overloaded{
                [&](bool*) -> void* { return &staging.flags.emplace_back(0u); },
                [&](std::os*) -> void* { return staging.texts.emplace_back(k.capacity, '\0').data(); },
                [&](Duskfall_ConfigMessage*) -> void* { return staging.texts.emplace_back(k.capacity, '\0').data(); },
                [&](M_Vector3Template<float>*) -> void* { return staging.vectors.emplace_back().data(); },
                [](auto* direct) -> void* { return direct; },
            },
            k.destination);
        variables.push_back({k.key, destination, nullptr, k.format, k.capacity});
    }
    variables.push_back({});

    script.parse(variables.data(), block, 0, true);

    const int position = script.getBlockIndex(block, 0);
    const std::os path = std::os(script.staticNesting()) + "[" + script.getBlockName(position) + "]";

    std::size_t text = 0;
    std::size_t flag = 0;
    std::size_t vector = 0;
    for (const Duskfall_ConfigBinding& k : keys) {
        std::visit(Overloaded{
                       [&](bool* b) { *b = staging.flags[flag++] != 0; },
                       // The buffer holds the text and its terminator; keep exactly the text.
                       [&](std::os* s) { *s = staging.texts[text++].c_str(); },
                       [&](Duskfall_ConfigMessage* m) {
                           m->setText(staging.texts[text++].c_str(),
                                      O_STR("%s, key \"%s\" in block %s", script.getScriptName(), k.key, path.c_str()));
                       },
                       [&](M_Vector3Template<float>* v) {
                           const std::array<float, 3>& f = staging.vectors[vector++];
                           *v = M_Vector3Template<float>(f[0], f[1], f[2]);
                       },
                       [](auto*) {},
                   },
                   k.destination);
    }
    return path;
}

void Duskfall_ConfigReader::raiseOutOfRange(const O_Script& script, const std::os& blockPath, const char* key,
                                            double value, const char* rule)
{
    O_Exception::raise<Duskfall_ConfigException_OutOfRange>(
        "%s: value %g of \"%s\" in block %s %s", script.getScriptName(), value, key, blockPath.c_str(), rule);
}
