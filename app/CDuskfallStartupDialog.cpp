/*
 * Lets the player choose adapter, screen mode and acceleration before the game starts, and keeps
 * the choice in the application's profile. probeDriver has to be called for the drivers first,
 * since it collects the adapters that OnInitDialog lists. Choosing an adapter refills the two
 * dependent lists, whose entries carry indices into that adapter's vectors as item data.
 * m_shownAdapter names the adapter those lists describe and has to change together with them. OnOK
 * turns the selections into the stored settings, and publishCapabilities tells the advanced dialog
 * what the selected hardware can do.
 */
#include "CDuskfallStartupDialog.h"

#include "app/DuskfallParentalLockDialog.h"
#include "settings/DuskfallAdvancedDialog.h"
#include "settings/DuskfallCommandLine.h"
#include "settings/DuskfallParentalLock.h"

#include "P_CPUDriver.h"
#include "P_Device.h"
#include "P_DisplayMode.h"
#include "P_Driver.h"
#include "P_DriverCaps.h"

#include "O_String.h"

#include <algorithm>
#include <string>

namespace {
using K = AfxControlKind;

constexpr int kAdapterList = 1000;
constexpr int kCustomizedGameList = 1001;
constexpr int kScreenModeList = 1002;
constexpr int kAccelerationList = 1003;
constexpr int kCustomizedGameGroup = 1068;

// The picture names its bitmap resource the way resource scripts do, for presenters that draw it.
constexpr AfxControlTemplate kStartupControls[] = {
    {-1, K::Picture, "#136", 0, 0, 250, 70},
    {1034, K::GroupBox, "&Video Settings", 7, 76, 236, 90},
    {1035, K::Static, "&Display Adapter:", 15, 90, 80, 8},
    {kAdapterList, K::DropDownList, "", 100, 88, 135, 60, WS_GROUP},
    {1036, K::Static, "&Screen Mode:", 15, 110, 80, 8},
    {kScreenModeList, K::DropDownList, "", 100, 108, 135, 80, WS_GROUP},
    {1037, K::Static, "A&cceleration:", 15, 130, 80, 8},
    {kAccelerationList, K::DropDownList, "", 100, 128, 135, 60, WS_GROUP},
    {kCustomizedGameGroup, K::GroupBox, "Choose Customized &Game", 7, 170, 236, 32},
    {kCustomizedGameList, K::DropDownList, "", 15, 183, 220, 60, WS_GROUP},
    {IDOK, K::DefPushButton, "&Play", 7, 210, 55, 14, WS_GROUP},
    {3, K::PushButton, "&Advanced...", 66, 210, 55, 14},
    {4, K::PushButton, "Parental &Lock...", 125, 210, 59, 14},
    {IDCANCEL, K::PushButton, "&Quit", 188, 210, 55, 14},
};
constexpr AfxDialogTemplate kStartupTemplate{CDuskfallStartupDialog::kTemplateId, "Duskfall", 250, 231,
                                             kStartupControls};
// The template is constexpr and therefore complete before this object is constructed.
const AfxDialogTemplateRegistrar kStartupRegistrar{kStartupTemplate};

constexpr const char* kVideoSection = "Video Settings";
constexpr const char* kCustomizedGameSection = "Customized Game";

// The id is the index into the table. An id outside it gives an empty name, so the acceleration
// label then starts with the blank between its two parts.
const char* cpuDriverName(int id)
{
    constexpr const char* kNames[] = {"Reference",       "D3D",       "Intel Celeron", "Intel Pentium III",
                                      "Intel Pentium 4", "AMD K6 3D", "AMD Athlon"};
    return id >= 0 && id < static_cast<int>(std::size(kNames)) ? kNames[id] : "";
}

const char* levelName(int level)
{
    return level == 3 ? "Software T&L" : level == 4 ? "Hardware T&L" : "";
}

// The best-ranked entry (rank 1 before rank 2 before the rest), the earliest among equals; -1 for none.
template <class T, class Rank> int defaultIndex(const std::vector<T>& entries, Rank rank)
{
    int best = -1;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        if (best < 0 || rank(entries[i]) < rank(entries[best])) {
            best = i;
        }
    }
    return best;
}

// Lower is better. With driver and level pairs 6/3, 1/3 and 1/4 offered in that order the ranks
// are 3, 2 and 1, so defaultIndex picks the last one.
int accelerationRank(const Duskfall_AccelerationInfo& a)
{
    return a.cpuDriver == 1 && a.level == 4 ? 1 : a.cpuDriver == 1 && a.level == 3 ? 2 : 3;
}

