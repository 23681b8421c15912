/*
 * Shows the stored game settings as sliders, radio buttons and a drop-down list, and writes them
 * back when the user presses OK. The tables are tied together by control ID: one lays out the
 * dialog, one gives the captions and one the tool tips, with the wording looked up in the dialog
 * texts. OnInitDialog binds the controls, sets their limits and then loads the settings; the
 * preset buttons only move the sliders, so nothing is stored before OnOK. The radio choices travel
 * through member variables by way of UpdateData, while sliders and list are read directly.
 */
#include "settings/DuskfallAdvancedDialog.h"

#include "settings/Duskfall_AdvancedSettings.h"
#include "settings/Duskfall_DialogTexts.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>

namespace {
using Settings = Duskfall_AdvancedSettings;
using Setting = Duskfall_AdvancedSettings::Setting;
using K = AfxControlKind;

// The slider of each detail setting, in the order of the first thirteen settings.
constexpr int kSliderIds[] = {1024, 1030, 1027, 1013, 1022, 1015, 1023, 1014, 1002, 1021, 1028, 1026, 1033};

// Each row gives ID, kind, caption, position, size and, where needed, a style. WS_GROUP on the
// first radio button of a row starts a group, and DDX_Radio numbers the buttons from there: 1004
// is 0, 1010 is 1, 1012 is 2. The group runs on to the next WS_GROUP, which is why the drop-down
// 1020 and the heading 1057 carry it as well. A label stands directly before its control because
// its & shortcut moves the focus to the next control that can take it.
constexpr AfxControlTemplate kAdvancedControls[] = {
    {1038, K::Static, "&Filtering Mode:", 7, 7, 70, 8},
    {1004, K::AutoRadioButton, "Bilinear", 80, 7, 48, 10, WS_GROUP},
    {1010, K::AutoRadioButton, "Trilinear", 130, 7, 48, 10},
    {1012, K::AutoRadioButton, "Anisotropic", 180, 7, 60, 10},
    {1039, K::Static, "&Texture Color Depth:", 7, 21, 70, 8},
    {1003, K::AutoRadioButton, "16-bit", 80, 21, 48, 10, WS_GROUP},
    {1011, K::AutoRadioButton, "32-bit", 130, 21, 48, 10},
    {1040, K::Static, "&Antialiasing:", 7, 35, 70, 8},
    {1020, K::DropDownList, "", 80, 33, 100, 60, WS_GROUP},
    {1041, K::Static, "F&ogging:", 7, 49, 70, 8},
    {1016, K::AutoRadioButton, "Disabled", 80, 49, 48, 10, WS_GROUP},
    {1017, K::AutoRadioButton, "Enabled", 130, 49, 48, 10},
    {1042, K::Static, "&Sounds:", 7, 63, 70, 8},
    {1018, K::AutoRadioButton, "Disabled", 80, 63, 48, 10, WS_GROUP},
    {1019, K::AutoRadioButton, "Enabled", 130, 63, 48, 10},
    {1050, K::Static, "Tas&k Switching:", 7, 77, 70, 8},
    {1025, K::AutoRadioButton, "Disabled", 80, 77, 48, 10, WS_GROUP},
    {1029, K::AutoRadioButton, "Enabled", 130, 77, 48, 10},
    {1043, K::Static, "Screen &Buffers:", 7, 91, 70, 8},
    {1031, K::AutoRadioButton, "Double", 80, 91, 48, 10, WS_GROUP},
    {1032, K::AutoRadioButton, "Triple", 130, 91, 48, 10},
    {1057, K::Static, "Low", 80, 105, 28, 8, WS_GROUP},
    {1058, K::Static, "Medium", 108, 105, 28, 8},
    {1059, K::Static, "High", 145, 105, 20, 8},
    {1044, K::Static, "Level Geometry:", 7, 117, 70, 8},
    {1002, K::Slider, "", 80, 115, 80, 12},
    {1045, K::Static, "Level Textures:", 7, 131, 70, 8},
    {1014, K::Slider, "", 80, 129, 80, 12},
    {1046, K::Static, "Other Textures:", 7, 145, 70, 8},
    {1015, K::Slider, "", 80, 143, 80, 12},
    {1047, K::Static, "Detail Textures:", 7, 159, 70, 8},
    {1023, K::Slider, "", 80, 157, 80, 12},
    {1048, K::Static, "Decal Limits:", 7, 173, 70, 8},
    {1021, K::Slider, "", 80, 171, 80, 12},
    {1049, K::Static, "Projectile Limits:", 7, 187, 70, 8},
    {1022, K::Slider, "", 80, 185, 80, 12},
    {1064, K::Static, "Low", 245, 105, 28, 8},
    {1065, K::Static, "Medium", 273, 105, 28, 8},
    {1066, K::Static, "High", 310, 105, 20, 8},
    {1060, K::Static, "Particle Detail:", 170, 117, 72, 8},
    {1033, K::Slider, "", 245, 115, 80, 12},
    {1051, K::Static, "Object Detail:", 170, 131, 72, 8},
    {1026, K::Slider, "", 245, 129, 80, 12},
    {1052, K::Static, "Character Variations:", 170, 145, 72, 8},
    {1024, K::Slider, "", 245, 143, 80, 12},
    {1053, K::Static, "Character Shadows:", 170, 159, 72, 8},
    {1028, K::Slider, "", 245, 157, 80, 12},
    {1054, K::Static, "Sound Channels:", 170, 173, 72, 8},
    {1013, K::Slider, "", 245, 171, 80, 12},
    {1055, K::Static, "Sound Variations:", 170, 187, 72, 8},
    {1027, K::Slider, "", 245, 185, 80, 12},
    {1056, K::Static, "Material Variations:", 170, 201, 72, 8},
    {1030, K::Slider, "", 245, 199, 80, 12},
    {1063, K::GroupBox, "Reset all settings to:", 7, 218, 175, 30},
    {5, K::PushButton, "&Low", 15, 230, 50, 14},
    {6, K::PushButton, "&Medium", 70, 230, 50, 14},
    {7, K::PushButton, "&High", 125, 230, 50, 14},
    {IDOK, K::DefPushButton, "OK", 270, 216, 55, 14},
    {IDCANCEL, K::PushButton, "Cancel", 270, 234, 55, 14},
};
constexpr AfxDialogTemplate kAdvancedTemplate{DuskfallAdvancedDialog::kTemplateId, "Duskfall - Advanced Settings", 332,
                                              255, kAdvancedControls};
// The constructor hands CDialog only the template's number, so the template is registered under
// that number here.
const AfxDialogTemplateRegistrar kAdvancedRegistrar{kAdvancedTemplate};

// Links a control to the identifier of its wording; captions and tool tips both use it.
struct ControlText
{
    int id;
    const char* identifier;
};

// The sliders have no caption, and the list 1020 is filled in OnInitDialog, so neither appears
// here. The two sets of scale headings share "Low", "Medium" and "High", while the preset buttons
// have identifiers of their own.
constexpr ControlText kControlTexts[] = {
    {1038, "FilteringMode"},
    {1004, "FilteringBilinear"},
    {1010, "FilteringTrilinear"},
    {1012, "FilteringAnisotropic"},
    {1039, "TextureColorDepth"},
    {1003, "TextureColorDepth16"},
    {1011, "TextureColorDepth32"},
    {1040, "Antialiasing"},
    {1041, "Fogging"},
    {1016, "FoggingDisabled"},
    {1017, "FoggingEnabled"},
    {1042, "Sounds"},
    {1018, "SoundsDisabled"},
    {1019, "SoundsEnabled"},
    {1050, "TaskSwitching"},
    {1025, "TaskSwitchingDisabled"},
    {1029, "TaskSwitchingEnabled"},
    {1043, "ScreenBuffers"},
    {1031, "ScreenBuffersDouble"},
    {1032, "ScreenBuffersTriple"},
    {1044, "LevelGeometry"},
    {1045, "LevelTexture"},
    {1046, "OtherTexture"},
    {1047, "DetailTexture"},
    {1048, "DecalLimits"},
    {1049, "ProjectileLimits"},
    {1060, "ParticleDetail"},
    {1051, "ObjectDetail"},
    {1052, "CharacterVariations"},
    {1053, "CharacterShadows"},
    {1054, "SoundChannels"},
    {1055, "SoundVariations"},
    {1056, "MaterialVariations"},
    {1057, "Low"},
    {1064, "Low"},
    {1058, "Medium"},
    {1065, "Medium"},
    {1059, "High"},
    {1066, "High"},
    {1063, "ResetAllSettingsTo"},
    {5, "LowButton"},
    {6, "MediumButton"},
    {7, "HighButton"},
    {IDOK, "OKButton"},
    {IDCANCEL, "CancelButton"},
};

// A slider and its label have separate entries, so each can show its own tip. Controls without an
// entry, such as OK and the preset buttons, get no tip from OnToolTipText.
constexpr ControlText kToolTips[] = {
    {1002, "TipLevelGeometry"},
    {1044, "TipTextLevelGeometry"},
    {1014, "TipLevelTexture"},
    {1045, "TipTextLevelTexture"},
    {1015, "TipOtherTexture"},
    {1046, "TipTextOtherTexture"},
    {1023, "TipDetailTexture"},
    {1047, "TipTextDetailTexture"},
    {1021, "TipDecalLimits"},
    {1048, "TipTextDecalLimits"},
    {1022, "TipProjectileLimits"},
    {1049, "TipTextProjectileLimits"},
    {1033, "TipParticleDetail"},
    {1060, "TipTextParticleDetail"},
    {1026, "TipObjectDetail"},
    {1051, "TipTextObjectDetail"},
    {1024, "TipCharacterVariations"},
    {1052, "TipTextCharacterVariations"},
    {1028, "TipCharacterShadows"},
    {1053, "TipTextCharacterShadows"},
    {1013, "TipSoundChannels"},
    {1054, "TipTextSoundChannels"},
    {1027, "TipSoundVariations"},
    {1055, "TipTextSoundVariations"},
    {1030, "TipMaterialVariations"},
    {1056, "TipTextMaterialVariations"},
    {1004, "TipBilinear"},
    {1038, "TipTextFilteringMode"},
    {1010, "TipTrilinear"},
    {1039, "TipTextTextureColorDepth"},
    {1012, "TipAnisotropic"},
    {1040, "TipTextAntialiasing"},
    {1003, "Tip16BitTextures"},
    {1041, "TipTextFogging"},
    {1011, "Tip32BitTextures"},
    {1042, "TipTextSounds"},
    {1020, "TipAntialiasing"},
    {1043, "TipTextScreenBuffers"},
    {1016, "TipFoggingDisabled"},
    {1050, "TipTextTaskSwitching"},
    {1017, "TipFoggingEnabled"},
    {1018, "TipSoundsDisabled"},
    {1019, "TipSoundsEnabled"},
    {1025, "TipTaskSwitchingDisabled"},
    {1029, "TipTaskSwitchingEnabled"},
    {1031, "TipDoubleBuffering"},
    {1032, "TipTripleBuffering"},
};

// The texts file is edited by translators, so its text is never used as a printf format: the first integer
// conversion (%d or %i, with flags and width) takes the count, "%%" is a percent sign, and any other '%' is
// kept as it stands.
std::os formatCount(const char* format, int count)
{
    // With count 4, "%2dx %d" gives " 4x %d": the first conversion is filled in to width 2, the
    // second is kept as text because used is then true.
    std::os out;
    bool used = false;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        const char* q = p + 1;
        // strchr also finds the terminating zero, so without the test of *q the loop would run
        // past the end of the format.
        while (*q && std::strchr("-+ 0#", *q)) {
            ++q;
        }
        int width = 0;
        // Stops as soon as the width reaches 100, so a long row of digits cannot overflow the int.
        // Accepted widths are at most 99, which fits the 128 characters of number below.
        while (*q >= '0' && *q <= '9' && width < 100) {
            width = width * 10 + (*q++ - '0');
        }
        if (used || (*q != 'd' && *q != 'i') || width >= 100) {
            // Only the percent sign is written and p stays on it, so the characters after it are
            // copied as ordinary text in the next rounds. A lone '%' at the end of the format
            // comes here too.
            out += '%';
            continue;
        }
        std::os conversion(p, static_cast<std::size_t>(q - p));
        conversion += 'd';
        char number[128];
        std::snprintf(number, sizeof number, conversion.c_str(), count);
        out += number;
        used = true;
        // Leaves p on the conversion letter; the loop's ++p then steps past it.
        p = q;
    }
    return out;
}
} // namespace

