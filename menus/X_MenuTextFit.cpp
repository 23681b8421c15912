#include "menus/X_MenuTextFit.h"

#include "P_BitmapInterface.h"
#include "P_Font.h"

#include <algorithm>
#include <string>

namespace {
char textFitShown(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f ? ' ' : c;
}

// Widths of characters as the wider of the fonts draws them, which is what P_Font::measure sums.
class TextFitMeasure
{
public:
    TextFitMeasure(const P_Font* font, const P_Font* otherFont) : m_font(font), m_otherFont(otherFont) {}
    float advance(char c) const
    {
        const auto byte = static_cast<unsigned char>(textFitShown(c));
        int widest = m_font ? m_font->getAdvance(byte) : 0;
        if (m_otherFont) {
            widest = std::max(widest, m_otherFont->getAdvance(byte));
        }
        return static_cast<float>(widest);
    }
    // How many characters from `from` fit into width; the walk stops at the first that does not.
    std::size_t fitting(const std::string& text, std::size_t from, float width) const
    {
        float used = 0.0f;
        std::size_t at = from;
        for (; at < text.size(); ++at) {
            used += advance(text[at]);
            if (used > width) {
                break;
            }
        }
        return at - from;
    }

private:
    const P_Font* m_font;
    const P_Font* m_otherFont;
};

std::string textFitShownPart(const std::string& text, std::size_t from, std::size_t count)
{
    std::string shown = text.substr(from, count);
    std::transform(shown.begin(), shown.end(), shown.begin(), textFitShown);
    return shown;
}

std::string textFitLine(const std::string& text, std::size_t from, float width, const TextFitMeasure& measure)
{
    const std::size_t fits = measure.fitting(text, from, width);
    if (from + fits == text.size()) {
        return textFitShownPart(text, from, fits);
    }
    const std::string ellipsis = X_MenuTextFit::kEllipsis;
    float ellipsisWidth = 0.0f;
    for (char c : ellipsis) {
        ellipsisWidth += measure.advance(c);
    }
    if (ellipsisWidth > width) {
        return ellipsis.substr(0, measure.fitting(ellipsis, 0, width));
    }
    std::string kept = textFitShownPart(text, from, measure.fitting(text, from, width - ellipsisWidth));
    kept.erase(kept.find_last_not_of(' ') + 1);
    return kept + ellipsis;
}

// The lines fitLines breaks the text into; cut says whether the last of them lost the text's end.
std::string textFitLines(const std::string& whole, float width, int maxLines, const TextFitMeasure& measure, bool& cut)
{
    cut = false;
    std::string lines;
    std::size_t from = 0;
    for (int line = 0; line < maxLines; ++line) {
        from = std::min(whole.find_first_not_of(' ', from), whole.size());
        if (line > 0) {
            if (from == whole.size()) {
                break;
            }
            lines += '\n';
        }
        const std::size_t fits = measure.fitting(whole, from, width);
        if (line == maxLines - 1 || from + fits == whole.size() || fits == 0) {
            cut = from + fits < whole.size();
            lines += textFitLine(whole, from, width, measure);
            break;
        }
        // Broken after the last space that fits; a word as wide as the line where the line ends, at least one
        // character a line so that the text always moves on.
        const std::size_t space = whole.rfind(' ', from + fits);
        const std::size_t end = space != std::string::npos && space > from ? space : from + std::max<std::size_t>(fits, 1);
        std::string part = textFitShownPart(whole, from, end - from);
        part.erase(part.find_last_not_of(' ') + 1);
        lines += part;
        from = end;
    }
    if (maxLines <= 0) {
        cut = !whole.empty();
    }
    return lines;
}
} // namespace

float X_MenuTextFit::roomCentredAt(float x)
{
    const float half = std::min(x, P_BitmapInterface::kScreenWidth - x) - kScreenMargin;
    return std::max(2.0f * half, 0.0f);
}

float X_MenuTextFit::roomRightOf(float x)
{
    return std::max(P_BitmapInterface::kScreenWidth - kScreenMargin - x, 0.0f);
}

std::os X_MenuTextFit::fitLine(const std::os& text, float width, const P_Font* font, const P_Font* otherFont)
{
    return textFitLine(text, 0, width, TextFitMeasure(font, otherFont));
}

std::os X_MenuTextFit::fitLines(const std::os& text, float width, int maxLines, const P_Font* font)
{
    bool cut = false;
    return textFitLines(text, width, maxLines, TextFitMeasure(font, nullptr), cut);
}

bool X_MenuTextFit::fitsLines(const std::os& text, float width, int maxLines, const P_Font* font)
{
    bool cut = false;
    (void)textFitLines(text, width, maxLines, TextFitMeasure(font, nullptr), cut);
    return !cut;
}