// Only 640 x 480 is preferred, in 32 bits before 16. 800 x 600 x 32 ranks 3 like every other size,
// so an adapter without 640 x 480 defaults to its first mode.
int screenModeRank(const Duskfall_ScreenModeInfo& m)
{
    if (m.width != 640 || m.height != 480) {
        return 3;
    }
    return m.bitsPerPixel == 32 ? 1 : m.bitsPerPixel == 16 ? 2 : 3;
}

// The multisample mask and texture support are left out, so modes that differ only in those count
// as the same.
bool sameMode(const Duskfall_ScreenModeInfo& m, int width, int height, int bitsPerPixel)
{
    return m.width == width && m.height == height && m.bitsPerPixel == bitsPerPixel;
}

// Turns the two characters backslash and n into one line break; other backslashes stay. The text
// must not be null. Looking at p[1] stays inside the string, because p[0] is not the terminator
// and the terminator is the furthest p[1] can reach.
std::string withLineBreaks(const char* text)
{
    std::string result;
    for (const char* p = text; *p; ++p) {
        if (p[0] == '\\' && p[1] == 'n') {
            result += '\n';
            ++p;
        } else {
            result += *p;
        }
    }
    return result;
}
} // namespace

BEGIN_MESSAGE_MAP(CDuskfallStartupDialog, CDialog)
ON_CBN_SELCHANGE(kAdapterList, OnSelchangeDisplayAdapter)
ON_CBN_SELCHANGE(kScreenModeList, OnSelchangeScreenMode)
ON_BN_CLICKED(3, OnAdvanced)
ON_BN_CLICKED(4, OnParentalLock)
END_MESSAGE_MAP()

CDuskfallStartupDialog::CDuskfallStartupDialog(const char* title) : CDialog(kTemplateId), m_title(title ? title : "")
{
    m_texts.load("data\\dialogtexts.txt");
    // Read here as well as in OnInitDialog, so that areStoredSettingsValid can answer without the
    // dialog ever being shown.
    readVideoSettings();
}

// The label is also the key by which fillAccelerations finds the same choice again on another
// adapter, so two accelerations with equal labels cannot be told apart there.
std::os CDuskfallStartupDialog::accelerationLabel(const Duskfall_AccelerationInfo& acceleration)
{
    return O_STR("%s %s", cpuDriverName(acceleration.cpuDriver), levelName(acceleration.level));
}

std::os CDuskfallStartupDialog::screenModeLabel(const Duskfall_ScreenModeInfo& mode)
{
    return O_STR("%i x %i x %i", mode.width, mode.height, mode.bitsPerPixel);
}

