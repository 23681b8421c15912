#include "Win32_Hooks.h"

#include "Win32_KeyTable.h"
#include "Win32_Video.h"
#include "Win32_WindowTable.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct InputHookEvent
{
    unsigned long frame = 0;
    enum class Kind
    {
        press,
        release,
        motion,
        button,
        type,
    } kind = Kind::press;
    int a = 0; // virtual key, dx or button
    int b = 0; // dy, down or the typed character
};

// The key a US keyboard types a printable ASCII character with (Shift not pressed: the key-down carries the
// character, as the window's character message does); 0 for any other character.
int inputHookKeyOfCharacter(char character)
{
    static constexpr struct
    {
        char plain;
        char shifted;
        int virtualKey;
    } kPunctuation[] = {
        {' ', ' ', VK_SPACE}, {'-', '_', 0xBD}, {'=', '+', 0xBB},  {'[', '{', 0xDB}, {']', '}', 0xDD},
        {'\\', '|', 0xDC},   {';', ':', 0xBA}, {'\'', '"', 0xDE}, {'`', '~', 0xC0}, {',', '<', 0xBC},
        {'.', '>', 0xBE},     {'/', '?', 0xBF},
    };
    static constexpr char kShiftedDigits[] = ")!@#$%^&*(";
    const unsigned char c = static_cast<unsigned char>(character);
    if (std::isalnum(c)) {
        return std::toupper(c);
    }
    for (int digit = 0; digit < 10; ++digit) {
        if (character == kShiftedDigits[digit]) {
            return '0' + digit;
        }
    }
    for (const auto& key : kPunctuation) {
        if (character == key.plain || character == key.shifted) {
            return key.virtualKey;
        }
    }
    return 0;
}

bool inputHookNumber(const std::string& text, int& value)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0') {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

bool inputHookPair(const std::string& text, int& first, int& second)
{
    const std::size_t comma = text.find(',');
    return comma != std::string::npos && inputHookNumber(text.substr(0, comma), first) &&
           inputHookNumber(text.substr(comma + 1), second);
}

bool inputHookKey(const std::string& text, int& virtualKey)
{
    if (text.size() == 1 && std::isalnum(static_cast<unsigned char>(text[0]))) {
        virtualKey = std::toupper(static_cast<unsigned char>(text[0]));
        return true;
    }
    return inputHookNumber(text, virtualKey) && Win32_KeyTable::ofVirtualKey(virtualKey);
}

// One item's events: one, or one a frame for a typed text.
bool inputHookParse(const std::string& item, std::vector<InputHookEvent>& events)
{
    InputHookEvent event;
    const std::size_t first = item.find(':');
    const std::size_t second = first == std::string::npos ? first : item.find(':', first + 1);
    if (second == std::string::npos) {
        return false;
    }
    int frame = 0;
    if (!inputHookNumber(item.substr(0, first), frame) || frame < 0) {
        return false;
    }
    event.frame = static_cast<unsigned long>(frame);
    const std::string kind = item.substr(first + 1, second - first - 1);
    const std::string argument = item.substr(second + 1);
    if (kind == "press" || kind == "release") {
        event.kind = kind == "press" ? InputHookEvent::Kind::press : InputHookEvent::Kind::release;
        if (!inputHookKey(argument, event.a)) {
            return false;
        }
    } else if (kind == "motion") {
        event.kind = InputHookEvent::Kind::motion;
        if (!inputHookPair(argument, event.a, event.b)) {
            return false;
        }
    } else if (kind == "button") {
        event.kind = InputHookEvent::Kind::button;
        if (!inputHookPair(argument, event.a, event.b) || event.a < 0 || event.a > 2 ||
            (event.b != 0 && event.b != 1)) {
            return false;
        }
    } else if (kind == "type") {
        // Every character must have its key before any goes in: a text is typed whole or not at all.
        if (argument.empty() || !std::all_of(argument.begin(), argument.end(), inputHookKeyOfCharacter)) {
            return false;
        }
        event.kind = InputHookEvent::Kind::type;
        for (const char character : argument) {
            event.a = inputHookKeyOfCharacter(character);
            event.b = static_cast<unsigned char>(character);
            events.push_back(event);
            ++event.frame;
        }
        return true;
    } else {
        return false;
    }
    events.push_back(event);
    return true;
}

// The list's items: split at each ';' a backslash does not escape; a backslash keeps the character after it.
std::vector<std::string> inputHookItems(const char* list)
{
    std::vector<std::string> items(1);
    for (const char* c = list; *c; ++c) {
        if (*c == '\\' && c[1]) {
            items.back() += *++c;
        } else if (*c == ';') {
            items.emplace_back();
        } else {
            items.back() += *c;
        }
    }
    return items;
}

std::vector<InputHookEvent> inputHookSchedule()
{
    std::vector<InputHookEvent> events;
    const char* list = std::getenv("DUSKFALL_INPUT_EVENTS");
    if (!list) {
        return events;
    }
    for (const std::string& item : inputHookItems(list)) {
        if (item.empty()) {
            continue;
        }
        if (!inputHookParse(item, events)) {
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

void inputHookPush(const InputHookEvent& scheduled)
{
    SDL_Event event{};
    switch (scheduled.kind) {
    case InputHookEvent::Kind::type: {
        // The key goes down with the character it types, as SDL reports a typed key, and up again.
        const Win32_KeyInfo* key = Win32_KeyTable::ofVirtualKey(scheduled.a);
        if (!key) {
            return;
        }
        const Uint32 window = inputHookWindowID();
        SDL_Event typed{};
        typed.type = SDL_KEYDOWN;
        typed.key.windowID = window;
        typed.key.state = SDL_PRESSED;
        typed.key.keysym.scancode = static_cast<SDL_Scancode>(key->sdlScancode);
        typed.key.keysym.sym = SDL_GetKeyFromScancode(typed.key.keysym.scancode);
        typed.common.timestamp = SDL_GetTicks();
        SDL_PushEvent(&typed);
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        text.text.windowID = window;
        text.text.text[0] = static_cast<char>(scheduled.b);
        text.common.timestamp = typed.common.timestamp;
        SDL_PushEvent(&text);
        typed.type = SDL_KEYUP;
        typed.key.state = SDL_RELEASED;
        event = typed;
        break;
    }
    case InputHookEvent::Kind::press:
    case InputHookEvent::Kind::release: {
        const Win32_KeyInfo* key = Win32_KeyTable::ofVirtualKey(scheduled.a);
        if (!key) {
            return;
        }
        const bool down = scheduled.kind == InputHookEvent::Kind::press;
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = inputHookWindowID();
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = static_cast<SDL_Scancode>(key->sdlScancode);
        event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
        break;
    }
    case InputHookEvent::Kind::motion: {
        int x = 0;
        int y = 0;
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
        event.button.button = kSdlButton[scheduled.a];
        event.button.state = scheduled.b ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        break;
    }
    }
    event.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&event);
}

} // namespace

int win32_runInputTestHook(unsigned long frame)
{
    static const std::vector<InputHookEvent> schedule = inputHookSchedule();
    if (schedule.empty() || !Win32_Video::startEvents()) {
        return 0;
    }
    int pushed = 0;
    for (const InputHookEvent& event : schedule) {
        if (event.frame == frame) {
            inputHookPush(event);
            ++pushed;
        }
    }
    return pushed;
}
