// What the console's text window draws: the command line, one text per row of stored lines, the scroll bar.
#include "menus/X_ScrollingTextWindow.h"

#include "menus/X_ConsoleTokenizer.h"

#include "O_Memory.h"
#include "P_BitmapInterface.h"
#include "P_Font.h"
#include "P_Scene.h"
#include "P_Sprite.h"
#include "P_Text.h"

#include <algorithm>
#include <cmath>

namespace {
// Blank and plain tokens leave the switch and take the default colour, as would a token class
// added without a case here.
X_ScrollingTextWindow::ColorSlot colorOf(X_ConsoleTokenClass tokenClass)
{
    switch (tokenClass) {
    case X_ConsoleTokenClass::Number:
        return X_ScrollingTextWindow::COLOR_NUMBERS;
    case X_ConsoleTokenClass::StringConstant:
        return X_ScrollingTextWindow::COLOR_STRING_CONSTANTS;
    case X_ConsoleTokenClass::Operator:
        return X_ScrollingTextWindow::COLOR_OPERATORS;
    case X_ConsoleTokenClass::Alias:
        return X_ScrollingTextWindow::COLOR_ALIASES;
    case X_ConsoleTokenClass::Command:
        return X_ScrollingTextWindow::COLOR_COMMANDS;
    case X_ConsoleTokenClass::Blank:
    case X_ConsoleTokenClass::Plain:
        break;
    }
    return X_ScrollingTextWindow::COLOR_DEFAULT;
}

// Prints only what changed, so that a frame with nothing new leaves the text's geometry alone.
void show(P_Text& text, const std::os& value, float x, float y)
{
    if (text.getText() != value) {
        text.print(value.c_str());
    }
    if (text.getX() != x || text.getY() != y) {
        text.setPosition(x, y);
    }
}
} // namespace

void X_ScrollingTextWindow::setCommandLineVisible(bool visible)
{
    m_commandLineVisible = visible;
    // The three texts are made by the first updateCommandLine(), so they may still be null;
    // makeCommandLineText() then applies the stored flag to them.
    for (P_Text* text : {m_promptText.get(), m_inputText.get(), m_cursorText.get()}) {
        if (text) {
            text->enable(visible);
        }
    }
}

const P_Text* X_ScrollingTextWindow::getRowText(int row) const
{
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<std::size_t>(row)].text : nullptr;
}

const P_Sprite* X_ScrollingTextWindow::getScrollBar() const
{
    return m_handle.sprite.get();
}

const P_Sprite* X_ScrollingTextWindow::getScrollBarBackground() const
{
    return m_background.sprite.get();
}

void X_ScrollingTextWindow::update()
{
    const O_MemoryScope scope("X_ScrollingTextWindow");
    // The command line and the scroll bar are worked out each frame and compared with what is
    // shown. The rows cost more, so they wait until the view serial has moved.
    updateCommandLine();
    if (m_viewSerial != m_renderedSerial) {
        updateRows();
        m_renderedSerial = m_viewSerial;
    }
    updateScrollBar();
}

P_Text* X_ScrollingTextWindow::makeCommandLineText(std::unique_ptr<P_Text>& text)
{
    if (!text) {
        text = std::make_unique<P_Text>(m_font.get(), P_BitmapInterface::REFERENCE_TOP_LEFT);
        text->setName("Console command line");
        text->setColor(m_colors[COLOR_DEFAULT]);
        text->enable(m_commandLineVisible);
        text->addTo(m_scene.get());
    }
    return text.get();
}

// The input scrolls sideways so that the cursor stays in view: from the scroll start on, as much as fits; when
// the cursor lies beyond that, the input is shown back from the cursor instead.
void X_ScrollingTextWindow::updateCommandLine()
{
    const float x = m_layout.commandLineX;
    const float y = m_layout.commandLineY;
    const float lineWidth = m_layout.commandLineWidth;
    show(*makeCommandLineText(m_promptText), m_prompt, x, y);
    const float promptWidth = std::round(widthOf(m_prompt));
    const float cursorWidth = std::round(widthOf(m_cursor));

    const std::os& text = m_input.getText();
    const int length = static_cast<int>(text.size());
    const int cursor = m_input.getCursor();
    const bool atEnd = m_input.isCursorAtEnd();
    const auto advance = [&](int i) { return widthOf(std::string_view(text).substr(static_cast<std::size_t>(i), 1)); };
    // A cursor left of the first shown character pulls the start back to itself. This also returns
    // the start to 0 once the line has been emptied.
    m_commandLineScrollStart = std::min(m_commandLineScrollStart, cursor);
    int end = length;
    // The cursor needs room of its own only at the end of the text; elsewhere it is drawn at the
    // position of an existing character.
    float width = promptWidth + (atEnd ? cursorWidth : 0.0f);
    for (int i = m_commandLineScrollStart; i < length; ++i) {
        width += advance(i);
        if (width < lineWidth) {
            continue;
        }
        // The cursor lies within the part that fits, so the start stays and the text is cut after
        // the character that reached the limit.
        if (cursor <= i) {
            end = i + 1;
        } else {
            float back = promptWidth + (atEnd ? cursorWidth : 0.0f);
            int start = 0;
            // Walks back from the cursor to find the earliest start that fits. With prompt 10,
            // cursor and characters 8 each, a line of 50 and ten characters with the cursor at the
            // end, back goes from 18 to 42 over characters 9 to 7. Character 6 makes it 50, so the
            // start is 7.
            for (int j = atEnd ? cursor - 1 : cursor; j >= 0; --j) {
                back += advance(j);
                if (back >= lineWidth) {
                    // The minimum matters when the character at the cursor alone does not fit: j +
                    // 1 would then lie beyond the cursor.
                    start = std::min(j + 1, cursor);
                    break;
                }
            }
            m_commandLineScrollStart = start;
            end = std::min(length, cursor + 1);
        }
        break;
    }
    // The start never passes the cursor or the end here, so the lengths taken from it below cannot
    // turn negative.
    const std::size_t first = static_cast<std::size_t>(m_commandLineScrollStart);
    show(*makeCommandLineText(m_inputText), text.substr(first, static_cast<std::size_t>(end) - first), x + promptWidth,
         y);
    const float cursorX = x + widthOf(m_prompt) + widthOf(std::string_view(text).substr(first, cursor - first));
    show(*makeCommandLineText(m_cursorText), m_cursor, cursorX, y);
}

