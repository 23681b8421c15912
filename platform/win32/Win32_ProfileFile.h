#pragma once

// One profile file in memory: sections of named values in file order. Names compare without regard to ASCII
// case and keep the spelling they were first written with. Lines that cannot be read are kept verbatim in place,
// so a hand-edited file loses nothing when the program writes it back.
//
// The text form, one item per line:
//     ["Video Settings"]
//     "Driver" = "OpenGL"
//     "Display Width" = 1024
// Names and strings are quoted with \\, \" and \xHH escapes; a bare unsigned decimal is a DWORD. Blank lines and
// lines starting with '#' or ';' are comments.

#include "windows.h"

#include "O_String.h"

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

class Win32_ProfileFile
{
public:
    using Value = std::variant<std::os, DWORD>; // REG_SZ or REG_DWORD

    // Unreadable lines are kept. Those not reported before go to Sys.verbose: the first five as
    // "<fileName>:<line>: ...", the rest as one line that counts them.
    static Win32_ProfileFile parse(std::string_view text, std::string_view fileName);
    std::os serialize() const;

    const Value* find(std::string_view section, std::string_view name) const; // null if absent
    void set(std::string_view section, std::string_view name, const Value& value);

private:
    struct Line
    {
        std::os name; // empty for a kept line
        Value value;
        std::os raw; // the verbatim text of a comment or unreadable line
        bool kept = false;
    };
    struct Section
    {
        std::os name;
        std::vector<Line> lines;
    };

    Section* findSection(std::string_view name);
    const Section* findSection(std::string_view name) const;

    std::vector<Line> m_preamble; // lines before the first section header
    std::vector<Section> m_sections;
};
