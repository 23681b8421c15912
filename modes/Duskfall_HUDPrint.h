#pragma once

// Shows a text on the HUD at once, from code outside the HUD, by sending the HUD its print message. The text
// cannot change the message: its double quotes become single quotes, and a text longer than the message's 255
// characters is shortened to them (shortenForHUD; the menu's foot shortens a refusal the same way). A line the message
// system refuses (no HUD yet, say) is reported through the verbose output and otherwise ignored, so that a text never
// ends the game.

#include <cstddef>
#include <functional>
#include <string>

// The longest text the HUD's print message carries: its text argument is read into a buffer of 256 bytes.
inline constexpr std::size_t kHUDTextMost = 255;

// senderName names the caller in the report.
void printOnHUD(const char* text, const char* senderName);

// The text shortened until fits answers true for it, "..." where it was shortened. What a text from the game says is
// wrong stands at its end ("... names \"Xlayer\", which the level lacks"), so the end is kept and what comes before
// it gives way: first the longest names in double quotes, each down to its first 16 characters; then, still too
// long, the middle, between the text's beginning (the file it is about) and its end. A text that fits is returned as
// it is; where not even "..." fits, as much of it as does, or nothing. fits should answer true for any shorter text
// once it does for a longer one, as a width does: each cut is searched for by halving.
std::string shortenToFit(std::string text, const std::function<bool(const std::string&)>& fits);
// The text at most `most` characters long, shortened as shortenToFit shortens it.
std::string shortenForHUD(std::string text, std::size_t most);
