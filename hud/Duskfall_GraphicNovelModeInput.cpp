// The graphic novel's indicator buttons as the player works them: button states and hover each frame, the
// tooltip, and mouse, keys and controls mapped onto presses and releases. A button acts when it is released
// after having been pressed.

#include "hud/Duskfall_GraphicNovelButton.h"
#include "hud/Duskfall_GraphicNovelMode.h"
#include "hud/Duskfall_GraphicNovelPage.h"

#include "control/X_InputDeviceMouse.h"
#include "control/X_InputSystem.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"

#include "P_Text.h"

namespace {
// Controls of the binding table the mode reads.
constexpr int kNovelForwardControl = Duskfall_ControlBindings::kMove;
constexpr int kNovelSidewaysControl = Duskfall_ControlBindings::kStrafe;
constexpr int kNovelUseControl = Duskfall_ControlBindings::kUse;
constexpr int kNovelPauseControl = Duskfall_ControlBindings::kPause;

// handleMouse passes releaseButton whatever m_mousePressed holds, kNoButton included, so the range
// is tested in the button methods and not by their callers.
bool isButtonIndex(int button)
{
    return button >= 0 && button < Duskfall_GraphicNovelMode::kButtonCount;
}
} // namespace

// Takes one snapshot per call, so the handlers judge the same state. Escape, space and F1 are read
// as fixed scan codes, while use, the two axes and pause go through the control bindings.
Duskfall_GraphicNovelMode::Input Duskfall_GraphicNovelMode::readInput() const
{
    Input input;
    X_InputSystem* keys = getInputSystem();
    // With no active, enabled input system the result is Input just as its own initialisers leave
    // it.
    if (!keys || !keys->isActive() || !X_InputSystem::isEnabled()) {
        return input;
    }
    // A missing mouse leaves the mouse fields at their initial values, and the keyboard and
    // bindings below are still read.
    if (const X_InputDeviceMouse* mouse = X_InputSystem::getMouse()) {
        input.mouseDown = mouse->isButtonDown(0);
        mouse->getCursorDelta(input.cursorDeltaX, input.cursorDeltaY);
    }
    input.escape = keys->isKeyDown(kScanEscape);
    input.space = keys->isKeyDown(kScanSpace);
    input.f1 = keys->isKeyDown(kScanF1);
    input.use = m_controls.isDown(kNovelUseControl);
    input.sideways = m_controls.getAxis(kNovelSidewaysControl);
    input.forward = m_controls.getAxis(kNovelForwardControl);
    // Pause is taken as a press event. The other fields are held states, from which handleMouse
    // and handleKeys work out press and release by remembering the button they pressed last.
    input.pausePressed = m_controls.wasPressed(kNovelPauseControl);
    return input;
}

// Starts a press without carrying out the button's action, which waits for activateButton. A
// disabled button does nothing at all.
void Duskfall_GraphicNovelMode::pressButton(int button)
{
    if (!isButtonIndex(button)) {
        return;
    }
    Duskfall_GraphicNovelButton& b = *m_buttons[static_cast<std::size_t>(button)];
    if (!b.isEnabled()) {
        return;
    }
    const std::ov<X_Message*>* messages = nullptr;
    // The look decides the outcome. An active button becomes selected and sends the active
    // messages; an inactive one keeps its look and sends the other set, so activateButton will
    // later turn it away. A button already selected matches neither case and sends nothing a
    // second time.
    if (b.getLook() == Duskfall_GraphicNovelButton::kLookActive) {
        b.setLook(Duskfall_GraphicNovelButton::kLookSelected);
        b.setPressed(true);
        messages = &m_onSelectActive;
    } else if (b.getLook() == Duskfall_GraphicNovelButton::kLookInactive) {
        messages = &m_onSelectInactive;
    }
    if (messages) {
        for (X_Message* message : *messages) {
            X_MessageQueue::send(message, *getObjectID());
        }
    }
}

// Cancels a press without acting on it, as when the cursor is dragged off a button. Clearing the
// pressed flag lets updateButtonStates set the active state again on its next run.
void Duskfall_GraphicNovelMode::releaseButton(int button)
{
    if (!isButtonIndex(button)) {
        return;
    }
    Duskfall_GraphicNovelButton& b = *m_buttons[static_cast<std::size_t>(button)];
    if (b.isEnabled()) {
        b.setLook(Duskfall_GraphicNovelButton::kLookActive);
        b.setPressed(false);
    }
}

