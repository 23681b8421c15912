/*
 * Runs the full-screen modes and the overlays above them, one frame at a time. requestMode starts
 * a fade-out of the current mode, update steps it, and the render that follows the last step swaps
 * the modes, after which update fades the new one in. Input belongs to one holder at a time: the
 * topmost overlay shown with focus, or the current mode when there is none. m_focusStack records
 * the overlays for that purpose, while updating and drawing go through the overlay list. Within a
 * frame, update has to come before render.
 */
#include "modes/X_ModeSwitch.h"

#include "control/X_InputSystem.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"
#include "modes/X_BasicModeBase.h"
#include "modes/X_GameModeBase.h"
#include "modes/X_OverlaidModeBase.h"
#include "modes/X_VideoInterface.h"

#include "O_ProcessTimes.h"
#include "O_Profile.h"
#include "O_System.h"
#include "S_Listener.h"

#include <algorithm>

X_ModeSwitch::X_ModeSwitch(X_VideoInterface* renderer, HINSTANCE instance, HWND window, QuitHandler* quitHandler)
{
    reset();
    init(renderer, instance, window, quitHandler);
}

X_ModeSwitch::~X_ModeSwitch()
{
    deinit();
}

void X_ModeSwitch::init(X_VideoInterface* renderer, HINSTANCE, HWND, QuitHandler* quitHandler)
{
    // Frees the ID of an earlier init. It must come before the assignments, because the reset
    // inside it clears the same fields.
    deinit();
    m_quitHandler = quitHandler;
    m_renderer = renderer;
    m_initialised = true;
    auto& pool = X_ObjectIDImplementation<X_ModeSwitch>::instance();
    m_objectID = pool.allocateID(this);
    pool.setName(m_objectID.getObjectNumber(), "X_ModeSwitch");
}

void X_ModeSwitch::deinit()
{
    if (m_initialised) {
        X_ObjectIDImplementation<X_ModeSwitch>::instance().freeID(m_objectID);
        reset();
    }
}

void X_ModeSwitch::reset()
{
    m_initialised = false;
    m_quitHandler = nullptr;
    m_renderer = nullptr;
    m_transitionState = kTransitionNone;
    m_transitionElapsed = 0.0f;
    m_transitionDuration = 1.0f;
    m_currentMode = nullptr;
    m_nextMode = nullptr;
    m_focusStack.clear();
    m_currentModeName.clear();
    m_previousModeName.clear();
    m_pendingMode = nullptr;
    m_backgroundFlag = false;
    m_framesRendered = 0;
    m_objectID.invalidate();
}

void X_ModeSwitch::setCurrentMode(X_BasicModeBase* mode)
{
    m_currentMode = mode;
}

void X_ModeSwitch::startTransition(int state, float duration)
{
    m_transitionState = state;
    m_transitionElapsed = 0.0f;
    m_transitionDuration = duration;
}

float X_ModeSwitch::advanceTransition(float dt)
{
    // t is taken before dt is added, so the first step after a start still gives 0. With a length
    // of 1 and frames of 0.5, the steps are 0, 0.5 and 1.
    const float t = X_ModeBase::fadeParameter(m_transitionElapsed, m_transitionDuration);
    m_transitionElapsed += dt;
    return t;
}

void X_ModeSwitch::requestMode(const std::os& name)
{
    // A request made during a fade-out or before the swap is dropped, not queued. One made during
    // a fade-in is accepted and replaces that fade.
    if (m_pendingMode || m_transitionState == kTransitionFadingOut) {
        return;
    }
    X_BasicModeBase* const target = findBasicMode(name);
    if (!target) {
        return;
    }
    const std::os requested = name; // the name may be the previous mode name, which changes below
    m_previousModeName = m_currentModeName;
    m_currentModeName = requested;
    if (m_currentMode) {
        if (target == m_currentMode) {
            return;
        }
        m_nextMode = target;
        startTransition(kTransitionFadingOut, m_currentMode->getFadeOutTime());
        // Both modes hear of the fade at once, at t = 0, instead of at the next update.
        m_currentMode->fadeOut(0.0f);
        m_nextMode->onNextModeFade(0.0f);
    } else {
        // With no current mode there is nothing to fade out, so the target takes over at once and
        // just fades in. onActivated is not called on this path.
        setCurrentMode(target);
        Sys.verbose("Mode switch: %s is the current mode\n", m_currentModeName.c_str());
        activateMode(m_currentMode);
        startTransition(kTransitionFadingIn, m_currentMode->getFadeInTime());
        m_currentMode->fadeIn(0.0f);
    }
}

