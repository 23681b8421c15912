#pragma once

// The text channel of the program's debug dumps (Dump messages, object lists, AI reports, the profile table
// after loading): formatted, indented pieces handed to one sink, the console's text window when the program
// runs with "developer". Without a sink every print does nothing. Main thread only.

// A receiver of dump text; its one operation takes one finished text.
class X_VerboseObjectInterface
{
public:
    virtual ~X_VerboseObjectInterface() = default;
    virtual void print(const char* text) = 0;
};

class X_Dump
{
public:
    static constexpr int kLineSize = 4096; // bytes of one printed piece, blanks and terminator included

    // The sink is observed, not owned; null removes it.
    static void setSink(X_VerboseObjectInterface* sink);
    static X_VerboseObjectInterface* getSink();

    // Adds to the indentation; negative values take it away. Below 0 it counts as 0.
    static void indent(int amount);
    static int getIndentation();

    // The indentation's blanks, then the formatted text cut to the rest of the line; the format carries its
    // own line breaks.
    static void printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The text as it is, without indentation.
    static void text(const char* text);
    // The base library's profile entries of the last frame as a table under the title.
    static void profileTable(const char* title);
};