void Duskfall_GraphicNovelMode::activateButton(int button)
{
    if (!isButtonIndex(button)) {
        return;
    }
    Duskfall_GraphicNovelButton& b = *m_buttons[static_cast<std::size_t>(button)];
    // The selected look is the proof that pressButton accepted the press, so letting go of an
    // inactive button ends here.
    if (!b.isEnabled() || b.getLook() != Duskfall_GraphicNovelButton::kLookSelected) {
        return;
    }
    releaseAll();
    // The end state puts the page's clock past its animation and fade, so a page reached by
    // browsing appears finished and does not start to play.
    const auto moveTo = [this](int page) {
        // A search that finds nothing keeps the current page.
        if (page >= 0) {
            m_currentPage = page;
            getPage(page).setEndState();
        }
    };
    switch (button) {
    case kNextNote:
        moveTo(findPage(+1, false));
        break;
    case kPreviousNote:
        moveTo(findPage(-1, false));
        break;
    case kNextChapter:
        moveTo(findPage(+1, true));
        break;
    case kPreviousChapter:
        moveTo(findPage(-1, true));
        break;
    case kPlay: {
        // The order matters: restart sends the start messages and sets the clock to 0, then an
        // advance of 0 seconds writes the opening alpha values without moving the clock.
        // isAnimating is false for a page that is not loaded, so such a page does not enter the
        // playing state.
        Duskfall_GraphicNovelPage& page = getPage(m_currentPage);
        page.restart();
        page.advance(0.0f, m_modeFade);
        m_playing = page.isAnimating();
        break;
    }
    case kStop:
        // Stopping makes each found page available, not just the one that was playing. The current
        // page then jumps to its end state, after which its isAnimating is false.
        for (const auto& page : m_pages) {
            if (page->isFound()) {
                page->setAvailable(true);
            }
        }
        getPage(m_currentPage).setEndState();
        hidePause();
        break;
    default:
        exitToGame();
        break;
    }
    // While this flag is set, updateButtonStates neither refreshes the button's active state nor
    // tests it for hover.
    b.setPressed(false);
}

void Duskfall_GraphicNovelMode::updateButtonStates()
{
    // While a page plays, Stop is the one enabled button; otherwise all the others are enabled and
    // Stop is not.
    for (int i = 0; i < kButtonCount; ++i) {
        m_buttons[static_cast<std::size_t>(i)]->setEnabled(m_playing ? i == kStop : i != kStop);
    }
    // Indexed by button number below, so the entries must stay in the order of the button
    // constants.
    const bool active[kButtonCount] = {
        findPage(+1, false) >= 0,
        findPage(-1, false) >= 0,
        findPage(+1, true) >= 0,
        findPage(-1, true) >= 0,
        !m_playing,
        m_playing,
        true,
    };
    bool anySelected = false;
    for (int i = 0; i < kButtonCount; ++i) {
        Duskfall_GraphicNovelButton& b = *m_buttons[static_cast<std::size_t>(i)];
        // A pressed button is left alone, or the selected look that activateButton waits for could
        // be lost between press and release.
        if (b.isEnabled() && !b.isPressed()) {
            b.setActive(active[i]);
        }
        anySelected = anySelected || (b.isEnabled() && b.getLook() == Duskfall_GraphicNovelButton::kLookSelected);
    }
    // While a button is selected, m_hovered and the tooltip state stay as they were.
    if (anySelected) {
        return;
    }
    const int remembered = m_hovered;
    m_hovered = kNoButton;
    for (int i = 0; i < kButtonCount; ++i) {
        Duskfall_GraphicNovelButton& b = *m_buttons[static_cast<std::size_t>(i)];
        if (b.isEnabled() && !b.isPressed() && b.hover(m_cursorX, m_cursorY)) {
            m_hovered = i;
            // Moving straight from one button to another restarts the delay and hides the old
            // text. Staying on the same button lets the timer run on.
            if (m_hovered != remembered) {
                m_toolTipTimer = 0.0f;
                m_toolTipText->enable(false);
                m_toolTipShownText.clear();
            }
        }
    }
}

bool Duskfall_GraphicNovelMode::isToolTipShown() const
{
    return m_toolTipText->isEnabled();
}

// Relies on updateButtonStates for m_hovered. With a delay of 0.5 s and frames of 0.2 s, the timer
// reads 0.2, 0.4 and 0.6, so the text appears on the third frame.
void Duskfall_GraphicNovelMode::updateToolTip(float frameTime)
{
    if (m_hovered == kNoButton) {
        m_toolTipTimer = 0.0f;
        m_toolTipText->enable(false);
        m_toolTipShownText.clear();
        return;
    }
    m_toolTipTimer += frameTime;
    // Testing isEnabled makes the text print once per showing and not on each later frame.
    if (m_toolTipTimer > m_toolTipDelay && !m_toolTipText->isEnabled()) {
        m_toolTipShownText = m_buttons[static_cast<std::size_t>(m_hovered)]->getToolTip();
        m_toolTipText->print(m_toolTipShownText.c_str());
        m_toolTipText->enable(true);
    }
}

