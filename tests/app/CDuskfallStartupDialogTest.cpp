/*
 * Follows the startup dialog from probing the render drivers, through the lists it fills, to the
 * choice it stores. RecordingConfig describes the adapters, makeDevice() loads them, and
 * probedDialog() has a new dialog probe each driver. Steps queued in m_script are played when
 * DoModal() runs, so a test queues its clicks and inspections first and checks the profile and the
 * boxes afterwards. Command line options, the parental lock's password and the advanced dialog's
 * published capabilities are kept outside the dialog, so SetUp() puts them into a known state.
 */
#include "app/CDuskfallStartupDialog.h"

#include "app/DuskfallParentalLockDialog.h"
#include "settings/DuskfallAdvancedDialog.h"
#include "settings/DuskfallCommandLine.h"
#include "settings/DuskfallParentalLock.h"

#include "P_Device.h"
#include "P_DisplayMode.h"
#include "P_Driver.h"
#include "P_DriverCaps.h"

#include "CScriptedDialogPresenter.h"
#include "O_File.h"

#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/AppProfileFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
// Control identifiers of the dialog's four lists; they have to agree with its template, since
// GetDlgItem() finds the lists by them.
constexpr int kAdapters = 1000;
constexpr int kCustomizedGames = 1001;
constexpr int kScreenModes = 1002;
constexpr int kAccelerations = 1003;

using Strings = std::vector<std::string>;

std::string selectedText(CDialog& d, int id)
{
    const AfxWindowModel* list = d.GetDlgItem(id)->model();
    // A negative index means nothing is selected. It becomes a text of its own, so a comparison
    // fails readably instead of indexing out of range.
    return list->curSel < 0 ? std::string("(none)") : list->items[static_cast<std::size_t>(list->curSel)].text;
}

Strings entries(CDialog& d, int id)
{
    Strings texts;
    for (const AfxComboItem& item : d.GetDlgItem(id)->model()->items) {
        texts.push_back(item.text);
    }
    return texts;
}

void publishNothing()
{
    // The advanced dialog keeps these as static values, so what one test's dialog published would
    // still hold in the next test without this.
    DuskfallAdvancedDialog::setMultisampleMask(0);
    DuskfallAdvancedDialog::setTrilinearAvailable(false);
    DuskfallAdvancedDialog::setAnisotropicAvailable(false);
    DuskfallAdvancedDialog::setTextureDepth32Available(false);
    DuskfallAdvancedDialog::setTripleBufferingAvailable(false);
}

// Two adapters the game can use and one it cannot (no software transform and lighting). The first offers the
// recording driver's modes plus two just below 640 x 480 and one with multisampling; the second offers two modes
// and no trilinear filtering.
void configureAdapters()
{
    RecordingConfig& config = RecordingConfig::current();
    config.adapters = {
        {"Adapter One", 1, {{P_Driver::HWACCELERATION_HAL, "One HAL"}, {P_Driver::HWACCELERATION_HAL_TNL, "One TnL"}}},
        {"Adapter Two", 2, {{P_Driver::HWACCELERATION_HAL, "Two HAL"}}},
        {"Adapter Three", 3, {{P_Driver::HWACCELERATION_HAL_TNL, "Three TnL"}}},
    };
    config.capabilities = [](P_DriverCaps& caps, const RecordingLevel& level) {
        // The capabilities are told apart by level name. This level returns before the defaults
        // are added, so its adapter has just these two modes and lacks the defaults' trilinear
        // filtering.
        if (level.name == "Two HAL") {
            caps.linkMode(640, 480, 16, 0xF800, 0x7E0, 0x1F, 23, true, true);
            caps.linkMode(1024, 768, 32, 0xFF0000, 0xFF00, 0xFF, 22, true, true);
            return;
        }
        RecordingConfig::defaultCapabilities(caps, level);
        // These two modes miss the minimum by one pixel, one in width and one in height, so each
        // limit is tested on its own.
        caps.linkMode(639, 480, 32, 0xFF0000, 0xFF00, 0xFF, 22, true, true);
        caps.linkMode(640, 479, 32, 0xFF0000, 0xFF00, 0xFF, 22, true, true);
        // The one added mode with multisampling. It offers 2 and 4 samples and comes last in the
        // dialog's list, at index 4.
        P_DisplayMode* large = caps.linkMode(1280, 1024, 32, 0xFF0000, 0xFF00, 0xFF, 22, true, true);
        large->addMultiSampleMode(2);
        large->addMultiSampleMode(4);
    };
}

