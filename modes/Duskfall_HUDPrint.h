#pragma once

// Shows a text on the HUD at once, from code outside the HUD, by sending the HUD its print message. The text
// cannot change the message: its double quotes become single quotes and it is cut to the message's 255
// characters. A line the message system refuses (no HUD yet, say) is reported through the verbose output and
// otherwise ignored, so that a text never ends the game.

// senderName names the caller in the report.
void printOnHUD(const char* text, const char* senderName);
