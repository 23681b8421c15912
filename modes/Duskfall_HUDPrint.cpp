#include "modes/Duskfall_HUDPrint.h"

#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"

#include "O_Exception.h"
#include "O_String.h"
#include "O_System.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace {
constexpr const char* kEllipsis = "...";
constexpr std::size_t kEllipsisSize = 3;
// What a shortened name keeps of its beginning: enough to tell it from another.
constexpr std::size_t kNameKept = 16;

struct Quoted
{
    std::size_t from = 0; // the first character inside the quotes
    std::size_t size = 0;
};

// The longest name in double quotes that can still give way.
bool longestQuoted(const std::string& text, Quoted& longest)
{
    longest = {};
    for (std::size_t open = text.find('"'); open != std::string::npos;) {
        const std::size_t close = text.find('"', open + 1);
        if (close == std::string::npos) {
            break;
        }
        const std::size_t size = close - open - 1;
        if (size > kNameKept + kEllipsisSize && size > longest.size) {
            longest = {open + 1, size};
        }
        open = text.find('"', close + 1);
    }
    return longest.size > 0;
}

// The largest count from low to high for which fitsAt holds, found by halving; none when it does not hold for low.
std::optional<std::size_t> largestFitting(std::size_t low, std::size_t high,
                                          const std::function<bool(std::size_t)>& fitsAt)
{
    if (low > high || !fitsAt(low)) {
        return std::nullopt;
    }
    while (low < high) {
        const std::size_t middle = low + (high - low + 1) / 2;
        if (fitsAt(middle)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

// The text with its middle given up for the ellipsis, room of its characters kept (1 to its size less 4): a third of
// the room for the beginning, the rest for the end; with afterSpaces, each cut moved after a space where one is near,
// which keeps no more characters.
std::string withoutMiddle(const std::string& text, std::size_t room, bool afterSpaces)
{
    std::size_t head = room / 3;
    if (afterSpaces) {
        const std::size_t headSpace = text.rfind(' ', head - (head > 0 ? 1 : 0));
        if (headSpace != std::string::npos && headSpace + 1 > head / 2) {
            head = headSpace + 1;
        }
    }
    std::size_t tail = text.size() - (room - head);
    if (afterSpaces) {
        const std::size_t tailSpace = text.find(' ', tail);
        if (tailSpace != std::string::npos && tailSpace < tail + (room - head) / 4) {
            tail = tailSpace + 1;
        }
    }
    return text.substr(0, head) + kEllipsis + text.substr(tail);
}
} // namespace

std::string shortenToFit(std::string text, const std::function<bool(const std::string&)>& fits)
{
    Quoted name;
    while (!fits(text) && longestQuoted(text, name)) {
        const auto keeping = [&text, &name](std::size_t kept) {
            std::string shortened = text;
            shortened.replace(name.from + kept, name.size - kept, kEllipsis);
            return shortened;
        };
        const std::size_t kept = largestFitting(kNameKept, name.size - kEllipsisSize - 1, [&](std::size_t k) {
                                     return fits(keeping(k));
                                 }).value_or(kNameKept);
        text = keeping(kept);
    }
    if (fits(text)) {
        return text;
    }
    if (text.size() > kEllipsisSize) {
        // The most characters kept around the ellipsis, as cut where they fall; cut after spaces they are no more, but
        // may measure wider in a font, so fewer are tried until the text fits.
        const std::optional<std::size_t> plain =
            largestFitting(1, text.size() - kEllipsisSize - 1,
                           [&](std::size_t room) { return fits(withoutMiddle(text, room, false)); });
        for (std::size_t room = plain.value_or(0); room > 0; --room) {
            std::string shown = withoutMiddle(text, room, true);
            if (fits(shown)) {
                return shown;
            }
        }
    }
    for (std::size_t dots = kEllipsisSize; dots > 0; --dots) {
        std::string shown(kEllipsis, dots);
        if (fits(shown)) {
            return shown;
        }
    }
    return {};
}

std::string shortenForHUD(std::string text, std::size_t most)
{
    return shortenToFit(std::move(text), [most](const std::string& shown) { return shown.size() <= most; });
}

void printOnHUD(const char* text, const char* senderName)
{
    std::string safe = shortenForHUD(text ? text : "", kHUDTextMost);
    for (char& c : safe) {
        if (c == '"') {
            c = '\'';
        }
    }
    const std::string line = "Duskfall_HUDMode->DFHM_PrintDirect( \"" + safe + "\" );";
    try {
        const X_MessagePointer message(X_Message::parseOrReport(line.c_str(), senderName));
        X_MessageQueue::send(message.get(), X_ObjectID());
    } catch (O_Exception* e) {
        Sys.verbose("%s\n", e->getErrorMessage());
    }
}
