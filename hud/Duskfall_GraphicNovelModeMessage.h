#pragma once

// The DFGNM_ script messages: how level scripts, items and the console manage the notes the player collects,
// the pages of the graphic novel, under the receiver name "Duskfall_GraphicNovelMode". The mode shows their
// effect the next time it is entered. Not lagged: a note picked up counts at once.

#include "messages/X_MessageTemplate.h"

#include "O_String.h"

class Duskfall_GraphicNovelModeMessage : public X_MessageFamily<X_Message>
{
};

// The note that becomes found, available and unread; an adult note under the parental lock is ignored.
class Duskfall_GraphicNovelModeMessage_PickUpNote final
    : public X_MessageTemplate<Duskfall_GraphicNovelModeMessage_PickUpNote, Duskfall_GraphicNovelModeMessage,
                               "DFGNM_PickUpNote", "%s">
{
public:
    static constexpr std::size_t kStringCapacity = 260; // a page name of up to 259 characters
    const std::os& getNote() const { return m_note; }
    void setNote(const std::os& note)
    {
        m_note = note;
        setArgumentPresent(true);
    }
    X_MESSAGE_ARGUMENTS(&Duskfall_GraphicNovelModeMessage_PickUpNote::m_note)

private:
    std::os m_note;
};

// The note that becomes not found, not available and unread.
class Duskfall_GraphicNovelModeMessage_RemoveNote final
    : public X_MessageTemplate<Duskfall_GraphicNovelModeMessage_RemoveNote, Duskfall_GraphicNovelModeMessage,
                               "DFGNM_RemoveNote", "%s">
{
public:
    static constexpr std::size_t kStringCapacity = 260;
    const std::os& getNote() const { return m_note; }
    void setNote(const std::os& note)
    {
        m_note = note;
        setArgumentPresent(true);
    }
    X_MESSAGE_ARGUMENTS(&Duskfall_GraphicNovelModeMessage_RemoveNote::m_note)

private:
    std::os m_note;
};

// Every found note becomes read.
class Duskfall_GraphicNovelModeMessage_MarkAllNotesRead final
    : public X_MessageTemplate<Duskfall_GraphicNovelModeMessage_MarkAllNotesRead, Duskfall_GraphicNovelModeMessage,
                               "DFGNM_MarkAllNotesRead", "">
{
};

// Back to the start of the story: only the default page is found, and it is current.
class Duskfall_GraphicNovelModeMessage_RemoveAllNotes final
    : public X_MessageTemplate<Duskfall_GraphicNovelModeMessage_RemoveAllNotes, Duskfall_GraphicNovelModeMessage,
                               "DFGNM_RemoveAllNotes", "">
{
};

// Lists the found notes on the debug dump.
class Duskfall_GraphicNovelModeMessage_Dump final
    : public X_MessageTemplate<Duskfall_GraphicNovelModeMessage_Dump, Duskfall_GraphicNovelModeMessage, "DFGNM_Dump",
                               "">
{
};
