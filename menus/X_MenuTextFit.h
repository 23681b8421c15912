#pragma once

// Texts the menu draws from a file or a player (a save's description, a refusal, a key's name) are as long as
// their source makes them; the menu cuts each to the room its place on the virtual screen leaves, measured with
// the fonts it is drawn in. A cut text ends in an ellipsis; control characters are drawn as spaces, so that a
// text never breaks into lines of its own.

#include "O_String.h"

class P_Font;

class X_MenuTextFit
{
public:
    static constexpr const char* kEllipsis = "...";
    // Room every text keeps from the screen's left and right edges.
    static constexpr float kScreenMargin = 8.0f;

    // The room of a text centred at x, and of one whose left end is at x, inside the margins of the virtual screen.
    static float roomCentredAt(float x);
    static float roomRightOf(float x);

    // The text on one line no wider than width in the font and, when given, in the second font too (a line drawn
    // in either): a wider text keeps its longest beginning that fits with the ellipsis, its trailing spaces
    // dropped; nothing fits, only as many dots as do.
    static std::os fitLine(const std::os& text, float width, const P_Font* font, const P_Font* otherFont = nullptr);
    // The text broken at spaces into at most maxLines lines ('\n' between them), each no wider than width; a word
    // wider than a line is broken where the line ends. What the last line cannot hold is cut as fitLine cuts.
    static std::os fitLines(const std::os& text, float width, int maxLines, const P_Font* font);
    // Whether fitLines leaves the whole text: it breaks into at most maxLines lines with nothing cut.
    static bool fitsLines(const std::os& text, float width, int maxLines, const P_Font* font);
};
