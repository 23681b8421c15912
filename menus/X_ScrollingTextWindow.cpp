/*
 * Builds a console window from a script and turns printed text into wrapped, stored lines that can
 * be scrolled back and written to a file. Construction reads the settings, refuses values it
 * cannot work with, then creates the font, the scene and the scroll bar pictures before it sets
 * the layout that depends on them. Printed text is joined to the unfinished line in m_partialLine;
 * each completed line is wrapped by storeLine and added to m_output. m_scrollOffset counts lines
 * back from the newest, and m_viewSerial and m_renderedSerial record how far the view has moved
 * against the rows already built.
 */
#include "menus/X_ScrollingTextWindow.h"

#include "menus/X_ConsoleTokenizer.h"

#include "O_Compat.h"
#include "O_File.h"
#include "O_Memory.h"
#include "O_Script.h"
#include "O_String.h"
#include "P_BitmapInterface.h"
#include "P_Camera.h"
#include "P_Font.h"
#include "P_Map.h"
#include "P_Material.h"
#include "P_Scene.h"
#include "P_Sprite.h"
#include "P_Text.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace {
constexpr const char* kMemoryScope = "X_ScrollingTextWindow";
constexpr int kFormatBuffer = 4096;
constexpr unsigned kFileNameCapacity = 260;
constexpr unsigned kTextCapacity = 128;
// The virtual screen on which the window and command line are laid out when the script leaves
// their places unset.
constexpr float kScreenWidth = 640.0f;
constexpr float kScreenHeight = 480.0f;

// The keys of the "general" block as read, before the window takes them over.
struct Settings
{
    char filename[kFileNameCapacity] = {};
    char alphaFilename[kFileNameCapacity] = {};
    char prompt[kTextCapacity] = {};
    char cursor[kTextCapacity] = {};
    char linePrefix[kTextCapacity] = {};
    int maxLines = 0;
    int maxCommands = 0;
    // One row of red, green and blue per COLOR_ index, on the 0 to 255 scale; load adds the fourth
    // component.
    float colors[X_ScrollingTextWindow::COLOR_COUNT][3] = {};
    float layerColor[3] = {};
    float windowPosition[3] = {};
    float windowSize[3] = {};
    float commandLinePosition[3] = {};
    float commandLineWidth = 0.0f;
    float scrollBarWidth = 0.0f;
    float minimumScrollBarHeight = 0.0f;
    char scrollBarBackgroundFilename[kFileNameCapacity] = {};
    char scrollBarBackgroundAlphaFilename[kFileNameCapacity] = {};
    char scrollBarFilename[kFileNameCapacity] = {};
    char scrollBarAlphaFilename[kFileNameCapacity] = {};
};