BEGIN_MESSAGE_MAP(DuskfallAdvancedDialog, CDialog)
ON_BN_CLICKED(5, OnPresetLow)
ON_BN_CLICKED(6, OnPresetMedium)
ON_BN_CLICKED(7, OnPresetHigh)
ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipText)
END_MESSAGE_MAP()

DuskfallAdvancedDialog::DuskfallAdvancedDialog(Duskfall_DialogTexts* texts) : CDialog(kTemplateId), m_texts(texts)
{}

// UpdateData calls this in both directions. DDX_Control binds the members to their windows, and
// DDX_Radio exchanges the index of the chosen button, with the first button of the group as its
// ID. For 1003 this means 0 for 16-bit and 1 for 32-bit.
void DuskfallAdvancedDialog::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    for (int i = 0; i < kSliderCount; ++i) {
        DDX_Control(dx, kSliderIds[i], m_sliders[i]);
    }
    DDX_Control(dx, 1020, m_antialiasing);
    DDX_Control(dx, 1004, m_bilinear);
    DDX_Control(dx, 1003, m_texture16);
    DDX_Radio(dx, 1003, m_textureColorDepth);
    DDX_Radio(dx, 1004, m_filteringMode);
    DDX_Radio(dx, 1016, m_fogging);
    DDX_Radio(dx, 1031, m_screenBuffers);
    DDX_Radio(dx, 1018, m_sounds);
    DDX_Radio(dx, 1025, m_taskSwitching);
}

