/*
 * Plays a scripted list of key, mouse and text input into SDL's event queue, where the program
 * meets it like a user's. The first call splits the environment variable into items and parses
 * them into a schedule that lasts as long as the process. Both entry points go through
 * inputHookRun, which pushes the items matching the given number and clip flag, in the order of
 * the list. Nothing marks an item as done, so calling again with the same number pushes its items
 * again.
 */
#include "Win32_Hooks.h"

#include "Win32_KeyTable.h"
#include "Win32_Video.h"
#include "Win32_WindowTable.h"

#include <SDL2/SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One parsed item. Which of a, b and text counts depends on kind; the others keep their defaults.
struct InputHookEvent
{
    unsigned long frame = 0;
    bool clip = false; // frame counts the start-up clip's looks, not the frame loop's frames
    enum class Kind
    {
        press,
        repeat, // a held key's auto-repeat: a key-down of a key already down
        release,
        motion,
        button,
        type,
    } kind = Kind::press;
    int a = 0; // virtual key, dx or button
    int b = 0; // dy or down
    std::string text; // the characters a type item types
};

// Within the typed keyboard's ring of the last 32 keys, which the program reads once a frame.
constexpr std::size_t kInputHookMaxTypedPerFrame = 31;

bool inputHookNumber(const std::string& text, int& value)
{
    // strtol reads nothing from an empty string and leaves end at its terminator, which would pass
    // for a valid 0.
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // Base 0 follows the prefix: "0x0D" is 13, "13" is 13 and "013" is octal, 11. Text left over
    // after the number refuses the whole string.
    const long parsed = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0') {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

// Splits at the first comma: "5,-3" gives 5 and -3, while "1,2,3" fails because "2,3" is not a
// number.
bool inputHookPair(const std::string& text, int& first, int& second)
{
    const std::size_t comma = text.find(',');
    return comma != std::string::npos && inputHookNumber(text.substr(0, comma), first) &&
           inputHookNumber(text.substr(comma + 1), second);
}

bool inputHookKey(const std::string& text, int& virtualKey)
{
    // The virtual-key codes of letters and digits are their upper-case ASCII codes, so "w" gives
    // 0x57. A single digit therefore names its key: "5" is 0x35, not key number 5.
    if (text.size() == 1 && std::isalnum(static_cast<unsigned char>(text[0]))) {
        virtualKey = std::toupper(static_cast<unsigned char>(text[0]));
        return true;
    }
    return inputHookNumber(text, virtualKey) && Win32_KeyTable::ofVirtualKey(virtualKey);
}

bool inputHookParse(const std::string& item, InputHookEvent& event)
{
    const std::size_t first = item.find(':');
    // Without a first colon npos is carried over, so one test below catches both missing colons.
    const std::size_t second = first == std::string::npos ? first : item.find(':', first + 1);
    if (second == std::string::npos) {
        return false;
    }
    std::string when = item.substr(0, first);
    // A search from the back limited to position 0 is a test for the prefix: "clip4" sets clip and
    // leaves "4" to be read as the number.
    event.clip = when.rfind("clip", 0) == 0;
    if (event.clip) {
        when.erase(0, 4);
    }
    int frame = 0;
    if (!inputHookNumber(when, frame) || frame < 0) {
        return false;
    }
    event.frame = static_cast<unsigned long>(frame);
    const std::string kind = item.substr(first + 1, second - first - 1);
    // Everything after the second colon belongs to the argument, so "10:type:a:b" types "a:b".
    const std::string argument = item.substr(second + 1);
    if (kind == "press" || kind == "repeat" || kind == "release") {
        event.kind = kind == "press"    ? InputHookEvent::Kind::press
                     : kind == "repeat" ? InputHookEvent::Kind::repeat
                                        : InputHookEvent::Kind::release;
        return inputHookKey(argument, event.a);
    }
    if (kind == "motion") {
        event.kind = InputHookEvent::Kind::motion;
        return inputHookPair(argument, event.a, event.b);
    }
    if (kind == "type") {
        event.kind = InputHookEvent::Kind::type;
        event.text = argument;
        // The backslashes are already gone here, so an escaped character counts as one.
        return !argument.empty() && argument.size() <= kInputHookMaxTypedPerFrame;
    }
    if (kind == "button") {
        event.kind = InputHookEvent::Kind::button;
        // The range of a matters beyond the message: inputHookPush uses it as an index into its
        // table of three buttons.
        return inputHookPair(argument, event.a, event.b) && event.a >= 0 && event.a <= 2 &&
               (event.b == 0 || event.b == 1);
    }
    return false;
}

std::vector<InputHookEvent> inputHookSchedule()
{
    std::vector<InputHookEvent> events;
    const char* list = std::getenv("DUSKFALL_INPUT_EVENTS");
    if (!list) {
        return events;
    }
    // A backslash takes the next character as it stands, so that typed text can hold ';' and '\\'.
    std::vector<std::string> items(1);
    for (const char* c = list; *c; ++c) {
        // A backslash at the very end of the list has no character to take and stands for itself.
        if (*c == '\\' && c[1]) {
            items.back() += *++c;
        } else if (*c == ';') {
            items.emplace_back();
        } else {
            items.back() += *c;
        }
    }
    for (const std::string& item : items) {
        // A trailing ';' or two in a row leave an empty item, which is passed over without a
        // message.
        if (item.empty()) {
            continue;
        }
        InputHookEvent event;
        if (inputHookParse(item, event)) {
            events.push_back(event);
        } else {
            std::fprintf(stderr, "DUSKFALL_INPUT_EVENTS: cannot read \"%s\"; skipped\n", item.c_str());
        }
    }
    return events;
}

// The window with the input focus as this layer tracks it; 0 (none) while no window of ours has it.
Uint32 inputHookWindowID()
{
    const HWND focus = GetFocus();
    SDL_Window* window = focus ? win32_sdlWindow(focus) : nullptr;
    return window ? SDL_GetWindowID(window) : 0;
}

// Each character as a key going down with the text it typed and up again, as a keyboard types it. The key is F13,
// which no control of the game names: the game's own devices see every key, also while the console types.
void inputHookType(const std::string& text)
{
    const Win32_KeyInfo* key = Win32_KeyTable::ofVirtualKey(0x7C);
    if (!key) {
        return;
    }
    for (const char c : text) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = inputHookWindowID();
        event.key.state = SDL_PRESSED;
        event.key.keysym.scancode = static_cast<SDL_Scancode>(key->sdlScancode);
        event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
        event.common.timestamp = SDL_GetTicks();
        SDL_PushEvent(&event);
        SDL_Event typed{};
        typed.type = SDL_TEXTINPUT;
        typed.text.windowID = event.key.windowID;
        // The event was zeroed, so the text ends after this one character.
        typed.text.text[0] = c;
        typed.common.timestamp = event.common.timestamp;
        SDL_PushEvent(&typed);
        // Reuses the key-down event, so the release names the same key and window.
        event.type = SDL_KEYUP;
        event.key.state = SDL_RELEASED;
        SDL_PushEvent(&event);
    }
}