// Adds one adapter entry for the driver, or returns false and adds nothing if no usable screen
// mode was found. The driver is initialised only for the length of the probe, and both pointers
// must be valid. Adding an entry may move m_adapters, so pointers from selectedAdapter and its
// companions must not be held across this call.
bool CDuskfallStartupDialog::probeDriver(P_Device* device, P_Driver* driver, HWND)
{
    driver->init(nullptr);
    bool hasSoftwareTnL = false;
    bool hasHardwareTnL = false;
    Duskfall_AdapterInfo adapter;
    for (auto* level = driver->getFirstHWAccelerationLevel(); level;
         level = driver->getNextHWAccelerationLevel(level)) {
        hasSoftwareTnL = hasSoftwareTnL || level->getID() == P_Driver::HWACCELERATION_HAL;
        hasHardwareTnL = hasHardwareTnL || level->getID() == P_Driver::HWACCELERATION_HAL_TNL;
        if (const P_DriverCaps* caps = level->getDriverCaps()) {
            // Filtering counts as available as soon as one acceleration level supports it.
            adapter.trilinear = adapter.trilinear || caps->supportsTrilinearFiltering();
            adapter.anisotropic = adapter.anisotropic || caps->supportsAnisotropicFiltering();
        }
    }
    // Modes are collected only inside this block, so a driver without the HAL level ends with an
    // empty mode list and is rejected below, even if it offers HAL_TNL.
    if (hasSoftwareTnL) {
        // A CPU driver serves the driver family it names (0: any); the reference one only when asked for.
        for (P_CPUDriver* cpu = device->getFirstCPUDriver(); cpu; cpu = device->getNextCPUDriver(cpu)) {
            if (cpu->getAPI_ID() != 0 && cpu->getAPI_ID() != driver->getAPI_ID()) {
                continue;
            }
            if (cpu->getID() == 0 && !DuskfallCommandLine::isShowReference()) {
                continue;
            }
            adapter.accelerations.push_back({cpu->getID(), P_Driver::HWACCELERATION_HAL});
            // Hardware T&L is offered with CPU driver 1 alone. If drivers 1 and 6 both fit and
            // both levels exist, the list becomes 1 with HAL, 1 with HAL_TNL, 6 with HAL.
            if (hasHardwareTnL && cpu->getID() == 1) {
                adapter.accelerations.push_back({1, P_Driver::HWACCELERATION_HAL_TNL});
            }
        }
        if (const P_DriverCaps* caps = driver->getDriverCaps()) {
            for (int i = 0; i < caps->getDisplayModeCount(); ++i) {
                const P_DisplayMode* mode = caps->getDisplayMode(i);
                // Modes narrower than 640 or lower than 480 are dropped.
                if (mode->getWidth() <= 639 || mode->getHeight() <= 479) {
                    continue;
                }
                // One bit for each multisample type: types 2 and 4 give 4 + 16 = 20. Masking with
                // 31 keeps the shift within the 32-bit value.
                std::uint32_t mask = 0;
                for (const int type : mode->getMultiSampleModes()) {
                    mask |= 1u << (type & 31);
                }
                adapter.screenModes.push_back({mode->getWidth(), mode->getHeight(), mode->getBitsPerPixel(), mask,
                                               mode->supports32BitTextures()});
            }
        }
    }
    // Done before the check below, so a rejected driver is shut down too.
    driver->deinit();
    if (adapter.screenModes.empty()) {
        return false;
    }
    adapter.name = driver->getName();
    m_adapters.push_back(std::move(adapter));
    return true;
}

// Tells whether every video value was present in the profile, by comparing with the fallbacks
// readVideoSettings uses. CPU driver 0 is a real id, which is why that field has its own marker.
// Whether an adapter still offers the stored combination is not checked here.
bool CDuskfallStartupDialog::areStoredSettingsValid() const
{
    return !m_adapterName.empty() && m_displayWidth != 0 && m_displayHeight != 0 && m_bitsPerPixel != 0 &&
           m_cpuDriver != kNoCPUDriver && m_accelerationLevel != kNoAccelerationLevel;
}

void CDuskfallStartupDialog::readVideoSettings()
{
    // Without an application object the fields keep the values they had.
    CWinApp* app = AfxGetApp();
    if (!app) {
        return;
    }
    // Integers come back unsigned; -1 is stored as its 32-bit pattern.
    const auto readInt = [app](const char* entry, int fallback) {
        return static_cast<int>(app->GetProfileInt(kVideoSection, entry, fallback));
    };
    m_adapterName = app->GetProfileString(kVideoSection, "Driver", "");
    m_displayWidth = readInt("Display Width", 0);
    m_displayHeight = readInt("Display Height", 0);
    m_bitsPerPixel = readInt("Display Bits Per Pixel", 0);
    m_cpuDriver = readInt("CPU Driver", kNoCPUDriver);
    m_accelerationLevel = readInt("HW Acceleration Level", kNoAccelerationLevel);
    m_customizedGame = app->GetProfileString(kCustomizedGameSection, "Customized Game", "");
}

// The entry names have to match those in readVideoSettings; a name changed on one side alone would
// make the stored value read as missing at the next start.
void CDuskfallStartupDialog::writeVideoSettings()
{
    CWinApp* app = AfxGetApp();
    if (!app) {
        return;
    }
    app->WriteProfileString(kVideoSection, "Driver", m_adapterName.c_str());
    app->WriteProfileInt(kVideoSection, "Display Width", m_displayWidth);
    app->WriteProfileInt(kVideoSection, "Display Height", m_displayHeight);
    app->WriteProfileInt(kVideoSection, "Display Bits Per Pixel", m_bitsPerPixel);
    app->WriteProfileInt(kVideoSection, "CPU Driver", m_cpuDriver);
    app->WriteProfileInt(kVideoSection, "HW Acceleration Level", m_accelerationLevel);
    app->WriteProfileString(kCustomizedGameSection, "Customized Game", m_customizedGame.c_str());
}

