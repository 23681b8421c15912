/*
 * Runs each dialog or message box as a nested SDL event loop that returns once its form has ended.
 * runModal and messageBox wrap their subject in a Form, open a Surface for it (an SDL window with
 * its own GL and ImGui contexts) and hand both to run. A pass of that loop polls events, draws a
 * frame and only then performs the actions the input produced, because an action may open another
 * dialog and so enter run again. m_surfaces is the stack of these loops and decides which window's
 * events count as input. Queued test steps are taken between frames, once the loop has been quiet.
 */
#include "CImGuiDialogPresenter.h"

#include "CDialog.h"
#include "CImGuiDialogSurface.h"
#include "O_Exception.h"
#include "Win32_Hooks.h"
#include "Win32_Video.h"

#include <SDL2/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {
// How long an idle loop sleeps when no steps were ever queued. An event ends the wait early; a
// tooltip that has to appear or go without one is late by about this much at most.
constexpr int kIdleWaitMs = 100;
// A frame with nothing to do is drawn this often before the next queued step may look at it, so that popups
// opened by the last step are on screen and every rectangle is current.
constexpr int kQuietFramesBeforeStep = 2;
// Counted in a row with no steps left. An event or action starts the count again, so a dialog that
// is still reacting is not given up on.
constexpr int kQuietFramesBeforeGivingUp = 10;

// Answers the window an event is meant for. 0 stands for the types not listed here, a quit among
// them, and run treats those as addressed to its own dialog.
std::uint32_t eventWindow(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_TEXTEDITING:
        return event.edit.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    default:
        return 0;
    }
}
} // namespace

// Lets run and Surface work on a CDialog through the Form interface. It holds a reference, so the
// dialog must outlive the run, and it adds no checks of its own to what it passes on.
class CImGuiDialogPresenter::DialogForm final : public Form
{
public:
    explicit DialogForm(CDialog& dialog) : m_dialog(dialog)
    {
        std::snprintf(m_name, sizeof m_name, "dialog %u", dialog.getTemplateId());
    }
    AfxWindowModel& window() override { return *m_dialog.model(); }
    const char* describe() const override { return m_name; }
    int width() const override { return m_dialog.getTemplate()->cx; }
    int height() const override { return m_dialog.getTemplate()->cy; }
    bool ended() const override { return m_dialog.isEnded(); }
    CDialog* dialog() override { return &m_dialog; }
    // What a user cannot do (a disabled control) simply does nothing, as on screen.
    void click(int id) override { m_dialog.userClick(id); }
    void select(int id, int index) override { m_dialog.userSelect(id, index); }
    void slide(int id, int pos) override { m_dialog.userSlide(id, pos); }
    void type(int id, const char* text) override { m_dialog.userType(id, text); }
    std::optional<std::os> toolTip(int id) override { return m_dialog.userToolTip(id); }

private:
    CDialog& m_dialog;
    // Room enough: "dialog " takes 7 characters, an unsigned number at most 10, and the terminator
    // 1.
    char m_name[32];
};