// Only the font and the two scroll bar pictures have a null default. The -1 defaults mark a place
// or width as unset, which load replaces with values from the virtual screen. Each string entry
// passes the capacity of its array, so the two must change together.
void readGeneral(O_Script& script, Settings& s)
{
    using S = O_Script;
    const char* white = "(255,255,255)";
    const O_Script::Variables variables[] = {
        {"filename", s.filename, nullptr, S::t_string, kFileNameCapacity},
        {"alphaFilename", s.alphaFilename, "", S::t_string, kFileNameCapacity},
        {"prompt", s.prompt, ">", S::t_string, kTextCapacity},
        {"cursor", s.cursor, "_", S::t_string, kTextCapacity},
        {"linePrefix", s.linePrefix, "", S::t_string, kTextCapacity},
        {"maxLines", &s.maxLines, "4000", S::t_int},
        {"maxCommands", &s.maxCommands, "10", S::t_int},
        {"defaultColor", s.colors[X_ScrollingTextWindow::COLOR_DEFAULT], white, S::t_float3},
        {"stringConstantsColor", s.colors[X_ScrollingTextWindow::COLOR_STRING_CONSTANTS], white, S::t_float3},
        {"NumbersColor", s.colors[X_ScrollingTextWindow::COLOR_NUMBERS], white, S::t_float3},
        {"commandsColor", s.colors[X_ScrollingTextWindow::COLOR_COMMANDS], white, S::t_float3},
        {"operatorsColor", s.colors[X_ScrollingTextWindow::COLOR_OPERATORS], white, S::t_float3},
        {"aliasesColor", s.colors[X_ScrollingTextWindow::COLOR_ALIASES], white, S::t_float3},
        {"layerColor", s.layerColor, "(0,0,0)", S::t_float3},
        {"windowPosition", s.windowPosition, "(-1,-1,0)", S::t_float3},
        {"windowSize", s.windowSize, "(-1,-1,0)", S::t_float3},
        {"commandLinePosition", s.commandLinePosition, "(-1,-1,0)", S::t_float3},
        {"commandLineWidth", &s.commandLineWidth, "-1", S::t_float},
        {"scrollBarWidth", &s.scrollBarWidth, "10", S::t_float},
        {"minimumScrollBarHeight", &s.minimumScrollBarHeight, "10", S::t_float},
        {"scrollBarBackgroundFilename", s.scrollBarBackgroundFilename, nullptr, S::t_string, kFileNameCapacity},
        {"scrollBarBackgroundAlphaFilename", s.scrollBarBackgroundAlphaFilename, "", S::t_string, kFileNameCapacity},
        {"scrollBarFilename", s.scrollBarFilename, nullptr, S::t_string, kFileNameCapacity},
        {"scrollBarAlphaFilename", s.scrollBarAlphaFilename, "", S::t_string, kFileNameCapacity},
        {},
    };
    script.parse(variables, "general", 0, true);
}

// Every value the window cannot work with is refused here, naming the script and the key.
[[noreturn]] void refuse(const O_Script& script, const char* key, const char* problem)
{
    // Does not return, so code after a refused value may rely on it being valid. With maxLines 0
    // the message ends: key "maxLines" in block [general]: 0 lines, at least 1 expected.
    O_Exception::raise<X_ScrollingTextWindowException_BadValue>("%s: key \"%s\" in block [general]: %s",
                                                                script.getScriptName(), key, problem);
}

bool isUnset(const float (&position)[3])
{
    // Both coordinates must be exactly -1, the default; the third is not looked at. A window at
    // (-1, 20) therefore counts as placed.
    return position[0] == -1.0f && position[1] == -1.0f;
}

// A name for writing that stays below the current directory.
bool staysBelow(std::string_view name)
{
    // Refuses an empty name, one that starts at a root, and one with a colon as its second
    // character, as in a drive letter.
    if (name.empty() || name.front() == '/' || name.front() == '\\' || (name.size() > 1 && name[1] == ':')) {
        return false;
    }
    // Checks each part between separators: "logs/../x" fails at its second part, while "a..b"
    // passes because only a whole part equal to ".." counts. The last part ends at the name's
    // size, so "logs/.." is caught too.
    std::size_t start = 0;
    // start may equal the size after a trailing separator; the part is then empty and the next
    // start ends the loop.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
        if (name.substr(start, end - start) == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}
} // namespace

X_ScrollingTextWindow::X_ScrollingTextWindow(O_Script& script) : m_words(script.getScriptName())
{
    const O_MemoryScope scope(kMemoryScope);
    // The destructor does not run when a constructor throws, so what load has built so far is
    // released here in the required order. Exceptions travel as pointers, and the same one is
    // passed on.
    try {
        load(script);
    } catch (O_Exception*) {
        release();
        throw;
    }
}

X_ScrollingTextWindow::~X_ScrollingTextWindow()
{
    release();
}