// Describes the current list selections, not the stored settings. Without a selected mode or
// adapter the matching capabilities are published as unavailable, whereas triple buffering is
// always offered. It reads the controls, so the dialog has to be open.
void CDuskfallStartupDialog::publishCapabilities()
{
    const Duskfall_AdapterInfo* adapter = selectedAdapter();
    const Duskfall_ScreenModeInfo* mode = selectedScreenMode();
    DuskfallAdvancedDialog::setMultisampleMask(mode ? mode->multisampleMask : 0);
    DuskfallAdvancedDialog::setTextureDepth32Available(mode && mode->supports32BitTextures);
    DuskfallAdvancedDialog::setTripleBufferingAvailable(true);
    DuskfallAdvancedDialog::setTrilinearAvailable(adapter && adapter->trilinear);
    DuskfallAdvancedDialog::setAnisotropicAvailable(adapter && adapter->anisotropic);
}

// Binds the list members to their controls. CDialog::OnInitDialog triggers this, so the members
// can be used only after that call.
void CDuskfallStartupDialog::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kAdapterList, m_adapterList);
    DDX_Control(dx, kCustomizedGameList, m_customizedGameList);
    DDX_Control(dx, kScreenModeList, m_screenModeList);
    DDX_Control(dx, kAccelerationList, m_accelerationList);
}

BOOL CDuskfallStartupDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Starts from the stored values each time the dialog opens.
    readVideoSettings();
    SetWindowText(m_title.c_str());
    // Marks the mode and acceleration lists as describing no adapter yet, so that the first fill
    // uses the stored settings and not a selection.
    m_shownAdapter = -1;

    // A placeholder keeps the adapter list from being empty. It has no modes or accelerations, so
    // Play ends in the NoPlatform message.
    if (m_adapters.empty()) {
        Duskfall_AdapterInfo empty;
        empty.name = "(empty)";
        m_adapters.push_back(std::move(empty));
    }
    m_adapterList.ResetContent();
    int selection = -1;
    for (int i = 0; i < static_cast<int>(m_adapters.size()); ++i) {
        const std::os& name = m_adapters[static_cast<std::size_t>(i)].name;
        m_adapterList.AddString(name.c_str());
        // Item i is taken to be the one just added, which holds as long as the list keeps the
        // order of insertion; a sorted list would attach the indices to the wrong names.
        m_adapterList.SetItemData(i, static_cast<DWORD_PTR>(i));
        // Adapters are recognised by name, the first one winning when two share it. If the stored
        // name is not found, selection stays -1 and the first adapter is taken.
        if (selection < 0 && name == m_adapterName) {
            selection = i;
        }
    }
    m_adapterList.SetCurSel(std::max(selection, 0));
    // SetCurSel sends no selection notification, so the dependent lists have to be filled by a
    // direct call.
    OnSelchangeDisplayAdapter();

    m_customizedGameList.ResetContent();
    m_customizedGameList.EnableWindow(FALSE);
    GetDlgItem(kCustomizedGameGroup)->EnableWindow(FALSE);
    setControlTexts();
    return TRUE;
}

// Replaces the captions of the template with the entries of the loaded text file. The plain
// numbers are the control ids of kStartupControls and have to change along with them.
void CDuskfallStartupDialog::setControlTexts()
{
    Duskfall_DialogTextBlock& texts = m_texts.getMainDialogTexts();
    SetDlgItemText(IDOK, texts.getText("PlayButton"));
    SetDlgItemText(3, texts.getText("AdvancedButton"));
    SetDlgItemText(4, texts.getText("ParentalLockButton"));
    SetDlgItemText(IDCANCEL, texts.getText("QuitButton"));
    SetDlgItemText(1034, texts.getText("VideoSettings"));
    SetDlgItemText(1035, texts.getText("DisplayAdapter"));
    SetDlgItemText(1036, texts.getText("ScreenMode"));
    SetDlgItemText(1037, texts.getText("Acceleration"));
    SetDlgItemText(kCustomizedGameGroup, texts.getText("CustomizedGame"));
}

// Null if nothing is selected or the item data does not fit the vector. The pointer leads into
// m_adapters and is not owned by the caller.
const Duskfall_AdapterInfo* CDuskfallStartupDialog::selectedAdapter() const
{
    const int selection = m_adapterList.GetCurSel();
    if (selection == CB_ERR) {
        return nullptr;
    }
    const auto index = static_cast<std::size_t>(m_adapterList.GetItemData(selection));
    return index < m_adapters.size() ? &m_adapters[index] : nullptr;
}