void X_ModeSwitch::update(const X_TimeUpdate& frame, float rawFrameTime)
{
    const float dt = frame.getDelta();
    // Input runs on the raw frame time, while fades, overlays and modes use the frame's delta.
    X_InputSystem::update(rawFrameTime);
    S_Listener::update();
    {
        O_Profile profile("Modes");
        if (m_transitionState == kTransitionFadingOut) {
            const float t = advanceTransition(dt);
            m_currentMode->fadeOut(t);
            m_nextMode->onNextModeFade(t);
            if (t == 1.0f) {
                // The swap itself waits for the end of render, so the old mode is still current
                // here. The fade-in branch steps m_currentMode, so a render has to run before the
                // next update or the old mode would be faded in.
                m_pendingMode = m_nextMode;
                startTransition(kTransitionFadingIn, m_nextMode->getFadeInTime());
            }
        } else if (m_transitionState == kTransitionFadingIn) {
            const float t = advanceTransition(dt);
            m_currentMode->fadeIn(t);
            if (t == 1.0f) {
                m_transitionState = kTransitionDone;
            }
        }
    }
    {
        O_Profile profile("Overlaid modes");
        for (unsigned i = 0; i < getOverlayCount(); ++i) {
            X_OverlaidModeBase* overlay = getOverlay(i);
            if (overlay && overlay->isShown()) {
                overlay->update(dt);
            }
        }
    }
    bool currentUpdated = false;
    bool currentIsBackgroundMode = false;
    for (unsigned i = 0; i < getBackgroundModeCount(); ++i) {
        X_GameModeBase* mode = getBackgroundMode(i);
        if (!mode) {
            continue;
        }
        const bool isCurrent = mode == m_currentMode;
        currentIsBackgroundMode = currentIsBackgroundMode || isCurrent;
        // The current mode is updated in this loop even if it does not ask for background updates.
        // currentUpdated then keeps it from getting a second update below.
        if (!isCurrent && !mode->isUpdatedInBackground()) {
            continue;
        }
        mode->update(dt);
        currentUpdated = currentUpdated || isCurrent;
    }
    // Stored while the old mode is still current: switchToPendingMode reads it after the swap to
    // tell the new mode what came before it.
    m_backgroundFlag = currentIsBackgroundMode;
    {
        O_Profile profile("Modes");
        if (m_currentMode && !currentUpdated) {
            m_currentMode->update(dt);
        }
        // Unlike the update loop above, this one steps the overlays that are not shown as well.
        for (unsigned i = 0; i < getOverlayCount(); ++i) {
            if (X_OverlaidModeBase* overlay = getOverlay(i)) {
                overlay->stepFade(dt, frame.getTime());
            }
        }
    }
}

void X_ModeSwitch::render()
{
    {
        O_Profile frameProfile("Modeswitch render");
        {
            O_Profile profile("Rendering");
            m_renderer->beginScene();
        }
        if (m_currentMode) {
            m_currentMode->render();
        }
        // Overlays are drawn over the mode in list order; their place in the focus stack has no
        // influence on it.
        for (unsigned i = 0; i < getOverlayCount(); ++i) {
            X_OverlaidModeBase* overlay = getOverlay(i);
            if (overlay && overlay->isShown()) {
                overlay->render();
            }
        }
        {
            O_Profile profile("Rendering");
            m_renderer->endScene();
        }
    }
    if (++m_framesRendered == 1) {
        // The time first: whoever waits for the frame's line has the time already.
        O_ProcessTimes::report("first frame drawn");
        Sys.verbose("Mode switch: first frame drawn in %s\n", m_currentModeName.c_str());
    }
    // Done after endScene because the switch renders whole frames of its own, which must not start
    // inside an open scene.
    if (m_pendingMode) {
        switchToPendingMode();
    }
}

void X_ModeSwitch::switchToPendingMode()
{
    X_BasicModeBase* const pending = m_pendingMode;
    m_pendingMode = nullptr; // first, so that the two frames below do not switch again
    // Both frames still show the old mode at the end of its fade-out, since m_currentMode changes
    // further down.
    render();
    render();
    O_Profile profile("Modes");
    // Must come before setCurrentMode: deactivateMode releases the input only if the mode is the
    // input focus, and without a focus overlay that is whatever m_currentMode points to.
    deactivateMode(m_currentMode);
    if (!m_currentMode->leave()) {
        // requestMode stored the name of the mode now leaving here, so clearing it removes the way
        // back.
        m_previousModeName.clear();
    }
    setCurrentMode(pending);
    Sys.verbose("Mode switch: %s is the current mode\n", m_currentModeName.c_str());
    m_nextMode = nullptr;
    activateMode(m_currentMode);
    m_currentMode->onActivated(m_backgroundFlag);
}