class CDuskfallStartupDialogTest : public AppProfileFixture
{
protected:
    void SetUp() override
    {
        RecordingConfig::reset();
        configureAdapters();
        DuskfallCommandLine::resetOptions();
        // Read again from this test's profile, so a password set by an earlier test does not lock
        // this one's dialog.
        readParentalLockPassword();
        publishNothing();
    }
    void TearDown() override
    {
        // The dialog goes before the device whose drivers it probed, and both go before the
        // configuration that described them is reset.
        m_dialog.reset();
        m_device.reset();
        RecordingConfig::reset();
        DuskfallCommandLine::resetOptions();
        publishNothing();
    }

    // The plug-in's drivers and its CPU driver (identifier 1, Direct3D family), then further CPU drivers
    // registered in-process as (identifier, family).
    void makeDevice(const std::vector<std::pair<int, int>>& moreCPUDrivers = {})
    {
        {
            // The device loads its plug-ins while it is constructed, so the driver path needs to
            // be in force for this block alone.
            const DriverPathScope path(RecordingEngine::pluginPath());
            m_device = std::make_unique<P_Device>();
        }
        for (const auto& [id, family] : moreCPUDrivers) {
            // The new driver takes its identifier and family from the current configuration, so
            // both are set before it is constructed.
            RecordingConfig::current().cpuDriverId = id;
            RecordingConfig::current().cpuDriverApi = family;
            new RecordingCPUDriver; // registers itself; the device owns it
        }
    }
    CDuskfallStartupDialog& newDialog()
    {
        // The dialog reads its texts by relative path while it is constructed, so the content
        // folder is the current directory during this call and no longer.
        const O_FileDirectoryChange content(DF_SOURCE_DIR "/content");
        m_dialog = std::make_unique<CDuskfallStartupDialog>("Duskfall v1.05");
        return *m_dialog;
    }
    // A new dialog that probed every driver of a new device; answers the probes' results.
    std::vector<bool> probedDialog(const std::vector<std::pair<int, int>>& moreCPUDrivers = {})
    {
        // The old dialog and device are let go before new ones are made, dialog first, so that two
        // devices' drivers never exist side by side.
        m_dialog.reset();
        m_device.reset();
        makeDevice(moreCPUDrivers);
        newDialog();
        std::vector<bool> results;
        // The probes run in the device's order, so the results line up with the configured
        // adapters: true for One and Two, false for Three, which has no software level.
        for (P_Driver* d = m_device->getFirstDriver(); d; d = m_device->getNextDriver(d)) {
            results.push_back(m_dialog->probeDriver(m_device.get(), d));
        }
        return results;
    }
    void storeChoice(const char* driver, int width, int height, int bits, int cpuDriver, int level)
    {
        m_app.WriteProfileString("Video Settings", "Driver", driver);
        m_app.WriteProfileInt("Video Settings", "Display Width", width);
        m_app.WriteProfileInt("Video Settings", "Display Height", height);
        m_app.WriteProfileInt("Video Settings", "Display Bits Per Pixel", bits);
        m_app.WriteProfileInt("Video Settings", "CPU Driver", cpuDriver);
        m_app.WriteProfileInt("Video Settings", "HW Acceleration Level", level);
    }
    // The three selections: adapter, acceleration, screen mode.
    static Strings selections(CDialog& d)
    {
        return {selectedText(d, kAdapters), selectedText(d, kAccelerations), selectedText(d, kScreenModes)};
    }
    const char* mainText(const char* id) { return m_dialog->getTexts().getMainDialogTexts().getText(id); }

    std::unique_ptr<P_Device> m_device;
    std::unique_ptr<CDuskfallStartupDialog> m_dialog;
    CScriptedDialogPresenter m_script;
    // Members are constructed in the order of their declaration and destroyed in reverse, so the
    // presenter exists for as long as this scope keeps it installed.
    CDialogPresenterScope m_scope{m_script};
};