// A guard turns true once its control has been seen at rest and stays true here. Until then
// handleKeys ignores that control, so a key already held down when its guard is false must be let
// go before it counts.
void Duskfall_GraphicNovelMode::updateGuards(const Input& input)
{
    // The order must match the Guard constants that handleKeys uses as indices.
    const bool atRest[kGuardCount] = {
        !input.use, input.sideways == 0.0f, input.forward == 0.0f, !input.f1, !input.escape, !input.space,
    };
    for (int i = 0; i < kGuardCount; ++i) {
        m_guards[static_cast<std::size_t>(i)] = m_guards[static_cast<std::size_t>(i)] || atRest[i];
    }
}

void Duskfall_GraphicNovelMode::handleMouse(const Input& input)
{
    // Releasing over the pressed button is what acts. Clearing m_mousePressed makes it equal to
    // the empty candidate below, so the button is not released a second time.
    if (!input.mouseDown && m_mousePressed != kNoButton &&
        m_buttons[static_cast<std::size_t>(m_mousePressed)]->isInside(m_cursorX, m_cursorY)) {
        activateButton(m_mousePressed);
        m_mousePressed = kNoButton;
    }
    // While the button is up there is no candidate, so a click released outside only releases.
    int candidate = kNoButton;
    // The loop runs on after a hit, so where button areas overlap the highest index wins.
    for (int i = 0; input.mouseDown && i < kButtonCount; ++i) {
        if (m_buttons[static_cast<std::size_t>(i)]->isInside(m_cursorX, m_cursorY)) {
            candidate = i;
        }
    }
    // Holding the mouse still on a button presses it once, not once per frame.
    if (candidate == m_mousePressed) {
        return;
    }
    // Dragging from button 1 to button 2 with the mouse held cancels 1 without acting and presses
    // 2.
    releaseButton(m_mousePressed);
    if (candidate != kNoButton) {
        pressButton(candidate);
    }
    m_mousePressed = candidate;
}

// Works through four groups in turn: use and space, sideways, forward, then exit. k is the button
// held by the keys and carries over between frames in m_keyPressed; q and o collect the button to
// press next.
void Duskfall_GraphicNovelMode::handleKeys(const Input& input)
{
    const auto guard = [this](Guard g) { return m_guards[static_cast<std::size_t>(g)]; };
    int& k = m_keyPressed;
    int q = kNoButton;
    const bool escape = guard(kGuardEscape) && input.escape;
    const bool f1 = guard(kGuardF1) && input.f1;
    // While a page plays, Escape and F1 stand for Stop and are counted in the first group;
    // otherwise they stand for leaving the mode.
    const bool escapeIdle = escape && !m_playing;
    const bool f1Idle = f1 && !m_playing;
    const auto activate = [this, &k](int button) {
        activateButton(button);
        k = kNoButton;
    };

    if (guard(kGuardSpace) && guard(kGuardUse)) {
        const int target = m_buttons[kPlay]->isEnabled() ? kPlay : kStop;
        const bool held = input.use || input.space || (escape && m_playing) || (f1 && m_playing);
        if (k != target) {
            if (held) {
                q = target;
            }
        } else if (!held) {
            activate(k);
        }
        // Pressed at once, since the return further down may skip the common press at the end.
        // Afterwards q equals k, so the same button is not pressed again there.
        if (q != k && q != kNoButton) {
            pressButton(q);
            k = q;
        }
    }
    if (guard(kGuardSideways)) {
        const float s = input.sideways;
        // Any tilt starts a press, but it lasts only at full deflection. At 0.5 one frame presses
        // the button and the next activates it, because 0.5 is below 1.0.
        if (k == kPreviousNote) {
            if (s < 1.0f) {
                activate(kPreviousNote);
            }
        } else if (s > 0.0f) {
            q = kPreviousNote;
        }
        if (k != kNextNote) {
            if (s < 0.0f) {
                q = kNextNote;
            }
        } else if (s > -1.0f) {
            activate(kNextNote);
        }
    }
    // Later groups overwrite earlier ones: forward wins over sideways, and exit wins over both.
    int o = q;
    if (guard(kGuardForward)) {
        const float f = input.forward;
        if (k == kPreviousChapter) {
            if (f < 1.0f) {
                activate(kPreviousChapter);
            }
        } else if (f > 0.0f) {
            o = kPreviousChapter;
        }
        if (k == kNextChapter) {
            if (f > -1.0f) {
                activate(kNextChapter);
            }
        } else if (f < 0.0f) {
            o = kNextChapter;
        }
    }
    // Until both guards are set, the button collected from the axes is not pressed, although
    // releases above have already been handled.
    if (!guard(kGuardF1) || !guard(kGuardEscape)) {
        return;
    }
    if (k == kExitToGame) {
        // With both Escape and F1 held, letting go of one is not enough; the exit waits until
        // neither is down.
        if (!escapeIdle && !f1Idle) {
            activate(kExitToGame);
        }
    } else if (escapeIdle || f1Idle) {
        o = kExitToGame;
    }
    if (o != k && o != kNoButton) {
        pressButton(o);
        k = o;
    }
}
