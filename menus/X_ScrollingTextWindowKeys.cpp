// The command line of the console's text window: its input line, the keys, the history and completion.
#include "menus/X_ScrollingTextWindow.h"

#include "menus/X_ConsoleTokenizer.h"

#include "O_Memory.h"
#include "P_Font.h"

#include <algorithm>

namespace {
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kShift = 16;
constexpr int kEscape = 27;
constexpr int kPageUp = 33;
constexpr int kPageDown = 34;
constexpr int kEnd = 35;
constexpr int kHome = 36;
constexpr int kLeft = 37;
constexpr int kUp = 38;
constexpr int kRight = 39;
constexpr int kDown = 40;
constexpr int kDelete = 46;

constexpr int kCtrl = 1;
constexpr int kShiftHeld = 2;
constexpr int kAlt = 4;
} // namespace

// Besides emptying the line, this is the one InputLine method here that sets m_initialised;
// setText() leaves the flag as it is.
void X_ScrollingTextWindow::InputLine::reset()
{
    m_text.clear();
    m_cursor = 0;
    m_initialised = true;
}

void X_ScrollingTextWindow::InputLine::setText(std::string_view text, bool cursorToEnd)
{
    m_text = text;
    if (cursorToEnd) {
        m_cursor = static_cast<int>(m_text.size());
    }
    // With cursorToEnd false the old index is kept, so a shorter text pulls the cursor back to its
    // end: 7 becomes 4 for "quit".
    clampCursor();
}

void X_ScrollingTextWindow::InputLine::setCursor(int position)
{
    m_cursor = position;
    clampCursor();
}

void X_ScrollingTextWindow::InputLine::clampCursor()
{
    m_cursor = std::clamp(m_cursor, 0, static_cast<int>(m_text.size()));
}

void X_ScrollingTextWindow::InputLine::handleKey(int virtualKey, int character, bool printable)
{
    // The cases may step the cursor one place outside the text; the clamp after the switch brings
    // it back, so an early return would break the 0 to length rule.
    const auto cursorIndex = [this] { return static_cast<std::size_t>(m_cursor); };
    switch (virtualKey) {
    case kBackspace:
        // The cursor moves first and then names the character to erase: in "abc" at 2 it becomes 1
        // and "b" goes. At 0 it becomes -1, nothing is erased and the clamp restores 0.
        if (--m_cursor >= 0 && cursorIndex() < m_text.size()) {
            m_text.erase(cursorIndex(), 1);
        }
        break;
    case kDelete:
        if (cursorIndex() < m_text.size()) {
            m_text.erase(cursorIndex(), 1);
        }
        break;
    case kEscape:
        m_text.clear();
        m_cursor = 0;
        break;
    case kEnd:
        m_cursor = static_cast<int>(m_text.size());
        break;
    case kHome:
        m_cursor = 0;
        break;
    case kLeft:
        --m_cursor;
        break;
    case kRight:
        ++m_cursor;
        break;
    default:
        if (printable && character != 0) {
            m_text.insert(cursorIndex(), 1, static_cast<char>(character));
            ++m_cursor;
        }
        break;
    }
    clampCursor();
}

void X_ScrollingTextWindow::handleKey(int virtualKey, int character, int modifiers)
{
    const O_MemoryScope scope("X_ScrollingTextWindow");
    // Shift between two Tabs keeps them one run, so Tab, Shift+Tab steps back through the same completion.
    if (virtualKey == m_lastKey || virtualKey == kShift) {
        // Shift counts as a repeat without replacing m_lastKey, so the next Tab still matches.
        ++m_repeatCount;
    } else {
        m_repeatCount = 1;
        m_lastKey = virtualKey;
    }
    const bool ctrl = (modifiers & kCtrl) != 0;
    const int rows = getVisibleRows();
    const int stored = m_output.size();
    int scrolled = 0;
    switch (virtualKey) {
    case kTab:
        if ((modifiers & kAlt) == 0) {
            complete((modifiers & kShiftHeld) == 0, m_repeatCount == 1);
        }
        break;
    case kPageUp:
        // A page is one row less than the window, so one line stays in view as a guide: 20 rows
        // move by 19.
        scrolled = scroll(rows - 1);
        break;
    case kPageDown:
        scrolled = scroll(1 - rows);
        break;
    case kUp:
        if (ctrl) {
            scrolled = scroll(1);
        } else {
            browseHistory(1);
        }
        break;
    case kDown:
        if (ctrl) {
            scrolled = scroll(-1);
        } else {
            browseHistory(-1);
        }
        break;
    default:
        if (ctrl && (virtualKey == kEnd || virtualKey == kHome)) {
            // The whole stored count is more than enough to reach either end, and scroll() clamps
            // it. Without Ctrl, Home and End move the input cursor instead.
            scrolled = scroll(virtualKey == kEnd ? -stored : stored);
        } else {
            const bool byte = character > 0 && character < 256;
            const bool printable = byte && m_font->getAdvance(static_cast<unsigned char>(character)) != 0;
            m_input.handleKey(virtualKey, character, printable);
        }
        break;
    }
    // scroll() returns the lines really moved, so a key that moves nothing leaves the serial alone
    // and update() has no rows to rebuild for it.
    m_viewSerial += scrolled;
}

void X_ScrollingTextWindow::takeCommandLine(std::vector<std::os>& tokens)
{
    // A copy, because getText() returns a reference to the text that setText() empties before the
    // line is tokenized.
    const std::os text = m_input.getText();
    if (text.empty()) {
        return;
    }
    m_history.add(text);
    // One before the newest, so the next step back in the history lands on index 0.
    m_browseIndex = -1;
    m_input.setText("", true);
    m_words.expand(X_ConsoleTokenizer::tokenize(text), tokens);
}

void X_ScrollingTextWindow::browseHistory(int delta)
{
    if (m_history.empty()) {
        return;
    }
    m_browseIndex += delta;
    // With three commands, going older from 2 wraps to 0, and going newer from 0 or from the fresh
    // -1 wraps to 2, the oldest.
    if (m_browseIndex >= m_history.size()) {
        m_browseIndex = 0;
    } else if (m_browseIndex < 0) {
        m_browseIndex = m_history.size() - 1;
    }
    m_input.setText(m_history.fromNewest(m_browseIndex), true);
}

void X_ScrollingTextWindow::complete(bool forward, bool firstPress)
{
    if (const auto completed = m_words.complete(m_input.getText(), m_input.getCursor(), forward, firstPress)) {
        // The text goes in before the cursor, since setCursor() clamps against the text it finds.
        m_input.setText(completed->text, false);
        m_input.setCursor(completed->cursor);
    }
}