// A message box laid out as if it came from a dialog template: its text and buttons become control
// templates with window models over them, so Surface draws and operates it like a dialog. Sizes
// and positions are in dialog units. m_answer stays 0 until a button is taken, and that 0 is what
// keeps the box running.
class CImGuiDialogPresenter::MessageForm final : public Form
{
public:
    // Laid out around the text's size in pixels.
    MessageForm(const std::string& text, UINT type, Surface::Size textPixels)
        : m_window(nullptr), m_icon(type & MB_ICONMASK)
    {
        // The label passes through displayText when drawn, which turns "&&" back into "&". "Salt &
        // Ash" is stored as "Salt && Ash" and shows as it was given.
        for (const char c : text) {
            m_text += c == '&' ? "&&" : std::string(1, c); // the box's text has no mnemonics
        }
        switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            m_buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
            break;
        case MB_RETRYCANCEL:
            m_buttons = {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
            break;
        default:
            m_buttons = {{IDOK, "OK"}};
            break;
        }
        // Example: a text of 140 by 15 pixels with an icon and two buttons. textX is 11 + 26 = 37,
        // textWidth 80 + 2 = 82, textHeight 8 + 1 = 9, buttonsWidth 2 * 56 - 6 = 106. The box is
        // max(26 + 82, 106) + 22 = 130 wide and 11 + 18 + 10 + 14 + 8 = 61 high, and its buttons
        // start at x = 12 and 68, y = 39.
        constexpr int kMargin = 11, kButtonWidth = 50, kButtonHeight = 14, kGap = 6;
        const int textX = kMargin + (m_icon ? kIconUnits + 8 : 0);
        // Rounded up with a little to spare, because the static control wraps at this width when
        // drawn; a narrower one could break lines that measure kept whole.
        const int textWidth = static_cast<int>(std::ceil(textPixels.width / kPixelsPerUnitX)) + 2;
        const int textHeight = static_cast<int>(std::ceil(textPixels.height / kPixelsPerUnitY)) + 1;
        const int buttonsWidth = static_cast<int>(m_buttons.size()) * (kButtonWidth + kGap) - kGap;
        m_width = std::max(textX - kMargin + textWidth, buttonsWidth) + 2 * kMargin;
        m_height = kMargin + std::max(textHeight, m_icon ? kIconUnits : 0) + 10 + kButtonHeight + 8;
        m_controls.push_back({-1, AfxControlKind::Static, m_text.c_str(), textX, kMargin, textWidth, textHeight});
        int x = (m_width - buttonsWidth) / 2;
        for (std::size_t i = 0; i < m_buttons.size(); ++i) {
            m_controls.push_back({m_buttons[i].first,
                                  i == 0 ? AfxControlKind::DefPushButton : AfxControlKind::PushButton,
                                  m_buttons[i].second, x, m_height - 8 - kButtonHeight, kButtonWidth, kButtonHeight});
            x += kButtonWidth + kGap;
        }
        // The models keep pointers into m_controls, so they are made after its last push_back; a
        // later one could move the elements and leave the pointers dangling.
        for (const AfxControlTemplate& control : m_controls) {
            m_window.children.push_back(std::make_unique<AfxWindowModel>(&control));
        }
    }

    AfxWindowModel& window() override { return m_window; }
    const char* describe() const override { return "message box"; }
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    bool ended() const override { return m_answer != 0; }
    void click(int id) override
    {
        // Escape and closing the box answer Cancel where it has one; a box with OK alone answers OK.
        if (id == IDCANCEL && !hasButton(IDCANCEL)) {
            id = IDOK;
        }
        // An id without a button, such as the text's -1, leaves the box open.
        if (hasButton(id)) {
            m_answer = id;
        }
    }
    void select(int, int) override {}
    void slide(int, int) override {}
    void type(int, const char*) override {}
    void decorate() override;
    int answer() const { return m_answer; }

private:
    bool hasButton(int id) const
    {
        return std::any_of(m_buttons.begin(), m_buttons.end(), [id](const auto& b) { return b.first == id; });
    }

    // The text's control template points into this string, so it must not change once the
    // constructor has built m_controls.
    std::string m_text;
    std::vector<std::pair<int, const char*>> m_buttons;
    std::vector<AfxControlTemplate> m_controls; // reserved before the models point into it
    AfxWindowModel m_window;
    static constexpr int kIconUnits = 18;
    UINT m_icon;
    int m_width = 0, m_height = 0;
    int m_answer = 0;
};

