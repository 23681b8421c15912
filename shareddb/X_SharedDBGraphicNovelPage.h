#pragma once

// Graphic-novel pages: the story's pages, each a small 3D scene with its own camera animation, declared as the
// top-level blocks of "GraphicNovelPages.txt". The record keeps the flags and the message lines sent when a
// page starts and when it is left; the graphic-novel mode builds the scene from the page's "Geometry" and
// "Animation" blocks of the kept script.

#include "shareddb/X_SharedDBTemplate.h"

#include "O_String.h"

class O_Script;

class X_SharedDBGraphicNovelPage
{
public:
    // script: locked on the page's block; script and directory belong to the container and outlive the page.
    X_SharedDBGraphicNovelPage(O_Script& script, const std::os& directory);

    const std::os& getName() const { return m_name; }
    O_Script* getScript() const { return m_script; }
    const std::os& getDirectory() const { return *m_directory; }
    bool isNewChapter() const { return m_newChapter; }
    bool isAdultContent() const { return m_adultContent; }
    // Script message lines in block order, kept as text; 0 <= i < count.
    int getOnInitMessageCount() const { return static_cast<int>(m_onInitMessages.size()); }
    const std::os& getOnInitMessage(int i) const { return m_onInitMessages[static_cast<std::size_t>(i)]; }
    int getOnExitMessageCount() const { return static_cast<int>(m_onExitMessages.size()); }
    const std::os& getOnExitMessage(int i) const { return m_onExitMessages[static_cast<std::size_t>(i)]; }

private:
    std::os m_name;
    O_Script* m_script;
    const std::os* m_directory;
    bool m_newChapter = false;
    bool m_adultContent = false;
    std::ov<std::os> m_onInitMessages;
    std::ov<std::os> m_onExitMessages;
};

class X_SharedDBGraphicNovelPageContainer final : public X_SharedDBTemplate<X_SharedDBGraphicNovelPage>
{
public:
    X_SharedDBGraphicNovelPageContainer(const std::os& directory, const std::os& scriptFile);

    void unload();
    bool isResolved() const { return m_resolved; }

private:
    bool m_resolved = false;
};