void X_ScrollingTextWindow::load(O_Script& script)
{
    // Set before anything is built, because release does nothing while it is false and must also
    // clean up after a load that fails halfway.
    m_loaded = true;
    static const O_Script::Blocks blocks[] = {
        {"general", 1, 1},
        {"aliases", 0, 1},
        {"commandcomplete", 0, O_Script::kAny},
        {},
    };
    script.blockCheck(blocks, true);
    Settings s;
    readGeneral(script, s);
    if (s.maxLines < 1) {
        refuse(script, "maxLines", O_STR("%d lines, at least 1 expected", s.maxLines));
    }
    if (s.maxCommands < 1) {
        refuse(script, "maxCommands", O_STR("%d commands, at least 1 expected", s.maxCommands));
    }
    // The size matters only with a position: without one the window takes the default area and
    // windowSize is ignored.
    if (!isUnset(s.windowPosition) && (s.windowSize[0] <= 0.0f || s.windowSize[1] <= 0.0f)) {
        refuse(script, "windowSize",
               O_STR("%g x %g, a positive width and height expected", s.windowSize[0], s.windowSize[1]));
    }
    if (s.commandLineWidth != -1.0f && s.commandLineWidth <= 0.0f) {
        refuse(script, "commandLineWidth", O_STR("%g, a positive width or -1 expected", s.commandLineWidth));
    }
    loadWords(script);

    // An allocation failure is passed on unchanged; any other O_Exception becomes a refusal naming
    // the key. The allocation handler has to stand first, or the general one would take it.
    try {
        m_font = s.alphaFilename[0] ? std::make_unique<P_Font>(s.filename, s.alphaFilename)
                                    : std::make_unique<P_Font>(s.filename);
    } catch (O_MemoryException_Allocation*) {
        throw;
    } catch (O_Exception* e) {
        refuse(script, "filename", e->getErrorMessage());
    }
    const float lineHeight = static_cast<float>(m_font->getLineHeight());
    // Rows are counted by dividing by the line height, and the default layout reserves one line of
    // it for the command line.
    if (lineHeight < 1.0f) {
        refuse(script, "filename", "the font's line height is 0");
    }
    // The scene has to exist before loadPicture, which adds each sprite to it.
    m_scene = std::make_unique<P_Scene>();
    m_camera = std::make_unique<P_Camera>();
    m_camera->addTo(m_scene.get());
    m_handle = loadPicture(script, "scrollBarFilename", s.scrollBarFilename, s.scrollBarAlphaFilename, 128);
    m_background = loadPicture(script, "scrollBarBackgroundFilename", s.scrollBarBackgroundFilename,
                               s.scrollBarBackgroundAlphaFilename, 127);

    m_output.reset(s.maxLines);
    for (int i = 0; i < COLOR_COUNT; ++i) {
        m_colors[i] = G_FColor(s.colors[i][0], s.colors[i][1], s.colors[i][2], 255.0f);
    }
    // Must precede setWindowSize, which subtracts the scroll bar's width to get the text area's
    // width. The font must be loaded by then as well, since the row count uses its line height.
    m_layout.scrollBarWidth = s.scrollBarWidth;
    m_layout.minimumScrollBarHeight = s.minimumScrollBarHeight;
    if (isUnset(s.windowPosition)) {
        setWindowPosition(0.0f, 0.0f);
        // Leaves one text line free at the bottom for the command line: with a line height of 16
        // the window is 464 high and the command line starts at y 464.
        setWindowSize(kScreenWidth, kScreenHeight - lineHeight);
    } else {
        setWindowPosition(s.windowPosition[0], s.windowPosition[1]);
        setWindowSize(s.windowSize[0], s.windowSize[1]);
    }
    if (isUnset(s.commandLinePosition)) {
        setCommandLinePosition(0.0f, kScreenHeight - lineHeight);
    } else {
        setCommandLinePosition(s.commandLinePosition[0], s.commandLinePosition[1]);
    }
    setCommandLineWidth(s.commandLineWidth == -1.0f ? kScreenWidth : s.commandLineWidth);

    m_input.reset();
    m_prompt = s.prompt;
    m_cursor = s.cursor;
    m_linePrefix = s.linePrefix;
    m_history.reset(s.maxCommands);
}

