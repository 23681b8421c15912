/*
 * Gives one modal window its SDL window, GL context and ImGui context, turns events into focus
 * moves and deferred form actions, and draws the form's controls from their models. The
 * constructor prepares ImGui and its font, so measure works before open adds the window and GL;
 * the destructor undoes both and restores the caller's contexts. handle records mouse state, focus
 * and one-shot flags that the next draw applies. drawControl notes each control's rectangle and
 * which one is hovered; draw times the hover, fetchToolTip asks the form for the text between
 * frames, and drawToolTip shows it in a later frame.
 */
#include "CImGuiDialogSurface.h"

#include "AfxCommonControls.h"
#include "SDLGL_ContextAttributes.h"
#include "Win32_Video.h"

#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
constexpr float kFontPixels = 13.0f;
constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr Uint32 kToolTipDelayMs = 500; // the pointer rests this long on a control before its tip shows

// Serves both as ImGui's window background and as the GL clear colour, so the two cannot be told
// apart on screen.
const ImVec4 kDialogFace{0.941f, 0.941f, 0.941f, 1.0f};

// Checks that each lead byte is followed by the continuation bytes it announces. A lone 0xE9,
// which is "é" in Latin-1, announces three bytes and fails at the next plain letter or at the end
// of the text.
bool isValidUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Tested before the loop below reads ahead, so a sequence cut off at the end of the string
        // is refused without reading past it.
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

// Tells whether the keyboard focus may rest on a control. drawControl asks as well, so the focus
// frame disappears when the focused control is disabled.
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

// The kinds that the space bar clicks when they have the focus.
bool isButton(AfxControlKind kind)
{
    return kind == AfxControlKind::PushButton || kind == AfxControlKind::DefPushButton ||
           kind == AfxControlKind::RadioButton || kind == AfxControlKind::AutoRadioButton ||
           kind == AfxControlKind::AutoCheckBox;
}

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

// Rounds to the nearest pixel, halves away from zero: 50 units are 87.5 pixels and become 88.
int CImGuiDialogPresenter::Surface::toPixelsX(int units)
{
    return static_cast<int>(std::lround(units * CImGuiDialogPresenter::kPixelsPerUnitX));
}

int CImGuiDialogPresenter::Surface::toPixelsY(int units)
{
    return static_cast<int>(std::lround(units * CImGuiDialogPresenter::kPixelsPerUnitY));
}

// Makes text fit to draw, in two steps: with mnemonics set the "&" marks are taken out, then text
// that is not UTF-8 is converted. "Save && &Quit" becomes "Save & Quit"; a single "&" at the end
// is dropped. Titles, list entries and tips pass false and keep each "&".
std::string CImGuiDialogPresenter::Surface::displayText(const std::string& source, bool mnemonics)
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
    // Reads the whole text as Latin-1, whose codes equal the Unicode ones, so each high byte
    // becomes two. 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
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

