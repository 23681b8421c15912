// The player input attached to a character over an arsenal, driven by keys and mouse through the devices: the
// frame's angles and movement, steering toward a loaded aim direction, the weapon selection by slot keys, cycle,
// best weapon and pick-ups, and its chunk with the slot table nested.

#include "player/Duskfall_PlayerInput.h"

#include "characters/X_CharacterProperties.h"
#include "control/X_InputSystem.h"
#include "messages/X_TimeUpdate.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/MemoryFileBytes.h"
#include "tests/support/ScratchDir.h"
#include "tests/weapons/WeaponTestContent.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponFactory.h"

#include "M_Vector3Template.h"
#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <dinputtest.h>
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {
using weapontest::Weapon;
using Controls = Duskfall_ControlBindings;

constexpr float kPi = std::numbers::pi_v<float>;

// Slot 0 holds 3, 5 and 7, slot 2 holds 2, 6 and 9; slot 1 is empty.
std::vector<Weapon> slottedWeapons()
{
    std::vector<Weapon> weapons;
    int inventory = 0;
    for (const auto& [id, slot] : {std::pair{2, 2}, {3, 0}, {5, 0}, {6, 2}, {7, 0}, {9, 2}}) {
        Weapon w;
        w.name = "Gun" + std::to_string(id);
        w.weaponID = id;
        w.inventoryID = inventory++;
        w.slot = slot;
        weapons.push_back(w);
    }
    return weapons;
}

// The default keys of the controls the selection reads.
enum Press
{
    kSlot0,
    kSlot1,
    kSlot2,
    kShoot,
    kEscape,
    kNext,
    kPrevious,
};

class DuskfallPlayerInputFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DInput_Test::reset();
        DInput_Test::setFocus(true);
        X_InputSystem::enableAll();
        m_input.activate();
        stock(m_arsenal);
        // Best 9 then 3; the cycle 3, 5, 7.
        m_script = m_dir
                       .write("Priority.txt", "[BestWeapons]\n{\n[Weapon]\n{\nID = 9\n}\n[Weapon]\n{\nID = "
                                              "3\n}\n}\n[CycleWeapons]\n{\n[Weapon]\n{\nID = 3\n}\n"
                                              "[Weapon]\n{\nID = 5\n}\n[Weapon]\n{\nID = 7\n}\n}\n")
                       .string();
        m_player.init(&m_input, m_script);
        m_player.attach(&m_properties, &m_arsenal);
        hold(3);
    }
    void TearDown() override
    {
        m_player.release();
        DInput_Test::reset();
    }

    // Weapons 2, 3, 5, 6, 7 and 9 owned, with three rounds each.
    static void stock(X_WeaponArsenal& arsenal)
    {
        for (const int id : {2, 3, 5, 6, 7, 9}) {
            X_WeaponInventoryEntry& entry = *arsenal.getInventoryEntry(id);
            entry.addWeapon(id, true);
            entry.addAmmo(3, 0);
        }
    }
    // The character holds the weapon and has it selected.
    void hold(int weaponID)
    {
        m_arsenal.selectWeapon(weaponID);
        m_properties.setCurrentWeaponID(weaponID);
        m_properties.setSelectedWeaponID(weaponID);
        m_properties.setNextWeaponID(weaponID);
    }
    // Each row of a table from the same start: weapon 3 in hand and chosen, no selection open, one frame played.
    void startWithWeapon3InHand()
    {
        m_player.attach(&m_properties, &m_arsenal);
        hold(3);
        m_properties.setSelectingWeapon(false);
        m_player.onWeaponChanged(3);
        frame();
    }
    // One frame: the devices read, then the player input evaluated.
    void frame(float dt = 0.02f)
    {
        X_InputSystem::update(dt);
        m_player.evaluate(X_TimeUpdate(dt, m_time, 1.0f));
        m_time += dt;
    }
    void key(int scanCode, bool down) { DInput_Test::key(scanCode, down, m_stamp += 1000); }
    // Presses go down in one frame and up in the next, far enough apart never to make a double click.
    void press(Press which, bool down)
    {
        switch (which) {
        case kShoot:
            DInput_Test::mouseButton(0, down, m_stamp += 1000);
            return;
        case kEscape:
            key(1, down);
            return;
        case kNext:
            key(27, down);
            return;
        case kPrevious:
            key(26, down);
            return;
        default:
            key(2 + which - kSlot0, down);
            return;
        }
    }

    RecordingEngine m_engine;
    weapontest::WeaponContent m_content{slottedWeapons()};
    X_WeaponFactory m_factory{m_content.weapons(), nullptr};
    X_WeaponArsenal m_arsenal{&m_factory, nullptr, nullptr, nullptr, 3};
    ScratchDir m_dir;
    std::string m_script;
    X_CharacterProperties m_properties;
    X_InputSystem m_input{nullptr, nullptr};
    Duskfall_PlayerInput m_player;
    float m_time = 0.0f;
    DWORD m_stamp = 0;
};

