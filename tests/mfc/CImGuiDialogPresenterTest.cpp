// The on-screen presenter driven the way a user drives it: synthetic SDL mouse and key events at the rectangles
// where the controls were drawn, on SDL's offscreen video driver.

#include <afxcmn.h>
#include <afxwin.h>

#include "CImGuiDialogPresenter.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {
constexpr UINT kSettingsTemplate = 9101;
constexpr UINT kInnerTemplate = 9102;
constexpr int kAdapterList = 102, kModeList = 104, kFast = 105, kLevel = 106, kPassword = 107, kLocked = 108,
              kMore = 109, kAsk = 110;

// The order matters twice: Tab follows it, passing over the disabled button, and the frame test
// finds OK as the last entry but one. Positions and sizes are in dialog units, not pixels.
constexpr AfxControlTemplate kSettingsControls[] = {
    {-1, AfxControlKind::Picture, "#1", 0, 0, 200, 30},
    {100, AfxControlKind::GroupBox, "&Options", 5, 32, 190, 76},
    {101, AfxControlKind::Static, "&Adapter:", 10, 44, 50, 8},
    {kAdapterList, AfxControlKind::DropDownList, "", 60, 42, 120, 60, WS_GROUP},
    {103, AfxControlKind::Static, "&Mode:", 10, 58, 50, 8},
    {kModeList, AfxControlKind::DropDownList, "", 60, 56, 120, 60, WS_GROUP},
    {kFast, AfxControlKind::AutoCheckBox, "&Fast", 10, 72, 60, 10, WS_GROUP},
    {kLevel, AfxControlKind::Slider, "", 80, 72, 100, 12},
    {kPassword, AfxControlKind::Edit, "", 10, 90, 80, 12, ES_PASSWORD},
    {kLocked, AfxControlKind::PushButton, "Locked", 100, 89, 50, 14, WS_DISABLED},
    {kMore, AfxControlKind::PushButton, "&More...", 5, 115, 40, 14},
    {kAsk, AfxControlKind::PushButton, "As&k", 48, 115, 38, 14},
    {IDOK, AfxControlKind::DefPushButton, "OK", 90, 115, 50, 14, WS_GROUP},
    {IDCANCEL, AfxControlKind::PushButton, "Cancel", 145, 115, 50, 14},
};
constexpr AfxDialogTemplate kSettings{kSettingsTemplate, "Settings", 200, 135, kSettingsControls};
const AfxDialogTemplateRegistrar kSettingsRegistrar{kSettings};

constexpr AfxControlTemplate kInnerControls[] = {
    {200, AfxControlKind::Static, "Inner dialog", 7, 7, 90, 8},
    {IDOK, AfxControlKind::DefPushButton, "OK", 7, 30, 40, 14},
    {IDCANCEL, AfxControlKind::PushButton, "Cancel", 52, 30, 40, 14},
};
constexpr AfxDialogTemplate kInner{kInnerTemplate, "Inner", 100, 50, kInnerControls};
const AfxDialogTemplateRegistrar kInnerRegistrar{kInner};

// A small start-up dialog: the adapter chosen decides the modes offered, as the game's own does.
class SettingsDialog : public CDialog
{
public:
    SettingsDialog() : CDialog(kSettingsTemplate) {}

    BOOL OnInitDialog() override
    {
        // Attaches the control members through DoDataExchange, so it must run before the first
        // call on a list or the slider.
        CDialog::OnInitDialog();
        m_adapters.AddString("Adapter A");
        m_adapters.AddString("Adapter B");
        // fillModes reads this selection, so it is set first. Setting it from code sends no
        // CBN_SELCHANGE, which is why fillModes is then called directly.
        m_adapters.SetCurSel(0);
        fillModes();
        // Starting at 2 in a range of 0 to 4 with a line of 1, one Right gives 3, and three Lefts
        // give 1, 0 and 0 again.
        m_level.SetRange(0, 4);
        m_level.SetLineSize(1);
        m_level.SetPos(2);
        EnableToolTips(TRUE);
        return TRUE;
    }
    void DoDataExchange(CDataExchange* dx) override
    {
        // These calls only attach the members to their windows. No values are exchanged here, so
        // OnOK copies them out by hand.
        DDX_Control(dx, kAdapterList, m_adapters);
        DDX_Control(dx, kModeList, m_modes);
        DDX_Control(dx, kFast, m_fast);
        DDX_Control(dx, kLevel, m_level);
        DDX_Control(dx, kPassword, m_password);
    }
    void OnOK() override
    {
        char text[64] = {};
        // The results are copied into plain members before the base call ends the dialog, because
        // the tests read them after DoModal has returned and the controls are gone. fillModes
        // leaves entry 0 selected, so there is a mode to fetch even if the user never touched the
        // list.
        m_modes.GetLBText(m_modes.GetCurSel(), text);
        m_mode = text;
        m_modeCount = m_modes.GetCount();
        m_isFast = m_fast.GetCheck() == BST_CHECKED;
        m_levelChosen = m_level.GetPos();
        m_password.GetWindowText(text, sizeof text);
        m_typed = text;
        CDialog::OnOK();
    }