CImGuiDialogPresenter::Surface::Surface()
    : m_previousWindow(SDL_GL_GetCurrentWindow()), m_previousGl(SDL_GL_GetCurrentContext()),
      m_previousImGui(ImGui::GetCurrentContext()), m_textInput(SDL_IsTextInputActive() == SDL_TRUE)
{
    // The contexts current until now were saved in the initialisers above, before anything here
    // replaces them. CreateContext leaves an already current context in place, so a nested surface
    // has to select its own.
    m_imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(m_imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // dialogs keep no layout of their own between runs
    io.LogFilename = nullptr;
    io.ConfigInputTextCursorBlink = false;
    // Probed first because ImGui asserts on a font file it cannot open. If the file is absent the
    // built-in font is used, so Fonts[0], which measure reads, exists either way.
    if (std::FILE* font = std::fopen(kSystemFont, "rb")) {
        std::fclose(font);
        io.Fonts->AddFontFromFileTTF(kSystemFont, kFontPixels);
    }
    if (io.Fonts->Fonts.empty()) {
        io.Fonts->AddFontDefault();
    }
    // Built now instead of at the first frame, because messageBox measures its text before open
    // and needs the glyph widths.
    io.Fonts->Build();
    applyStyle();
}

CImGuiDialogPresenter::Surface::~Surface()
{
    // The back ends must shut down while their own ImGui and GL contexts are current, and before
    // either is destroyed. m_backends is set only when open got to its end, so after a failed open
    // the steps below release just what was made.
    ImGui::SetCurrentContext(m_imgui);
    if (m_backends) {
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
    // Rendering code further up the call stack expects its own context to be current when the
    // dialog returns. For a nested dialog that is the parent surface's.
    if (m_previousWindow && m_previousGl) {
        SDL_GL_MakeCurrent(m_previousWindow, m_previousGl);
    }
    if (m_parent) {
        SDL_RaiseWindow(m_parent);
    }
    ImGui::SetCurrentContext(m_previousImGui);
    // Text input is a single switch for all of SDL, so it goes back to the state the constructor
    // found.
    if (m_textInput) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
    // Goes last, once this window is gone. If another dialog encloses this one, its loop polls
    // these events next and keeps them in turn, until the outermost surface hands them to the
    // program.
    for (SDL_Event& event : m_otherEvents) {
        SDL_PushEvent(&event);
    }
}

CImGuiDialogPresenter::Surface::Size CImGuiDialogPresenter::Surface::measure(const char* text, float wrapWidth) const
{
    // Takes the font from the atlas directly, since ImGui's own current font is not set until a
    // frame has begun.
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    const ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, wrapWidth, text);
    return {size.x, size.y};
}

void CImGuiDialogPresenter::Surface::keep(const SDL_Event& event)
{
    m_otherEvents.push_back(event);
}

// Button events come through here as well as motion, so a press counts at its own position even
// without a motion before it.
void CImGuiDialogPresenter::Surface::placeMouse(int x, int y)
{
    m_mouseInside = true;
    m_mouseX = static_cast<float>(x);
    m_mouseY = static_cast<float>(y);
}

// Answers an empty string on success and otherwise the reason. A failure may leave the window or
// GL context made; the destructor releases them, so the caller needs only to drop the surface.
std::string CImGuiDialogPresenter::Surface::open(const std::string& title, int width, int height, const Surface* parent)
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
        SDLGL_ContextAttributes attributes;
        attributes.requestCore(3, 3);
        m_gl = SDL_GL_CreateContext(m_window);
    }
    if (!m_gl || SDL_GL_MakeCurrent(m_window, m_gl) != 0) {
        return SDL_GetError();
    }
    // Looked up after the context is current, because on some platforms SDL can resolve GL
    // functions only then.
    m_viewport = reinterpret_cast<PFNGLVIEWPORTPROC>(SDL_GL_GetProcAddress("glViewport"));
    m_clearColor = reinterpret_cast<PFNGLCLEARCOLORPROC>(SDL_GL_GetProcAddress("glClearColor"));
    m_clear = reinterpret_cast<PFNGLCLEARPROC>(SDL_GL_GetProcAddress("glClear"));
    m_readPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(SDL_GL_GetProcAddress("glReadPixels"));
    if (!m_viewport || !m_clearColor || !m_clear || !m_readPixels) {
        return "the GL context lacks the basic functions";
    }
    // Asks that a buffer swap wait for the display. This paces the loop in run when it does not
    // sleep, as while queued steps are pending.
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
        // The destructor shuts the back ends down only when m_backends is set, so the one that did
        // start has to be stopped here.
        ImGui_ImplSDL2_Shutdown();
        return "the ImGui OpenGL back end did not start";
    }
    m_backends = true;
    SDL_StartTextInput();
    return {};
}

