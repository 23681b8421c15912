/*
 * Reads a page's flags and its start and exit message lines from its script block. "Geometry" and
 * "Animation" are only checked for presence here; their contents stay in the script, whose pointer
 * the page keeps, so the script must outlive it.
 */
#include "shareddb/X_SharedDBGraphicNovelPage.h"

#include "shareddb/X_SharedDBUtility.h"

#include "O_Script.h"

X_SharedDBGraphicNovelPage::X_SharedDBGraphicNovelPage(O_Script& script, const std::os& directory)
    : m_script(&script), m_directory(&directory)
{
    const O_Script::Blocks blocks[] = {
        {"Geometry", 1, 1},
        {"Animation", 1, 1},
        {"General", 1, 1},
        {"OnInitMessage", 0, O_Script::kAny},
        {"OnExitMessage", 0, O_Script::kAny},
        {},
    };
    // Runs before any parsing, so a page with a missing or doubled "General" block is refused
    // before that block is read.
    script.blockCheck(blocks, false);
    m_name = script.getBlockName();

    unsigned newChapter = 0;
    unsigned adultContent = 0;
    const O_Script::Variables general[] = {
        {"NewChapter", &newChapter, nullptr, O_Script::t_unsigned},
        {"AdultContent", &adultContent, nullptr, O_Script::t_unsigned},
        {},
    };
    script.parse(general, "General", 0, true);
    m_newChapter = newChapter != 0;
    m_adultContent = adultContent != 0;

    // Both kinds of message are optional; a page without them keeps empty lists.
    m_onInitMessages = X_SharedDBReadMessageLines(script, "OnInitMessage");
    m_onExitMessages = X_SharedDBReadMessageLines(script, "OnExitMessage");
}

X_SharedDBGraphicNovelPageContainer::X_SharedDBGraphicNovelPageContainer(const std::os& directory,
                                                                         const std::os& scriptFile)
{
    loadFromScript(directory, scriptFile);
    m_resolved = true;
}

void X_SharedDBGraphicNovelPageContainer::unload()
{
    m_resolved = false;
    X_SharedDBTemplate::unload();
}