    afx_msg void OnAdapterChange() { fillModes(); }
    // Mapped to the disabled button, so the count shows whether a click got through; it must stay
    // 0.
    afx_msg void OnLocked() { ++m_lockedClicks; }
    // Runs a nested modal loop: the settings dialog stays open beneath it, and the handler resumes
    // only when the inner dialog has ended.
    afx_msg void OnMore() { m_innerResult = static_cast<int>(CDialog(kInnerTemplate).DoModal()); }
    afx_msg BOOL OnToolTipText(UINT, NMHDR* header, LRESULT*)
    {
        auto* request = reinterpret_cast<TOOLTIPTEXT*>(header);
        // idFrom is taken as a window handle here, so the control is looked up before its ID is
        // compared. Controls other than the slider answer FALSE and get no tip.
        const CWnd* control = CWnd::FromHandle(reinterpret_cast<HWND>(request->hdr.idFrom));
        if (!control || control->GetDlgCtrlID() != kLevel) {
            return FALSE;
        }
        request->lpszText = const_cast<char*>("How much detail the level shows");
        return TRUE;
    }
    // Answers are appended in the order the boxes close, so one run of the dialog can collect
    // several.
    afx_msg void OnAsk() { m_answers.push_back(MessageBox("Really go on?", "Question", MB_OKCANCEL)); }

    std::string m_mode, m_typed;
    int m_modeCount = 0, m_levelChosen = -1, m_lockedClicks = 0, m_innerResult = 0;
    bool m_isFast = false;
    std::vector<int> m_answers;

private:
    void fillModes()
    {
        // Clearing the list also drops its selection, so entry 0 is selected again at the end. The
        // first adapter offers two modes and the second three; without the reset, a change of
        // adapter would add its modes to the old ones.
        m_modes.ResetContent();
        for (const char* mode : m_adapters.GetCurSel() == 0
                                    ? std::vector<const char*>{"640 x 480", "800 x 600"}
                                    : std::vector<const char*>{"1024 x 768", "1280 x 1024", "1600 x 1200"}) {
            m_modes.AddString(mode);
        }
        m_modes.SetCurSel(0);
    }

    CComboBox m_adapters, m_modes;
    CButton m_fast;
    CSliderCtrl m_level;
    CEdit m_password;

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SettingsDialog, CDialog)
ON_CBN_SELCHANGE(kAdapterList, OnAdapterChange)
ON_BN_CLICKED(kLocked, OnLocked)
ON_BN_CLICKED(kMore, OnMore)
ON_BN_CLICKED(kAsk, OnAsk)
ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipText)
END_MESSAGE_MAP()

// What a user does, as the SDL events the window would receive.
struct Input
{
    // The kind decides which of the other fields perform reads; the rest keep their defaults.
    enum class Kind
    {
        Key,
        Click,
        Text,
        Close
    } kind;
    int code = 0;          // a key's scancode; a control's id
    int entry = -1;        // an open list's entry for Click
    Uint16 modifiers = 0;  // for Key
    const char* text = ""; // for Text
};

Input key(SDL_Scancode code, Uint16 modifiers = 0)
{
    // The values are matched to Input's fields by position, so -1 has to fill entry before
    // modifiers can be given. Reordering the fields would break these helpers.
    return {Input::Kind::Key, code, -1, modifiers};
}
Input click(int id, int entry = -1)
{
    // An entry of -1 means the control itself; 0 and up mean a row of its open list.
    return {Input::Kind::Click, id, entry};
}
Input typed(const char* text)
{
    return {Input::Kind::Text, 0, -1, 0, text};
}
Input closeWindow()
{
    return {Input::Kind::Close};
}

