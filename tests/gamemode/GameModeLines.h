#pragma once

// Sends a line to the game mode as a level script does: parsed, so the message's check runs, then delivered.

#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_ObjectID.h"

#include <string>

inline void sendToGameMode(const std::string& line, const X_ObjectID& sender)
{
    const X_MessagePointer message(X_Message::parseText(("Duskfall_GameMode->" + line + ";").c_str()));
    X_MessageQueue::send(message.get(), sender);
}
