// The control bindings as the game and the options menu use them: inputs from a scripted keyboard and mouse read
// through the controls, binding and capturing inputs, the profile the table lives in, and the names of the tips.

#include "control/Duskfall_ControlBindings.h"
#include "control/X_InputDevice.h"
#include "control/X_InputSystem.h"

#include "tests/support/AppProfileFixture.h"
#include "tests/support/ManualClock.h"

#include <dinputtest.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Bindings = Duskfall_ControlBindings;

constexpr float kBindingsFrame = 0.02f;
constexpr int kScanD = 32;
constexpr int kScanRight = 205;
constexpr int kScanK = 37;
constexpr int kScanEnterKey = 28;

class DuskfallControlBindingsTest : public AppProfileFixture
{
protected:
    DuskfallControlBindingsTest()
    {
        DInput_Test::reset();
        DInput_Test::setFocus(true);
        X_InputSystem::enableAll();
        Bindings::setCaptureClock(&m_clock);
        Bindings::setBindingNameSeparator("");
        Bindings::setUnboundName("");
        m_input.emplace(nullptr, nullptr);
        m_input->activate();
        m_bindings.emplace(&*m_input);
        frame();
    }
    ~DuskfallControlBindingsTest() override
    {
        m_bindings.reset();
        m_input.reset();
        Bindings::setCaptureClock(nullptr);
        DInput_Test::reset();
        X_InputSystem::enableAll();
    }

    static void frame() { X_InputSystem::update(kBindingsFrame); }
    static Duskfall_ControlBinding& control(int index) { return Bindings::getBinding(index); }
    int stored(const char* name) { return static_cast<int>(m_app.GetProfileInt("Input Settings", name, -99)); }

    // The bindings saved by their last user and loaded afresh by a new first user.
    void reacquire()
    {
        m_bindings.reset();
        m_bindings.emplace(&*m_input);
    }

    ManualClock m_clock;
    std::optional<X_InputSystem> m_input;
    std::optional<Bindings> m_bindings;
};