void push(SDL_Event event)
{
    // SDL copies the event into its queue, so the local may go out of scope. A result of 1 means
    // it was queued; 0 means a filter dropped it, and a negative value is an error. The assertion
    // returns from push only, so the caller carries on.
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void pushMouse(std::uint32_t window, Uint32 type, int x, int y)
{
    SDL_Event event{};
    event.type = type;
    // Motion and button events use different members of the SDL_Event union, so each type fills
    // its own. The initialisers follow SDL's field order; the 1 after the button state is the
    // click count, which makes this a single click.
    if (type == SDL_MOUSEMOTION) {
        event.motion = {type, 0, window, 0, 0, x, y, 0, 0};
    } else {
        event.button = {
            type, 0, window, 0, SDL_BUTTON_LEFT, Uint8(type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED),
            1,    0, x,      y};
    }
    push(event);
}

// Queues the input as one step: it runs once the dialog on top is drawn and quiet.
void perform(CImGuiDialogPresenter& presenter, Input input)
{
    // The step runs later, inside DoModal, so input is captured by value. Its text is still only a
    // pointer, so the characters must outlive the queue, as string literals do.
    presenter.queueInput([input](CImGuiDialogPresenter& p, CDialog*) {
        // Asked for when the step runs, because an earlier step may have opened or closed a
        // window. After a click that opens a message box, for example, the next key goes to the
        // box.
        const std::uint32_t window = p.windowId();
        ASSERT_NE(window, 0u);
        SDL_Event event{};
        switch (input.kind) {
        case Input::Kind::Key:
            // A key press is sent as a down and an up event, both within the same step.
            for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
                event = {};
                event.key.type = type;
                event.key.windowID = window;
                event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
                event.key.keysym.scancode = static_cast<SDL_Scancode>(input.code);
                // The key code is derived from the scancode through the current keyboard layout,
                // so the two agree in the event.
                event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
                event.key.keysym.mod = input.modifiers;
                push(event);
            }
            break;
        case Input::Kind::Click: {
            // The rectangle is looked up at the time of the click, since list entries have one
            // only while the list is open. That is why a row clicks kModeList first and its entry
            // 1 in a later step.
            const std::optional<CImGuiDialogPresenter::Rect> rect = p.controlRect(input.code, input.entry);
            ASSERT_TRUE(rect) << "control " << input.code << " entry " << input.entry << " was not drawn";
            const int x = rect->x + rect->width / 2, y = rect->y + rect->height / 2;
            // The pointer is moved to the centre of the control before the button goes down, as a
            // real mouse would arrive there first.
            pushMouse(window, SDL_MOUSEMOTION, x, y);
            pushMouse(window, SDL_MOUSEBUTTONDOWN, x, y);
            pushMouse(window, SDL_MOUSEBUTTONUP, x, y);
            break;
        }
        case Input::Kind::Text:
            event.text.type = SDL_TEXTINPUT;
            event.text.windowID = window;
            // The event holds a fixed-size array, so longer text would be cut to fit and still be
            // terminated.
            SDL_strlcpy(event.text.text, input.text, sizeof event.text.text);
            push(event);
            break;
        case Input::Kind::Close:
            event.window.type = SDL_WINDOWEVENT;
            event.window.windowID = window;
            // Closes this one window; it is not the application-wide SDL_QUIT.
            event.window.event = SDL_WINDOWEVENT_CLOSE;
            push(event);
            break;
        }
    });
}

class CImGuiDialogPresenterTest : public ::testing::Test
{
protected:
    // SDL's event queue belongs to the process, not to the presenter, so events left by an earlier
    // test would otherwise be delivered here.
    void SetUp() override { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }
    CImGuiDialogPresenter m_presenter;
    // Comes after the presenter it refers to, so that it is destroyed first.
    CDialogPresenterScope m_scope{m_presenter};
    SettingsDialog m_dialog;
};

struct Case
{
    const char* name;
    std::vector<Input> inputs;
    int result;
    // A plain function pointer, so the checks in the table are lambdas without captures. It is
    // called after DoModal has returned and must look only at the values OnOK copied.
    void (*check)(const SettingsDialog&);
};

