#include "CImGuiDialogPresenter.h"

#include "AfxCommonControls.h"
#include "CDialog.h"
#include "O_Exception.h"
#include "Win32_Hooks.h"
#include "Win32_Video.h"

#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace {
constexpr float kFontPixels = 13.0f;
constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kIdleWaitMs = 100;
constexpr Uint32 kToolTipDelayMs = 500; // the pointer rests this long on a control before its tip shows
// A frame with nothing to do is drawn this often before the next queued step may look at it, so that popups
// opened by the last step are on screen and every rectangle is current.
constexpr int kQuietFramesBeforeStep = 2;
constexpr int kQuietFramesBeforeGivingUp = 10;

const ImVec4 kDialogFace{0.941f, 0.941f, 0.941f, 1.0f};

int toPixelsX(int units)
{
    return static_cast<int>(std::lround(units * CImGuiDialogPresenter::kPixelsPerUnitX));
}

int toPixelsY(int units)
{
    return static_cast<int>(std::lround(units * CImGuiDialogPresenter::kPixelsPerUnitY));
}

bool isValidUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// The dialog texts are Windows texts: mnemonics marked with '&' ("&&" is an ampersand) and, where they are not
// UTF-8 already, Latin-1, which ImGui cannot draw as it stands.
std::string displayText(const std::string& source, bool mnemonics = true)
{
    std::string text;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (mnemonics && source[i] == '&') {
            if (i + 1 < source.size() && source[i + 1] == '&') {
                text += '&';
                ++i;
            }
            continue;
        }
        text += source[i];
    }
    if (isValidUtf8(text)) {
        return text;
    }
    std::string converted;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            converted += ch;
        } else {
            converted += static_cast<char>(0xC0 | (c >> 6));
            converted += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return converted;
}

bool isTabStop(const AfxWindowModel& control)
{
    if (!control.enabled || !control.source) {
        return false;
    }
    switch (control.source->kind) {
    case AfxControlKind::GroupBox:
    case AfxControlKind::Static:
    case AfxControlKind::Picture:
        return false;
    default:
        return true;
    }
}

bool isButton(AfxControlKind kind)
{
    return kind == AfxControlKind::PushButton || kind == AfxControlKind::DefPushButton ||
           kind == AfxControlKind::RadioButton || kind == AfxControlKind::AutoRadioButton ||
           kind == AfxControlKind::AutoCheckBox;
}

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

// The context attributes are SDL's global state, shared with the Direct3D 8 stand-in: set for our context and
// put back afterwards.
class ContextAttributes
{
public:
    ContextAttributes()
    {
        SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &m_profile);
        SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &m_major);
        SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &m_minor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    }
    ~ContextAttributes()
    {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, m_profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, m_major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, m_minor);
    }
    ContextAttributes(const ContextAttributes&) = delete;
    ContextAttributes& operator=(const ContextAttributes&) = delete;

private:
    int m_profile = 0;
    int m_major = 0;
    int m_minor = 0;
};

void applyStyle()
{
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(0, 0);
    style.WindowRounding = 0;
    style.WindowBorderSize = 0;
    style.FrameRounding = 0;
    style.FrameBorderSize = 1;
    style.GrabRounding = 0;
    style.PopupRounding = 0;
    style.DisabledAlpha = 0.45f;
    ImVec4* colors = style.Colors;
    colors[ImGuiCol_WindowBg] = kDialogFace;
    colors[ImGuiCol_Text] = ImVec4(0, 0, 0, 1);
    colors[ImGuiCol_Border] = ImVec4(0.68f, 0.68f, 0.68f, 1);
    colors[ImGuiCol_Button] = ImVec4(0.882f, 0.882f, 0.882f, 1);
    colors[ImGuiCol_ButtonHovered] = ImVec4(0.898f, 0.945f, 0.984f, 1);
    colors[ImGuiCol_ButtonActive] = ImVec4(0.8f, 0.894f, 0.969f, 1);
    colors[ImGuiCol_FrameBg] = ImVec4(1, 1, 1, 1);
    colors[ImGuiCol_FrameBgHovered] = ImVec4(0.898f, 0.945f, 0.984f, 1);
    colors[ImGuiCol_FrameBgActive] = ImVec4(0.8f, 0.894f, 0.969f, 1);
    colors[ImGuiCol_SliderGrab] = ImVec4(0.0f, 0.478f, 0.8f, 1);
    colors[ImGuiCol_SliderGrabActive] = ImVec4(0.0f, 0.35f, 0.6f, 1);
    colors[ImGuiCol_CheckMark] = ImVec4(0, 0, 0, 1);
    colors[ImGuiCol_PopupBg] = ImVec4(1, 1, 1, 1);
}
} // namespace