// Moves the focus to the next tab stop in the direction given (1 or -1), wrapping at the ends.
// With no focus yet, forward begins at the first child and backward at the last. The final step
// comes back to the starting control, so a lone tab stop keeps the focus; without a tab stop
// nothing changes.
void CImGuiDialogPresenter::Surface::moveFocus(Form& form, int direction)
{
    const auto& children = form.window().children;
    const int count = static_cast<int>(children.size());
    for (int step = 1; step <= count; ++step) {
        // Adding count * 2 keeps the left side of % from going negative. With 3 children, focus 0
        // and direction -1, the first step gives (0 - 1 + 6) % 3 = 2.
        const int index = ((m_focus < 0 ? (direction > 0 ? -1 : 0) : m_focus) + direction * step + count * 2) % count;
        if (isTabStop(*children[index])) {
            m_focus = index;
            // ImGui is told in the next frame: either the edit takes its keyboard focus, or an
            // edit being left gives it up. From one edit to another the first is enough.
            m_focusEdit = children[index]->source->kind == AfxControlKind::Edit;
            m_leaveEdit = !m_focusEdit;
            return;
        }
    }
}

// Turns one event into state for the next draw or into actions for run to perform. True asks run
// to stop polling and draw first, so that a press and its release, or two keys, fall into
// different frames. Motion answers false, and a burst of it costs one frame.
bool CImGuiDialogPresenter::Surface::handle(const SDL_Event& event, Form& form, Actions& actions)
{
    AfxWindowModel* focus = focused(form);
    // Static stands in when nothing has the focus. The branches below that use focus test for
    // another kind or for focus itself, so they are not reached with a null pointer.
    const AfxControlKind kind = focus ? focus->source->kind : AfxControlKind::Static;
    switch (event.type) {
    // The kept event is pushed back when this window closes and reaches an enclosing dialog's loop
    // next, so nested dialogs cancel one after another from the inside out.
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
        // Without this the last position would go on counting as hovered, and a tooltip could
        // appear with the pointer elsewhere.
        if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
            m_mouseInside = false;
        }
        ImGui_ImplSDL2_ProcessEvent(&event);
        return false;
    case SDL_MOUSEMOTION:
        placeMouse(event.motion.x, event.motion.y);
        return false;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT) {
            return false;
        }
        placeMouse(event.button.x, event.button.y);
        m_mouseDown = event.type == SDL_MOUSEBUTTONDOWN;
        return true;
    case SDL_MOUSEWHEEL:
        ImGui_ImplSDL2_ProcessEvent(&event);
        return true;
    case SDL_TEXTINPUT:
        // Characters go to ImGui only for an edit, the one control that takes typing; elsewhere
        // they are dropped.
        if (kind == AfxControlKind::Edit) {
            ImGui_ImplSDL2_ProcessEvent(&event);
        }
        return true;
    case SDL_KEYUP:
        // Releases are passed on whatever has the focus, so that a key pressed in an edit does not
        // stay down for ImGui when the focus has moved meanwhile.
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
        // The id is worked out now and captured by value; the form is captured by reference and
        // outlives the actions, which run uses up within the same pass.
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
        // In an edit this does nothing, and the space itself arrives as a text input event.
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
            // With nothing selected either direction picks entry 0. At an end clamp gives the same
            // entry back (3 entries, curSel 2, Down stays 2), and then no select is sent.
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