void X_ScrollingTextWindow::loadWords(O_Script& script)
{
    if (script.count("aliases") > 0) {
        const O_ScriptLock aliases(script, "aliases");
        for (int i = 0; i < script.countLvalues(); ++i) {
            m_words.addAlias(script.getLvalue(i), script.getAssignment(i));
        }
        // Runs after the loop so that the check sees the complete set of aliases, not just those
        // read so far.
        m_words.checkAliases();
    }
    // Each block adds one word; the buffer is declared inside the loop, so it starts empty for
    // every block.
    for (int i = 0; i < script.count("commandcomplete"); ++i) {
        char word[kFileNameCapacity] = {};
        const O_Script::Variables variables[] = {{"string", word, nullptr, O_Script::t_string, sizeof word}, {}};
        script.parse(variables, "commandcomplete", i, true);
        m_words.addKnownWord(word, 0);
    }
}

X_ScrollingTextWindow::Picture X_ScrollingTextWindow::loadPicture(const O_Script& script, const char* key,
                                                                  const char* file, const char* alphaFile,
                                                                  int drawPriority)
{
    Picture picture;
    const bool withAlpha = alphaFile[0] != '\0';
    try {
        const std::os path = File.getFullPathName(file);
        const std::os alphaPath = withAlpha ? File.getFullPathName(alphaFile) : std::os();
        picture.map = std::make_unique<P_Map>(path.c_str(), withAlpha ? alphaPath.c_str() : nullptr);
        // A 2D picture: never scaled by the detail settings, no mip levels.
        picture.map->m_mapKind = 3;
        picture.map->m_levelLimit = 1;
        picture.map->m_alpha = withAlpha;
        // Kept inside the try so that a failure here is also reported under the picture's key.
        picture.map->validate();
    } catch (O_MemoryException_Allocation*) {
        throw;
    } catch (O_Exception* e) {
        refuse(script, key, e->getErrorMessage()); // the text names the file that failed
    }
    picture.material = std::make_unique<P_Material>();
    picture.material->init(1, 1);
    picture.material->addTextureLayer(0, 0, P_Material::BLEND_OPAQUE, P_Material::FILTER_DEFAULT,
                                      P_Material::ADDRESS_WRAP);
    picture.material->setTexture(0, picture.map.get());
    picture.material->enableFogging(false);
    // The sprite gets a plain pointer to the material, which in turn was given one to the map;
    // Picture keeps all three together, and release destroys them in the opposite order.
    picture.sprite =
        std::make_unique<P_Sprite>(picture.material.get(), 0.0f, 0.0f, P_BitmapInterface::REFERENCE_TOP_LEFT);
    picture.sprite->setDrawPriority(drawPriority);
    picture.sprite->addTo(m_scene.get());
    return picture;
}

void X_ScrollingTextWindow::release()
{
    // Makes a second call harmless, such as one from the destructor after an earlier release.
    if (!m_loaded) {
        return;
    }
    m_rows.clear();
    m_freeTexts.clear();
    m_lineTexts.clear(); // each text leaves the scene as it goes
    m_promptText.reset();
    m_inputText.reset();
    m_cursorText.reset();
    // User before used: the sprite goes before its material and the material before its map, all
    // while the scene still exists.
    for (Picture* picture : {&m_handle, &m_background}) {
        picture->sprite.reset();
        picture->material.reset();
        picture->map.reset();
    }
    m_camera.reset();
    m_scene.reset();
    m_font.reset(); // after the texts that draw with it
    m_loaded = false;
}

void X_ScrollingTextWindow::printf(const char* format, ...)
{
    char text[kFormatBuffer];
    std::va_list args;
    va_start(args, format);
    _vsnprintf(text, sizeof text, format, args);
    va_end(args);
    print(0, text);
}

// Takes the text as it stands, so a percent sign in it is not read as a format, unlike in printf.
void X_ScrollingTextWindow::print(const char* text)
{
    print(0, text);
}

void X_ScrollingTextWindow::printf(int flag, const char* format, ...)
{
    char text[kFormatBuffer];
    std::va_list args;
    va_start(args, format);
    _vsnprintf(text, sizeof text, format, args);
    va_end(args);
    print(flag, text);
}

