#pragma once

// Dialog templates: the compiled-in description of a dialog's window and controls, found by template id when a
// dialog runs. A program registers its templates with AfxDialogTemplateRegistrar objects placed in the same
// source file as the dialog class that uses them, so the linker keeps them together.

#include <windows.h>

#include <span>

enum class AfxControlKind
{
    PushButton,
    DefPushButton,
    GroupBox,
    Static,
    Picture,
    DropDownList,
    Slider,
    RadioButton,     // the dialog checks it itself
    AutoRadioButton, // checks itself and unchecks the rest of its group when clicked
    AutoCheckBox,
    Edit,
};

struct AfxControlTemplate
{
    int id;
    AfxControlKind kind;
    const char* text;
    int x, y, cx, cy; // dialog units; for presenters that draw
    DWORD style = 0;  // WS_GROUP starts a radio group, WS_DISABLED, ES_PASSWORD
};

struct AfxDialogTemplate
{
    UINT id;
    const char* caption;
    int cx, cy;
    std::span<const AfxControlTemplate> controls;
};

// Null when no template of that id was registered.
const AfxDialogTemplate* AfxFindDialogTemplate(UINT id);

class AfxDialogTemplateRegistrar
{
public:
    // The template must outlive the program (a static table).
    explicit AfxDialogTemplateRegistrar(const AfxDialogTemplate& dialogTemplate);
    AfxDialogTemplateRegistrar(const AfxDialogTemplateRegistrar&) = delete;
    AfxDialogTemplateRegistrar& operator=(const AfxDialogTemplateRegistrar&) = delete;
};
