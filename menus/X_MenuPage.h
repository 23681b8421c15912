#pragma once

// One screen of the menu: a headline, a column of lines and a background, built from a Menu block of menu.txt.
// A page is itself a line of the page above it, choosing it opens it; the root page has no parent. The lines
// stand in file order, centred on the menu's first-line height; the selection skips lines the menu greys out
// and wraps around.

#include "menus/X_MenuLine.h"

#include <memory>
#include <vector>

class O_Script;
class P_Text;
class X_MenuBackground;

class X_MenuPage final : public X_MenuLine
{
public:
    static constexpr unsigned kPathCapacity = 256;

    // The keys of a page's Properties block.
    struct Properties
    {
        char headline[kPathCapacity] = {};
        char name[kPathCapacity] = {};
        char toolTip[kPathCapacity] = {};
        char background[kPathCapacity] = {};
        int initialPosition = 0;
        std::uint32_t id = 0;
    };
    static Properties readProperties(O_Script& script);

    // The script is in the Menu (or DeveloperMenu) block. Throws the script's exceptions, the lines' and
    // X_MenuModeException_* for a block that is no line or a missing Properties block or picture; nothing built
    // is left then.
    X_MenuPage(O_Script& script, X_MenuModeBase* mode, float x, float y, X_MenuPage* parent);
    ~X_MenuPage() override;

    // Opens the page.
    void activate() override;
    // As a line of its parent: greyed out as the menu says.
    void refresh() override;

    // Each frame while current: shows the lines, keeps the selection on an enabled line, updates the lines,
    // shows the background, the headline and a due tool tip.
    void show(float delta);
    // Hides the lines, the headline and the page's own background, or the default one when asked to.
    void hidePage(bool hideDefaultBackground);
    // A typed key, or (0, 0) for a frame without one. repeated: an auto-repeat of a held key.
    void handlePageKey(int virtualKey, int character, bool repeated = false);
    void handleMouse(float x, float y, bool pressed, bool down);
    // Up (-1), down (+1) or 0: the next enabled line in that direction, wrapping; nothing without one.
    void moveSelection(int step);
    // The selected line's activate, with the selection sound; nothing without an enabled line.
    void chooseSelected();

    X_MenuPage* getParent() const { return m_parent; }
    bool hasOwnBackground() const { return m_background != nullptr; }
    X_MenuBackground* getBackground() const { return m_background.get(); }
    int getLineCount() const { return static_cast<int>(m_lines.size()); }
    X_MenuLine* getLine(int index) const { return m_lines[static_cast<std::size_t>(index)].get(); }
    int getSelectedIndex() const { return m_selected; }
    // The selected line, or null while no line is enabled.
    X_MenuLine* getSelectedLine() const;
    P_Text* getHeadline() const { return m_headline.get(); }
    const std::vector<std::os>& getRandomHeadlines() const { return m_randomHeadlines; }

private:
    X_MenuPage(O_Script& script, const Properties& properties, X_MenuModeBase* mode, float x, float y,
               X_MenuPage* parent);
    void build(O_Script& script, const Properties& properties);
    bool anyEnabled() const;
    void select(int index);

    std::vector<std::unique_ptr<X_MenuLine>> m_lines;
    X_MenuPage* m_parent;
    int m_selected = 0;
    std::unique_ptr<P_Text> m_headline;
    std::unique_ptr<X_MenuBackground> m_background;
    std::vector<std::os> m_randomHeadlines;
};
