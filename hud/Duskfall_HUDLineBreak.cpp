// The print and tip lines of the HUD take texts from outside the content (a refused save's reason, a level's
// messages) as long as their source makes them: a text wider than the screen goes on over several lines of its area.

#include "hud/Duskfall_HUDDisplays.h"

#include "P_BitmapInterface.h"
#include "P_Text.h"

#include <algorithm>
#include <string>

namespace {
// Room a line keeps from the screen's right edge.
constexpr float kScreenMargin = 8.0f;
constexpr const char* kEllipsis = "...";

// How many characters of text from `from` fit into width in the line's font. A longer part is never narrower, so
// the count is searched by halves.
std::size_t charactersFitting(const P_Text& line, const std::string& text, std::size_t from, float width)
{
    std::size_t fits = 0;
    std::size_t over = text.size() - from + 1;
    while (over - fits > 1) {
        const std::size_t middle = fits + (over - fits) / 2;
        (line.getViewportSize(text.substr(from, middle).c_str()).x <= width ? fits : over) = middle;
    }
    return fits;
}
} // namespace

std::vector<std::os> Duskfall_HUDDisplays::breakIntoLines(const char* text, bool toTipArea) const
{
    const Area& area = toTipArea ? tip : print;
    std::vector<std::os> lines;
    if (area.lines.empty()) {
        return lines;
    }
    const P_Text& measure = area.lines.front()->getEngineText();
    const float width = P_BitmapInterface::kScreenWidth - kScreenMargin - area.lines.front()->getX();
    const std::string whole = text ? text : "";
    std::size_t from = 0;
    while (lines.size() < area.lines.size()) {
        const std::size_t fits = charactersFitting(measure, whole, from, width);
        if (from + fits == whole.size()) {
            lines.push_back(whole.substr(from));
            break;
        }
        if (lines.size() + 1 == area.lines.size()) {
            // The area's last line: what fits with the ellipsis, without the spaces before it.
            const float ellipsis = measure.getViewportSize(kEllipsis).x;
            std::string kept = whole.substr(from, charactersFitting(measure, whole, from, width - ellipsis));
            kept.erase(kept.find_last_not_of(' ') + 1);
            lines.push_back(kept + kEllipsis);
            break;
        }
        // After the last space that fits; a word as wide as the line where the line ends.
        const std::size_t space = whole.rfind(' ', from + fits);
        const std::size_t end =
            space != std::string::npos && space > from ? space : from + std::max<std::size_t>(fits, 1);
        lines.push_back(whole.substr(from, end - from));
        from = whole.find_first_not_of(' ', end);
        if (from == std::string::npos) {
            break;
        }
    }
    return lines;
}
