#pragma once

// The drawing half of the on-screen presenter, private to it: what a window shows (a form) and the window itself,
// with its GL and ImGui contexts, its input state and its drawing of the template's controls.

#include "CImGuiDialogPresenter.h"
#include "CWnd.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ImGuiContext;
struct SDL_Window;
union SDL_Event;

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

// One window with its GL context and its own ImGui context, open for one run of a form. The caller's current GL
// and ImGui contexts and its text-input state are back when it closes.
class CImGuiDialogPresenter::Surface
{
public:
    using Actions = std::vector<std::function<void()>>;

    Surface();
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Dialog units to window pixels.
    static int toPixelsX(int units);
    static int toPixelsY(int units);
    // The dialog texts are Windows texts: mnemonics marked with '&' ("&&" is an ampersand) and, where they are
    // not UTF-8 already, Latin-1, which ImGui cannot draw as it stands.
    static std::string displayText(const std::string& source, bool mnemonics = true);

    struct Size
    {
        float width, height; // pixels
    };
    // The size of the text in this window's font.
    Size measure(const char* text, float wrapWidth) const;
    // An empty answer on success, else SDL's reason.
    std::string open(const std::string& title, int width, int height, const Surface* parent);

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
    void keep(const SDL_Event& event);
    // Asks the form, outside any frame, for the tip of the control the pointer rests on (once per control).
    void fetchToolTip(Form& form);
    const std::string& toolTipShown() const { return m_toolTipShown; }

private:
    void moveFocus(Form& form, int direction);
    void placeMouse(int x, int y);
    void drawControl(Form& form, int index, Actions& actions);
    void drawToolTip();
    AfxWindowModel* focused(Form& form)
    {
        auto& children = form.window().children;
        return m_focus >= 0 && m_focus < static_cast<int>(children.size()) ? children[m_focus].get() : nullptr;
    }

    SDL_Window* m_previousWindow;
    void* m_previousGl; // an SDL_GLContext
    ImGuiContext* m_previousImGui;
    bool m_textInput;

    Form* m_form = nullptr;
    ImGuiContext* m_imgui = nullptr;
    SDL_Window* m_window = nullptr;
    SDL_Window* m_parent = nullptr; // takes the input focus back at the end
    void* m_gl = nullptr;           // an SDL_GLContext
    bool m_backends = false;        // both ImGui back ends started
    std::uint32_t m_id = 0;
    // The few GL functions called here rather than by ImGui's back end.
    void (*m_viewport)(int x, int y, int width, int height) = nullptr;
    void (*m_clearColor)(float red, float green, float blue, float alpha) = nullptr;
    void (*m_clear)(unsigned mask) = nullptr;
    void (*m_readPixels)(int x, int y, int width, int height, unsigned format, unsigned type, void* pixels) = nullptr;

    // The pointer as this window's events last placed it: ImGui's own SDL back end asks the system for it,
    // which knows nothing of events pushed into the queue.
    bool m_mouseInside = false;
    float m_mouseX = 0, m_mouseY = 0;
    bool m_mouseDown = false;
    int m_focus = -2;          // -2: not placed yet
    bool m_focusEdit = false;  // ImGui's keyboard focus goes to the focused edit in the next frame
    bool m_leaveEdit = false;  // and here away from any edit that has it
    bool m_closeLists = false; // the open drop-down list closes in the next frame
    std::map<std::pair<int, int>, Rect> m_rects;
    int m_hovered = -1; // the control under the pointer this frame, the last in template order
    int m_hoverIndex = -1;
    std::uint32_t m_hoverSince = 0;
    int m_tipIndex = -1; // the control m_tipText was asked for
    std::optional<std::string> m_tipText;
    std::string m_toolTipShown;
    std::vector<SDL_Event> m_otherEvents; // of other windows, given back to the queue at the end
};