// For rows in which the result of DoModal says enough.
void none(const SettingsDialog&)
{}

TEST_F(CImGuiDialogPresenterTest, keyboardAndMouseActAsTheScriptedStepsWould)
{
    // The focus starts on the adapter list, and the Tab counts below follow from that: one Tab
    // reaches the mode list, two the check box, three the slider and four the password edit.
    // Shift+Tab wraps round to Cancel, the last control, which Space then presses.
    const Case cases[] = {
        {"a click on OK stores the offered mode",
         {click(IDOK)},
         IDOK,
         [](const SettingsDialog& d) { EXPECT_EQ(d.m_mode, "640 x 480"); }},
        {"Enter presses the default button", {key(SDL_SCANCODE_RETURN)}, IDOK, none},
        {"Escape cancels", {key(SDL_SCANCODE_ESCAPE)}, IDCANCEL, none},
        {"closing the window cancels", {closeWindow()}, IDCANCEL, none},
        {"Escape closes an open list before it cancels",
         {click(kModeList), key(SDL_SCANCODE_ESCAPE), key(SDL_SCANCODE_RETURN)},
         IDOK,
         none},
        {"Tab, Tab, Space toggles the check box",
         {key(SDL_SCANCODE_TAB), key(SDL_SCANCODE_TAB), key(SDL_SCANCODE_SPACE), key(SDL_SCANCODE_RETURN)},
         IDOK,
         [](const SettingsDialog& d) { EXPECT_TRUE(d.m_isFast); }},
        {"Shift+Tab goes back from the first control to the last",
         {key(SDL_SCANCODE_TAB, KMOD_LSHIFT), key(SDL_SCANCODE_SPACE)},
         IDCANCEL,
         none},
        {"Right moves the slider one line on",
         {key(SDL_SCANCODE_TAB), key(SDL_SCANCODE_TAB), key(SDL_SCANCODE_TAB), key(SDL_SCANCODE_RIGHT),
          key(SDL_SCANCODE_RETURN)},
         IDOK,
         [](const SettingsDialog& d) { EXPECT_EQ(d.m_levelChosen, 3); }},
        {"Left stops at the slider's range",
         {key(SDL_SCANCODE_TAB), key(SDL_SCANCODE_TAB), key(SDL_SCANCODE_TAB), key(SDL_SCANCODE_LEFT),
          key(SDL_SCANCODE_LEFT), key(SDL_SCANCODE_LEFT), key(SDL_SCANCODE_RETURN)},
         IDOK,
         [](const SettingsDialog& d) { EXPECT_EQ(d.m_levelChosen, 0); }},
        {"Down on the adapter list runs its handler",
         {key(SDL_SCANCODE_DOWN), key(SDL_SCANCODE_RETURN)},
         IDOK,
         [](const SettingsDialog& d) {
             // Down moves the adapter list to its second entry, whose handler refills the modes.
             // The first of the three new ones is selected, so Enter stores it without a further
             // choice.
             EXPECT_EQ(d.m_mode, "1024 x 768");
             EXPECT_EQ(d.m_modeCount, 3);
         }},
        {"a mode chosen with the mouse",
         {click(kModeList), click(kModeList, 1), click(IDOK)},
         IDOK,
         [](const SettingsDialog& d) { EXPECT_EQ(d.m_mode, "800 x 600"); }},
        {"an adapter chosen with the mouse changes the modes",
         {click(kAdapterList), click(kAdapterList, 1), click(kModeList), click(kModeList, 2), click(IDOK)},
         IDOK,
         [](const SettingsDialog& d) {
             // Entry 2 exists only for the second adapter, so this click could not find its row
             // unless the list had been refilled first.
             EXPECT_EQ(d.m_mode, "1600 x 1200");
             EXPECT_EQ(d.m_modeCount, 3);
         }},
        {"a click on the check box",
         {click(kFast), click(IDOK)},
         IDOK,
         [](const SettingsDialog& d) { EXPECT_TRUE(d.m_isFast); }},
        {"a disabled control ignores clicks",
         {click(kLocked), click(kLocked), click(IDCANCEL)},
         IDCANCEL,
         [](const SettingsDialog& d) { EXPECT_EQ(d.m_lockedClicks, 0); }},
        {"typed text reaches the edit",
         {click(kPassword), typed("se"), typed("cret"), key(SDL_SCANCODE_BACKSPACE), key(SDL_SCANCODE_RETURN)},
         IDOK,
         [](const SettingsDialog& d) { EXPECT_EQ(d.m_typed, "secre"); }},
        {"Tab reaches the edit, and typing stops once the focus leaves it",
         {key(SDL_SCANCODE_TAB), key(SDL_SCANCODE_TAB), key(SDL_SCANCODE_TAB), key(SDL_SCANCODE_TAB), typed("pw"),
          key(SDL_SCANCODE_TAB), typed("x"), key(SDL_SCANCODE_RETURN)},
         IDOK,
         [](const SettingsDialog& d) { EXPECT_EQ(d.m_typed, "pw"); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A presenter of its own, so that input a failing row leaves unused cannot reach the next one.
        CImGuiDialogPresenter presenter;
        CDialogPresenterScope scope(presenter);
        // A new dialog for each row, so that counters and stored values start from their defaults.
        SettingsDialog dialog;
        // DoModal does not return until the dialog ends, so the whole row has to be queued before
        // it is called.
        for (const Input& input : row.inputs) {
            perform(presenter, input);
        }
        EXPECT_EQ(dialog.DoModal(), row.result);
        row.check(dialog);
    }
}

using Image = CImGuiDialogPresenter::Image;
using Rect = CImGuiDialogPresenter::Rect;

// Returns the red, green and blue bytes of the part of the rectangle that lies inside the image,
// row by row and without alpha. A rectangle wholly outside gives an empty list.
std::vector<std::uint8_t> pixelsIn(const Image& image, const Rect& rect)
{
    std::vector<std::uint8_t> pixels;
    // Both ends are clipped: a rectangle at x -2 with width 5 yields columns 0 to 2.
    for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.height, image.height); ++y) {
        for (int x = std::max(rect.x, 0); x < std::min(rect.x + rect.width, image.width); ++x) {
            // Rows are packed without padding at four bytes a pixel. In an image 350 wide, pixel
            // (2, 1) starts at byte (350 + 2) * 4 = 1408.
            const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            pixels.insert(pixels.end(), p, p + 3);
        }
    }
    return pixels;
}

