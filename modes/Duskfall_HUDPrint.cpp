#include "modes/Duskfall_HUDPrint.h"

#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"

#include "O_Exception.h"
#include "O_String.h"
#include "O_System.h"

#include <string>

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
} // namespace

std::string shortenForHUD(std::string text, std::size_t most)
{
    Quoted name;
    while (text.size() > most && longestQuoted(text, name)) {
        const std::size_t over = text.size() - most;
        const std::size_t kept =
            name.size > over + kEllipsisSize + kNameKept ? name.size - over - kEllipsisSize : kNameKept;
        text.replace(name.from + kept, name.size - kept, kEllipsis);
    }
    if (text.size() <= most) {
        return text;
    }
    if (most <= kEllipsisSize) {
        return std::string(kEllipsis).substr(0, most);
    }
    // A third of the room for the beginning, the rest for the end; each cut after a space where one is near.
    const std::size_t room = most - kEllipsisSize;
    std::size_t head = room / 3;
    const std::size_t headSpace = text.rfind(' ', head - (head > 0 ? 1 : 0));
    if (headSpace != std::string::npos && headSpace + 1 > head / 2) {
        head = headSpace + 1;
    }
    std::size_t tail = text.size() - (room - head);
    const std::size_t tailSpace = text.find(' ', tail);
    if (tailSpace != std::string::npos && tailSpace < tail + (room - head) / 4) {
        tail = tailSpace + 1;
    }
    return text.substr(0, head) + kEllipsis + text.substr(tail);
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