// Each row shows one stored line; a line that stays in view keeps its text, so only lines coming into view are
// built.
void X_ScrollingTextWindow::updateRows()
{
    const int rows = getVisibleRows();
    const int stored = m_output.size();
    std::vector<Row> previous;
    previous.swap(m_rows);
    for (int row = 0; row < rows && m_scrollOffset + row < stored; ++row) {
        const std::int64_t line = m_output.getAddedCount() - 1 - (m_scrollOffset + row);
        const auto kept = std::find_if(previous.begin(), previous.end(), [&](const Row& r) { return r.line == line; });
        if (kept != previous.end()) {
            m_rows.push_back(*kept);
            // Null marks the text as taken over; the loop below gives back only those still set.
            kept->text = nullptr;
        } else {
            // Texts of lines leaving the view are freed after this loop, so they serve a later
            // pass and not this one.
            m_rows.push_back({line, takeLineText(line)});
        }
    }
    for (const Row& gone : previous) {
        if (gone.text) {
            gone.text->remove();
            m_freeTexts.push_back(gone.text);
        }
    }
    const float lineHeight = static_cast<float>(m_font->getLineHeight());
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        // Positions are top left corners with y growing downwards, so row 0 sits one line height
        // above the bottom edge: in a window at y 0, 480 high, with lines of 16, rows 0 and 1 are
        // at 464 and 448.
        m_rows[row].text->setPosition(m_layout.x,
                                      m_layout.y + m_layout.height - lineHeight * static_cast<float>(row + 1));
    }
}

P_Text* X_ScrollingTextWindow::takeLineText(std::int64_t line)
{
    P_Text* text = nullptr;
    if (m_freeTexts.empty()) {
        m_lineTexts.push_back(std::make_unique<P_Text>(m_font.get(), P_BitmapInterface::REFERENCE_TOP_LEFT));
        text = m_lineTexts.back().get();
        text->setName("Console line");
    } else {
        text = m_freeTexts.back();
        m_freeTexts.pop_back();
    }
    text->addTo(m_scene.get());
    // A reused text still holds the tokens of its former line, and append() would add to them.
    text->clear();
    std::string_view stored = m_output.fromNewest(static_cast<int>(m_output.getAddedCount() - 1 - line));
    if (!stored.empty() && stored.back() == '\n') {
        stored.remove_suffix(1);
    }
    for (const std::os& token : X_ConsoleTokenizer::tokenize(stored)) {
        text->append(m_colors[colorOf(X_ConsoleTokenizer::classify(token, &m_words))], token.c_str());
    }
    return text;
}

// Empties the rows without destroying a text, as m_lineTexts owns them all. The next updateRows()
// then finds no line to keep and fills each row through takeLineText().
void X_ScrollingTextWindow::returnRows()
{
    for (const Row& row : m_rows) {
        row.text->remove();
        m_freeTexts.push_back(row.text);
    }
    m_rows.clear();
}

void X_ScrollingTextWindow::updateScrollBar()
{
    P_Sprite* handle = m_handle.sprite.get();
    if (!handle) {
        return;
    }
    const int rows = getVisibleRows();
    const int stored = m_output.size();
    // With no more lines than rows the two counts are equal and the handle fills the whole height.
    const float total = static_cast<float>(std::max(stored, rows));
    // The handle's share of the height is the share of lines in view: 20 rows of 80 lines in a
    // height of 400 give 100. The test avoids a division by zero when there are neither rows nor
    // lines.
    float height = total > 0.0f ? static_cast<float>(rows) / total * m_layout.height : m_layout.height;
    height = std::max(height, m_layout.minimumScrollBarHeight);
    float y = m_layout.y;
    if (stored > rows) {
        // Offset 0 puts the handle at the bottom and the largest offset, stored - rows, at the
        // top. In the example above, scrolled back 30 of 60 lines from y 0, it is 400 - 300 * 30 /
        // 60 - 100 = 150.
        y = m_layout.y + m_layout.height -
            (m_layout.height - height) * static_cast<float>(m_scrollOffset) / static_cast<float>(stored - rows) -
            height;
    }
    const float x = m_layout.x + m_layout.width - m_layout.scrollBarWidth;
    if (handle->getWidth() != m_layout.scrollBarWidth || handle->getHeight() != height) {
        handle->setSize(m_layout.scrollBarWidth, height);
    }
    if (handle->getX() != x || handle->getY() != y) {
        handle->setPosition(x, y);
    }
}
