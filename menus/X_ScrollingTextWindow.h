#pragma once

// The console's text window: the latest lines printed to it, word-wrapped to its width and coloured token by
// token, with scroll-back and a scroll bar, and a command line with prompt, cursor, history, aliases and Tab
// completion. console.txt configures all of it (docs/console.md). The window owns its engine scene with the
// camera, font, texts and scroll-bar sprites; the console renders that scene over the current mode. Main thread
// only.

#include "menus/X_ConsoleWords.h"
#include "menus/X_ScrollingTextWindowException.h"
#include "menus/X_TextRing.h"

#include "G_Color.h"
#include "O_String.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

class O_Script;
class P_Camera;
class P_Font;
class P_Map;
class P_Material;
class P_Scene;
class P_Sprite;
class P_Text;

class X_ScrollingTextWindow
{
public:
    // The editable text of the command line and its cursor, 0 to the text's length.
    class InputLine
    {
    public:
        void reset();
        const std::os& getText() const { return m_text; }
        int getCursor() const { return m_cursor; }
        bool isInitialised() const { return m_initialised; }
        // The cursor goes to the end, or stays where it is within the new text.
        void setText(std::string_view text, bool cursorToEnd);
        void setCursor(int position);
        bool isCursorAtEnd() const { return m_cursor == static_cast<int>(m_text.size()); }
        // Editing keys by Windows virtual key; any other key inserts its character (a Latin-1 byte) when the
        // font can show it.
        void handleKey(int virtualKey, int character, bool printable);

    private:
        void clampCursor();

        bool m_initialised = false;
        std::os m_text;
        int m_cursor = 0;
    };

    // The six colours of console.txt, in its order.
    enum ColorSlot
    {
        COLOR_DEFAULT,
        COLOR_STRING_CONSTANTS,
        COLOR_NUMBERS,
        COLOR_COMMANDS,
        COLOR_OPERATORS,
        COLOR_ALIASES,
        COLOR_COUNT,
    };

    // Loads from the open script, with its current directory holding the font and pictures the script names.
    // Throws the script's exceptions, X_ScrollingTextWindowException_* naming the script and the key, and
    // O_MemoryException_Allocation; nothing is left made then.
    explicit X_ScrollingTextWindow(O_Script& script);
    virtual ~X_ScrollingTextWindow();
    X_ScrollingTextWindow(const X_ScrollingTextWindow&) = delete;
    X_ScrollingTextWindow& operator=(const X_ScrollingTextWindow&) = delete;

    // Adds text; a line shows once its "\n" has come. Flag 0 is output and gets the line prefix, any other
    // flag is a typed command and gets the prompt. The formats' results are cut at 4095 characters.
    virtual void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void print(const char* text);
    virtual void printf(int flag, const char* format, ...) __attribute__((format(printf, 3, 4)));
    virtual void print(int flag, const char* text);
    // Writes the stored lines, oldest first, to the file below the current directory. A name that is absolute
    // or climbs out with ".." is refused, and so is a failed write: each prints an error line instead.
    virtual void dumpToFile(const char* fileName);

    // Forgets every stored line and the line not yet ended.
    void clear();
    // A typed key with the modifier bits held (1 Ctrl, 2 Shift, 4 Alt). Enter never comes here.
    void handleKey(int virtualKey, int character, int modifiers);
    // Hands over the command line: stored in the history, aliases expanded, the line emptied. Nothing for an
    // empty line.
    void takeCommandLine(std::vector<std::os>& tokens);
    // Once per frame before the scene is rendered: brings the command line, the rows and the scroll bar up to
    // date.
    void update();
    void setCommandLineVisible(bool visible);
    bool isCommandLineVisible() const { return m_commandLineVisible; }
    P_Scene* getScene() const { return m_scene.get(); }
    P_Camera* getCamera() const { return m_camera.get(); }

    void addKnownWord(std::string_view word, int kind) { m_words.addKnownWord(word, kind); }
    bool isAlias(std::string_view token) const { return m_words.isAlias(token); }
    bool isKnownWord(std::string_view token) const { return m_words.isKnownWord(token); }
    // Lower-cased names with their definitions, in name order.
    const std::map<std::os, std::os>& getAliases() const { return m_words.getAliases(); }
    // +1 one command older, -1 one newer; the command shown wraps at both ends.
    void browseHistory(int delta);
    void complete(bool forward, bool firstPress);

