/*
 * Drives the advanced settings dialog through a scripted presenter and checks what it shows, what
 * it stores in the profile and where its texts come from. Each test sets up the profile, the
 * adapter capabilities or a texts file, queues clicks, hovers and inspections, and then calls
 * DoModal, which plays them. Expectations inside an inspect step see the open dialog, while those
 * after DoModal see the stored result. The capabilities are static state of the dialog class, so
 * the fixture resets them around each test.
 */
#include "settings/DuskfallAdvancedDialog.h"

#include "settings/Duskfall_DialogTexts.h"

#include "CScriptedDialogPresenter.h"

#include "tests/support/AppProfileFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Read from the source tree, so these tests also depend on the shipped file holding the texts the
// dialog asks for.
constexpr const char* kShippedTexts = DF_SOURCE_DIR "/content/data/dialogtexts.txt";
// The thirteen detail sliders. With six radio groups and the antialiasing list they make up the
// twenty stored values.
constexpr int kSliders[] = {1024, 1030, 1027, 1013, 1022, 1015, 1023, 1014, 1002, 1021, 1028, 1026, 1033};

// Sets all five capabilities in one call, so nothing remains from an earlier call. Call it before
// DoModal, because the dialog enables its choices and fills its list from these values.
void dialogPublish(std::uint32_t mask, bool trilinear, bool anisotropic, bool depth32, bool triple)
{
    DuskfallAdvancedDialog::setMultisampleMask(mask);
    DuskfallAdvancedDialog::setTrilinearAvailable(trilinear);
    DuskfallAdvancedDialog::setAnisotropicAvailable(anisotropic);
    DuskfallAdvancedDialog::setTextureDepth32Available(depth32);
    DuskfallAdvancedDialog::setTripleBufferingAvailable(triple);
}

// The cast is unchecked, so id must belong to a slider on the dialog.
int sliderPos(CDialog& d, int id)
{
    return static_cast<CSliderCtrl*>(d.GetDlgItem(id))->GetPos();
}

bool enabled(CDialog& d, int id)
{
    return d.GetDlgItem(id)->IsWindowEnabled();
}

// Joins the visible text and the attached number of each entry, as in "2x=2", so one comparison
// covers what the player sees, what gets stored and the order of the list.
std::vector<std::string> listEntries(CDialog& d)
{
    std::vector<std::string> entries;
    for (const AfxComboItem& item : d.GetDlgItem(1020)->model()->items) {
        entries.push_back(item.text + "=" + std::to_string(item.data));
    }
    return entries;
}

class DuskfallAdvancedDialogTest : public AppProfileFixture
{
protected:
    void SetUp() override
    {
        // m_dialog received a pointer to m_texts when the fixture was constructed. The texts are
        // filled only here, which is early enough because the dialog looks them up when it opens.
        m_texts.load(kShippedTexts);
        dialogPublish(0, false, false, false, true);
    }
    // The capabilities outlive the fixture, so they are switched off again for whichever test runs
    // next.
    void TearDown() override { dialogPublish(0, false, false, false, false); }

    // The fallback -99 is outside every setting's range, so a value that was never written fails
    // the comparison instead of passing as a 0 or 1.
    int stored(const char* name) { return static_cast<int>(m_app.GetProfileInt("Advanced Settings", name, -99)); }

    Duskfall_DialogTexts m_texts;
    // The scope below refers to this script and m_dialog refers to m_texts, so both targets are
    // declared first and destroyed last.
    CScriptedDialogPresenter m_script;
    CDialogPresenterScope m_scope{m_script};
    DuskfallAdvancedDialog m_dialog{&m_texts};
};

TEST_F(DuskfallAdvancedDialogTest, anEmptyProfileShowsTheDefaultsAndOkStoresAllTwenty)
{
    m_script
        .inspect([](CDialog& d) {
            // Position 1 is the middle of the slider range 0 to 2.
            for (const int id : kSliders) {
                EXPECT_EQ(sliderPos(d, id), 1) << "slider " << id;
            }
            for (const int id : {1004, 1003, 1017, 1019, 1032, 1025}) {
                EXPECT_EQ(d.IsDlgButtonChecked(id), BST_CHECKED) << "radio " << id;
            }
            for (const int id : {1010, 1012, 1011, 1016, 1018, 1031, 1029}) {
                EXPECT_EQ(d.IsDlgButtonChecked(id), BST_UNCHECKED) << "radio " << id;
            }
            // SetUp publishes no filtering or colour depth capability, so these three choices are
            // greyed out. Triple buffering is published, which is why 1032 is enabled.
            for (const int id : {1010, 1012, 1011}) {
                EXPECT_FALSE(enabled(d, id)) << "capability off for " << id;
            }
            EXPECT_TRUE(enabled(d, 1032));
            EXPECT_EQ(static_cast<CComboBox*>(d.GetDlgItem(1020))->GetCurSel(), 0);
        })
        .click(IDOK);
    EXPECT_EQ(m_dialog.DoModal(), IDOK);

    // Written in the order the game has always written them.
    const char* const order[] = {"Character Variations",
                                 "Material Variations",
                                 "Sound Variations",
                                 "Sound Channels",
                                 "Projectile Limits",
                                 "Other Texture Detail",
                                 "Detail Texture",
                                 "Level Texture Detail",
                                 "Tesselation",
                                 "Decal Limits",
                                 "Character Shadows",
                                 "Character Detail",
                                 "Texture Color Depth",
                                 "Filtering Mode",
                                 "Audio",
                                 "Fogging",
                                 "Screen Buffers",
                                 "Antialiasing",
                                 "Particle Detail",
                                 "Task Switching"};
    // Paired with order by index, so the two arrays must stay the same length and in step. The
    // thirteen detail levels are 1; the zeros are colour depth, filtering, antialiasing and task
    // switching.
    const int values[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0};
    const std::string text = profileText();
    std::size_t at = 0;
    for (std::size_t i = 0; i < std::size(order); ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(stored(order[i]), values[i]);
        // The search includes the quotes so that it matches a whole value name. Each name must
        // start further into the file than the one before it, which at remembers.
        const std::size_t found = text.find(std::string("\"") + order[i] + "\"");
        EXPECT_GT(found, at);
        at = found;
    }
}