// The box's icon, drawn: a red disc with a cross to stop, a yellow triangle with "!" to warn, a blue disc with
// "?" or "i" to ask or inform.
void CImGuiDialogPresenter::MessageForm::decorate()
{
    if (!m_icon) {
        return;
    }
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    // The vertical scale serves for both directions, since the two differ and the disc would
    // otherwise be an ellipse: 18 units make 34 pixels each way. The 11 units of the corner are
    // the constructor's kMargin, which keeps the icon level with the text.
    const float size = static_cast<float>(Surface::toPixelsY(kIconUnits));
    const ImVec2 corner(static_cast<float>(Surface::toPixelsX(11)), static_cast<float>(Surface::toPixelsY(11)));
    const ImVec2 centre(corner.x + size / 2, corner.y + size / 2);
    const char* glyph = "i";
    switch (m_icon) {
    case MB_ICONSTOP: {
        drawList->AddCircleFilled(centre, size / 2, IM_COL32(200, 40, 40, 255));
        const float arm = size / 5;
        drawList->AddLine(ImVec2(centre.x - arm, centre.y - arm), ImVec2(centre.x + arm, centre.y + arm),
                          IM_COL32_WHITE, 3.0f);
        drawList->AddLine(ImVec2(centre.x + arm, centre.y - arm), ImVec2(centre.x - arm, centre.y + arm),
                          IM_COL32_WHITE, 3.0f);
        return;
    }
    case MB_ICONEXCLAMATION:
        drawList->AddTriangleFilled(ImVec2(centre.x, corner.y), ImVec2(corner.x + size, corner.y + size),
                                    ImVec2(corner.x, corner.y + size), IM_COL32(240, 190, 20, 255));
        glyph = "!";
        break;
    case MB_ICONQUESTION:
        drawList->AddCircleFilled(centre, size / 2, IM_COL32(30, 90, 200, 255));
        glyph = "?";
        break;
    default:
        drawList->AddCircleFilled(centre, size / 2, IM_COL32(30, 90, 200, 255));
        break;
    }
    // The glyph is centred by its measured extent, then lowered by a tenth of the icon's size. For
    // a 34-pixel icon that is a glyph of 20.4 pixels moved down 3.4.
    const float glyphSize = size * 0.6f;
    const ImVec2 extent = ImGui::GetFont()->CalcTextSizeA(glyphSize, FLT_MAX, 0, glyph);
    const ImU32 colour = m_icon == MB_ICONEXCLAMATION ? IM_COL32_BLACK : IM_COL32_WHITE;
    drawList->AddText(ImGui::GetFont(), glyphSize, ImVec2(centre.x - extent.x / 2, centre.y - extent.y / 2 + size / 10),
                      colour, glyph);
}

CImGuiDialogPresenter::CImGuiDialogPresenter()
{
    // The hook captures this, so the presenter must stay where it is while installed. The hook it
    // replaces is kept for the destructor; presenters that overlap in time must therefore go in
    // reverse order of their making.
    m_previousHook = win32_setMessageBoxHook(
        [this](const char* text, const char* caption, UINT type) { return messageBox(nullptr, text, caption, type); });
}

CImGuiDialogPresenter::~CImGuiDialogPresenter()
{
    win32_setMessageBoxHook(std::move(m_previousHook));
}

void CImGuiDialogPresenter::queueInput(InputStep step)
{
    m_steps.push_back(std::move(step));
    m_stepsQueued = true;
}

std::uint32_t CImGuiDialogPresenter::windowId() const
{
    return m_surfaces.empty() ? 0 : m_surfaces.back()->id();
}

std::optional<CImGuiDialogPresenter::Rect> CImGuiDialogPresenter::controlRect(int id, int entry) const
{
    return m_surfaces.empty() ? std::nullopt : m_surfaces.back()->rect(id, entry);
}

std::string CImGuiDialogPresenter::toolTipShown() const
{
    return m_surfaces.empty() ? std::string() : m_surfaces.back()->toolTipShown();
}

void CImGuiDialogPresenter::captureNextFrame(std::uint32_t windowId)
{
    m_captureNext = true;
    m_captureWindow = windowId;
}

CImGuiDialogPresenter::Image* CImGuiDialogPresenter::captureFor(const Surface& surface)
{
    // Without a named window the innermost surface is the one that matches; a request for a window
    // beneath waits until that window is drawn again. Granting the request clears it, so a single
    // frame is read back.
    if (!m_captureNext || (m_captureWindow ? surface.id() != m_captureWindow : &surface != m_surfaces.back())) {
        return nullptr;
    }
    m_captureNext = false;
    return &m_lastFrame;
}

