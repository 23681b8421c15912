/*
 * Checks a key against three fixed codes, each tied to its own command-line option, and sends at
 * most one message per key. The target is read through a pointer at the moment of sending, so the
 * identity it points to must outlive its use here.
 */
#include "modes/Duskfall_GlobalInputHandler.h"

#include "messages/X_MessageQueue.h"
#include "messages/X_ObjectID.h"
#include "modes/X_SystemMessage.h"
#include "settings/DuskfallCommandLine.h"

namespace {
void sendTo(X_Message& message, X_ObjectID target)
{
    message.setReceiver(target);
    X_MessageQueue::send(&message, X_ObjectID());
}
} // namespace

Duskfall_GlobalInputHandler::Duskfall_GlobalInputHandler(const X_ObjectID* target)
{
    setTarget(target);
}

Duskfall_GlobalInputHandler::~Duskfall_GlobalInputHandler()
{
    clearTarget();
}

void Duskfall_GlobalInputHandler::setTarget(const X_ObjectID* target)
{
    clearTarget();
    m_targetSet = true;
    m_target = target;
}

void Duskfall_GlobalInputHandler::clearTarget()
{
    if (m_targetSet) {
        m_targetSet = false;
        m_target = nullptr;
    }
}

bool Duskfall_GlobalInputHandler::handleKey(int virtualKey, int)
{
    // The pointer is tested rather than hasTarget(), which is also true after setTarget(nullptr).
    if (!m_target) {
        return false;
    }
    // With the option off, the key falls through to the final false, so the caller can treat it as
    // an ordinary key.
    if (virtualKey == kConsoleKey && DuskfallCommandLine::isDeveloper()) {
        Duskfall_SystemMessage_ConsoleModeToggle message;
        sendTo(message, *m_target);
        return true;
    }
    if (virtualKey == kStatisticsKey && DuskfallCommandLine::isDeveloperKeys()) {
        Duskfall_SystemMessage_StatisticsModeToggle message;
        sendTo(message, *m_target);
        return true;
    }
    if (virtualKey == kScreenShotKey && DuskfallCommandLine::isScreenshot()) {
        Duskfall_SystemMessage_SaveScreenShot message;
        sendTo(message, *m_target);
        return true;
    }
    return false;
}