TEST_F(DuskfallAdvancedDialogTest, aStoredValueTheAdapterCannotDoShowsAndStoresTheLowest)
{
    m_app.WriteProfileInt("Advanced Settings", "Filtering Mode", 2);
    // Trilinear is available and anisotropic is not. The stored 2 still drops to 0 and not to the
    // nearest available mode, 1, and OK then overwrites the 2 in the profile.
    dialogPublish(0, true, false, false, true);
    m_script
        .inspect([](CDialog& d) {
            EXPECT_EQ(d.IsDlgButtonChecked(1004), BST_CHECKED);
            EXPECT_FALSE(enabled(d, 1012));
            EXPECT_TRUE(enabled(d, 1010));
        })
        .click(IDOK);
    m_dialog.DoModal();
    EXPECT_EQ(stored("Filtering Mode"), 0);
}

TEST_F(DuskfallAdvancedDialogTest, antialiasingListsTheSampleCountsOfTheModeAndSelectsTheStoredOne)
{
    m_app.WriteProfileInt("Advanced Settings", "Antialiasing", 4);
    // Bit n of the mask stands for n samples. Bits 2 and 4 become list entries, while bit 17 is
    // left out because sample counts end at 16.
    dialogPublish((1u << 2) | (1u << 4) | (1u << 17), false, false, false, true);
    m_script
        .inspect([](CDialog& d) {
            EXPECT_EQ(listEntries(d), (std::vector<std::string>{"Off=0", "2x=2", "4x=4"}));
            EXPECT_EQ(static_cast<CComboBox*>(d.GetDlgItem(1020))->GetCurSel(), 2);
        })
        .select(1020, 1)
        .click(IDOK);
    m_dialog.DoModal();
    // The script picked list index 1, the "2x" entry. What is stored is the entry's attached
    // number 2, not its index.
    EXPECT_EQ(stored("Antialiasing"), 2);
}

TEST_F(DuskfallAdvancedDialogTest, presetsMoveEverySliderAndNothingElseUntilOk)
{
    // The radio buttons are clicked before the preset, so the second run can show that a preset
    // leaves them alone. Button 5 is the low preset and moves all sliders to 0.
    m_script.click(1018).click(1031).click(5).inspect([](CDialog& d) {
        for (const int id : kSliders) {
            EXPECT_EQ(sliderPos(d, id), 0);
        }
    });
    m_script.click(IDCANCEL);
    EXPECT_EQ(m_dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "Orrery Entertainment")) << "Cancel writes nothing";

    // Cancel threw away the first run's clicks, so the radio buttons are set again. Button 7 is
    // the high preset, and after OK the getters read 2 for the detail levels from the profile.
    m_script.click(1018).click(1031).click(7).click(IDOK);
    EXPECT_EQ(m_dialog.DoModal(), IDOK);
    EXPECT_EQ(DuskfallAdvancedDialog::getTesselation(), 2);
    EXPECT_EQ(DuskfallAdvancedDialog::getParticleDetail(), 2);
    EXPECT_EQ(DuskfallAdvancedDialog::getAudio(), 0) << "the preset kept the sound choice";
    EXPECT_EQ(DuskfallAdvancedDialog::getScreenBuffers(), 0);
}

