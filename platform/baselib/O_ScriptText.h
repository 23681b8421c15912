#pragma once

// The parsed form of a script and the reader that builds it from text; internal to O_Script.

#include "O_Script.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct O_Script::Block
{
    struct Line
    {
        std::string key;
        std::string value;
        int line = 0;
    };

    std::string name; // as written, without the brackets
    int line = 0;     // of the header; 0 for the top level
    const Block* parent = nullptr;
    std::vector<Line> lines;
    std::vector<std::unique_ptr<Block>> children;
};

// Deeper nesting is refused, so that no reader recursion can exhaust the stack.
constexpr int kScriptMaxDepth = 64;

// Builds the block tree of text into root; throws O_ScriptException_Syntax naming fileName and the line.
void o_readScriptText(const char* fileName, std::string_view text, O_Script::Block& root);

// "[A][B]" for a block, "" for the top level.
std::string o_scriptBlockPath(const O_Script::Block& block);