    // Positions and sizes on the 640 x 480 screen.
    void setWindowPosition(float x, float y);
    void setWindowSize(float width, float height);
    void setCommandLinePosition(float x, float y);
    void setCommandLineWidth(float width);

    int getStoredLineCount() const { return m_output.size(); }
    // 0 is the newest, each with its prefix and "\n" as stored.
    const std::os& getStoredLine(int fromNewest) const { return m_output.fromNewest(fromNewest); }
    const std::os& getPartialLine() const { return m_partialLine; }
    // Lines the view is scrolled back from the newest; 0 at the bottom.
    int getScrollOffset() const { return m_scrollOffset; }
    int getVisibleRows() const;
    int getMaximumScroll() const;
    const InputLine& getInputLine() const { return m_input; }

    // What the last update made. Row 0 is the bottom row; null for a row without a line.
    const P_Text* getRowText(int row) const;
    const P_Text* getPromptText() const { return m_promptText.get(); }
    const P_Text* getInputText() const { return m_inputText.get(); }
    const P_Text* getCursorText() const { return m_cursorText.get(); }
    const P_Sprite* getScrollBar() const;
    const P_Sprite* getScrollBarBackground() const;

private:
    struct Layout
    {
        float x = 0.0f;
        float y = 0.0f;
        float width = 640.0f;
        float height = 480.0f;
        float commandLineX = 0.0f;
        float commandLineY = 0.0f;
        float textAreaWidth = 640.0f;
        float textAreaHeight = 480.0f;
        float commandLineWidth = 640.0f;
        float scrollBarWidth = 10.0f;
        float minimumScrollBarHeight = 10.0f;
    };

    // A picture of the scroll bar as one sprite.
    struct Picture
    {
        std::unique_ptr<P_Map> map;
        std::unique_ptr<P_Material> material;
        std::unique_ptr<P_Sprite> sprite;
    };

    // The line text a row shows and the line it was built for (counted from the store's first line).
    struct Row
    {
        std::int64_t line;
        P_Text* text;
    };

    void load(O_Script& script);
    void loadWords(O_Script& script);
    // The picture a key names, with its alpha picture when the alpha key names one.
    Picture loadPicture(const O_Script& script, const char* key, const char* file, const char* alphaFile,
                        int drawPriority);
    void release();
    void placeScrollBarBackground();

    void storeLine(std::string_view line, const std::os& prefix);
    // Moves the view back by up to lines, clamped to the stored lines; the lines moved.
    int scroll(int lines);
    float widthOf(std::string_view text) const;

    void updateCommandLine();
    void updateRows();
    void updateScrollBar();
    P_Text* takeLineText(std::int64_t line);
    void returnRows();
    P_Text* makeCommandLineText(std::unique_ptr<P_Text>& text);

    bool m_loaded = false;
    X_TextRing m_output;
    int m_scrollOffset = 0;
    X_TextRing m_history;
    int m_browseIndex = -1;
    InputLine m_input;
    int m_commandLineScrollStart = 0;
    std::os m_partialLine;
    int m_lastKey = -1;
    int m_repeatCount = 0;
    std::os m_prompt;
    std::os m_cursor;
    std::os m_linePrefix;
    X_ConsoleWords m_words;
    G_FColor m_colors[COLOR_COUNT];

    std::unique_ptr<P_Scene> m_scene;
    std::unique_ptr<P_Camera> m_camera;
    std::unique_ptr<P_Font> m_font;
    Picture m_handle;
    Picture m_background;
    bool m_commandLineVisible = true;
    std::vector<std::unique_ptr<P_Text>> m_lineTexts; // every line text made; they go with the window
    std::vector<P_Text*> m_freeTexts;                 // those no row shows, out of the scene
    std::unique_ptr<P_Text> m_promptText;
    std::unique_ptr<P_Text> m_inputText;
    std::unique_ptr<P_Text> m_cursorText;
    std::vector<Row> m_rows; // bottom row first
    std::int64_t m_viewSerial = 0;
    std::int64_t m_renderedSerial = 0;
    Layout m_layout;
};
