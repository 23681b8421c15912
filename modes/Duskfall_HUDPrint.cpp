#include "modes/Duskfall_HUDPrint.h"

#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"

#include "O_Exception.h"
#include "O_String.h"
#include "O_System.h"

#include <string>

namespace {
constexpr std::size_t kMaxText = 255;
} // namespace

void printOnHUD(const char* text, const char* senderName)
{
    std::string safe(text ? text : "");
    if (safe.size() > kMaxText) {
        safe.resize(kMaxText);
    }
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