// Resolves the selection against m_shownAdapter and not the adapter list, because during a change
// of adapter that list already stands on the new entry while this one still holds the modes of the
// old.
const Duskfall_ScreenModeInfo* CDuskfallStartupDialog::selectedScreenMode() const
{
    const int selection = m_screenModeList.GetCurSel();
    if (selection == CB_ERR || m_shownAdapter < 0) {
        return nullptr;
    }
    const auto& modes = m_adapters[static_cast<std::size_t>(m_shownAdapter)].screenModes;
    const auto index = static_cast<std::size_t>(m_screenModeList.GetItemData(selection));
    return index < modes.size() ? &modes[index] : nullptr;
}

// Follows the same rule as selectedScreenMode: null without a selection or a shown adapter, and
// otherwise an entry of the adapter the list was filled from.
const Duskfall_AccelerationInfo* CDuskfallStartupDialog::selectedAcceleration() const
{
    const int selection = m_accelerationList.GetCurSel();
    if (selection == CB_ERR || m_shownAdapter < 0) {
        return nullptr;
    }
    const auto& accelerations = m_adapters[static_cast<std::size_t>(m_shownAdapter)].accelerations;
    const auto index = static_cast<std::size_t>(m_accelerationList.GetItemData(selection));
    return index < accelerations.size() ? &accelerations[index] : nullptr;
}

void CDuskfallStartupDialog::OnSelchangeDisplayAdapter()
{
    const int selection = m_adapterList.GetCurSel();
    if (selection == CB_ERR) {
        return;
    }
    const auto index = static_cast<int>(m_adapterList.GetItemData(selection));
    const Duskfall_AdapterInfo& adapter = m_adapters[static_cast<std::size_t>(index)];
    // Both lists still describe the adapter shown before, so the choices to keep are read first.
    fillAccelerations(adapter);
    fillScreenModes(adapter);
    // Set last. On a change from adapter 0 to 1, setting it earlier would look up item data of
    // adapter 0 in the vectors of adapter 1 and keep the wrong choice.
    m_shownAdapter = index;
}

// Refills the list and keeps the player's choice where possible. The order of preference is the
// entry selected now, then the stored pair if this adapter offers it, then the best-ranked entry.
// The choice is carried over as a label, since the same acceleration may have another index on the
// new adapter.
void CDuskfallStartupDialog::fillAccelerations(const Duskfall_AdapterInfo& adapter)
{
    const auto& offered = adapter.accelerations;
    std::os keep;
    if (const Duskfall_AccelerationInfo* current = selectedAcceleration()) {
        keep = accelerationLabel(*current);
    } else {
        const auto stored = std::find_if(offered.begin(), offered.end(), [this](const Duskfall_AccelerationInfo& a) {
            return a.cpuDriver == m_cpuDriver && a.level == m_accelerationLevel;
        });
        if (stored != offered.end()) {
            keep = accelerationLabel(*stored);
        } else if (const int best = defaultIndex(offered, accelerationRank); best >= 0) {
            keep = accelerationLabel(offered[static_cast<std::size_t>(best)]);
        }
    }
    m_accelerationList.ResetContent();
    int selection = -1;
    for (int i = 0; i < static_cast<int>(offered.size()); ++i) {
        const std::os label = accelerationLabel(offered[static_cast<std::size_t>(i)]);
        m_accelerationList.AddString(label.c_str());
        m_accelerationList.SetItemData(i, static_cast<DWORD_PTR>(i));
        if (selection < 0 && o_striequal(label, keep)) {
            selection = i;
        }
    }
    // With nothing offered the list stays without a selection, selectedAcceleration returns null
    // and OnOK refuses to start. Otherwise a label that was not found falls back to the first
    // entry.
    if (!offered.empty()) {
        m_accelerationList.SetCurSel(std::max(selection, 0));
    }
}