// Expects the three-byte pixels of pixelsIn. An empty list gives false, so a control drawn outside
// the frame counts as not drawn.
bool holdsOtherThan(const std::vector<std::uint8_t>& pixels, const std::uint8_t background[3])
{
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        if (pixels[i] != background[0] || pixels[i + 1] != background[1] || pixels[i + 2] != background[2]) {
            return true;
        }
    }
    return false;
}

// The darkest pixel of the rectangle, by its darkest channel-sum.
int darkest(const Image& image, const Rect& rect)
{
    const std::vector<std::uint8_t> pixels = pixelsIn(image, rect);
    // The sum for white, and so also the answer for an empty rectangle.
    int least = 3 * 255;
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        least = std::min(least, pixels[i] + pixels[i + 1] + pixels[i + 2]);
    }
    return least;
}

TEST_F(CImGuiDialogPresenterTest, aDialogOpenedFromAHandlerIsModalOverItsParent)
{
    std::uint32_t parentWindow = 0;
    std::optional<Rect> parentCancel;
    Image active, inactive;
    // Runs while the parent is on top and notes its window and the place of Cancel, because both
    // are needed once the inner dialog has taken over.
    m_presenter.queueInput([&](CImGuiDialogPresenter& p, CDialog*) {
        parentWindow = p.windowId();
        parentCancel = p.controlRect(IDCANCEL);
        p.captureNextFrame();
    });
    // The capture asked for in the previous step covers the next frame drawn, so the image can be
    // fetched only in a later step.
    m_presenter.queueInput([&](CImGuiDialogPresenter& p, CDialog*) { active = p.lastFrame(); });
    perform(m_presenter, click(kMore));
    m_presenter.queueInput([&](CImGuiDialogPresenter& p, CDialog* dialog) {
        ASSERT_NE(dialog, nullptr);
        // The click on More has opened the inner dialog, so steps now receive that one until it
        // closes.
        EXPECT_EQ(dialog->getTemplateId(), kInnerTemplate);
        EXPECT_NE(p.windowId(), parentWindow);
        // A click on the parent's Cancel while the inner dialog runs must not reach the parent.
        ASSERT_TRUE(parentCancel);
        const int x = parentCancel->x + parentCancel->width / 2, y = parentCancel->y + parentCancel->height / 2;
        // Addressed to the parent's window although the inner one is on top. If the parent took
        // the click, it would end with IDCANCEL and the IDOK expected below would fail.
        pushMouse(parentWindow, SDL_MOUSEMOTION, x, y);
        pushMouse(parentWindow, SDL_MOUSEBUTTONDOWN, x, y);
        pushMouse(parentWindow, SDL_MOUSEBUTTONUP, x, y);
        // The parent, exposed meanwhile, draws itself inactive.
        p.captureNextFrame(parentWindow);
        // An expose event makes the parent draw again, which produces the frame requested just
        // above.
        SDL_Event exposed{};
        exposed.window.type = SDL_WINDOWEVENT;
        exposed.window.windowID = parentWindow;
        exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
        push(exposed);
    });
    m_presenter.queueInput([&](CImGuiDialogPresenter& p, CDialog*) { inactive = p.lastFrame(); });
    // Escape goes to the inner dialog, whose IDCANCEL ends up in m_innerResult. The Enter queued
    // further down then ends the parent with IDOK.
    perform(m_presenter, key(SDL_SCANCODE_ESCAPE));
    m_presenter.queueInput([&](CImGuiDialogPresenter& p, CDialog* dialog) {
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->getTemplateId(), kSettingsTemplate) << "the parent runs again";
        EXPECT_EQ(p.windowId(), parentWindow);
    });
    perform(m_presenter, key(SDL_SCANCODE_RETURN));
    EXPECT_EQ(m_dialog.DoModal(), IDOK);
    EXPECT_EQ(m_dialog.m_innerResult, IDCANCEL);

    ASSERT_TRUE(parentCancel);
    // An image that was never filled would have another width, and the brightness checks below
    // would mean nothing.
    ASSERT_EQ(inactive.width, active.width) << "the parent's frame was read back";
    // darkest adds three channels, so its scale runs from 0 for black to 765 for white. The gap
    // between the limits of 150 and 250 keeps normal text and greyed text clearly apart.
    EXPECT_LT(darkest(active, *parentCancel), 150) << "Cancel's text is dark while the parent is active";
    EXPECT_GT(darkest(inactive, *parentCancel), 250) << "and greyed while the inner dialog runs";
}

