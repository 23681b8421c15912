// What the graphic novel does with the DFGNM_ messages. A note name the database lacks is refused when the
// message is addressed to the mode, so that a broken script line fails where it is read.

#include "hud/Duskfall_GraphicNovelMode.h"
#include "hud/Duskfall_GraphicNovelPage.h"

#include "messages/X_Dump.h"
#include "messages/X_MessageReceiver.h"
#include "settings/DuskfallParentalLock.h"
#include "shareddb/X_SharedDBGraphicNovelPage.h"

#include "O_String.h"

X_REGISTER_MESSAGE_RECEIVER(Duskfall_GraphicNovelMode, Duskfall_GraphicNovelModeMessage_PickUpNote,
                            &Duskfall_GraphicNovelMode::onPickUpNote, &Duskfall_GraphicNovelMode::checkNote);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GraphicNovelMode, Duskfall_GraphicNovelModeMessage_RemoveNote,
                            &Duskfall_GraphicNovelMode::onRemoveNote, &Duskfall_GraphicNovelMode::checkRemoveNote);
// This message and the two below carry no argument, so there is nothing to check in advance and
// the last parameter is null.
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GraphicNovelMode, Duskfall_GraphicNovelModeMessage_MarkAllNotesRead,
                            &Duskfall_GraphicNovelMode::onMarkAllNotesRead, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GraphicNovelMode, Duskfall_GraphicNovelModeMessage_RemoveAllNotes,
                            &Duskfall_GraphicNovelMode::onRemoveAllNotes, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GraphicNovelMode, Duskfall_GraphicNovelModeMessage_Dump,
                            &Duskfall_GraphicNovelMode::onDump, nullptr);

// Turns a note name into a page index that getPage can use, or raises. It refuses a missing
// container, an unknown name and an index at or past the page count, so a database entry without a
// page object behind it is treated as not existing.
int Duskfall_GraphicNovelMode::lookUpNote(const std::os& name) const
{
    int index = -1;
    if (!m_pageContainer || !m_pageContainer->findIndex(name, index) || index >= getPageCount()) {
        O_Exception::raise<Duskfall_GraphicNovelModeException_NoteNotFound>(
            "Duskfall_GraphicNovelMode: Note named \"%s\" doesn't exist", o_printable(name).c_str());
    }
    return index;
}

// Called for its exception alone; the index is dropped and the handler looks the name up again.
void Duskfall_GraphicNovelMode::checkNote(const Duskfall_GraphicNovelModeMessage_PickUpNote& message)
{
    lookUpNote(message.getNote());
}

void Duskfall_GraphicNovelMode::checkRemoveNote(const Duskfall_GraphicNovelModeMessage_RemoveNote& message)
{
    lookUpNote(message.getNote());
}

void Duskfall_GraphicNovelMode::onPickUpNote(const Duskfall_GraphicNovelModeMessage_PickUpNote& message)
{
    // The lookup comes before the parental lock test, so an unknown name raises whether or not the
    // lock is on.
    Duskfall_GraphicNovelPage& page = getPage(lookUpNote(message.getNote()));
    if (isParentalLockOn() && page.getDefinition().isAdultContent()) {
        return;
    }
    page.setFound(true);
    page.setAvailable(true);
    // Picking up a note that was already read makes it unread again.
    page.setRead(false);
}

void Duskfall_GraphicNovelMode::onRemoveNote(const Duskfall_GraphicNovelModeMessage_RemoveNote& message)
{
    Duskfall_GraphicNovelPage& page = getPage(lookUpNote(message.getNote()));
    page.setFound(false);
    page.setAvailable(false);
    page.setRead(false);
}

void Duskfall_GraphicNovelMode::onMarkAllNotesRead(const Duskfall_GraphicNovelModeMessage_MarkAllNotesRead&)
{
    // Notes not yet found are skipped, so they still count as unread when they are picked up
    // later.
    for (const auto& page : m_pages) {
        if (page->isFound()) {
            page->setRead(true);
        }
    }
}

void Duskfall_GraphicNovelMode::onRemoveAllNotes(const Duskfall_GraphicNovelModeMessage_RemoveAllNotes&)
{
    // Must run before m_currentPage changes, or the page now in the scene would stay there.
    // Passing true also unloads its animation.
    getPage(m_currentPage).stop(true);
    for (const auto& page : m_pages) {
        page->setFound(false);
        page->setRead(false);
    }
    // Follows the loop, which has just cleared the default page's found flag along with the rest.
    // Its read flag stays cleared, so the story starts with one unread page.
    Duskfall_GraphicNovelPage& page = getPage(m_defaultPage);
    page.setFound(true);
    page.setAvailable(true);
    m_currentPage = m_defaultPage;
    // No page index is negative, so -1 stands for no page shown yet.
    m_lastShownPage = -1;
}

void Duskfall_GraphicNovelMode::onDump(const Duskfall_GraphicNovelModeMessage_Dump&)
{
    X_Dump::printf("List of found graphic novel pages:\n");
    X_Dump::printf("===========================================\n");
    for (const auto& page : m_pages) {
        if (page->isFound()) {
            // Names are padded to 16 characters so that the columns line up; longer names are
            // printed in full and push the rest to the right.
            X_Dump::printf("  name = %-16s, avail = %s, read = %s, loaded = %s\n",
                           o_printable(page->getDefinition().getName()).c_str(), page->isAvailable() ? "YES" : "NO",
                           page->isRead() ? "YES" : "NO", page->isLoaded() ? "YES" : "NO");
        }
    }
}
