#pragma once

// The detail and device settings of the "Advanced Settings" profile section: static accessors that the whole
// program reads, the capabilities of the chosen adapter and screen mode that limit three of them, and the modal
// dialog that edits them (opened from the start-up dialog).
//
// Every accessor answers a value inside its range: a stored value outside it (an edited profile) reads as the
// default, and then the capability rules lower what the adapter cannot do. Before the start-up dialog has
// published capabilities they are all off.

#include <afxcmn.h>
#include <afxwin.h>

#include <cstdint>

class Duskfall_DialogTexts;

class DuskfallAdvancedDialog : public CDialog
{
public:
    static constexpr UINT kTemplateId = 137;

    // texts: the start-up dialog's, which outlive this dialog.
    explicit DuskfallAdvancedDialog(Duskfall_DialogTexts* texts);

    // Detail levels: 0 low, 1 medium, 2 high.
    static int getCharacterVariations();
    static int getMaterialVariations();
    static int getSoundVariations();
    static int getSoundChannels();
    static int getProjectileLimits();
    static int getOtherTextureDetail();
    static int getDetailTexture();
    static int getLevelTextureDetail();
    static int getTesselation();
    static int getDecalLimits();
    static int getCharacterShadows();
    static int getCharacterDetail();
    static int getParticleDetail();
    static int getFilteringMode();     // 0 bilinear, 1 trilinear, 2 anisotropic
    static int getTextureColorDepth(); // 0 16-bit, 1 32-bit
    static int getAudio();             // 0 off, 1 on
    static int getFogging();           // 0 off, 1 on
    static int getScreenBuffers();     // 0 double, 1 triple
    static int getAntialiasing();      // 0 off, else 2..16 samples
    static int getTaskSwitching();     // 0 off, 1 on

    // Capabilities, published by the start-up dialog.
    static void setMultisampleMask(std::uint32_t mask); // bit n: n samples available
    static void setTripleBufferingAvailable(bool available);
    static void setTrilinearAvailable(bool available);
    static void setAnisotropicAvailable(bool available);
    static void setTextureDepth32Available(bool available);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    afx_msg void OnPresetLow();
    afx_msg void OnPresetMedium();
    afx_msg void OnPresetHigh();
    afx_msg BOOL OnToolTipText(UINT id, NMHDR* header, LRESULT* result);

    DECLARE_MESSAGE_MAP()

private:
    static constexpr int kSliderCount = 13;

    void applyPreset(int level);
    void setControlTexts();

    Duskfall_DialogTexts* m_texts;
    CSliderCtrl m_sliders[kSliderCount];
    CComboBox m_antialiasing;
    CButton m_bilinear;
    CButton m_texture16;
    int m_textureColorDepth = -1;
    int m_filteringMode = -1;
    int m_fogging = -1;
    int m_screenBuffers = -1;
    int m_sounds = -1;
    int m_taskSwitching = -1;
    // The tool tip's text: the request points at it after the handler returns; texts longer than it are cut.
    char m_toolTipText[1024] = {};
};