// Expects an overlay that is not on the stack yet, since removeOverlay takes out a single entry.
// takeFocus counts only together with onTop; in the other cases the input stays where it is.
void X_ModeSwitch::showOverlay(X_OverlaidModeBase* overlay, bool takeFocus, bool onTop)
{
    overlay->activate();
    if (onTop && takeFocus) {
        // The old holder lets go before the new one acquires, so two modes do not hold the input
        // together.
        if (X_ModeBase* focus = getInputFocus()) {
            focus->releaseInput();
        }
        m_focusStack.push_back(overlay);
        overlay->acquireInput();
        overlay->setStatus(X_OverlaidModeBase::kShownWithFocus);
        return;
    }
    if (getFocusOverlay() && !onTop) {
        // Goes in just below the top entry: adding C to A, B gives A, C, B. A focus overlay exists
        // here, so the stack is not empty and end() - 1 is valid.
        m_focusStack.insert(m_focusStack.end() - 1, overlay);
    } else {
        m_focusStack.push_back(overlay);
    }
    overlay->setStatus(X_OverlaidModeBase::kShownWithoutFocus);
}

void X_ModeSwitch::hideOverlay(X_OverlaidModeBase* overlay)
{
    // Has to be asked before the removal, because getFocusOverlay searches the stack.
    const bool hadFocus = overlay == getFocusOverlay();
    // The overlay itself leaves the stack: overlays shown without focus may sit above the focus holder.
    removeOverlay(overlay);
    if (hadFocus) {
        overlay->releaseInput();
        // Looks for the next holder from the top down and drops the entries without focus on the
        // way. With A focused, B unfocused and C focused, hiding C pops B and gives the input to
        // A. B only loses its stack entry; its status is not changed here.
        while (!m_focusStack.empty()) {
            X_OverlaidModeBase* top = m_focusStack.back();
            if (top->getStatus() == X_OverlaidModeBase::kShownWithFocus) {
                top->acquireInput();
                break;
            }
            m_focusStack.pop_back();
        }
        if (m_focusStack.empty() && m_currentMode) {
            m_currentMode->acquireInput();
        }
    }
    overlay->deactivate();
}

X_OverlaidModeBase* X_ModeSwitch::getFocusOverlay() const
{
    // Searches from the top, so of several overlays with focus status the one shown last wins,
    // even with unfocused ones above it.
    const auto found = std::find_if(m_focusStack.rbegin(), m_focusStack.rend(), [](const X_OverlaidModeBase* o) {
        return o->getStatus() == X_OverlaidModeBase::kShownWithFocus;
    });
    return found == m_focusStack.rend() ? nullptr : *found;
}

X_ModeBase* X_ModeSwitch::getInputFocus() const
{
    if (X_OverlaidModeBase* overlay = getFocusOverlay()) {
        return overlay;
    }
    return m_currentMode;
}

void X_ModeSwitch::activateMode(X_ModeBase* mode)
{
    mode->activate();
    // While an overlay has the focus, the mode starts without input; hideOverlay hands it over
    // once no focus overlay is left.
    if (!getFocusOverlay()) {
        mode->acquireInput();
    }
}

void X_ModeSwitch::deactivateMode(X_ModeBase* mode)
{
    if (mode == getInputFocus()) {
        mode->releaseInput();
    }
    mode->deactivate();
}

void X_ModeSwitch::activateAll()
{
    for (unsigned i = 0; i < getOverlayCount(); ++i) {
        X_OverlaidModeBase* overlay = getOverlay(i);
        if (overlay && overlay->isShown()) {
            overlay->activate();
        }
    }
    if (m_currentMode) {
        m_currentMode->activate();
    }
    // Comes after all the activations and gives the input to the one holder; deactivateAll goes
    // the other way and releases it first.
    if (X_ModeBase* focus = getInputFocus()) {
        focus->acquireInput();
    }
}

void X_ModeSwitch::deactivateAll()
{
    if (X_ModeBase* focus = getInputFocus()) {
        focus->releaseInput();
    }
    for (unsigned i = 0; i < getOverlayCount(); ++i) {
        X_OverlaidModeBase* overlay = getOverlay(i);
        if (overlay && overlay->isShown()) {
            overlay->deactivate();
        }
    }
    if (m_currentMode) {
        m_currentMode->deactivate();
    }
}

// Only compares and clears the pointers; the mode itself is not called, and no other mode takes
// its place.
void X_ModeSwitch::forgetMode(X_BasicModeBase* mode)
{
    if (m_currentMode == mode) {
        m_currentMode = nullptr;
    }
    if (m_nextMode == mode) {
        m_nextMode = nullptr;
    }
    if (m_pendingMode == mode) {
        m_pendingMode = nullptr;
    }
}

void X_ModeSwitch::removeOverlay(X_OverlaidModeBase* overlay)
{
    const auto found = std::find(m_focusStack.begin(), m_focusStack.end(), overlay);
    // Not finding the overlay is normal: hideOverlay may have popped it earlier while looking for
    // the next focus holder.
    if (found != m_focusStack.end()) {
        m_focusStack.erase(found);
    }
}