void hover(CImGuiDialogPresenter& presenter, int id)
{
    presenter.queueInput([id](CImGuiDialogPresenter& p, CDialog*) {
        const std::optional<CImGuiDialogPresenter::Rect> rect = p.controlRect(id);
        ASSERT_TRUE(rect);
        // Only a motion event is sent, so the control is pointed at but not pressed.
        pushMouse(p.windowId(), SDL_MOUSEMOTION, rect->x + rect->width / 2, rect->y + rect->height / 2);
    });
    // The wait is a step of its own, after the one that moves the pointer. A step queued after
    // hover therefore sees the tooltip state once the pause is over.
    presenter.queueInput([](CImGuiDialogPresenter&, CDialog*) { SDL_Delay(700); }); // past the resting time
}

TEST_F(CImGuiDialogPresenterTest, restingOnAControlShowsTheTooltipTheDialogGives)
{
    std::vector<std::string> shown;
    const auto record = [&shown](CImGuiDialogPresenter& p, CDialog*) { shown.push_back(p.toolTipShown()); };
    // Recorded three times: before the pointer moves, after it rests on the slider, and after it
    // rests on OK. OnToolTipText answers FALSE for OK, so the last entry shows that the slider's
    // tip has gone again.
    m_presenter.queueInput(record);
    hover(m_presenter, kLevel);
    m_presenter.queueInput(record);
    hover(m_presenter, IDOK);
    m_presenter.queueInput(record);
    perform(m_presenter, key(SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(m_dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(shown, (std::vector<std::string>{"", "How much detail the level shows", ""}));
}

TEST_F(CImGuiDialogPresenterTest, aMessageBoxShowsItsCaptionAndAnswersTheButtonPressed)
{
    struct Row
    {
        const char* name;
        Input input;
        int answer;
    };
    const Row rows[] = {
        {"OK clicked", click(IDOK), IDOK},         {"Cancel clicked", click(IDCANCEL), IDCANCEL},
        {"Enter", key(SDL_SCANCODE_RETURN), IDOK}, {"Escape", key(SDL_SCANCODE_ESCAPE), IDCANCEL},
        {"closed", closeWindow(), IDCANCEL},
    };
    // All rows run in a single DoModal. Each one opens the box through the Ask button, checks it
    // and answers it, which returns control to the dialog for the next row.
    for (const Row& row : rows) {
        perform(m_presenter, click(kAsk));
        m_presenter.queueInput([](CImGuiDialogPresenter& p, CDialog* dialog) {
            // The box is not a CDialog, so the step gets a null dialog, while windowId still names
            // the window of the box.
            EXPECT_EQ(dialog, nullptr) << "a message box is on top";
            EXPECT_STREQ(SDL_GetWindowTitle(SDL_GetWindowFromID(p.windowId())), "Question");
        });
        perform(m_presenter, row.input);
    }
    // The boxes are all answered by now, so this Escape reaches the settings dialog and ends it.
    perform(m_presenter, key(SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(m_dialog.DoModal(), IDCANCEL);
    std::vector<int> expected;
    for (const Row& row : rows) {
        expected.push_back(row.answer);
    }
    EXPECT_EQ(m_dialog.m_answers, expected);
}

TEST_F(CImGuiDialogPresenterTest, theWindowsLayersMessageBoxesComeToThePresenter)
{
    // MessageBoxA blocks until it is answered, so each answer is queued before its call. No dialog
    // is running here; the boxes stand alone.
    perform(m_presenter, click(IDOK));
    EXPECT_EQ(MessageBoxA(nullptr, "Level is missing its AI network.", "Duskfall", MB_OK), IDOK);
    perform(m_presenter, key(SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(MessageBoxA(nullptr, "Try again?", "Duskfall", MB_RETRYCANCEL), IDCANCEL);
    // Enter presses the default button, which is the first one, Retry, when the flags name no
    // other.
    perform(m_presenter, key(SDL_SCANCODE_RETURN));
    EXPECT_EQ(MessageBoxA(nullptr, "Try again?", "Duskfall", MB_RETRYCANCEL), IDRETRY);

    // A stop box carries its red icon.
    CImGuiDialogPresenter::Image frame;
    // The capture is requested in one step and read in the next; the Enter that closes the box
    // must come after both.
    m_presenter.queueInput([](CImGuiDialogPresenter& p, CDialog*) { p.captureNextFrame(); });
    m_presenter.queueInput([&frame](CImGuiDialogPresenter& p, CDialog*) { frame = p.lastFrame(); });
    perform(m_presenter, key(SDL_SCANCODE_RETURN));
    EXPECT_EQ(MessageBoxA(nullptr, "Exception:\nbroken\n\nClosing...", "Duskfall", MB_OK | MB_ICONSTOP), IDOK);
    int red = 0;
    for (std::size_t i = 0; i < frame.rgba.size(); i += 4) {
        // The comparison adds 1 for each pixel that is strongly red and low in green and blue, so
        // red ends as a count of pixels.
        red += frame.rgba[i] > 150 && frame.rgba[i + 1] < 80 && frame.rgba[i + 2] < 80;
    }
    EXPECT_GT(red, 200);
}

TEST_F(CImGuiDialogPresenterTest, aDrawnFrameShowsEveryControlAtItsTemplatePosition)
{
    Image frame;
    std::vector<std::pair<int, Rect>> rects;
    m_presenter.queueInput([](CImGuiDialogPresenter& p, CDialog*) { p.captureNextFrame(); });
    m_presenter.queueInput([&](CImGuiDialogPresenter& p, CDialog*) {
        frame = p.lastFrame();
        // Walks the template in order, so rects keeps that order and the lookup of OK by position
        // below holds. Controls that take no input, such as labels and the picture, must have a
        // rectangle too.
        for (const AfxControlTemplate& control : kSettingsControls) {
            const std::optional<Rect> rect = p.controlRect(control.id);
            ASSERT_TRUE(rect) << control.id;
            rects.emplace_back(control.id, *rect);
        }
    });
    perform(m_presenter, key(SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(m_dialog.DoModal(), IDCANCEL);

    // 200 * 1.75 is exactly 350, while 135 * 1.875 is 253.125 and comes out as 253 whole pixels.
    ASSERT_EQ(frame.width, 350) << "200 dialog units at 1.75 pixels";
    ASSERT_EQ(frame.height, 253) << "135 dialog units at 1.875 pixels";
    // The dialog's face colour is the pixel no control covers: the bottom-right corner.
    const std::uint8_t* corner = &frame.rgba[(static_cast<std::size_t>(frame.height) * frame.width - 1) * 4];
    const std::uint8_t background[3] = {corner[0], corner[1], corner[2]};
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < frame.rgba.size(); i += 4) {
        // Packs the three channels into one number, so that the set holds each colour once; 255,
        // 128, 0 becomes 0xFF8000.
        colours.insert(frame.rgba[i] << 16 | frame.rgba[i + 1] << 8 | frame.rgba[i + 2]);
    }
    EXPECT_GT(colours.size(), 20u) << "the frame is not blank";
    for (const auto& [id, rect] : rects) {
        SCOPED_TRACE(id);
        // Compares against the face colour, so a control that has a rectangle but left no mark in
        // it fails here.
        EXPECT_TRUE(holdsOtherThan(pixelsIn(frame, rect), background));
    }
    // The template lists fourteen controls with OK before Cancel, so this is index 12.
    const Rect ok = rects[rects.size() - 2].second;
    // The exact position is 157.5 by 215.625, and one pixel of tolerance allows for rounding to
    // whole pixels.
    EXPECT_NEAR(ok.x, 90 * 1.75, 1.0);
    EXPECT_NEAR(ok.y, 115 * 1.875, 1.0);
}

TEST_F(CImGuiDialogPresenterTest, aPasswordEditShowsOnlyMaskCharacters)
{
    // Two texts of one length drawn masked give the same pixels; drawn as typed they would differ.
    std::vector<std::uint8_t> drawn[2];
    const char* texts[] = {"abc", "xyz"};
    // Both runs take the same steps on a new dialog, so the focus and the edit's place match and
    // only the typed text differs.
    for (int run = 0; run < 2; ++run) {
        SettingsDialog dialog;
        perform(m_presenter, click(kPassword));
        perform(m_presenter, typed(texts[run]));
        m_presenter.queueInput([](CImGuiDialogPresenter& p, CDialog*) { p.captureNextFrame(); });
        m_presenter.queueInput([&drawn, run](CImGuiDialogPresenter& p, CDialog*) {
            // The frame and the rectangle are read in the same step, while the dialog is still
            // open, so they belong together.
            drawn[run] = pixelsIn(p.lastFrame(), *p.controlRect(kPassword));
        });
        perform(m_presenter, key(SDL_SCANCODE_RETURN));
        EXPECT_EQ(dialog.DoModal(), IDOK);
        // Masking affects only the drawing; the dialog must still receive the characters as typed.
        EXPECT_EQ(dialog.m_typed, texts[run]);
    }
    // Two empty lists would compare equal, and so would two blank edits. This check and the one
    // for a pixel that is not white rule those cases out before the comparison.
    ASSERT_FALSE(drawn[0].empty());
    const std::uint8_t white[3] = {255, 255, 255};
    EXPECT_TRUE(holdsOtherThan(drawn[0], white)) << "the mask is drawn";
    EXPECT_TRUE(drawn[0] == drawn[1]) << "the typed characters show through";
}

TEST_F(CImGuiDialogPresenterTest, aDialogStillWaitingWhenTheQueuedInputRunsOutFails)
{
    // Tab moves the focus but ends nothing, so the queue is empty while the dialog still waits.
    // The presenter must then throw instead of waiting for input that will not come.
    perform(m_presenter, key(SDL_SCANCODE_TAB));
    try {
        m_dialog.DoModal();
        FAIL() << "DoModal returned";
    } catch (CDialogPresenterException* e) {
        // The message has to name the template ID, 9101 for the settings dialog, so that a failing
        // test shows which dialog was left open.
        EXPECT_NE(std::string(e->getErrorMessage()).find("dialog 9101"), std::string::npos) << e->getErrorMessage();
    }
}
} // namespace
