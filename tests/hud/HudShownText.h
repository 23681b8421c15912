#pragma once

// What the HUD's texts show, read as a player reads the screen.

#include "hud/Duskfall_HUDDisplays.h"

#include <algorithm>
#include <string>
#include <vector>

// The texts an area of lines shows, top to bottom: the oldest first.
inline std::vector<std::string> hudShownLines(const Duskfall_HUDDisplays::Area& area)
{
    std::vector<const Duskfall_HUDText*> shown;
    for (const auto& line : area.lines) {
        if (line->getTimer().isActive()) {
            shown.push_back(line.get());
        }
    }
    std::sort(shown.begin(), shown.end(),
              [](const Duskfall_HUDText* a, const Duskfall_HUDText* b) { return a->getCurrentY() < b->getCurrentY(); });
    std::vector<std::string> texts;
    for (const Duskfall_HUDText* line : shown) {
        texts.emplace_back(line->getText().c_str());
    }
    return texts;
}

// The text a display shows and keeps showing; empty while it is out of sight or fading out.
inline std::string hudShownText(const Duskfall_HUDText& text)
{
    const bool shown = text.getTimer().isActive() && !text.getTimer().isFadingOut();
    return shown ? std::string(text.getText().c_str()) : std::string();
}