// Only text up to a newline is stored; the rest waits for the next call. Printing "ab" and then
// "c\nd" stores "abc" and keeps "d". A null text counts as empty. The prefix is the prompt for a
// nonzero flag, chosen by the call that completes the line, not the one that began it.
void X_ScrollingTextWindow::print(int flag, const char* text)
{
    const O_MemoryScope scope(kMemoryScope);
    std::os joined = std::move(m_partialLine);
    joined += text ? text : "";
    // A moved-from string has no guaranteed content, so it is emptied explicitly.
    m_partialLine.clear();
    const std::os& prefix = flag ? m_prompt : m_linePrefix;
    std::size_t start = 0;
    for (std::size_t end = joined.find('\n'); end != std::os::npos; end = joined.find('\n', start)) {
        storeLine(std::string_view(joined).substr(start, end - start), prefix);
        start = end + 1;
    }
    m_partialLine = joined.substr(start);
}

float X_ScrollingTextWindow::widthOf(std::string_view text) const
{
    int width = 0;
    for (const char c : text) {
        // Without the cast a character above 127 could be negative where char is signed, and would
        // ask for the wrong advance.
        width += m_font->getAdvance(static_cast<unsigned char>(c));
    }
    return static_cast<float>(width);
}

// Tokens are packed into lines of the text area's width, each line starting with the prefix; a token that does not
// fit beside the prefix is cut into pieces that do. Every piece takes at least one character, so that an area
// narrower than the prefix and one character still ends.
void X_ScrollingTextWindow::storeLine(std::string_view line, const std::os& prefix)
{
    const std::vector<std::os> tokens = X_ConsoleTokenizer::tokenize(line);
    const float areaWidth = m_layout.textAreaWidth;
    const float prefixWidth = widthOf(prefix);
    // The room beside the prefix. With an area 100 wide, a prefix of 10 and characters of 8, the
    // limit is 90 and a piece holds 11 characters (88). A token of 30 is cut into 11, 11 and 8,
    // which fill three lines.
    const float limit = areaWidth - prefixWidth;
    const auto advance = [this](char c) {
        return static_cast<float>(m_font->getAdvance(static_cast<unsigned char>(c)));
    };
    int stored = 0;
    std::os current = prefix;
    float width = prefixWidth;
    bool holdsToken = false;
    const auto place = [&](std::string_view piece, float pieceWidth) {
        // Without holdsToken, a first piece too wide for the area would store a line with nothing
        // but the prefix. The comparison matches the cutting loop's: a piece narrower than limit
        // always fits on a fresh line.
        if (holdsToken && width + pieceWidth >= areaWidth) {
            current += '\n';
            m_output.add(std::move(current));
            ++stored;
            current = prefix;
            width = prefixWidth;
        }
        current += piece;
        width += pieceWidth;
        holdsToken = true;
    };
    for (const std::os& token : tokens) {
        std::string_view rest(token);
        float restWidth = widthOf(rest);
        while (restWidth >= limit && rest.size() > 1) {
            std::size_t length = 1;
            float pieceWidth = advance(rest[0]);
            while (length < rest.size() && pieceWidth + advance(rest[length]) < limit) {
                pieceWidth += advance(rest[length]);
                ++length;
            }
            place(rest.substr(0, length), pieceWidth);
            rest.remove_prefix(length);
            // Advances are whole numbers, so the subtraction keeps the remaining width without
            // measuring the rest again.
            restWidth -= pieceWidth;
        }
        place(rest, restWidth);
    }
    // The last line is stored even when there were no tokens, so an empty line shows as the prefix
    // alone.
    current += '\n';
    m_output.add(std::move(current));
    ++stored;
    // Scrolled back, the view stays on the lines it shows; at the bottom it moves on to the new ones. A view
    // that cannot move back far enough (the store is full) shifts by the rest.
    const int kept = m_scrollOffset != 0 ? scroll(stored) : 0;
    // Lowered by the lines the view really moved on. Three new lines at the bottom lower it by 3;
    // scrolled back with room to follow, scroll returns 3 and it stays; with the offset already at
    // its maximum, scroll returns 0 and it drops by 3.
    m_viewSerial -= stored - kept;
}