TEST_F(DuskfallAdvancedDialogTest, textsAndTooltipsComeFromTheAdvancedBlock)
{
    Duskfall_DialogTextBlock& texts = m_texts.getAdvancedDialogTexts();
    m_script
        .inspect([&texts](CDialog& d) {
            char title[256];
            d.GetWindowText(title, sizeof title);
            EXPECT_STREQ(title, texts.getText("Title"));
            d.GetDlgItem(5)->GetWindowText(title, sizeof title);
            EXPECT_STREQ(title, texts.getText("LowButton"));
        })
        .hover(1002)
        .hover(1044)
        .hover(1057)
        .inspect([](CDialog& d) {
            for (const AfxControlTemplate& c : d.getTemplate()->controls) {
                // Sliders, radio buttons and drop-down lists have a tooltip, and so do the static
                // labels 1038 to 1056 and control 1060. Label 1057 lies just outside that range,
                // so hovering over it records an empty tip.
                const bool hasTip = c.kind == AfxControlKind::Slider || c.kind == AfxControlKind::AutoRadioButton ||
                                    c.kind == AfxControlKind::DropDownList ||
                                    (c.id >= 1038 && c.id <= 1056 && c.kind == AfxControlKind::Static) || c.id == 1060;
                EXPECT_EQ(!d.userToolTip(c.id).value_or("").empty(), hasTip) << "control " << c.id;
            }
        })
        .inspect([](CDialog&) {
            ASSERT_NE(AfxGetThreadState()->m_pToolTip, nullptr);
            EXPECT_EQ(AfxGetThreadState()->m_pToolTip->GetMaxTipWidth(), 255);
            // 32767 is the largest signed 16-bit value. In milliseconds it keeps a tip open for
            // almost 33 seconds.
            EXPECT_EQ(AfxGetThreadState()->m_pToolTip->GetDelayTime(TTDT_AUTOPOP), 32767);
        })
        .click(IDCANCEL);
    m_dialog.DoModal();
    EXPECT_EQ(m_script.toolTips(),
              (std::vector<std::os>{texts.getText("TipLevelGeometry"), texts.getText("TipTextLevelGeometry"), ""}));
}

// Texts files are written by translators: what they hold is shown, never interpreted.
TEST_F(DuskfallAdvancedDialogTest, translatedTextsAreShownAsTheyStandAndNeverAsFormats)
{
    std::ifstream in(kShippedTexts, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    std::string shipped = contents.str();
    // Swaps the text between the first pair of quotes after "[identifier]". The identifier must
    // occur in the file, and the new value must not contain a quote, which would end the string
    // early.
    const auto replace = [&shipped](const std::string& identifier, const std::string& value) {
        const std::size_t block = shipped.find("[" + identifier + "]");
        const std::size_t open = shipped.find('"', block);
        const std::size_t close = shipped.find('"', open + 1);
        shipped.replace(open + 1, close - open - 1, value);
    };
    // Only %5i takes the sample count, padded to five places, and %% becomes a single percent
    // sign. With 8 samples the entry reads "%s %n     8 samples (100%) %d"; given to printf, the
    // others would read arguments that do not exist.
    replace("AntialiasingSamples", "%s %n %5i samples (100%%) %d");
    // 1500 characters exceed the tooltip buffer, so 1023 of them remain, leaving room for the
    // terminator in 1024.
    replace("TipLevelGeometry", std::string(1500, 'g'));
    const std::string path = m_dir.write("texts.txt", shipped).string();
    Duskfall_DialogTexts texts;
    texts.load(path.c_str());
    DuskfallAdvancedDialog dialog(&texts);

    dialogPublish(1u << 8, false, false, false, true);
    m_script
        .inspect([](CDialog& d) {
            EXPECT_EQ(listEntries(d), (std::vector<std::string>{"Off=0", "%s %n     8 samples (100%) %d=8"}));
        })
        .hover(1002)
        .click(IDCANCEL);
    dialog.DoModal();
    EXPECT_EQ(m_script.toolTips(), std::vector<std::os>{std::string(1023, 'g')}) << "cut to the tooltip buffer";
}

TEST_F(DuskfallAdvancedDialogTest, aMissingTextFailsTheDialogWhenItOpens)
{
    // All four blocks are present and the two antialiasing texts exist, so loading succeeds
    // outside the try. The missing "Title" is noticed only when the dialog opens.
    const std::string path = m_dir
                                 .write("texts.txt", "[DialogTexts]\n{\n[MainDialog]\n{\n}\n[AdvancedDialog]\n{\n"
                                                     "[AntialiasingOff]\n{\nString = \"Off\"\n}\n"
                                                     "[AntialiasingSamples]\n{\nString = \"%ix\"\n}\n}\n"
                                                     "[ParentalLockDialog]\n{\n}\n[ParentalPasswordDialog]\n{\n}\n}\n")
                                 .string();
    Duskfall_DialogTexts texts;
    texts.load(path.c_str());
    DuskfallAdvancedDialog dialog(&texts);
    try {
        dialog.DoModal();
        FAIL() << "no exception";
    } catch (Duskfall_DialogTextsException_UndefinedStringIdentifier* e) {
        EXPECT_NE(std::string(e->getErrorMessage()).find("\"Title\""), std::string::npos) << e->getErrorMessage();
    }
    // The lookup throws before the presenter gets the dialog, and no window handle is left behind.
    EXPECT_TRUE(m_script.dialogsShown().empty()) << "the dialog never showed";
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}
} // namespace
