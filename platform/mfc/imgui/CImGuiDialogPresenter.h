#pragma once

// The presenter a player sees: each modal dialog and message box opens its own window, drawn with Dear ImGui
// over OpenGL, with every control of the template at its template position (one dialog unit is 1.75 pixels
// across and 1.875 down, the classic 8-point dialog font, so layouts keep their proportions). Mouse and keyboard
// act only through the dialog's user* operations, exactly as the scripted presenter's steps do:
//   Tab / Shift+Tab move the focus, Enter presses the default button, Escape and closing the window cancel,
//   Space presses the focused button or check box, the arrow keys step a slider or a drop-down list.
// A dialog opened from a handler runs on top of its parent, which stays drawn as inactive meanwhile.
// Resting the pointer on a control shows the tooltip text the dialog gives for it.
//
// While the presenter exists it also answers the Windows layer's message boxes (AfxMessageBox and MessageBoxA),
// so every box of the program looks the same. It is the only code besides the Direct3D 8 stand-in that makes a
// GL context; the caller's current context is back in place when a dialog or box returns.
//
// Tests (and the program's test hooks) queue input steps: after a frame is drawn with no events left, the next
// step runs and may push SDL events at the rectangles controlRect answers. Once queued steps have all run, a
// dialog still waiting with nothing to do throws CDialogPresenterException rather than wait forever.

#include "CDialogPresenter.h"
#include "CScriptedDialogPresenter.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CImGuiDialogPresenter final : public CDialogPresenter
{
public:
    static constexpr float kPixelsPerUnitX = 1.75f;
    static constexpr float kPixelsPerUnitY = 1.875f;

    struct Rect
    {
        int x, y, width, height; // window pixels
    };

    struct Image
    {
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgba; // rows from the top
    };

    // The innermost running dialog, or null inside a message box.
    using InputStep = std::function<void(CImGuiDialogPresenter& presenter, CDialog* dialog)>;

    CImGuiDialogPresenter();
    ~CImGuiDialogPresenter() override;
    CImGuiDialogPresenter(const CImGuiDialogPresenter&) = delete;
    CImGuiDialogPresenter& operator=(const CImGuiDialogPresenter&) = delete;

    // A window cannot be made: CDialogPresenterException naming the dialog and SDL's reason.
    void runModal(CDialog& dialog) override;
    // Buttons OK, OK/Cancel or Retry/Cancel as the type says; answers the button pressed. Without a window to
    // show it in, the box answers as the Windows layer does with nobody to ask.
    int messageBox(CWnd* owner, const char* text, const char* caption, UINT type) override;

    // Whether the program should show its dialogs with this presenter: the environment variable
    // DUSKFALL_DIALOGS set to "interactive" or "scripted" decides; otherwise a desktop session does.
    static bool wantedByProgram();
    // Reads the program's test hooks from the environment (docs/dialogs.md): DUSKFALL_DIALOG_TEST_SNAPSHOT
    // writes the first dialog's first frame to a PPM file, DUSKFALL_DIALOG_TEST_CLICK clicks a control of it.
    void applyTestHooks();

    // For tests: the steps run in order, one per quiet frame.
    void queueInput(InputStep step);
    // The innermost window's SDL id, for the events a step pushes; 0 when none is open.
    std::uint32_t windowId() const;
    // Where the control was drawn in the last frame; for a drop-down list, entry >= 0 names an entry of its open
    // list. Nothing when it was not drawn.
    std::optional<Rect> controlRect(int id, int entry = -1) const;
    // The tooltip the innermost window shows now; empty when none.
    std::string toolTipShown() const;
    // The next frame drawn in the window (0: the innermost) is read back; lastFrame() answers it from then on.
    // A window beneath the innermost draws again when its window is exposed.
    void captureNextFrame(std::uint32_t windowId = 0);
    const Image& lastFrame() const { return m_lastFrame; }
    // The mask character password edits draw in place of each typed character.
    static constexpr char kPasswordMask = '*';

private:
    class Form;
    class DialogForm;
    class MessageForm;
    class Surface;

    void run(Form& form, Surface& surface);
    Image* captureFor(const Surface& surface);

    std::vector<Surface*> m_surfaces; // innermost last; each owned by the run() drawing it
    std::deque<InputStep> m_steps;
    bool m_stepsQueued = false;
    bool m_captureNext = false;
    std::uint32_t m_captureWindow = 0;
    Image m_lastFrame;
    std::function<int(const char*, const char*, UINT)> m_previousHook;
};