TEST_F(CDuskfallStartupDialogTest, probingKeepsDriversWithSoftwareTnLAndModesOfAtLeast640x480)
{
    // Beside the plug-in's own: the reference driver, one of another driver family, one serving any family.
    EXPECT_EQ(probedDialog({{0, 1}, {4, 2}, {5, 0}}), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(P_Driver::m_initializedDriver, nullptr) << "each probe deinitialises its driver";

    const auto& adapters = m_dialog->getAdapters();
    // Adapter Three failed its probe and leaves no entry, so indexes here count the usable
    // adapters alone.
    ASSERT_EQ(adapters.size(), 2u);
    const Duskfall_AdapterInfo& one = adapters[0];
    EXPECT_EQ(one.name, "Adapter One");
    Strings accelerations;
    for (const auto& a : one.accelerations) {
        accelerations.push_back(CDuskfallStartupDialog::accelerationLabel(a));
    }
    // Four CPU drivers were registered and two show up as software entries: the plug-in's own and
    // number 5, which serves any family. Number 4 belongs to another family, and number 0, the
    // reference driver, stays hidden until the switch set further down.
    EXPECT_EQ(accelerations, (Strings{"D3D Software T&L", "D3D Hardware T&L", "AMD K6 3D Software T&L"}));
    Strings modes;
    for (const auto& m : one.screenModes) {
        modes.push_back(CDuskfallStartupDialog::screenModeLabel(m));
    }
    EXPECT_EQ(modes,
              (Strings{"640 x 480 x 16", "640 x 480 x 32", "800 x 600 x 32", "1024 x 768 x 32", "1280 x 1024 x 32"}));
    // Bit n of the mask stands for n samples: 2 and 4 samples give 4 + 16 = 20, and the recording
    // modes add bit 1, which makes 22.
    EXPECT_EQ(one.screenModes.back().multisampleMask, (1u << 2) | (1u << 4));
    EXPECT_EQ(one.screenModes.front().multisampleMask, (1u << 1) | (1u << 2) | (1u << 4)) << "the recording modes";
    EXPECT_TRUE(one.screenModes[1].supports32BitTextures);
    EXPECT_TRUE(one.trilinear);
    EXPECT_TRUE(one.anisotropic) << "from the hardware T&L level";
    EXPECT_FALSE(adapters[1].trilinear);
    EXPECT_FALSE(adapters[1].screenModes[0].supports32BitTextures);

    DuskfallCommandLine line;
    // The option is kept outside the line object, so a parser made on the spot is enough. The CPU
    // drivers are sorted out during probing, so the adapters have to be probed anew for it to
    // show.
    line.ParseParam("showreference", TRUE, TRUE);
    probedDialog({{0, 1}});
    EXPECT_EQ(CDuskfallStartupDialog::accelerationLabel(m_dialog->getAdapters()[0].accelerations.back()),
              "Reference Software T&L");
}

TEST_F(CDuskfallStartupDialogTest, aFirstStartOffersTheFirstAdapterWithHardwareTnLAnd640x480x32)
{
    // With nothing stored the dialog has to prefer by itself. Both expected choices, hardware T&L
    // and 640 x 480 x 32, are second in their lists, so a dialog that simply took the first
    // entries would fail here.
    probedDialog({{5, 0}});
    m_script
        .inspect([this](CDialog& d) {
            EXPECT_EQ(selections(d), (Strings{"Adapter One", "D3D Hardware T&L", "640 x 480 x 32"}));
            EXPECT_EQ(entries(d, kAdapters), (Strings{"Adapter One", "Adapter Two"}));
            EXPECT_EQ(entries(d, kAccelerations),
                      (Strings{"D3D Software T&L", "D3D Hardware T&L", "AMD K6 3D Software T&L"}));
            char text[256];
            d.GetWindowText(text, sizeof text);
            EXPECT_STREQ(text, "Duskfall v1.05");
            for (const auto& [id, textId] : {std::pair{IDOK, "PlayButton"},
                                             {3, "AdvancedButton"},
                                             {4, "ParentalLockButton"},
                                             {IDCANCEL, "QuitButton"},
                                             {1034, "VideoSettings"},
                                             {1035, "DisplayAdapter"},
                                             {1036, "ScreenMode"},
                                             {1037, "Acceleration"},
                                             {1068, "CustomizedGame"}}) {
                d.GetDlgItem(id)->GetWindowText(text, sizeof text);
                EXPECT_STREQ(text, mainText(textId)) << textId;
            }
            EXPECT_TRUE(entries(d, kCustomizedGames).empty());
            EXPECT_FALSE(d.GetDlgItem(kCustomizedGames)->IsWindowEnabled());
            EXPECT_FALSE(d.GetDlgItem(1068)->IsWindowEnabled());
        })
        .click(IDCANCEL);
    // The queued inspection runs inside this call, while the dialog is open; Cancel then ends it.
    EXPECT_EQ(m_dialog->DoModal(), IDCANCEL);
    EXPECT_EQ(m_app.GetProfileString("Video Settings", "Driver", "absent"), "absent") << "Quit writes nothing";
    EXPECT_FALSE(m_dialog->areStoredSettingsValid());
}

TEST_F(CDuskfallStartupDialogTest, theStoredChoiceIsSelectedWhereTheAdapterOffersIt)
{
    struct Row
    {
        const char* name;
        const char* driver;
        int width, height, bits, cpuDriver, level;
        Strings expected;
    };
    // Adapter, acceleration and mode fall back separately. In the second row CPU driver 5 is not
    // registered, so the acceleration changes while 800 x 600 x 32 stays. In the third, the mode
    // is complete but not offered, so the first entry is taken and not the other mode of equal
    // depth. The last row shows that adapter names are compared with regard to case.
    const Row rows[] = {
        {"all offered", "Adapter Two", 1024, 768, 32, 1, 3, {"Adapter Two", "D3D Software T&L", "1024 x 768 x 32"}},
        {"acceleration not offered",
         "Adapter One",
         800,
         600,
         32,
         5,
         4,
         {"Adapter One", "D3D Hardware T&L", "800 x 600 x 32"}},
        {"mode not offered", "Adapter Two", 800, 600, 32, 1, 3, {"Adapter Two", "D3D Software T&L", "640 x 480 x 16"}},
        // A damaged width reads as 0; the height and depth that were read survive it.
        {"width unreadable", "Adapter Two", 0, 768, 32, 1, 3, {"Adapter Two", "D3D Software T&L", "1024 x 768 x 32"}},
        {"depth unreadable", "Adapter Two", 1024, 768, 0, 1, 3, {"Adapter Two", "D3D Software T&L", "1024 x 768 x 32"}},
        {"adapter gone", "Adapter Nine", 0, 0, 0, -1, -1, {"Adapter One", "D3D Hardware T&L", "640 x 480 x 32"}},
        {"adapter name in another case",
         "adapter two",
         0,
         0,
         0,
         -1,
         -1,
         {"Adapter One", "D3D Hardware T&L", "640 x 480 x 32"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Stored before the dialog is made, since it reads the stored choice when it is
        // constructed.
        storeChoice(row.driver, row.width, row.height, row.bits, row.cpuDriver, row.level);
        probedDialog();
        m_script.inspect([&row](CDialog& d) { EXPECT_EQ(selections(d), row.expected); }).click(IDCANCEL);
        m_dialog->DoModal();
    }
}

TEST_F(CDuskfallStartupDialogTest, switchingAdaptersKeepsTheAccelerationAndModeTheNewOneOffers)
{
    storeChoice("Adapter One", 1024, 768, 32, 1, 3);
    probedDialog();
    // The stored 1024 x 768 x 32 with software T&L exists on both adapters, so it survives going
    // there and back. Then hardware T&L and 800 x 600 x 32 are picked on Adapter One; Adapter Two
    // has neither, so both drop to its first entries.
    m_script.select(kAdapters, 1)
        .inspect([](CDialog& d) {
            EXPECT_EQ(selections(d), (Strings{"Adapter Two", "D3D Software T&L", "1024 x 768 x 32"}));
        })
        .select(kAdapters, 0)
        .inspect([](CDialog& d) {
            EXPECT_EQ(selections(d), (Strings{"Adapter One", "D3D Software T&L", "1024 x 768 x 32"}));
        })
        .select(kAccelerations, 1)
        .select(kScreenModes, 2)
        .select(kAdapters, 1)
        .inspect([](CDialog& d) {
            EXPECT_EQ(selections(d), (Strings{"Adapter Two", "D3D Software T&L", "640 x 480 x 16"}))
                << "what the new adapter lacks falls back to its first entry";
        })
        .click(IDCANCEL);
    m_dialog->DoModal();
}

TEST_F(CDuskfallStartupDialogTest, okStoresTheChoiceKeepsTheCustomizedGameAndPublishesCapabilities)
{
    // The dialog has no customized game to list, so OK must leave this stored name alone and not
    // replace it with an empty selection.
    m_app.WriteProfileString("Customized Game", "Customized Game", "Nightshift");
    m_app.WriteProfileInt("Advanced Settings", "Antialiasing", 4);
    probedDialog();
    // Index 4 is 1280 x 1024 x 32 and index 0 is software T&L, which is stored as CPU driver 1
    // with acceleration level 3.
    m_script.select(kScreenModes, 4).select(kAccelerations, 0).click(IDOK);
    ASSERT_EQ(m_dialog->DoModal(), IDOK);

    EXPECT_EQ(m_dialog->getAdapterName(), "Adapter One");
    EXPECT_EQ(m_dialog->getDisplayWidth(), 1280);
    EXPECT_EQ(m_dialog->getDisplayHeight(), 1024);
    EXPECT_EQ(m_dialog->getBitsPerPixel(), 32);
    EXPECT_EQ(m_dialog->getCPUDriver(), 1);
    EXPECT_EQ(m_dialog->getAccelerationLevel(), 3);
    EXPECT_TRUE(m_dialog->areStoredSettingsValid());

    EXPECT_EQ(m_app.GetProfileString("Video Settings", "Driver"), "Adapter One");
    EXPECT_EQ(m_app.GetProfileInt("Video Settings", "Display Width", 0), 1280u);
    EXPECT_EQ(m_app.GetProfileInt("Video Settings", "Display Height", 0), 1024u);
    EXPECT_EQ(m_app.GetProfileInt("Video Settings", "Display Bits Per Pixel", 0), 32u);
    EXPECT_EQ(m_app.GetProfileInt("Video Settings", "CPU Driver", 0), 1u);
    EXPECT_EQ(m_app.GetProfileInt("Video Settings", "HW Acceleration Level", 0), 3u);
    EXPECT_EQ(m_app.GetProfileString("Customized Game", "Customized Game"), "Nightshift");

    // The stored 4 stands because the chosen mode's sample mask, with bits 2 and 4, was published
    // on the way out; SetUp() had cleared that mask.
    EXPECT_EQ(DuskfallAdvancedDialog::getAntialiasing(), 4) << "the chosen mode offers 4 samples";
    EXPECT_EQ(DuskfallAdvancedDialog::getFilteringMode(), 0) << "unchanged default";
}

TEST_F(CDuskfallStartupDialogTest, okWithoutAModeOrAnAccelerationIsRefusedWithAMessage)
{
    struct Row
    {
        const char* name;
        int pluginCPUDriver; // 0, the reference driver, is not offered
        bool probe;
    };
    // Two ways to have nothing to play on: without probing there is no adapter at all, and with
    // the reference driver as the only CPU driver the adapter is listed but has no acceleration.
    for (const Row& row :
         {Row{"no driver probed: the empty adapter", 1, false}, Row{"an adapter without acceleration", 0, true}}) {
        SCOPED_TRACE(row.name);
        RecordingConfig::current().cpuDriverId = row.pluginCPUDriver;
        if (row.probe) {
            probedDialog();
        } else {
            m_dialog.reset();
            newDialog();
        }
        const std::size_t boxesBefore = m_script.messageBoxes().size();
        // OK must leave the dialog open, so a Cancel is queued behind it to end DoModal(). The
        // boxes of both rows gather in one list, hence the count taken beforehand.
        m_script.click(IDOK)
            .inspect([](CDialog& d) { EXPECT_FALSE(d.isEnded()) << "the dialog stays open"; })
            .click(IDCANCEL);
        EXPECT_EQ(m_dialog->DoModal(), IDCANCEL);
        ASSERT_EQ(m_script.messageBoxes().size(), boxesBefore + 1);
        EXPECT_EQ(m_script.messageBoxes().back().text, mainText("NoPlatform"));
        EXPECT_EQ(m_app.GetProfileString("Video Settings", "Driver", "absent"), "absent");
    }
    // An unprobed dialog still selects an entry, one that is named "(empty)"; this is not the
    // "(none)" that selectedText() gives for a list without a selection.
    m_script.inspect([](CDialog& d) { EXPECT_EQ(selectedText(d, kAdapters), "(empty)"); }).click(IDCANCEL);
    newDialog().DoModal();
}

TEST_F(CDuskfallStartupDialogTest, withTheParentalLockOnPlayingAsksFirst)
{
    setParentalLockPassword("kidsafe");
    // Setting the password and storing it are separate steps, and both are done before the dialog
    // is made.
    writeParentalLockPassword();
    probedDialog();
    // A Cancel in the lock's box returns to the open dialog, so OK can be tried again. The second
    // round answers OK, and that ends the dialog.
    m_script.click(IDOK).answer(IDCANCEL).inspect([](CDialog& d) { EXPECT_FALSE(d.isEnded()); });
    m_script.click(IDOK).answer(IDOK);
    EXPECT_EQ(m_dialog->DoModal(), IDOK);

    ASSERT_EQ(m_script.messageBoxes().size(), 2u);
    const auto& box = m_script.messageBoxes().front();
    EXPECT_EQ(box.type & MB_TYPEMASK, static_cast<UINT>(MB_OKCANCEL));
    // Looks for a backslash followed by an n: the text source writes line breaks that way, and the
    // box must show real ones, as the next check confirms.
    EXPECT_EQ(box.text.find("\\n"), std::string::npos);
    EXPECT_NE(box.text.find("\n\n"), std::string::npos);
    EXPECT_EQ(m_app.GetProfileString("Video Settings", "Driver"), "Adapter One") << "written after the second OK";
}

TEST_F(CDuskfallStartupDialogTest, storedSettingsAreValidOnlyWhenComplete)
{
    struct Row
    {
        const char* name;
        const char* driver;
        int width, height, bits, cpuDriver, level;
        bool valid;
    };
    // Each row but the first spoils a single value of a complete set. The CPU driver is marked as
    // absent by -1 and not by 0, because 0 is itself a CPU driver's identifier.
    constexpr Row kRows[] = {
        {"complete", "Adapter One", 640, 480, 32, 1, 4, true},
        {"no CPU driver", "Adapter One", 640, 480, 32, -1, 4, false},
        {"no acceleration level", "Adapter One", 640, 480, 32, 1, -1, false},
        {"no adapter", "", 640, 480, 32, 1, 4, false},
        {"no width", "Adapter One", 0, 480, 32, 1, 4, false},
        {"no depth", "Adapter One", 640, 480, 0, 1, 4, false},
    };
    EXPECT_FALSE(newDialog().areStoredSettingsValid()) << "nothing stored";
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        storeChoice(row.driver, row.width, row.height, row.bits, row.cpuDriver, row.level);
        // A new dialog per row is needed, since one that already exists keeps the answer it formed
        // when it was constructed.
        EXPECT_EQ(newDialog().areStoredSettingsValid(), row.valid);
    }
}

TEST_F(CDuskfallStartupDialogTest, theButtonsOpenTheAdvancedAndParentalLockDialogs)
{
    probedDialog();
    // One queue serves the nested dialogs too: the first two Cancels close the advanced and the
    // parental lock dialog, and the third closes the startup dialog. Mode 4 is chosen first
    // because it offers the 2 samples stored below.
    m_script.select(kScreenModes, 4)
        .click(3)
        .inspect([](CDialog& d) { EXPECT_EQ(d.getTemplateId(), DuskfallAdvancedDialog::kTemplateId); })
        .click(IDCANCEL)
        .click(4)
        .inspect([](CDialog& d) { EXPECT_EQ(d.getTemplateId(), DuskfallParentalLockDialog::kTemplateId); })
        .click(IDCANCEL)
        .click(IDCANCEL);
    // Written after the steps are queued but before DoModal() plays them, so the value is in the
    // profile by the time the advanced button is clicked.
    m_app.WriteProfileInt("Advanced Settings", "Antialiasing", 2);
    EXPECT_EQ(m_dialog->DoModal(), IDCANCEL);
    EXPECT_EQ(m_script.dialogsShown(),
              (std::vector<UINT>{CDuskfallStartupDialog::kTemplateId, DuskfallAdvancedDialog::kTemplateId,
                                 DuskfallParentalLockDialog::kTemplateId}));
    EXPECT_EQ(DuskfallAdvancedDialog::getAntialiasing(), 2) << "published before the advanced dialog opened";
}
} // namespace