// Draws one complete frame of the form and swaps it to the screen. An inactive window gets no
// pointer and yields no actions. Both contexts are selected at the start because other surfaces
// may have drawn since; they stay current afterwards.
void CImGuiDialogPresenter::Surface::draw(Form& form, bool active, Actions& actions, Image* capture)
{
    ImGui::SetCurrentContext(m_imgui);
    SDL_GL_MakeCurrent(m_window, m_gl);
    // -2 means that no focus has been chosen yet. It becomes -1 before the search, so a form
    // without a tab stop is not searched again in each frame.
    if (m_focus == -2) {
        m_focus = -1;
        moveFocus(form, 1);
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // Replaces what the SDL back end found with the state gathered from events, so that events
    // pushed by a test step act like the real mouse. ImGui reads -FLT_MAX as having no pointer.
    io.MousePos = active && m_mouseInside ? ImVec2(m_mouseX, m_mouseY) : ImVec2(-FLT_MAX, -FLT_MAX);
    io.MouseDown[0] = active && m_mouseDown;
    io.MouseDown[1] = io.MouseDown[2] = false;
    ImGui::NewFrame();
    // Both flags are taken and cleared at once, so each acts in one frame only. ClosePopupToLevel
    // needs an open popup, and the list may have closed since the key was pressed.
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
    // Rebuilt from nothing, so a control or list entry that is not drawn this time has no
    // rectangle left over from an earlier frame.
    m_rects.clear();
    m_hovered = -1;
    // Comes before the controls so that what the form adds, such as a message box's icon, lies
    // beneath them.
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
    // A change of control restarts the rest period and makes the old tip text invalid;
    // fetchToolTip sees the -1 and asks again after the frame.
    if (m_hovered != m_hoverIndex) {
        m_hoverIndex = m_hovered;
        m_hoverSince = SDL_GetTicks();
        m_tipIndex = -1;
    }
    drawToolTip();
    ImGui::Render();

    int width = 0, height = 0;
    // The drawable can have more pixels than the window on a high-density display. Viewport and
    // capture follow the drawable.
    SDL_GL_GetDrawableSize(m_window, &width, &height);
    m_viewport(0, 0, width, height);
    m_clearColor(kDialogFace.x, kDialogFace.y, kDialogFace.z, 1.0f);
    m_clear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (capture) {
        capture->width = width;
        capture->height = height;
        capture->rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
        // Read before the swap, after which the back buffer's contents are undefined. GL delivers
        // the bottom row first, so row 0 of the image comes from row height - 1. Four bytes a
        // pixel also satisfy GL's default row alignment.
        std::vector<std::uint8_t> bottomUp(capture->rgba.size());
        m_readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        const std::size_t row = static_cast<std::size_t>(width) * 4;
        for (int y = 0; y < height; ++y) {
            std::memcpy(&capture->rgba[y * row], &bottomUp[(height - 1 - y) * row], row);
        }
    }
    SDL_GL_SwapWindow(m_window);
}

// Draws one control at its template position and queues an action for what the user did with it.
// The model is read here and not written: ImGui edits local copies, and the change goes through
// the form after the frame.
void CImGuiDialogPresenter::Surface::drawControl(Form& form, int index, Actions& actions)
{
    AfxWindowModel& control = *form.window().children[index];
    const AfxControlTemplate& source = *control.source;
    // The ImGui window fills the SDL window from (0, 0), so the same numbers serve as cursor
    // position, draw list coordinates and window pixels for controlRect.
    const ImVec2 pos(static_cast<float>(toPixelsX(source.x)), static_cast<float>(toPixelsY(source.y)));
    const ImVec2 size(static_cast<float>(toPixelsX(source.cx)), static_cast<float>(toPixelsY(source.cy)));
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    const ImU32 textColor = ImGui::GetColorU32(ImGuiCol_Text);
    const std::string label = displayText(control.text);
    const int id = control.id;
    bool drawn = true; // false: the area is the template's, not an item's

    // Separates controls that have the same label or use the same "##" name, which ImGui would
    // otherwise take for one item.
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
        // The frame's top edge runs through the middle of the caption line. The filled rectangle
        // then blanks the edge behind the caption, with 2 pixels to spare on either side.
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
        // ImGui needs an identifier even for an empty label; the part after "##" serves as one and
        // is not shown.
        if (ImGui::Button(label.empty() ? "##button" : label.c_str(), size)) {
            actions.push_back([&form, id] { form.click(id); });
        }
        if (source.kind == AfxControlKind::DefPushButton) {
            drawList->AddRect(ImVec2(pos.x - 1, pos.y - 1), ImVec2(pos.x + size.x + 1, pos.y + size.y + 1),
                              IM_COL32(0, 84, 153, 255), 0, 0, 2.0f);
        }
        break;
    case AfxControlKind::AutoCheckBox: {
        // ImGui toggles this copy, and its new value is not used. Only the click is passed on, so
        // the model settles what the next frame shows.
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
        // curSel may be outside the list, as with no selection; the closed list then shows blank
        // instead of reading past items.
        const bool hasSelection = control.curSel >= 0 && control.curSel < static_cast<int>(control.items.size());
        const std::string preview = hasSelection ? displayText(control.items[control.curSel].text, false) : "";
        if (ImGui::BeginCombo("##list", preview.c_str())) {
            for (int k = 0; k < static_cast<int>(control.items.size()); ++k) {
                ImGui::PushID(k);
                if (ImGui::Selectable(displayText(control.items[k].text, false).c_str(), k == control.curSel)) {
                    actions.push_back([&form, id, k] { form.select(id, k); });
                }
                const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
                // Entries have rectangles only while the list is open, under the pair of control
                // id and entry number. The control itself uses -1 as its entry.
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
        // The max turns an inverted range into a single value: 10 to 0 becomes 10 to 10. The empty
        // format keeps ImGui from printing the number on the bar.
        if (ImGui::SliderInt("##slider", &value, control.rangeMin, std::max(control.rangeMin, control.rangeMax), "")) {
            actions.push_back([&form, id, value] { form.slide(id, value); });
        }
        break;
    }
    case AfxControlKind::Edit: {
        ImGui::SetNextItemWidth(size.x);
        if (m_focus == index && m_focusEdit) {
            // Applies to the next item submitted, so it has to stand before InputText. The flag is
            // cleared because asking in each frame would keep pulling the focus back.
            ImGui::SetKeyboardFocusHere();
            m_focusEdit = false;
        }
        // Holds up to 255 bytes and the terminator. A change passes on the whole text of the edit,
        // not the single keystroke, and as a copy, since the buffer is gone when the action runs.
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, "%s", control.text.c_str());
        const ImGuiInputTextFlags flags = (source.style & ES_PASSWORD) ? ImGuiInputTextFlags_Password : 0;
        if (ImGui::InputText("##edit", buffer, sizeof buffer, flags)) {
            actions.push_back([&form, id, text = std::string(buffer)] { form.type(id, text.c_str()); });
        }
        break;
    }
    }
    // Disabled controls count as hovered too, so they can show a tip. Kinds that are not ImGui
    // items are tested against their template rectangle, and IsWindowHovered rules out a pointer
    // that is over an open list. Where areas overlap the later child wins, as with controls listed
    // after the group box around them.
    if (drawn ? ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)
              : ImGui::IsWindowHovered() &&
                    ImGui::IsMouseHoveringRect(pos, ImVec2(pos.x + size.x, pos.y + size.y), false)) {
        m_hovered = index;
    }
    if (drawn) {
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        m_rects.emplace(std::pair(id, -1), Rect{int(min.x), int(min.y), int(max.x - min.x), int(max.y - min.y)});
        // A click on a control brings the keyboard focus along, so Tab and the arrow keys go on
        // from there.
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

// Asks the form for the hovered control's tip once per hover. m_tipIndex is set even when there is
// none, so the form is not asked again in each frame. run calls this between frames and only while
// the form has not ended.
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
    // Unsigned subtraction gives the right interval even when the tick counter wraps around.
    const Uint32 rested = SDL_GetTicks() - m_hoverSince;
    const Uint32 shownFor = static_cast<Uint32>(settings ? settings->GetDelayTime(TTDT_AUTOPOP) : 5000);
    // With a display time of 5000 the tip is visible from 500 to 5499 ms after the pointer came to
    // the control. The delay is tested first, so the subtraction after it cannot go below zero.
    // Once expired, the tip stays away until the hovered control changes, as only that resets
    // m_hoverSince.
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
