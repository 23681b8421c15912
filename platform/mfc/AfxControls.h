#pragma once

// The standard controls of the dialogs: buttons (push, radio, check), edits, labels and drop-down lists. Each
// reads and changes the model of the window it is bound to.

#include "CWnd.h"

class CButton : public CWnd
{
public:
    int GetCheck() const; // BST_CHECKED or BST_UNCHECKED
    void SetCheck(int check);
};

class CEdit : public CWnd
{
};

class CStatic : public CWnd
{
};

class CComboBox : public CWnd
{
public:
    void ResetContent();
    int AddString(const char* text); // answers the new entry's index
    int GetCount() const;
    int SetItemData(int index, DWORD_PTR data); // CB_ERR for an index out of range
    DWORD_PTR GetItemData(int index) const;     // CB_ERR for an index out of range
    int SetCurSel(int index);                   // -1 clears the selection; CB_ERR when out of range
    int GetCurSel() const;                      // CB_ERR when nothing is selected
    // Copies the entry's text with its terminator into buffer; the caller gives room for it (GetLBTextLen + 1).
    int GetLBText(int index, char* buffer) const;
    int GetLBTextLen(int index) const;
};
