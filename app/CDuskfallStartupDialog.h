#pragma once

// The start-up dialog: before the game window takes the screen the player picks the display adapter (one engine
// render driver), the screen mode and the acceleration (CPU driver and transform-and-lighting level), opens the
// advanced settings and the parental lock, and plays or quits. The application creates it once, lets it probe
// every driver of the engine device, shows it when wanted and reads the choice after OK. The choice is kept in
// the "Video Settings" profile section so that a later start can skip the dialog.

#include <afxwin.h>

#include "settings/Duskfall_DialogTexts.h"

#include "O_String.h"

#include <cstdint>
#include <vector>

class P_Device;
class P_Driver;

struct Duskfall_ScreenModeInfo
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    std::uint32_t multisampleMask = 0; // bit n: the mode offers multisample type n
    bool supports32BitTextures = false;
};

struct Duskfall_AccelerationInfo
{
    int cpuDriver = -1; // CPU driver identifier
    int level = -1;     // 3 software, 4 hardware transform and lighting
};

// One probed driver.
struct Duskfall_AdapterInfo
{
    std::os name;
    std::vector<Duskfall_ScreenModeInfo> screenModes;     // in the driver's order
    std::vector<Duskfall_AccelerationInfo> accelerations; // in probing order
    bool trilinear = false;                               // some level filters trilinearly
    bool anisotropic = false;                             // some level filters anisotropically
};

class CDuskfallStartupDialog : public CDialog
{
public:
    static constexpr UINT kTemplateId = 133;
    static constexpr int kNoCPUDriver = -1;
    static constexpr int kNoAccelerationLevel = -1;

    // Loads the texts from data\dialogtexts.txt (the script's exceptions pass) and reads the stored choice.
    explicit CDuskfallStartupDialog(const char* title);

    // Inspects one driver and, when it offers level 3 and a screen mode of at least 640 x 480, keeps it as an
    // adapter; answers whether it did. window: the game window, which the probe does not need here. Driver
    // failures propagate.
    bool probeDriver(P_Device* device, P_Driver* driver, HWND window = nullptr);

    // A complete stored choice: adapter, screen mode and acceleration all set.
    bool areStoredSettingsValid() const;

    const std::os& getAdapterName() const { return m_adapterName; }
    int getCPUDriver() const { return m_cpuDriver; }
    int getAccelerationLevel() const { return m_accelerationLevel; }
    int getDisplayWidth() const { return m_displayWidth; }
    int getDisplayHeight() const { return m_displayHeight; }
    int getBitsPerPixel() const { return m_bitsPerPixel; }
    const std::vector<Duskfall_AdapterInfo>& getAdapters() const { return m_adapters; }
    Duskfall_DialogTexts& getTexts() { return m_texts; }

    void readVideoSettings();
    void writeVideoSettings();
    // Hands what the selected adapter and screen mode can do to the advanced settings.
    void publishCapabilities();

    // The list labels: "<CPU driver> <level>" and "<width> x <height> x <bits>".
    static std::os accelerationLabel(const Duskfall_AccelerationInfo& acceleration);
    static std::os screenModeLabel(const Duskfall_ScreenModeInfo& mode);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    afx_msg void OnSelchangeDisplayAdapter();
    afx_msg void OnSelchangeScreenMode();
    afx_msg void OnAdvanced();
    afx_msg void OnParentalLock();

    DECLARE_MESSAGE_MAP()

private:
    const Duskfall_AdapterInfo* selectedAdapter() const;
    const Duskfall_ScreenModeInfo* selectedScreenMode() const;
    const Duskfall_AccelerationInfo* selectedAcceleration() const;
    void fillAccelerations(const Duskfall_AdapterInfo& adapter);
    void fillScreenModes(const Duskfall_AdapterInfo& adapter);
    void setControlTexts();

    std::os m_title;
    std::os m_adapterName;
    int m_cpuDriver = kNoCPUDriver;
    int m_accelerationLevel = kNoAccelerationLevel;
    int m_displayWidth = 0;
    int m_displayHeight = 0;
    int m_bitsPerPixel = 0;
    Duskfall_DialogTexts m_texts;
    std::vector<Duskfall_AdapterInfo> m_adapters;
    std::os m_customizedGame;

    CComboBox m_adapterList;        // 1000
    CComboBox m_customizedGameList; // 1001
    CComboBox m_screenModeList;     // 1002
    CComboBox m_accelerationList;   // 1003
    // The adapter whose modes and accelerations the lists show (indices into m_adapters); -1 before the first.
    int m_shownAdapter = -1;
};