void inputHookPush(const InputHookEvent& scheduled)
{
    if (scheduled.kind == InputHookEvent::Kind::type) {
        inputHookType(scheduled.text);
        return;
    }
    SDL_Event event{};
    switch (scheduled.kind) {
    case InputHookEvent::Kind::press:
    case InputHookEvent::Kind::repeat:
    case InputHookEvent::Kind::release: {
        const Win32_KeyInfo* key = Win32_KeyTable::ofVirtualKey(scheduled.a);
        if (!key) {
            return;
        }
        const bool down = scheduled.kind != InputHookEvent::Kind::release;
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = inputHookWindowID();
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = scheduled.kind == InputHookEvent::Kind::repeat ? 1 : 0;
        event.key.keysym.scancode = static_cast<SDL_Scancode>(key->sdlScancode);
        event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
        break;
    }
    case InputHookEvent::Kind::motion: {
        int x = 0;
        int y = 0;
        // The pointer's position is reported unchanged; only the relative motion carries the
        // scheduled dx and dy.
        SDL_GetMouseState(&x, &y);
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = inputHookWindowID();
        event.motion.x = x;
        event.motion.y = y;
        event.motion.xrel = scheduled.a;
        event.motion.yrel = scheduled.b;
        break;
    }
    case InputHookEvent::Kind::button: {
        // The devices count left, right, middle; SDL left, middle, right.
        static constexpr Uint8 kSdlButton[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
        event.type = scheduled.b ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = inputHookWindowID();
        // Parsing has limited the index to 0, 1 or 2; index 1 gives SDL_BUTTON_RIGHT.
        event.button.button = kSdlButton[scheduled.a];
        event.button.state = scheduled.b ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        break;
    }
    // Handled by the early return above; listed so that the switch names every kind.
    case InputHookEvent::Kind::type:
        break;
    }
    event.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&event);
}

int inputHookRun(unsigned long frame, bool clip)
{
    // Read once, at the first call from either entry point; a later change of the variable has no
    // effect.
    static const std::vector<InputHookEvent> schedule = inputHookSchedule();
    // The empty schedule is tested first, so without a list the video layer is not asked to start
    // its events.
    if (schedule.empty() || !Win32_Video::startEvents()) {
        return 0;
    }
    int pushed = 0;
    for (const InputHookEvent& event : schedule) {
        // Both must match: "4:press:W" and "clip4:press:W" share a number but never run in the
        // same call.
        if (event.frame == frame && event.clip == clip) {
            inputHookPush(event);
            // Counts items, not SDL events: "type:ab" adds one although it queues six events.
            ++pushed;
        }
    }
    return pushed;
}

} // namespace

int win32_runInputTestHook(unsigned long frame)
{
    return inputHookRun(frame, false);
}

int win32_runClipInputTestHook(unsigned long look)
{
    return inputHookRun(look, true);
}
