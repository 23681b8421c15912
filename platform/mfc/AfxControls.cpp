/*
 * Button and combo box state lives in the bound window model, so these methods hold nothing
 * themselves. Indexed item calls check against GetCount first; its 0 without a model refuses every
 * index before the model is dereferenced.
 */
#include "AfxControls.h"

#include <cassert>
#include <cstring>

int CButton::GetCheck() const
{
    return model() ? static_cast<int>(model()->check) : BST_UNCHECKED;
}

void CButton::SetCheck(int check)
{
    assert(model());
    model()->check = static_cast<UINT>(check);
}

void CComboBox::ResetContent()
{
    assert(model());
    model()->items.clear();
    model()->curSel = CB_ERR;
}

int CComboBox::AddString(const char* text)
{
    assert(model());
    model()->items.push_back(AfxComboItem{text ? text : "", 0});
    return static_cast<int>(model()->items.size()) - 1;
}

int CComboBox::GetCount() const
{
    return model() ? static_cast<int>(model()->items.size()) : 0;
}

int CComboBox::SetItemData(int index, DWORD_PTR data)
{
    if (index < 0 || index >= GetCount()) {
        return CB_ERR;
    }
    model()->items[static_cast<std::size_t>(index)].data = data;
    return 0;
}

DWORD_PTR CComboBox::GetItemData(int index) const
{
    if (index < 0 || index >= GetCount()) {
        return static_cast<DWORD_PTR>(CB_ERR);
    }
    return model()->items[static_cast<std::size_t>(index)].data;
}

int CComboBox::SetCurSel(int index)
{
    assert(model());
    // Index -1 is accepted and clears the selection. A refused index clears it too: with 3 items,
    // index 3 drops the current choice and answers CB_ERR.
    if (index < -1 || index >= GetCount()) {
        model()->curSel = CB_ERR;
        return CB_ERR;
    }
    model()->curSel = index;
    return index;
}

int CComboBox::GetCurSel() const
{
    return model() ? model()->curSel : CB_ERR;
}

// The buffer must hold GetLBTextLen + 1 bytes, since the terminating zero is copied but not
// counted: "abc" writes 4 bytes and answers 3.
int CComboBox::GetLBText(int index, char* buffer) const
{
    if (index < 0 || index >= GetCount() || !buffer) {
        return CB_ERR;
    }
    const std::os& text = model()->items[static_cast<std::size_t>(index)].text;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

int CComboBox::GetLBTextLen(int index) const
{
    if (index < 0 || index >= GetCount()) {
        return CB_ERR;
    }
    return static_cast<int>(model()->items[static_cast<std::size_t>(index)].text.size());
}