void CImGuiDialogPresenter::runModal(CDialog& dialog)
{
    DialogForm form(dialog);
    Surface surface;
    // The innermost running window, if there is one, becomes the parent. A non-empty result is the
    // reason for failure, and the surface's destructor clears up whatever open had already made.
    const std::string failure =
        surface.open(Surface::displayText(dialog.model()->text, false), Surface::toPixelsX(form.width()),
                     Surface::toPixelsY(form.height()), m_surfaces.empty() ? nullptr : m_surfaces.back());
    if (!failure.empty()) {
        O_Exception::raise<CDialogPresenterException>("dialog %u cannot be shown: %s", dialog.getTemplateId(),
                                                      failure.c_str());
    }
    run(form, surface);
}

int CImGuiDialogPresenter::messageBox(CWnd*, const char* text, const char* caption, UINT type)
{
    // The surface comes before the form because the layout needs its font to measure the text.
    // That works before open, as measuring takes no window. Text wraps at 420 pixels, which is 240
    // dialog units.
    Surface surface;
    const std::string shown = Surface::displayText(text ? text : "", false);
    MessageForm form(shown, type, surface.measure(shown.c_str(), 420.0f));
    if (!surface
             .open(Surface::displayText(caption ? caption : "", false), Surface::toPixelsX(form.width()),
                   Surface::toPixelsY(form.height()), m_surfaces.empty() ? nullptr : m_surfaces.back())
             .empty()) {
        // Nowhere to show it: the answer that gives up rather than waits.
        return (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    }
    run(form, surface);
    return form.answer();
}

void CImGuiDialogPresenter::run(Form& form, Surface& surface)
{
    // The windows beneath are drawn inactive: the parent at once, any of them again when its window is exposed.
    std::vector<Surface*> redraw;
    if (!m_surfaces.empty()) {
        redraw.push_back(m_surfaces.back());
    }
    // The surface remembers its form so that a dialog opened on top can redraw this window through
    // form() while this loop is held up inside an action.
    surface.setForm(form);
    m_surfaces.push_back(&surface);
    // Pops on return and on an exception alike, from a handler or a step, so that m_surfaces keeps
    // no pointer to a Surface that has been destroyed.
    struct Pop
    {
        std::vector<Surface*>& surfaces;
        ~Pop() { surfaces.pop_back(); }
    } pop{m_surfaces};

    int quietFrames = 0;
    while (!form.ended()) {
        bool busy = false;
        Surface::Actions actions;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            const std::uint32_t window = eventWindow(event);
            const bool ours = window == 0 || window == surface.id();
            // Events for windows outside the stack belong to the program. They are set aside and
            // put back in the queue when this surface is destroyed; they do not count as activity
            // here.
            if (!ours && std::none_of(m_surfaces.begin(), m_surfaces.end(),
                                      [window](const Surface* s) { return s->id() == window; })) {
                surface.keep(event);
                continue;
            }
            busy = true;
            if (ours) {
                // True means a frame must be drawn before the next event is looked at. What is
                // still queued waits for the next pass.
                if (surface.handle(event, form, actions)) {
                    break;
                }
            } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                // The windows beneath a modal one take no input; they only draw again.
                const auto beneath = std::find_if(m_surfaces.begin(), m_surfaces.end(),
                                                  [window](const Surface* s) { return s->id() == window; });
                if (std::find(redraw.begin(), redraw.end(), *beneath) == redraw.end()) {
                    redraw.push_back(*beneath);
                }
            }
        }
        for (Surface* beneath : redraw) {
            Surface::Actions none;
            beneath->draw(*beneath->form(), false, none, captureFor(*beneath));
        }
        redraw.clear();
        surface.draw(form, true, actions, captureFor(surface)); // and this window's contexts are current again
        busy = busy || !actions.empty();
        // Actions run after the frame is finished: one may run a nested dialog, which switches the
        // ImGui and GL contexts and could not do so between NewFrame and Render. Once one has
        // ended the form the rest are dropped.
        for (const auto& action : actions) {
            action();
            if (form.ended()) {
                break;
            }
        }
        if (!form.ended()) {
            surface.fetchToolTip(form);
        }
        // Example: a click makes this pass 0, the two quiet passes after it 1 and 2, and at 2 the
        // next step may run.
        quietFrames = busy ? 0 : quietFrames + 1;
        if (form.ended() || quietFrames < kQuietFramesBeforeStep) {
            continue;
        }
        if (!m_steps.empty()) {
            // Taken off the queue before it runs, so that the step may queue more steps or start a
            // nested loop that draws on the same queue.
            InputStep step = std::move(m_steps.front());
            m_steps.pop_front();
            step(*this, form.dialog());
            quietFrames = 0;
        } else if (m_stepsQueued) {
            if (quietFrames >= kQuietFramesBeforeGivingUp) {
                O_Exception::raise<CDialogPresenterException>("%s is waiting but the queued input has run out",
                                                              form.describe());
            }
        } else {
            // With no buffer to fill, SDL leaves the event in the queue for the next pass to poll.
            SDL_WaitEventTimeout(nullptr, kIdleWaitMs);
        }
    }
}