TEST_F(DuskfallControlBindingsTest, anInputDrivesOneControlAndADirectionKeepsItsTwoNewest)
{
    struct Binding
    {
        int type;
        int value;
    };
    const struct
    {
        const char* name;
        std::vector<Binding> assigned; // to direction 0 of the reload control, in order
        Binding first;
        Binding second;
    } rows[] = {
        // R and pad 0 are its defaults.
        {"a third input drops the oldest", {{1, 40}}, {1, 82}, {1, 40}},
        {"a fourth keeps the two newest", {{1, 40}, {1, 41}}, {1, 40}, {1, 41}},
        // W is the forward control's: it leaves there.
        {"an input taken from another control", {{1, 17}}, {1, 82}, {1, 17}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Bindings::setDefaultControlBindings();
        for (const Binding& binding : row.assigned) {
            control(Bindings::kReload).assignButton(0, binding.type, binding.value);
        }
        const Duskfall_ControlBinding& reload = control(Bindings::kReload);
        EXPECT_EQ(reload.buttons[0].type, row.first.type);
        EXPECT_EQ(reload.buttons[0].value, row.first.value);
        EXPECT_EQ(reload.buttons[2].type, row.second.type);
        EXPECT_EQ(reload.buttons[2].value, row.second.value);
    }
    EXPECT_EQ(control(Bindings::kMove).buttons[0].type, 0);
    EXPECT_EQ(control(Bindings::kMove).buttons[2].value, 200) << "the forward control keeps its second key";

    // Mouse button 0 has value 0 and so counts as free: the shoot control's next input replaces it.
    Bindings::setDefaultControlBindings();
    control(Bindings::kShoot).assignButton(0, 1, kScanK);
    EXPECT_EQ(control(Bindings::kShoot).buttons[0].type, 1);
    EXPECT_EQ(control(Bindings::kShoot).buttons[0].value, kScanK);
    EXPECT_EQ(control(Bindings::kShoot).buttons[2].type, 0);
}

TEST_F(DuskfallControlBindingsTest, captureBindsWhatThePlayerGivesNext)
{
    // Steps: "d<scan>@<ms>" key down, "u<scan>@<ms>" key up, "m<button>@<ms>"/"n<button>@<ms>" mouse button
    // down/up, "w<notches>" the wheel, "f" a frame, "t<s>" the capture clock moves on. The capture is polled after
    // every frame; it is for direction 1 of the strafe control, which holds D and Right.
    const struct
    {
        const char* name;
        std::vector<std::string> steps;
        int endsAtPoll; // the poll that answers true, -1 none
        int secondType; // the direction's second binding afterwards (button 3); D moved first when it changed
        int secondValue;
        int axisType;
    } rows[] = {
        {"a single press waits out the double-click time",
         {"dK@0", "f", "uK@50", "f", "t0.46", "f", "t0.01", "f"},
         3,
         1,
         kScanK,
         0},
        {"a double press binds its double click at once", {"dK@0", "f", "uK@50", "dK@100", "f"}, 1, 4, kScanK, 0},
        {"a mouse double click", {"m2@0", "f", "n2@50", "m2@100", "f"}, 1, 5, 2, 0},
        {"a mouse button held", {"m3@0", "f", "t0.5", "f"}, 1, 2, 3, 0},
        {"the wheel binds the wheel axis only", {"w1", "f"}, 0, 1, kScanRight, 3},
        {"function keys are never taken", {"dF1@0", "f", "t1", "f"}, -1, 1, kScanRight, 0},
        {"Escape cancels", {"dK@0", "f", "dEsc@10", "f"}, 1, 1, kScanRight, 0},
        {"the Enter that opened it is let go first",
         {"dEnter@0", "f", "t1", "f", "uEnter@1100", "f", "dK@1200", "f", "t0.5", "f"},
         4,
         1,
         kScanK,
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Bindings::setDefaultControlBindings();
        // Fresh devices with nothing held; the bindings keep their owner, made again in the same place.
        m_input.reset();
        DInput_Test::reset();
        DInput_Test::setFocus(true);
        m_input.emplace(nullptr, nullptr);
        m_input->activate();
        frame();
        // Any capture left waiting by the previous row ends here.
        DInput_Test::key(1, true, 0);
        frame();
        EXPECT_TRUE(m_bindings->capture(Bindings::kStrafe, 1));
        DInput_Test::key(1, false, 0);
        frame();

        int poll = 0;
        int endedAt = -1;
        for (const std::string& step : row.steps) {
            if (step == "f") {
                frame();
                if (endedAt < 0 && m_bindings->capture(Bindings::kStrafe, 1)) {
                    endedAt = poll;
                }
                ++poll;
                continue;
            }
            const std::string body = step.substr(1);
            const auto at = body.find('@');
            const std::string what = body.substr(0, at);
            const DWORD stamp = at == std::string::npos ? 0 : static_cast<DWORD>(std::stoul(body.substr(at + 1)));
            const int scan = what == "K" ? kScanK : what == "F1" ? 59 : what == "Esc" ? 1 : kScanEnterKey;
            switch (step[0]) {
            case 'd':
            case 'u':
                DInput_Test::key(scan, step[0] == 'd', stamp);
                break;
            case 'm':
            case 'n':
                DInput_Test::mouseButton(std::stoi(what), step[0] == 'm', stamp);
                break;
            case 'w':
                DInput_Test::mouseWheel(std::stoi(what), 0);
                break;
            case 't':
                m_clock.advance(std::stod(body));
                break;
            }
        }
        EXPECT_EQ(endedAt, row.endsAtPoll);
        const Duskfall_ControlBinding& strafe = control(Bindings::kStrafe);
        const bool bound = row.secondValue != kScanRight;
        EXPECT_EQ(strafe.buttons[1].value, bound ? kScanRight : kScanD);
        EXPECT_EQ(strafe.buttons[3].type, row.secondType);
        EXPECT_EQ(strafe.buttons[3].value, row.secondValue);
        EXPECT_EQ(strafe.axis.type, row.axisType);
        if (row.axisType == 3) {
            EXPECT_EQ(control(Bindings::kCycleWeapon).axis.type, 0) << "the wheel leaves the weapon cycle";
        }
    }
}

TEST_F(DuskfallControlBindingsTest, keysWinOverTheMouseAndControlsAreIdleWithoutTheFocus)
{
    DInput_Test::mouseMove(40, 0);
    DInput_Test::key(kScanD, true, 0);
    frame();
    EXPECT_FLOAT_EQ(m_bindings->getAxis(Bindings::kStrafe), -1.0f);
    control(Bindings::kStrafe).setSlider(1);
    DInput_Test::mouseMove(-40, 0);
    frame();
    EXPECT_FLOAT_EQ(m_bindings->getAxis(Bindings::kStrafe), -1.0f) << "D wins whatever the mouse does";
    EXPECT_FALSE(m_bindings->isDodgeRight()) << "no dodge without the modifier";

    DInput_Test::key(42, true, 10); // left Shift: bullet time, so the dodge modifier
    frame();
    EXPECT_TRUE(m_bindings->isDodgeModifierDown());
    EXPECT_TRUE(m_bindings->isDodgeRight());
    EXPECT_FALSE(m_bindings->isDodgeLeft());

    m_input->deactivate();
    EXPECT_FLOAT_EQ(m_bindings->getAxis(Bindings::kStrafe), 0.0f);
    EXPECT_FALSE(m_bindings->isDodgeRight());
    EXPECT_FALSE(m_bindings->capture(Bindings::kJump, 0));
    m_input->activate();
    X_InputSystem::disableAll();
    EXPECT_FALSE(m_bindings->isDown(Bindings::kBulletTime));
    X_InputSystem::enableAll();
    EXPECT_TRUE(m_bindings->isDown(Bindings::kBulletTime));
}

TEST_F(DuskfallControlBindingsTest, theProfileKeepsEveryBindingAndSetting)
{
    // Joystick inputs are kept although no joystick exists.
    control(Bindings::kSniperZoom).setButton(3, 6, 4);
    control(Bindings::kSlowMotion).setSlider(8);
    Bindings::setJoystickSensitivity(0.25f);
    Bindings::setInvertJoystick(true);
    Bindings::setInvertMouse(true);
    Bindings::setMouseSensitivityY(0.75f);
    Bindings::setDoubleClickSpeed(0.3f);
    reacquire();
    EXPECT_EQ(stored("Input Settings Version"), 9);
    EXPECT_EQ(stored(" 2 Button0 type"), 2);
    EXPECT_EQ(stored(" 0 Button2 value"), 200);
    EXPECT_EQ(stored("29 Button3 type"), 6);
    EXPECT_EQ(stored("Mouse Sensitivity Y"), 7500);
    EXPECT_EQ(stored("Double-Click Speed"), 3000);
    EXPECT_EQ(control(Bindings::kSniperZoom).buttons[3].type, 6);
    EXPECT_EQ(control(Bindings::kSniperZoom).buttons[3].value, 4);
    EXPECT_EQ(control(Bindings::kSlowMotion).axis.type, 8);
    EXPECT_FLOAT_EQ(Bindings::getJoystickSensitivity(), 0.25f);
    EXPECT_TRUE(Bindings::getInvertJoystick());
    EXPECT_TRUE(Bindings::getInvertMouse());
    EXPECT_FLOAT_EQ(Bindings::getMouseSensitivityY(), 0.75f);
    EXPECT_FLOAT_EQ(Bindings::getDoubleClickSpeed(), 0.3f);

    const struct
    {
        const char* name;
        const char* entry; // written over the saved profile, null for none
        int value;
        float sensitivityX;
        float doubleClickSpeed;
        bool defaults; // the forward control is W again
    } rows[] = {
        {"an older version gives the defaults", "Input Settings Version", 8, 0.5f, 0.5f, true},
        {"a sensitivity out of range gives 0.5", "Mouse Sensitivity X", 12000, 0.5f, 0.3f, false},
        {"a stored sensitivity", "Mouse Sensitivity X", 2500, 0.25f, 0.3f, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        control(Bindings::kMove).setButton(0, 1, kScanK);
        m_bindings.reset();
        m_app.WriteProfileInt("Input Settings", row.entry, row.value);
        m_bindings.emplace(&*m_input);
        EXPECT_FLOAT_EQ(Bindings::getMouseSensitivityX(), row.sensitivityX);
        EXPECT_FLOAT_EQ(Bindings::getDoubleClickSpeed(), row.doubleClickSpeed);
        EXPECT_EQ(control(Bindings::kMove).buttons[0].value, row.defaults ? 17 : kScanK);
        Bindings::setDoubleClickSpeed(0.3f);
    }

    // Profiles written before the double-click speed was kept give 0.05.
    m_bindings.reset();
    m_app.SetRegistryKey("Orrery Entertainment Older");
    m_app.WriteProfileInt("Input Settings", "Input Settings Version", 9);
    m_bindings.emplace(&*m_input);
    EXPECT_FLOAT_EQ(Bindings::getDoubleClickSpeed(), 0.05f);
    EXPECT_EQ(control(Bindings::kMove).buttons[0].type, 0) << "missing entries read as nothing bound";
}

TEST_F(DuskfallControlBindingsTest, tipsShowTheNamesBoundToTheirControls)
{
    Bindings::setBindingNameSeparator(" or ");
    Bindings::setUnboundName("<unbound>");
    EXPECT_EQ(Bindings::expandControlTokens("Press #JUMP# to jump, #JUMP# again to jump higher"),
              "Press Space or Right Shift to jump, Space or Right Shift again to jump higher");
    EXPECT_EQ(Bindings::expandControlTokens("#DODGELEFT#, #STAFERIGHT#"), "<unbound>, D or Right");
    // The wheel's name is input.txt's, empty here; the weapon-cycle keys still show.
    control(Bindings::kCycleWeapon).clear(1);
    EXPECT_EQ(Bindings::getDisplayName(Bindings::kCycleWeapon, 1), "<unbound>");
    EXPECT_EQ(Bindings::expandControlTokens("no tokens #HERE#"), "no tokens #HERE#");
}

} // namespace