void CDuskfallStartupDialog::fillScreenModes(const Duskfall_AdapterInfo& adapter)
{
    const auto& offered = adapter.screenModes;
    // Starts from the stored mode. Only its three numbers matter, as sameMode compares nothing
    // else.
    Duskfall_ScreenModeInfo keep{m_displayWidth, m_displayHeight, m_bitsPerPixel};
    if (const Duskfall_ScreenModeInfo* current = selectedScreenMode()) {
        // A selection in the list outranks the stored mode. The ranked default applies only when
        // all three stored values are 0, as they are when the profile holds none.
        keep = *current;
    } else if (keep.width == 0 && keep.height == 0 && keep.bitsPerPixel == 0) {
        if (const int best = defaultIndex(offered, screenModeRank); best >= 0) {
            keep = offered[static_cast<std::size_t>(best)];
        }
    }
    m_screenModeList.ResetContent();
    int selection = -1;
    for (int i = 0; i < static_cast<int>(offered.size()); ++i) {
        const Duskfall_ScreenModeInfo& mode = offered[static_cast<std::size_t>(i)];
        m_screenModeList.AddString(screenModeLabel(mode).c_str());
        m_screenModeList.SetItemData(i, static_cast<DWORD_PTR>(i));
        if (selection < 0 && sameMode(mode, keep.width, keep.height, keep.bitsPerPixel)) {
            selection = i;
        }
    }
    // A stored mode with some but not all of its values unreadable (a damaged profile line reads as 0) takes the
    // offered mode that keeps the values that were read, the usual default among equals: only what was lost
    // falls back.
    const bool partlyRead = (keep.width == 0 || keep.height == 0 || keep.bitsPerPixel == 0) &&
                            (keep.width != 0 || keep.height != 0 || keep.bitsPerPixel != 0);
    if (selection < 0 && partlyRead) {
        // Counts how many of the three values agree. For a stored 1024 x 768 x 0, an offered 640 x
        // 480 x 32 scores 0 and 1024 x 768 x 16 scores 2, so the latter wins. For 640 x 480 x 0
        // the 16-bit and 32-bit modes both score 2, and screenModeRank settles it for 32 bits.
        const auto kept = [&keep](const Duskfall_ScreenModeInfo& m) {
            return int(m.width == keep.width) + int(m.height == keep.height) + int(m.bitsPerPixel == keep.bitsPerPixel);
        };
        for (int i = 0; i < static_cast<int>(offered.size()); ++i) {
            const Duskfall_ScreenModeInfo& mode = offered[static_cast<std::size_t>(i)];
            const Duskfall_ScreenModeInfo* best =
                selection < 0 ? nullptr : &offered[static_cast<std::size_t>(selection)];
            if (!best || kept(mode) > kept(*best) ||
                (kept(mode) == kept(*best) && screenModeRank(mode) < screenModeRank(*best))) {
                selection = i;
            }
        }
    }
    // A complete mode that this adapter lacks ends here with selection -1 and takes the first
    // entry, not the ranked default.
    if (!offered.empty()) {
        m_screenModeList.SetCurSel(std::max(selection, 0));
    }
}

// Nothing to update: the mode is read from the list when publishCapabilities or OnOK needs it.
void CDuskfallStartupDialog::OnSelchangeScreenMode()
{}

// Each early return leaves the dialog open and the profile as it was. The settings change only
// after the selections are complete and the parental lock question, asked only while the lock is
// on, has been accepted.
void CDuskfallStartupDialog::OnOK()
{
    const Duskfall_AdapterInfo* adapter = selectedAdapter();
    const Duskfall_ScreenModeInfo* mode = selectedScreenMode();
    const Duskfall_AccelerationInfo* acceleration = selectedAcceleration();
    Duskfall_DialogTextBlock& texts = m_texts.getMainDialogTexts();
    // An adapter without a usable screen mode or acceleration cannot start the game; nothing is stored then.
    if (!adapter || !mode || !acceleration) {
        MessageBox(texts.getText("NoPlatform"), nullptr, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (isParentalLockOn() && MessageBox(withLineBreaks(texts.getText("PlayWithParentalLock")).c_str(), nullptr,
                                         MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
        return;
    }
    m_adapterName = adapter->name;
    m_displayWidth = mode->width;
    m_displayHeight = mode->height;
    m_bitsPerPixel = mode->bitsPerPixel;
    m_cpuDriver = acceleration->cpuDriver;
    m_accelerationLevel = acceleration->level;
    // Writes the fields just set. The customized game is not among them and goes back as it stood.
    writeVideoSettings();
    // Comes before CDialog::OnOK, which ends the dialog, because it still reads the lists.
    publishCapabilities();
    CDialog::OnOK();
}

void CDuskfallStartupDialog::OnAdvanced()
{
    // Published first, so that the advanced dialog opens with the limits of the hardware selected
    // now, even though that choice is not stored yet.
    publishCapabilities();
    DuskfallAdvancedDialog advanced(&m_texts);
    advanced.DoModal();
}

// The result of the dialog is not used; OnOK asks for the state of the lock when Play is pressed.
void CDuskfallStartupDialog::OnParentalLock()
{
    DuskfallParentalLockDialog lock(&m_texts);
    lock.DoModal();
}