// What a window shows and what its controls do: a dialog acting through its user* operations, or a message box
// that keeps the button pressed.
class CImGuiDialogPresenter::Form
{
public:
    virtual ~Form() = default;
    virtual AfxWindowModel& window() = 0;
    virtual const char* describe() const = 0; // for error texts
    virtual int width() const = 0;            // dialog units
    virtual int height() const = 0;
    virtual bool ended() const = 0;
    virtual CDialog* dialog() { return nullptr; }
    virtual void click(int id) = 0;
    virtual void select(int id, int index) = 0;
    virtual void slide(int id, int pos) = 0;
    virtual void type(int id, const char* text) = 0;
    virtual std::optional<std::os> toolTip(int) { return std::nullopt; }
    // Draws what the form shows besides its controls.
    virtual void decorate() {}

    int defaultButton()
    {
        for (const auto& control : window().children) {
            if (control->source->kind == AfxControlKind::DefPushButton) {
                return control->id;
            }
        }
        return IDOK;
    }
};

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
    char m_name[32];
};

class CImGuiDialogPresenter::MessageForm final : public Form
{
public:
    // Laid out around the text's size in pixels.
    MessageForm(const std::string& text, UINT type, ImVec2 textPixels) : m_window(nullptr), m_icon(type & MB_ICONMASK)
    {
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
        constexpr int kMargin = 11, kButtonWidth = 50, kButtonHeight = 14, kGap = 6;
        const int textX = kMargin + (m_icon ? kIconUnits + 8 : 0);
        const int textWidth = static_cast<int>(std::ceil(textPixels.x / kPixelsPerUnitX)) + 2;
        const int textHeight = static_cast<int>(std::ceil(textPixels.y / kPixelsPerUnitY)) + 1;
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
    const float size = static_cast<float>(toPixelsY(kIconUnits));
    const ImVec2 corner(static_cast<float>(toPixelsX(11)), static_cast<float>(toPixelsY(11)));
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
    const float glyphSize = size * 0.6f;
    const ImVec2 extent = ImGui::GetFont()->CalcTextSizeA(glyphSize, FLT_MAX, 0, glyph);
    const ImU32 colour = m_icon == MB_ICONEXCLAMATION ? IM_COL32_BLACK : IM_COL32_WHITE;
    drawList->AddText(ImGui::GetFont(), glyphSize, ImVec2(centre.x - extent.x / 2, centre.y - extent.y / 2 + size / 10),
                      colour, glyph);
}

// One window with its GL context and its own ImGui context, open for one run of a form. The caller's current GL
// and ImGui contexts and its text-input state are back when it closes.
class CImGuiDialogPresenter::Surface
{
public:
    using Actions = std::vector<std::function<void()>>;

    Surface()
        : m_previousWindow(SDL_GL_GetCurrentWindow()), m_previousGl(SDL_GL_GetCurrentContext()),
          m_previousImGui(ImGui::GetCurrentContext()), m_textInput(SDL_IsTextInputActive() == SDL_TRUE)
    {
        m_imgui = ImGui::CreateContext();
        ImGui::SetCurrentContext(m_imgui);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr; // dialogs keep no layout of their own between runs
        io.LogFilename = nullptr;
        io.ConfigInputTextCursorBlink = false;
        if (std::FILE* font = std::fopen(kSystemFont, "rb")) {
            std::fclose(font);
            io.Fonts->AddFontFromFileTTF(kSystemFont, kFontPixels);
        }
        if (io.Fonts->Fonts.empty()) {
            io.Fonts->AddFontDefault();
        }
        io.Fonts->Build();
        applyStyle();
    }

