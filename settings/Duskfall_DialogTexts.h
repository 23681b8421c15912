#pragma once

// Every text the start-up dialogs show, read once from data/dialogtexts.txt so that they can be translated
// without rebuilding: one table per dialog, looked up by identifier without regard to case. The start-up dialog
// owns the one instance; the dialogs it opens borrow it.

#include "O_Exception.h"
#include "O_String.h"

#include <map>

class O_Script;

class Duskfall_DialogTextsException : public O_Exception
{
};
class Duskfall_DialogTextsException_UndefinedStringIdentifier final : public Duskfall_DialogTextsException
{
};

class Duskfall_DialogTextBlock
{
public:
    // Valid while the texts object lives. Throws Duskfall_DialogTextsException_UndefinedStringIdentifier naming
    // the identifier as given, the file and the block.
    const char* getText(const char* identifier) const;

    const std::os& getLabel() const { return m_label; }

private:
    friend class Duskfall_DialogTexts;
    void load(O_Script& script, const char* label);

    std::os m_label;                    // "[MainDialog]", ...
    std::os m_fileName;                 // as the script reports it
    std::map<std::os, std::os> m_table; // lower-case identifier -> text
};

class Duskfall_DialogTexts
{
public:
    Duskfall_DialogTexts();
    virtual ~Duskfall_DialogTexts();
    Duskfall_DialogTexts(const Duskfall_DialogTexts&) = delete;
    Duskfall_DialogTexts& operator=(const Duskfall_DialogTexts&) = delete;

    // Reads the file; a missing file, a missing or doubled dialog block or a malformed text throws the script's
    // exception, naming the file, after the loaded flag is cleared.
    void load(const char* path);
    bool isLoaded() const { return m_loaded; }

    Duskfall_DialogTextBlock& getMainDialogTexts() { return m_main; }
    Duskfall_DialogTextBlock& getAdvancedDialogTexts() { return m_advanced; }
    Duskfall_DialogTextBlock& getParentalLockDialogTexts() { return m_parentalLock; }
    Duskfall_DialogTextBlock& getParentalPasswordDialogTexts() { return m_parentalPassword; }

private:
    bool m_loaded = false;
    std::os m_fileName;
    Duskfall_DialogTextBlock m_main;
    Duskfall_DialogTextBlock m_advanced;
    Duskfall_DialogTextBlock m_parentalLock;
    Duskfall_DialogTextBlock m_parentalPassword;
};