// The chunk of a player input, written field by field as a save game of that version holds it (or, to cut it
// short, with the fields of an older one).
std::vector<unsigned char> playerInputChunk(unsigned version, const M_Vector3Template<float>& aim, int pickup,
                                            bool table = false, unsigned fieldsOf = 0)
{
    O_MemoryFile file;
    file.createChunk(0, version);
    version = fieldsOf ? fieldsOf : version;
    file << table;
    if (table) {
        file.createChunk(0, 1);
        for (unsigned place : {2u, 1u, 2u, 1u}) {
            file.writeU32(place);
        }
        file.closeChunk();
    }
    file << true << aim;
    if (version >= 2) {
        file << true << pickup;
    }
    if (version >= 3) {
        file << true << true << true;
    }
    if (version >= 4) {
        file << true;
    }
    file.closeChunk();
    return bytesOf(file);
}

TEST_F(DuskfallPlayerInputFrameTest, theAxesTurnHalfACircleASecondAndMoveOnlyInTheAir)
{
    // L turns right, K looks up at full deflection, as a pad's stick would.
    Controls::getBinding(Controls::kAimLeftRight).setButton(0, 1, 38);
    Controls::getBinding(Controls::kAimUpDown).setButton(0, 1, 37);
    const struct
    {
        const char* name;
        std::vector<int> keys;
        bool airborne;
        float turn;
        float pitch;
        M_Vector3Template<float> movement;
    } rows[] = {
        {"nothing held, the mouse still", {}, true, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f}},
        {"the turn axis at 1", {38}, false, 0.0628319f, 0.0f, {0.0f, 0.0f, 0.0f}},
        {"the aim axis at 1", {37}, false, 0.0f, 0.0628319f, {0.0f, 0.0f, 0.0f}},
        {"W and A on the ground", {17, 30}, false, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f}},
        {"W and A in the air", {17, 30}, true, 0.0f, 0.0f, {-1.0f, 0.0f, 1.0f}},
        {"S and D in the air", {31, 32}, true, 0.0f, 0.0f, {1.0f, 0.0f, -1.0f}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_properties.setAirborne(row.airborne);
        for (const int k : row.keys) {
            key(k, true);
        }
        frame(0.02f);
        EXPECT_NEAR(m_player.getTurnAngle(), row.turn, 1e-6f);
        EXPECT_NEAR(m_player.getPitchAngle(), row.pitch, 1e-6f);
        EXPECT_EQ(m_player.getMovementVector(), row.movement);
        for (const int k : row.keys) {
            key(k, false);
        }
        frame(0.02f);
        EXPECT_EQ(m_player.getMovementVector(), (M_Vector3Template<float>(0.0f, 0.0f, 0.0f))) << "released";
    }
    key(38, true);
    frame(0.02f);
    m_player.resetAngles();
    EXPECT_EQ(m_player.getTurnAngle(), 0.0f);
}