    ~Surface()
    {
        ImGui::SetCurrentContext(m_imgui);
        if (m_gl) {
            SDL_GL_MakeCurrent(m_window, m_gl);
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplSDL2_Shutdown();
        }
        ImGui::DestroyContext(m_imgui);
        if (m_gl) {
            SDL_GL_MakeCurrent(m_window, nullptr);
            SDL_GL_DeleteContext(m_gl);
        }
        if (m_window) {
            SDL_DestroyWindow(m_window);
        }
        if (m_previousWindow && m_previousGl) {
            SDL_GL_MakeCurrent(m_previousWindow, m_previousGl);
        }
        if (m_parent) {
            SDL_RaiseWindow(m_parent);
        }
        ImGui::SetCurrentContext(m_previousImGui);
        if (m_textInput) {
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
        for (SDL_Event& event : m_otherEvents) {
            SDL_PushEvent(&event);
        }
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    ImVec2 measure(const char* text, float wrapWidth) const
    {
        const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
        return font->CalcTextSizeA(font->FontSize, FLT_MAX, wrapWidth, text);
    }

    // An empty answer on success, else SDL's reason.
    std::string open(const std::string& title, int width, int height, const Surface* parent)
    {
        if (!Win32_Video::start()) {
            return SDL_GetError();
        }
        m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        if (!m_window) {
            return SDL_GetError();
        }
        {
            const ContextAttributes attributes;
            m_gl = SDL_GL_CreateContext(m_window);
        }
        if (!m_gl || SDL_GL_MakeCurrent(m_window, m_gl) != 0) {
            return SDL_GetError();
        }
        m_viewport = reinterpret_cast<PFNGLVIEWPORTPROC>(SDL_GL_GetProcAddress("glViewport"));
        m_clearColor = reinterpret_cast<PFNGLCLEARCOLORPROC>(SDL_GL_GetProcAddress("glClearColor"));
        m_clear = reinterpret_cast<PFNGLCLEARPROC>(SDL_GL_GetProcAddress("glClear"));
        m_readPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(SDL_GL_GetProcAddress("glReadPixels"));
        if (!m_viewport || !m_clearColor || !m_clear || !m_readPixels) {
            return "the GL context lacks the basic functions";
        }
        SDL_GL_SetSwapInterval(1);
        if (parent) {
            SDL_SetWindowModalFor(m_window, parent->m_window); // a hint; not every video driver knows it
            m_parent = parent->m_window;
        }
        SDL_RaiseWindow(m_window);
        m_id = SDL_GetWindowID(m_window);
        ImGui::SetCurrentContext(m_imgui);
        if (!ImGui_ImplSDL2_InitForOpenGL(m_window, m_gl)) {
            return "the ImGui SDL back end did not start";
        }
        if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
            ImGui_ImplSDL2_Shutdown();
            return "the ImGui OpenGL back end did not start";
        }
        SDL_StartTextInput();
        return {};
    }

    std::uint32_t id() const { return m_id; }
    Form* form() const { return m_form; }
    void setForm(Form& form) { m_form = &form; }
    std::optional<Rect> rect(int id, int entry) const
    {
        const auto it = m_rects.find({id, entry});
        return it == m_rects.end() ? std::nullopt : std::optional<Rect>(it->second);
    }

    // Answers true when the frame must be drawn before the next event is taken: the event was a click, a key or
    // an action, whose effect the next event may depend on.
    bool handle(const SDL_Event& event, Form& form, Actions& actions);
    void draw(Form& form, bool active, Actions& actions, Image* capture);
    void keep(const SDL_Event& event) { m_otherEvents.push_back(event); }
    // Asks the form, outside any frame, for the tip of the control the pointer rests on (once per control).
    void fetchToolTip(Form& form);
    const std::string& toolTipShown() const { return m_toolTipShown; }

private:
    void moveFocus(Form& form, int direction);
    void drawControl(Form& form, int index, Actions& actions);
    void drawToolTip();
    AfxWindowModel* focused(Form& form)
    {
        auto& children = form.window().children;
        return m_focus >= 0 && m_focus < static_cast<int>(children.size()) ? children[m_focus].get() : nullptr;
    }

    SDL_Window* m_previousWindow;
    SDL_GLContext m_previousGl;
    ImGuiContext* m_previousImGui;
    bool m_textInput;

    Form* m_form = nullptr;
    ImGuiContext* m_imgui = nullptr;
    SDL_Window* m_window = nullptr;
    SDL_Window* m_parent = nullptr; // takes the input focus back at the end
    SDL_GLContext m_gl = nullptr;
    std::uint32_t m_id = 0;
    PFNGLVIEWPORTPROC m_viewport = nullptr;
    PFNGLCLEARCOLORPROC m_clearColor = nullptr;
    PFNGLCLEARPROC m_clear = nullptr;
    PFNGLREADPIXELSPROC m_readPixels = nullptr;

    // The pointer as this window's events last placed it: ImGui's own SDL back end asks the system for it,
    // which knows nothing of events pushed into the queue.
    ImVec2 m_mouse{-FLT_MAX, -FLT_MAX};
    bool m_mouseDown = false;
    int m_focus = -2;          // -2: not placed yet
    bool m_focusEdit = false;  // ImGui's keyboard focus goes to the focused edit in the next frame
    bool m_leaveEdit = false;  // and here away from any edit that has it
    bool m_closeLists = false; // the open drop-down list closes in the next frame
    std::map<std::pair<int, int>, Rect> m_rects;
    int m_hovered = -1; // the control under the pointer this frame, the last in template order
    int m_hoverIndex = -1;
    Uint32 m_hoverSince = 0;
    int m_tipIndex = -1; // the control m_tipText was asked for
    std::optional<std::string> m_tipText;
    std::string m_toolTipShown;
    std::vector<SDL_Event> m_otherEvents; // of other windows, given back to the queue at the end
};

void CImGuiDialogPresenter::Surface::moveFocus(Form& form, int direction)
{
    const auto& children = form.window().children;
    const int count = static_cast<int>(children.size());
    for (int step = 1; step <= count; ++step) {
        const int index = ((m_focus < 0 ? (direction > 0 ? -1 : 0) : m_focus) + direction * step + count * 2) % count;
        if (isTabStop(*children[index])) {
            m_focus = index;
            m_focusEdit = children[index]->source->kind == AfxControlKind::Edit;
            m_leaveEdit = !m_focusEdit;
            return;
        }
    }
}

bool CImGuiDialogPresenter::Surface::handle(const SDL_Event& event, Form& form, Actions& actions)
{
    AfxWindowModel* focus = focused(form);
    const AfxControlKind kind = focus ? focus->source->kind : AfxControlKind::Static;
    switch (event.type) {
    case SDL_QUIT:
        // The program's own queue must still see the quit once the dialog is gone.
        keep(event);
        actions.push_back([&form] { form.click(IDCANCEL); });
        return true;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            actions.push_back([&form] { form.click(IDCANCEL); });
            return true;
        }
        if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
            m_mouse = ImVec2(-FLT_MAX, -FLT_MAX);
        }
        ImGui_ImplSDL2_ProcessEvent(&event);
        return false;
    case SDL_MOUSEMOTION:
        m_mouse = ImVec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        return false;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT) {
            return false;
        }
        m_mouse = ImVec2(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        m_mouseDown = event.type == SDL_MOUSEBUTTONDOWN;
        return true;
    case SDL_MOUSEWHEEL:
        ImGui_ImplSDL2_ProcessEvent(&event);
        return true;
    case SDL_TEXTINPUT:
        if (kind == AfxControlKind::Edit) {
            ImGui_ImplSDL2_ProcessEvent(&event);
        }
        return true;
    case SDL_KEYUP:
        ImGui_ImplSDL2_ProcessEvent(&event);
        return true;
    case SDL_KEYDOWN:
        break;
    default:
        return false;
    }