bool CImGuiDialogPresenter::wantedByProgram()
{
    if (const char* choice = std::getenv("DUSKFALL_DIALOGS"); choice && *choice) {
        if (std::strcmp(choice, "interactive") == 0) {
            return true;
        }
        if (std::strcmp(choice, "scripted") == 0) {
            return false;
        }
    }
    return Win32_Video::isDesktopSession();
}

namespace {
// Writes a binary PPM: a text header, then three bytes a pixel, with the alpha byte of each RGBA
// group left out. Rows already run from the top, as the format wants.
void writeSnapshot(const char* file, const CImGuiDialogPresenter::Image& image)
{
    std::FILE* out = std::fopen(file, "wb");
    if (!out) {
        O_Exception::raise<CDialogPresenterException>("%s: cannot write the dialog's snapshot: %s", file,
                                                      std::strerror(errno));
    }
    std::fprintf(out, "P6\n%d %d\n255\n", image.width, image.height);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        std::fwrite(&image.rgba[i], 1, 3, out);
    }
    // The error flag has to be read before fclose ends the stream. fclose is checked too, since
    // buffered bytes may fail to reach the disk only then.
    const bool failed = std::ferror(out) != 0;
    if (std::fclose(out) != 0 || failed) {
        O_Exception::raise<CDialogPresenterException>("%s: cannot write the dialog's snapshot", file);
    }
}

// Queues a left-button or motion event as though SDL had reported it for the window, so that it
// takes the same path through run and Surface::handle as real input.
void pushMouse(std::uint32_t window, Uint32 type, int x, int y)
{
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION) {
        event.motion.windowID = window;
        event.motion.x = x;
        event.motion.y = y;
    } else {
        event.button.windowID = window;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
    }
    SDL_PushEvent(&event);
}
} // namespace

void CImGuiDialogPresenter::applyTestHooks()
{
    if (const char* file = std::getenv("DUSKFALL_DIALOG_TEST_SNAPSHOT"); file && *file) {
        // Two steps, because the request takes effect in the next frame drawn. run draws at least
        // two frames between steps, so the image is there when the second one writes it. Both come
        // before the click below, so the picture shows the dialog untouched.
        queueInput([](CImGuiDialogPresenter& presenter, CDialog*) { presenter.captureNextFrame(); });
        queueInput([path = std::string(file)](CImGuiDialogPresenter& presenter, CDialog*) {
            writeSnapshot(path.c_str(), presenter.lastFrame());
        });
    }
    if (const char* click = std::getenv("DUSKFALL_DIALOG_TEST_CLICK"); click && *click) {
        queueInput([id = std::atoi(click)](CImGuiDialogPresenter& presenter, CDialog* dialog) {
            const std::optional<Rect> rect = presenter.controlRect(id);
            if (!rect) {
                O_Exception::raise<CDialogPresenterException>("dialog %u has no control %d to click",
                                                              dialog ? dialog->getTemplateId() : 0u, id);
            }
            // Aims at the middle of the control: x = 10 with a width of 88 gives 54. Press and
            // release can be pushed together, since handle ends the polling after each and ImGui
            // sees them in separate frames.
            const int x = rect->x + rect->width / 2, y = rect->y + rect->height / 2;
            pushMouse(presenter.windowId(), SDL_MOUSEMOTION, x, y);
            pushMouse(presenter.windowId(), SDL_MOUSEBUTTONDOWN, x, y);
            pushMouse(presenter.windowId(), SDL_MOUSEBUTTONUP, x, y);
        });
    }
}