// Taken over without being attached first (a local input bound to it later), the input has no character to read:
// it turns by its axes and never moves.
TEST_F(DuskfallPlayerInputFrameTest, unattachedTheAxesStillTurnAndNothingMoves)
{
    Controls::getBinding(Controls::kAimLeftRight).setButton(0, 1, 38);
    m_properties.setAirborne(true);
    m_player.detach();
    for (const int k : {38, 17, 30}) {
        key(k, true);
    }
    frame(0.02f);
    EXPECT_NEAR(m_player.getTurnAngle(), 0.0628319f, 1e-6f);
    EXPECT_EQ(m_player.getPitchAngle(), 0.0f);
    EXPECT_EQ(m_player.getMovementVector(), (M_Vector3Template<float>(0.0f, 0.0f, 0.0f)));
    EXPECT_EQ(m_player.getCurrentWeapon(), -1) << "no character, no weapon in hand";
}

TEST_F(DuskfallPlayerInputFrameTest, aLoadedAimDirectionIsSteeredTowardAtMostOneAndAHalfCirclesASecond)
{
    const struct
    {
        const char* name;
        M_Vector3Template<float> aim;
        float dt;
        float aimPitch; // the character's own pitch
        float turn;
        float pitch;
    } rows[] = {
        {"to the right, limited", {1.0f, 0.0f, 0.0f}, 0.02f, 0.0f, 0.02f * 3.0f * kPi, 0.0f},
        {"to the right in a long frame", {1.0f, 0.0f, 0.0f}, 1.0f, 0.0f, kPi / 2.0f, 0.0f},
        {"to the left", {-1.0f, 0.0f, 0.0f}, 1.0f, 0.0f, -kPi / 2.0f, 0.0f},
        {"ahead and down", {0.0f, -1.0f, 1.0f}, 1.0f, 0.0f, 0.0f, kPi / 4.0f},
        {"ahead and down, already pitched", {0.0f, -1.0f, 1.0f}, 1.0f, 0.25f, 0.0f, kPi / 4.0f - 0.25f},
        {"straight up", {0.0f, 1.0f, 0.0f}, 1.0f, 0.0f, 0.0f, -kPi / 2.0f},
        {"no direction at all", {0.0f, 0.0f, 0.0f}, 1.0f, 0.0f, 0.0f, 0.0f},
    };
    key(38, true); // the turn key bound below must not count while steering
    Controls::getBinding(Controls::kAimLeftRight).setButton(0, 1, 38);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<unsigned char> chunk = playerInputChunk(4, row.aim, -1);
        O_MemoryFile in(chunk.data(), static_cast<unsigned>(chunk.size()));
        m_player.load(in, nullptr);
        ASSERT_TRUE(m_player.isAimDirectionSet());
        m_properties.setAimPitch(row.aimPitch);
        frame(row.dt);
        EXPECT_NEAR(m_player.getTurnAngle(), row.turn, 2e-3f);
        EXPECT_NEAR(m_player.getPitchAngle(), row.pitch, 2e-3f);
        EXPECT_EQ(m_player.getAimLeftRightAxis(), 0.0f);
    }
    m_player.reset();
    EXPECT_FALSE(m_player.isAimDirectionSet());
}