BOOL DuskfallAdvancedDialog::OnInitDialog()
{
    // Must come first: the base class runs DoDataExchange, and until then the slider and list
    // members have no window to work on.
    CDialog::OnInitDialog();
    EnableToolTips(TRUE);

    for (CSliderCtrl& slider : m_sliders) {
        slider.SetLineSize(1);
        slider.SetPageSize(1);
        // The positions 0, 1 and 2 stand under Low, Medium and High. The range is set before
        // SetPos below, and a slider moves a position outside it to the nearer end, so a stored 5
        // would show as 2.
        slider.SetRange(0, 2);
    }

    const Settings::Capabilities& caps = Settings::capabilities();
    // Choices the hardware lacks are disabled rather than removed, so the indices of the other
    // buttons in the group stay the same.
    GetDlgItem(1011)->EnableWindow(caps.textureDepth32);
    GetDlgItem(1010)->EnableWindow(caps.trilinear);
    GetDlgItem(1012)->EnableWindow(caps.anisotropic);
    GetDlgItem(1032)->EnableWindow(caps.tripleBuffering);

    Duskfall_DialogTextBlock& texts = m_texts->getAdvancedDialogTexts();
    m_antialiasing.ResetContent();
    // The item data holds the sample count, because the place in the list depends on what is
    // supported. With a multisampleMask of 0x14, bits 2 and 4 are set and the list holds 0, 2 and
    // 4.
    m_antialiasing.SetItemData(m_antialiasing.AddString(texts.getText("AntialiasingOff")), 0);
    const char* samplesFormat = texts.getText("AntialiasingSamples");
    for (int n = 2; n <= 16; ++n) {
        if ((caps.multisampleMask >> n) & 1u) {
            m_antialiasing.SetItemData(m_antialiasing.AddString(formatCount(samplesFormat, n).c_str()),
                                       static_cast<DWORD_PTR>(n));
        }
    }

    for (int i = 0; i < kSliderCount; ++i) {
        m_sliders[i].SetPos(Settings::read(static_cast<Setting>(i)));
    }
    m_textureColorDepth = getTextureColorDepth();
    m_filteringMode = getFilteringMode();
    m_fogging = getFogging();
    m_screenBuffers = getScreenBuffers();
    m_sounds = getAudio();
    m_taskSwitching = getTaskSwitching();
    const int samples = getAntialiasing();
    // Stays at the first entry when the stored sample count is not offered: with entries 0, 2 and
    // 4, a stored 4 selects index 2, a stored 8 index 0.
    int selected = 0;
    for (int i = 0; i < m_antialiasing.GetCount(); ++i) {
        if (m_antialiasing.GetItemData(i) == static_cast<DWORD_PTR>(samples)) {
            selected = i;
            break;
        }
    }
    m_antialiasing.SetCurSel(selected);
    UpdateData(FALSE);

    setControlTexts();
    return TRUE;
}