int X_ScrollingTextWindow::getVisibleRows() const
{
    const int lineHeight = m_font ? m_font->getLineHeight() : 0;
    // Counts whole rows only: a height of 100 with lines of 16 gives 6. Without a font the result
    // is 0.
    return lineHeight > 0 ? std::max(static_cast<int>(m_layout.height / static_cast<float>(lineHeight)), 0) : 0;
}

int X_ScrollingTextWindow::getMaximumScroll() const
{
    // The offset at which the oldest line is in the top row: 100 lines in 29 rows give 71. It is 0
    // while everything fits.
    return std::max(m_output.size() - getVisibleRows(), 0);
}

// Positive goes back to older lines, negative towards the newest. Returns the distance really
// moved, which storeLine needs to correct the view's serial.
int X_ScrollingTextWindow::scroll(int lines)
{
    const int previous = m_scrollOffset;
    // Added in 64 bits so that a very large step is clamped instead of overflowing int.
    const std::int64_t wanted = static_cast<std::int64_t>(m_scrollOffset) + lines;
    m_scrollOffset = static_cast<int>(std::clamp<std::int64_t>(wanted, 0, getMaximumScroll()));
    return m_scrollOffset - previous;
}

void X_ScrollingTextWindow::clear()
{
    m_output.clear();
    m_scrollOffset = 0;
    returnRows();
    // Equal serials mean no rows are pending, whereas setWindowSize puts them a full window apart.
    m_renderedSerial = m_viewSerial;
    // Otherwise text printed before the clear would reappear at the start of the next completed
    // line.
    m_partialLine.clear();
}

void X_ScrollingTextWindow::dumpToFile(const char* fileName)
{
    const std::string_view name(fileName ? fileName : "");
    // A null name has become empty and is refused here, so the save below never receives null. The
    // refusal is shown in the window itself.
    if (!staysBelow(name)) {
        printf("X_ScrollingTextWindow: refused to write \"%s\": name a file below the data folder\n",
               o_printable(name).c_str());
        return;
    }
    std::os text;
    // Index 0 is the newest line, so counting down writes the oldest first. Lines go out as they
    // were wrapped, with their prefixes and newlines; an unfinished line is not included.
    for (int i = m_output.size() - 1; i >= 0; --i) {
        text += m_output.fromNewest(i);
    }
    if (!File.save(fileName, text.data(), static_cast<unsigned>(text.size()))) {
        printf("X_ScrollingTextWindow: could not write \"%s\"\n", o_printable(name).c_str());
    }
}

void X_ScrollingTextWindow::setWindowPosition(float x, float y)
{
    m_layout.x = x;
    m_layout.y = y;
    placeScrollBarBackground();
}

void X_ScrollingTextWindow::setWindowSize(float width, float height)
{
    m_layout.width = width;
    m_layout.height = height;
    returnRows();
    const int rows = getVisibleRows();
    if (rows > 0) {
        m_renderedSerial = m_viewSerial + rows; // the next update builds every row
    }
    // storeLine wraps to this width when a line is added, so a new size affects the wrapping of
    // lines printed afterwards.
    m_layout.textAreaWidth = width - m_layout.scrollBarWidth;
    m_layout.textAreaHeight = height;
    placeScrollBarBackground();
}

void X_ScrollingTextWindow::placeScrollBarBackground()
{
    // The bar lies along the window's right edge: a window at x 0, 640 wide with a bar of 10, puts
    // it at x 630. Position and size both affect it, so both setters call this.
    if (P_Sprite* background = m_background.sprite.get()) {
        background->setPosition(m_layout.x + m_layout.width - m_layout.scrollBarWidth, m_layout.y);
        background->setSize(m_layout.scrollBarWidth, m_layout.height);
    }
}

void X_ScrollingTextWindow::setCommandLinePosition(float x, float y)
{
    m_layout.commandLineX = x;
    m_layout.commandLineY = y;
}

void X_ScrollingTextWindow::setCommandLineWidth(float width)
{
    m_layout.commandLineWidth = width;
}