    switch (event.key.keysym.scancode) {
    case SDL_SCANCODE_TAB:
        moveFocus(form, (event.key.keysym.mod & KMOD_SHIFT) ? -1 : 1);
        break;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        actions.push_back([&form, id = form.defaultButton()] { form.click(id); });
        break;
    case SDL_SCANCODE_ESCAPE:
        // An open drop-down list closes first, as it does in any dialog.
        if (ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) {
            m_closeLists = true;
        } else {
            actions.push_back([&form] { form.click(IDCANCEL); });
        }
        break;
    case SDL_SCANCODE_SPACE:
        if (focus && isButton(kind)) {
            actions.push_back([&form, id = focus->id] { form.click(id); });
        }
        break;
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN: {
        // A track bar and a closed drop-down list both take Right and Down as "one step on".
        const SDL_Scancode key = event.key.keysym.scancode;
        const int direction = key == SDL_SCANCODE_RIGHT || key == SDL_SCANCODE_DOWN ? 1 : -1;
        if (kind == AfxControlKind::Slider) {
            actions.push_back(
                [&form, id = focus->id, pos = focus->pos + direction * focus->lineSize] { form.slide(id, pos); });
        } else if (kind == AfxControlKind::DropDownList && !focus->items.empty()) {
            const int last = static_cast<int>(focus->items.size()) - 1;
            const int next = focus->curSel < 0 ? 0 : std::clamp(focus->curSel + direction, 0, last);
            if (next != focus->curSel) {
                actions.push_back([&form, id = focus->id, next] { form.select(id, next); });
            }
        } else if (kind == AfxControlKind::Edit) {
            ImGui_ImplSDL2_ProcessEvent(&event);
        }
        break;
    }
    default:
        if (kind == AfxControlKind::Edit) {
            ImGui_ImplSDL2_ProcessEvent(&event);
        }
        break;
    }
    return true;
}