void DuskfallAdvancedDialog::setControlTexts()
{
    Duskfall_DialogTextBlock& texts = m_texts->getAdvancedDialogTexts();
    SetWindowText(texts.getText("Title"));
    for (const ControlText& c : kControlTexts) {
        SetDlgItemText(c.id, texts.getText(c.identifier));
    }
}

void DuskfallAdvancedDialog::OnOK()
{
    // Brings the radio choices into the members, which the writes below store.
    UpdateData(TRUE);
    // The profile order of the shipped game; readers do not depend on it.
    for (int i = 0; i < 12; ++i) {
        // The index serves as setting number and slider number at once, which holds only while
        // kSliderIds keeps the order of the settings. Particle detail, the thirteenth slider, is
        // written further down.
        Settings::write(static_cast<Setting>(i), m_sliders[i].GetPos());
    }
    Settings::write(Setting::TextureColorDepth, m_textureColorDepth);
    Settings::write(Setting::FilteringMode, m_filteringMode);
    Settings::write(Setting::Audio, m_sounds);
    Settings::write(Setting::Fogging, m_fogging);
    Settings::write(Setting::ScreenBuffers, m_screenBuffers);
    const int selected = m_antialiasing.GetCurSel();
    // Stores the sample count, not the list index; no selection counts as 0.
    Settings::write(Setting::Antialiasing,
                    selected == CB_ERR ? 0 : static_cast<int>(m_antialiasing.GetItemData(selected)));
    Settings::write(Setting::ParticleDetail, m_sliders[static_cast<int>(Setting::ParticleDetail)].GetPos());
    Settings::write(Setting::TaskSwitching, m_taskSwitching);
    CDialog::OnOK();
}

