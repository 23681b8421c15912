/*
 * Handles three system messages for the mode switch: two toggle an overlay, the third saves a
 * screenshot. The registrations below tie each message class to its handler, and the handlers read
 * nothing from the message itself. A toggle picks its step from the overlay's own status, so no
 * separate on/off flag has to be kept in step with it. Nothing here takes an overlay from fading
 * out back to hidden; until its status changes elsewhere, further toggles do nothing.
 */
#include "modes/Duskfall_ModeSwitch.h"

#include "messages/X_MessageReceiver.h"
#include "modes/Duskfall_ConsoleModeInterface.h"
#include "modes/Duskfall_StatisticsModeInterface.h"
#include "modes/X_OverlaidModeBase.h"
#include "modes/X_SystemMessage.h"

#include "modes/X_VideoInterface.h"

X_REGISTER_MESSAGE_RECEIVER(Duskfall_ModeSwitch, Duskfall_SystemMessage_ConsoleModeToggle,
                            &Duskfall_ModeSwitch::onConsoleModeToggle, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_ModeSwitch, Duskfall_SystemMessage_StatisticsModeToggle,
                            &Duskfall_ModeSwitch::onStatisticsModeToggle, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_ModeSwitch, Duskfall_SystemMessage_SaveScreenShot,
                            &Duskfall_ModeSwitch::onSaveScreenShot, nullptr);

// The console cycles through hidden, shown with the input focus and its command line, shown without either, and
// fading out; a toggle during the fade-out is ignored.
void Duskfall_ModeSwitch::onConsoleModeToggle(const Duskfall_SystemMessage_ConsoleModeToggle&)
{
    // The owning pointer can be empty, and then the toggle is dropped.
    if (!m_console.mode) {
        return;
    }
    X_OverlaidModeBase* console = m_console.mode->getMode();
    switch (console->getStatus()) {
    case X_OverlaidModeBase::kHidden:
        showOverlay(console, true, true);
        console->setStatus(X_OverlaidModeBase::kShownWithFocus);
        console->startFadeIn();
        m_console.mode->setCommandLineVisible(true);
        break;
    case X_OverlaidModeBase::kShownWithFocus:
        // Called at this step and not at the next, which therefore only starts the fade-out.
        hideOverlay(console);
        console->setStatus(X_OverlaidModeBase::kShownWithoutFocus);
        m_console.mode->setCommandLineVisible(false);
        break;
    case X_OverlaidModeBase::kShownWithoutFocus:
        console->startFadeOut();
        console->setStatus(X_OverlaidModeBase::kFadingOut);
        break;
    default:
        break;
    }
}

// Has no focus step, unlike the console: from hidden, one toggle shows the overlay, a second
// starts its fade-out, and a third during the fade falls to the default case.
void Duskfall_ModeSwitch::onStatisticsModeToggle(const Duskfall_SystemMessage_StatisticsModeToggle&)
{
    if (!m_statistics.mode) {
        return;
    }
    X_OverlaidModeBase* statistics = m_statistics.mode->getMode();
    switch (statistics->getStatus()) {
    case X_OverlaidModeBase::kHidden:
        showOverlay(statistics, false, false);
        statistics->setStatus(X_OverlaidModeBase::kShownWithoutFocus);
        statistics->startFadeIn();
        break;
    case X_OverlaidModeBase::kShownWithoutFocus:
        hideOverlay(statistics);
        statistics->startFadeOut();
        statistics->setStatus(X_OverlaidModeBase::kFadingOut);
        break;
    default:
        break;
    }
}

void Duskfall_ModeSwitch::onSaveScreenShot(const Duskfall_SystemMessage_SaveScreenShot&)
{
    // Without a renderer the request is dropped, not kept for later.
    if (X_VideoInterface* renderer = getRenderer()) {
        renderer->saveScreenShot();
    }
}