void CImGuiDialogPresenter::Surface::draw(Form& form, bool active, Actions& actions, Image* capture)
{
    ImGui::SetCurrentContext(m_imgui);
    SDL_GL_MakeCurrent(m_window, m_gl);
    if (m_focus == -2) {
        m_focus = -1;
        moveFocus(form, 1);
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = active ? m_mouse : ImVec2(-FLT_MAX, -FLT_MAX);
    io.MouseDown[0] = active && m_mouseDown;
    io.MouseDown[1] = io.MouseDown[2] = false;
    ImGui::NewFrame();
    if (std::exchange(m_leaveEdit, false)) {
        ImGui::ClearActiveID();
    }
    if (std::exchange(m_closeLists, false) && !ImGui::GetCurrentContext()->OpenPopupStack.empty()) {
        ImGui::ClosePopupToLevel(0, true);
    }

    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##form", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::BeginDisabled(!active);
    m_rects.clear();
    m_hovered = -1;
    form.decorate();
    for (int i = 0; i < static_cast<int>(form.window().children.size()); ++i) {
        drawControl(form, i, actions);
    }
    if (!active) {
        actions.clear();
        m_hovered = -1;
    }
    ImGui::EndDisabled();
    ImGui::End();
    if (m_hovered != m_hoverIndex) {
        m_hoverIndex = m_hovered;
        m_hoverSince = SDL_GetTicks();
        m_tipIndex = -1;
    }
    drawToolTip();
    ImGui::Render();

    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(m_window, &width, &height);
    m_viewport(0, 0, width, height);
    m_clearColor(kDialogFace.x, kDialogFace.y, kDialogFace.z, 1.0f);
    m_clear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (capture) {
        capture->width = width;
        capture->height = height;
        capture->rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
        std::vector<std::uint8_t> bottomUp(capture->rgba.size());
        m_readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        const std::size_t row = static_cast<std::size_t>(width) * 4;
        for (int y = 0; y < height; ++y) {
            std::memcpy(&capture->rgba[y * row], &bottomUp[(height - 1 - y) * row], row);
        }
    }
    SDL_GL_SwapWindow(m_window);
}

void CImGuiDialogPresenter::Surface::drawControl(Form& form, int index, Actions& actions)
{
    AfxWindowModel& control = *form.window().children[index];
    const AfxControlTemplate& source = *control.source;
    const ImVec2 pos(static_cast<float>(toPixelsX(source.x)), static_cast<float>(toPixelsY(source.y)));
    const ImVec2 size(static_cast<float>(toPixelsX(source.cx)), static_cast<float>(toPixelsY(source.cy)));
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    const ImU32 textColor = ImGui::GetColorU32(ImGuiCol_Text);
    const std::string label = displayText(control.text);
    const int id = control.id;
    bool drawn = true; // false: the area is the template's, not an item's

    ImGui::PushID(index);
    ImGui::BeginDisabled(!control.enabled);
    ImGui::SetCursorPos(pos);
    switch (source.kind) {
    case AfxControlKind::Static:
        ImGui::PushTextWrapPos(pos.x + size.x);
        ImGui::TextUnformatted(label.c_str());
        ImGui::PopTextWrapPos();
        drawn = false;
        break;
    case AfxControlKind::GroupBox: {
        const float half = ImGui::GetFontSize() / 2;
        drawList->AddRect(ImVec2(pos.x, pos.y + half), ImVec2(pos.x + size.x, pos.y + size.y),
                          ImGui::GetColorU32(ImGuiCol_Border));
        const ImVec2 at(pos.x + 6, pos.y);
        const ImVec2 extent = ImGui::CalcTextSize(label.c_str());
        drawList->AddRectFilled(ImVec2(at.x - 2, at.y), ImVec2(at.x + extent.x + 2, at.y + extent.y),
                                ImGui::GetColorU32(ImGuiCol_WindowBg));
        drawList->AddText(at, textColor, label.c_str());
        drawn = false;
        break;
    }
    case AfxControlKind::Picture: {
        // The start-up picture: a banner with the dialog's title, in place of a bitmap the content lacks.
        const ImVec2 end(pos.x + size.x, pos.y + size.y);
        drawList->AddRectFilledMultiColor(pos, end, IM_COL32(24, 28, 48, 255), IM_COL32(70, 40, 36, 255),
                                          IM_COL32(120, 60, 30, 255), IM_COL32(30, 34, 60, 255));
        const std::string title = displayText(form.window().text, false);
        const float titleSize = ImGui::GetFontSize() * 2.5f;
        const ImVec2 extent = ImGui::GetFont()->CalcTextSizeA(titleSize, FLT_MAX, 0, title.c_str());
        drawList->AddText(ImGui::GetFont(), titleSize,
                          ImVec2(pos.x + (size.x - extent.x) / 2, pos.y + (size.y - extent.y) / 2),
                          IM_COL32(240, 220, 180, 255), title.c_str());
        drawn = false;
        break;
    }
    case AfxControlKind::PushButton:
    case AfxControlKind::DefPushButton:
        if (ImGui::Button(label.empty() ? "##button" : label.c_str(), size)) {
            actions.push_back([&form, id] { form.click(id); });
        }
        if (source.kind == AfxControlKind::DefPushButton) {
            drawList->AddRect(ImVec2(pos.x - 1, pos.y - 1), ImVec2(pos.x + size.x + 1, pos.y + size.y + 1),
                              IM_COL32(0, 84, 153, 255), 0, 0, 2.0f);
        }
        break;
    case AfxControlKind::AutoCheckBox: {
        bool checked = control.check == BST_CHECKED;
        if (ImGui::Checkbox(label.empty() ? "##check" : label.c_str(), &checked)) {
            actions.push_back([&form, id] { form.click(id); });
        }
        break;
    }
    case AfxControlKind::RadioButton:
    case AfxControlKind::AutoRadioButton:
        if (ImGui::RadioButton(label.empty() ? "##radio" : label.c_str(), control.check == BST_CHECKED)) {
            actions.push_back([&form, id] { form.click(id); });
        }
        break;
    case AfxControlKind::DropDownList: {
        ImGui::SetNextItemWidth(size.x);
        const bool hasSelection = control.curSel >= 0 && control.curSel < static_cast<int>(control.items.size());
        const std::string preview = hasSelection ? displayText(control.items[control.curSel].text, false) : "";
        if (ImGui::BeginCombo("##list", preview.c_str())) {
            for (int k = 0; k < static_cast<int>(control.items.size()); ++k) {
                ImGui::PushID(k);
                if (ImGui::Selectable(displayText(control.items[k].text, false).c_str(), k == control.curSel)) {
                    actions.push_back([&form, id, k] { form.select(id, k); });
                }
                const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
                m_rects.emplace(std::pair(id, k), Rect{int(min.x), int(min.y), int(max.x - min.x), int(max.y - min.y)});
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        break;
    }
    case AfxControlKind::Slider: {
        ImGui::SetNextItemWidth(size.x);
        int value = control.pos;
        if (ImGui::SliderInt("##slider", &value, control.rangeMin, std::max(control.rangeMin, control.rangeMax), "")) {
            actions.push_back([&form, id, value] { form.slide(id, value); });
        }
        break;
    }
    case AfxControlKind::Edit: {
        ImGui::SetNextItemWidth(size.x);
        if (m_focus == index && m_focusEdit) {
            ImGui::SetKeyboardFocusHere();
            m_focusEdit = false;
        }
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, "%s", control.text.c_str());
        const ImGuiInputTextFlags flags = (source.style & ES_PASSWORD) ? ImGuiInputTextFlags_Password : 0;
        if (ImGui::InputText("##edit", buffer, sizeof buffer, flags)) {
            actions.push_back([&form, id, text = std::string(buffer)] { form.type(id, text.c_str()); });
        }
        break;
    }
    }
    if (drawn ? ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)
              : ImGui::IsWindowHovered() &&
                    ImGui::IsMouseHoveringRect(pos, ImVec2(pos.x + size.x, pos.y + size.y), false)) {
        m_hovered = index;
    }
    if (drawn) {
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        m_rects.emplace(std::pair(id, -1), Rect{int(min.x), int(min.y), int(max.x - min.x), int(max.y - min.y)});
        if (ImGui::IsItemActivated()) {
            m_focus = index;
        }
        if (m_focus == index && isTabStop(control)) {
            drawList->AddRect(ImVec2(min.x - 2, min.y - 2), ImVec2(max.x + 2, max.y + 2), IM_COL32(0, 0, 0, 160));
        }
    } else {
        m_rects.emplace(std::pair(id, -1), Rect{int(pos.x), int(pos.y), int(size.x), int(size.y)});
    }
    ImGui::EndDisabled();
    ImGui::PopID();
}

void CImGuiDialogPresenter::Surface::fetchToolTip(Form& form)
{
    if (m_hoverIndex < 0 || m_tipIndex == m_hoverIndex) {
        return;
    }
    m_tipIndex = m_hoverIndex;
    const std::optional<std::os> tip = form.toolTip(form.window().children[m_hoverIndex]->id);
    m_tipText = tip ? std::optional<std::string>(displayText(tip->c_str(), false)) : std::nullopt;
}

// Shown once the pointer has rested on the control, for as long as the dialog's tooltip control says, as wide as it
// allows.
void CImGuiDialogPresenter::Surface::drawToolTip()
{
    const CToolTipCtrl* settings = AfxGetThreadState()->m_pToolTip;
    const Uint32 rested = SDL_GetTicks() - m_hoverSince;
    const Uint32 shownFor = static_cast<Uint32>(settings ? settings->GetDelayTime(TTDT_AUTOPOP) : 5000);
    if (m_hoverIndex < 0 || m_tipIndex != m_hoverIndex || !m_tipText || m_tipText->empty() ||
        rested < kToolTipDelayMs || rested - kToolTipDelayMs >= shownFor) {
        m_toolTipShown.clear();
        return;
    }
    const int width = settings ? settings->GetMaxTipWidth() : -1;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(width > 0 ? static_cast<float>(width) : 0.0f);
    ImGui::TextUnformatted(m_tipText->c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
    m_toolTipShown = *m_tipText;
}

CImGuiDialogPresenter::CImGuiDialogPresenter()
{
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

void CImGuiDialogPresenter::captureNextFrame()
{
    m_captureNext = true;
}

void CImGuiDialogPresenter::runModal(CDialog& dialog)
{
    DialogForm form(dialog);
    Surface surface;
    const std::string failure =
        surface.open(displayText(dialog.model()->text, false), toPixelsX(form.width()), toPixelsY(form.height()),
                     m_surfaces.empty() ? nullptr : m_surfaces.back());
    if (!failure.empty()) {
        O_Exception::raise<CDialogPresenterException>("dialog %u cannot be shown: %s", dialog.getTemplateId(),
                                                      failure.c_str());
    }
    run(form, surface);
}

int CImGuiDialogPresenter::messageBox(CWnd*, const char* text, const char* caption, UINT type)
{
    Surface surface;
    const std::string shown = displayText(text ? text : "", false);
    MessageForm form(shown, type, surface.measure(shown.c_str(), 420.0f));
    if (!surface
             .open(displayText(caption ? caption : "", false), toPixelsX(form.width()), toPixelsY(form.height()),
                   m_surfaces.empty() ? nullptr : m_surfaces.back())
             .empty()) {
        // Nowhere to show it: the answer that gives up rather than waits.
        return (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    }
    run(form, surface);
    return form.answer();
}

void CImGuiDialogPresenter::run(Form& form, Surface& surface)
{
    if (!m_surfaces.empty()) {
        // The parent keeps this frame, drawn inactive, until the form on top of it is done.
        Surface::Actions none;
        m_surfaces.back()->draw(*m_surfaces.back()->form(), false, none, nullptr);
    }
    surface.setForm(form);
    m_surfaces.push_back(&surface);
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
            if (!ours && std::none_of(m_surfaces.begin(), m_surfaces.end(),
                                      [window](const Surface* s) { return s->id() == window; })) {
                surface.keep(event);
                continue;
            }
            busy = true;
            // The windows beneath a modal one take no input.
            if (ours && surface.handle(event, form, actions)) {
                break;
            }
        }
        Image* capture = m_captureNext ? &m_lastFrame : nullptr;
        m_captureNext = false;
        surface.draw(form, true, actions, capture);
        busy = busy || !actions.empty();
        for (const auto& action : actions) {
            action();
            if (form.ended()) {
                break;
            }
        }
        if (!form.ended()) {
            surface.fetchToolTip(form);
        }
        quietFrames = busy ? 0 : quietFrames + 1;
        if (form.ended() || quietFrames < kQuietFramesBeforeStep) {
            continue;
        }
        if (!m_steps.empty()) {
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
    const bool failed = std::ferror(out) != 0;
    if (std::fclose(out) != 0 || failed) {
        O_Exception::raise<CDialogPresenterException>("%s: cannot write the dialog's snapshot", file);
    }
}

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
            const int x = rect->x + rect->width / 2, y = rect->y + rect->height / 2;
            pushMouse(presenter.windowId(), SDL_MOUSEMOTION, x, y);
            pushMouse(presenter.windowId(), SDL_MOUSEBUTTONDOWN, x, y);
            pushMouse(presenter.windowId(), SDL_MOUSEBUTTONUP, x, y);
        });
    }
}