TEST_F(DuskfallPlayerInputFrameTest, slotKeysAndTheCycleChooseAndShootOrEscapeEndTheChoice)
{
    const struct
    {
        const char* name;
        std::vector<Press> presses;
        std::vector<int> chosen; // the selected weapon after each press
        bool selecting;          // after the last press
        bool committed;
        bool cancelled;
        int toSelect; // getWeaponToSelect's answer then, -1 for false
    } rows[] = {
        {"an empty slot's key", {kSlot1}, {3}, false, false, false, -1},
        {"a slot's key steps down through it", {kSlot0, kSlot0, kSlot0, kSlot0}, {7, 5, 3, 7}, true, false, false, -1},
        {"another slot starts at its top", {kSlot0, kSlot2}, {7, 9}, true, false, false, -1},
        {"Escape cancels", {kSlot2, kEscape}, {9, 9}, false, false, true, -1},
        {"shoot commits", {kSlot2, kShoot}, {9, 9}, false, true, false, 9},
        {"shoot on the weapon in hand", {kSlot0, kSlot0, kSlot0, kShoot}, {7, 5, 3, 3}, false, true, false, -1},
        {"the next weapon of the cycle", {kNext, kNext, kNext}, {5, 7, 3}, true, false, false, -1},
        {"the previous weapon of the cycle", {kPrevious}, {7}, true, false, false, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        startWithWeapon3InHand();
        for (std::size_t i = 0; i < row.presses.size(); ++i) {
            press(row.presses[i], true);
            frame();
            EXPECT_EQ(m_properties.getSelectedWeaponID(), row.chosen[i]) << "press " << i;
            if (i + 1 < row.presses.size()) {
                press(row.presses[i], false);
                frame();
            }
        }
        EXPECT_EQ(m_player.isSelecting(), row.selecting);
        EXPECT_EQ(m_player.isCommitted(), row.committed);
        EXPECT_EQ(m_player.isCancelled(), row.cancelled);
        EXPECT_EQ(m_player.isCommitPending(), row.toSelect >= 0);
        int weapon = -1;
        EXPECT_EQ(m_player.getWeaponToSelect(weapon), row.toSelect >= 0);
        if (row.toSelect >= 0) {
            EXPECT_EQ(weapon, row.toSelect);
        }

        press(row.presses.back(), false);
        frame();
        EXPECT_FALSE(m_player.isCommitted()) << "a commit counts in one frame";
        EXPECT_FALSE(m_player.isCancelled());
    }
}

// A dead player's weapon keys choose nothing; a choice open as it died is closed as Escape closes it, in the frame
// of the death, and none is committed.
TEST_F(DuskfallPlayerInputFrameTest, aDeadPlayersWeaponKeysChooseNothing)
{
    const struct
    {
        const char* name;
        std::vector<Press> presses;
        bool openBefore; // a slot's key was pressed before the death
    } rows[] = {
        {"a slot's key", {kSlot0}, false},
        {"another slot's key", {kSlot2, kSlot2}, false},
        {"the next weapon of the cycle", {kNext}, false},
        {"the previous weapon of the cycle", {kPrevious}, false},
        {"a slot's key, then shoot", {kSlot2, kShoot}, false},
        {"the panel open as it died, then shoot", {kShoot}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_properties.setDyingOrDead(false);
        startWithWeapon3InHand();
        if (row.openBefore) {
            press(kSlot2, true);
            frame();
            press(kSlot2, false);
            frame();
            ASSERT_TRUE(m_properties.isSelectingWeapon());
        }
        m_properties.setDyingOrDead(true);
        frame();
        EXPECT_EQ(m_player.isCancelled(), row.openBefore) << "the frame of the death";
        EXPECT_FALSE(m_player.isSelecting());
        frame();
        EXPECT_FALSE(m_player.isCancelled()) << "a close counts in one frame";
        for (const Press which : row.presses) {
            press(which, true);
            frame();
            EXPECT_FALSE(m_properties.isSelectingWeapon());
            EXPECT_FALSE(m_player.isSelecting());
            EXPECT_FALSE(m_player.isCancelled());
            press(which, false);
            frame();
        }
        EXPECT_EQ(m_properties.getSelectedWeaponID(), row.openBefore ? 9 : 3);
        EXPECT_FALSE(m_player.isCommitted());
        EXPECT_FALSE(m_player.isCommitPending());
        int weapon = -1;
        EXPECT_FALSE(m_player.getWeaponToSelect(weapon)) << weapon;
    }
    m_properties.setDyingOrDead(false);
}

// The sniper zoom, as it starts, asks the choice open to be taken as a shot takes it: the next evaluation closes the
// panel with the weapon chosen, committed for the one frame. Asked with no panel open, nothing is taken, neither then
// nor from a panel opened later.
TEST_F(DuskfallPlayerInputFrameTest, aConfirmationAskedForTakesTheChoiceOpenAsAShotDoes)
{
    const struct
    {
        const char* name;
        std::vector<Press> presses; // before the request
        bool committed;             // in the frame after it
        bool pending;               // a weapon other than the one in hand waits to be drawn
    } rows[] = {
        {"the weapon in hand chosen", {kSlot0, kSlot0, kSlot0}, true, false},
        {"another weapon chosen", {kSlot2}, true, true},
        {"no panel open", {}, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        startWithWeapon3InHand();
        for (const Press which : row.presses) {
            press(which, true);
            frame();
            press(which, false);
            frame();
        }
        m_player.confirmSelection();
        frame();
        EXPECT_EQ(m_player.isCommitted(), row.committed);
        EXPECT_FALSE(m_player.isSelecting());
        EXPECT_FALSE(m_properties.isSelectingWeapon());
        EXPECT_EQ(m_player.isCommitPending(), row.pending);
        frame();
        EXPECT_FALSE(m_player.isCommitted()) << "a commit counts in one frame";
        // A later panel is the player's to close.
        press(kSlot0, true);
        frame();
        press(kSlot0, false);
        frame();
        EXPECT_TRUE(m_player.isSelecting());
        EXPECT_FALSE(m_player.isCommitted());
        press(kEscape, true);
        frame();
        press(kEscape, false);
        frame();
    }
}

TEST_F(DuskfallPlayerInputFrameTest, theBestWeaponAndBetterPickupsAreAskedForAndWorseOnesDropped)
{
    const struct
    {
        const char* name;
        int holding;
        bool bestHeld;
        int pickup; // -1 none
        bool answer;
        int weapon;       // the weapon answered
        bool keptAfter;   // the pick-up is still pending after the next frame
        bool emptyHanded = false; // nothing in hand, the current weapon ID still naming the weapon held
    } rows[] = {
        {"the best weapon asked for while held", 9, true, -1, false, 9, false},
        {"the best weapon asked for", 5, true, -1, true, 9, false},
        {"a better pick-up", 3, false, 9, true, 9, true},
        {"a pick-up not better", 9, false, 3, false, -1, false},
        {"a pick-up absent from the best weapons", 3, false, 5, false, -1, false},
        // Empty hands: after a reset the current weapon ID is 0, the first weapon's own number.
        {"empty hands, the pick-up the current weapon ID names", 3, false, 3, true, 3, true, true},
        {"empty hands, a pick-up absent from the best weapons", 3, false, 5, true, 5, true, true},
        {"empty hands, the best weapon the current weapon ID names", 9, true, -1, true, 9, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        X_WeaponArsenal emptyHands{&m_factory, nullptr, nullptr, nullptr, 3};
        stock(emptyHands);
        hold(row.holding);
        if (row.emptyHanded) {
            m_player.attach(&m_properties, &emptyHands);
        }
        m_player.onWeaponChanged(row.holding);
        if (row.pickup >= 0) {
            m_player.onWeaponPickedUp(row.pickup);
        }
        key(34, row.bestHeld);
        X_InputSystem::update(0.02f);
        int weapon = -1;
        EXPECT_EQ(m_player.getWeaponToSelect(weapon), row.answer);
        EXPECT_EQ(weapon, row.weapon);
        if (row.answer) {
            EXPECT_EQ(m_properties.getSelectedWeaponID(), row.weapon);
        }
        key(34, false);
        frame();
        EXPECT_EQ(m_player.isPickupPending(), row.keptAfter);
        m_player.attach(&m_properties, &m_arsenal);
    }

    m_player.onWeaponPickedUp(9);
    m_player.setSelectedWeapon(6);
    EXPECT_EQ(m_properties.getNextWeaponID(), 6);
    EXPECT_EQ(m_properties.getSelectedWeaponID(), 6);
    EXPECT_FALSE(m_player.isPickupPending()) << "drawing a weapon ends the pick-up's claim";
    EXPECT_EQ(m_player.getCurrentWeapon(), 6);
    m_player.detach();
    EXPECT_EQ(m_player.getCurrentWeapon(), -1);
    EXPECT_FALSE(m_player.getSlotTable().isBuilt());
}

TEST_F(DuskfallPlayerInputFrameTest, theChunkKeepsTheSlotPlacesAimAndPickupAndReadsOlderVersions)
{
    press(kSlot2, true);
    frame();
    press(kSlot2, false);
    press(kEscape, true);
    frame();
    press(kEscape, false);
    frame();
    m_player.onWeaponPickedUp(9);
    O_MemoryFile saved;
    m_player.save(saved);

    Duskfall_PlayerInput again;
    again.init(&m_input, m_script);
    again.attach(&m_properties, &m_arsenal);
    O_MemoryFile in(saved.getData(), saved.getSize());
    again.load(in, nullptr);
    EXPECT_EQ(again.getSlotTable().getCurrentSlot(), 2u);
    EXPECT_EQ(again.getSlotTable().getCurrentIndex(), 2u);
    EXPECT_TRUE(again.isPickupPending());
    EXPECT_EQ(again.getPendingPickup(), 9);
    O_MemoryFile resaved;
    again.save(resaved);
    EXPECT_EQ(bytesOf(resaved), bytesOf(saved));

    // Older versions fill their own fields; the pick-up of a version 1 save stays as it was. The selection flags
    // stored are never taken over.
    const M_Vector3Template<float> aim(0.0f, 0.0f, 1.0f);
    for (const unsigned version : {1u, 3u, 4u}) {
        SCOPED_TRACE(version);
        again.onWeaponPickedUp(6);
        std::vector<unsigned char> chunk = playerInputChunk(version, aim, 7, true);
        O_MemoryFile marked;
        marked << 42;
        chunk.insert(chunk.end(), marked.getData(), marked.getData() + marked.getSize());
        O_MemoryFile read(chunk.data(), static_cast<unsigned>(chunk.size()));
        again.load(read, nullptr);
        int marker = 0;
        read >> marker;
        EXPECT_EQ(marker, 42) << "the reader stops at the chunk's end";
        EXPECT_TRUE(again.isAimDirectionSet());
        EXPECT_EQ(again.getAimDirection(), aim);
        EXPECT_EQ(again.getSlotTable().getCurrentSlot(), 2u);
        EXPECT_EQ(again.getSlotTable().getCurrentIndex(), 1u);
        EXPECT_EQ(again.getPendingPickup(), version == 1 ? 6 : 7);
        EXPECT_FALSE(again.isSelecting());
        EXPECT_FALSE(again.isCommitPending());
    }

    // A newer chunk, and one cut short after the nested slot table (a version 4 header over version 1's fields),
    // leave everything as it was, the slot places included.
    const M_Vector3Template<float> right(1.0f, 0.0f, 0.0f);
    const struct
    {
        const char* name;
        unsigned version;
        unsigned fieldsOf;
    } refused[] = {{"version 5", 5, 0}, {"cut short", 4, 1}, {"version 0", 0, 0}};
    again.onWeaponPickedUp(3);
    O_MemoryFile before;
    again.save(before);
    for (const auto& bad : refused) {
        SCOPED_TRACE(bad.name);
        const std::vector<unsigned char> chunk = playerInputChunk(bad.version, right, 5, true, bad.fieldsOf);
        O_MemoryFile read(chunk.data(), static_cast<unsigned>(chunk.size()));
        try {
            again.load(read, nullptr);
            ADD_FAILURE() << "loaded";
        } catch (O_MemoryFileException* e) {
            const std::string text = e->getErrorMessage();
            EXPECT_NE(text.find("Duskfall_PlayerInput"), std::string::npos) << text;
            EXPECT_NE(text.find("byte"), std::string::npos) << text;
        }
        O_MemoryFile after;
        again.save(after);
        EXPECT_EQ(bytesOf(after), bytesOf(before));
    }
}

} // namespace