// Fetches the radio choices first, because UpdateData(FALSE) writes the members back and would
// otherwise undo what the user has clicked since the dialog opened. Radio buttons and antialiasing
// keep their values under a preset.
void DuskfallAdvancedDialog::applyPreset(int level)
{
    UpdateData(TRUE);
    for (CSliderCtrl& slider : m_sliders) {
        slider.SetPos(level);
    }
    UpdateData(FALSE);
}

void DuskfallAdvancedDialog::OnPresetLow()
{
    applyPreset(0);
}

void DuskfallAdvancedDialog::OnPresetMedium()
{
    applyPreset(1);
}

void DuskfallAdvancedDialog::OnPresetHigh()
{
    applyPreset(2);
}

BOOL DuskfallAdvancedDialog::OnToolTipText(UINT, NMHDR* header, LRESULT*)
{
    if (CToolTipCtrl* toolTip = AfxGetThreadState()->m_pToolTip) {
        // A maximum width lets long tips wrap onto several lines.
        toolTip->SetMaxTipWidth(255);
        toolTip->SetDelayTime(TTDT_AUTOPOP, 32767);
    }
    auto* request = reinterpret_cast<TOOLTIPTEXT*>(header);
    // idFrom is a window handle only when this flag is set; otherwise the cast below would treat a
    // plain ID as a handle.
    if (!(request->uFlags & TTF_IDISHWND)) {
        return FALSE;
    }
    const CWnd* control = CWnd::FromHandle(reinterpret_cast<HWND>(request->hdr.idFrom));
    if (!control) {
        return FALSE;
    }
    for (const ControlText& tip : kToolTips) {
        if (tip.id == control->GetDlgCtrlID()) {
            const char* text = m_texts->getAdvancedDialogTexts().getText(tip.identifier);
            // The tip control reads the text after this method has returned, so it is copied into
            // a member, cut to the buffer's size if need be. The "%s" keeps percent signs in the
            // wording from being taken as conversions.
            std::snprintf(m_toolTipText, sizeof m_toolTipText, "%s", text);
            request->lpszText = m_toolTipText;
            return TRUE;
        }
    }
    return FALSE;
}
