#include "player/Duskfall_PlayerInput.h"

#include "characters/X_CharacterProperties.h"
#include "messages/X_SavedNumbers.h"
#include "messages/X_TimeUpdate.h"
#include "weapons/X_WeaponArsenal.h"

#include "M_Matrix4x3Template.h"
#include "O_ChunkVersions.h"
#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <utility>

namespace {
// An axis value of 1 turns half a circle a second.
constexpr float kAxisTurnRate = 180.0f * 0.017453292f;
// Steering toward a loaded aim direction turns at most one and a half circles a second.
constexpr float kSteeringTurnRate = 3.0f * std::numbers::pi_v<float>;

float readPlayerInputFloat(O_MemoryFile& file, const char* what)
{
    return std::bit_cast<float>(static_cast<std::uint32_t>(file.readU32(what)));
}
} // namespace

Duskfall_PlayerInput::Duskfall_PlayerInput()
{
    reset();
}

Duskfall_PlayerInput::~Duskfall_PlayerInput()
{
    release();
}

void Duskfall_PlayerInput::init(X_InputSystem* input, const std::os& weaponPriorityScriptName)
{
    release();
    m_bindings = std::make_unique<Duskfall_ControlBindings>(input);
    m_input = input;
    m_weaponPriorityScriptName = weaponPriorityScriptName;
}

void Duskfall_PlayerInput::release()
{
    m_slotTable.release();
    m_priorityList.release();
    m_bindings.reset();
    m_input = nullptr;
    m_weaponPriorityScriptName.clear();
    reset();
}

void Duskfall_PlayerInput::reset()
{
    m_turnAngle = 0.0f;
    m_pitchAngle = 0.0f;
    m_movement = Vector(0.0f, 0.0f, 0.0f);
    m_aimDirectionSet = false;
    m_aimDirection = Vector(0.0f, 0.0f, 0.0f);
    dropPickup();
    m_selecting = false;
    m_committed = false;
    m_cancelled = false;
    m_commitPending = false;
    m_confirmRequested = false;
    m_properties = nullptr;
    m_arsenal = nullptr;
}

void Duskfall_PlayerInput::dropPickup()
{
    m_pickupPending = false;
    m_pickupWeapon = -1;
}

void Duskfall_PlayerInput::onWeaponChanged(int)
{
    dropPickup();
    m_commitPending = false;
}

void Duskfall_PlayerInput::onWeaponPickedUp(int weaponID)
{
    m_pickupPending = true;
    m_pickupWeapon = weaponID;
}

void Duskfall_PlayerInput::attach(X_CharacterProperties* properties, X_WeaponArsenal* arsenal)
{
    dropPickup();
    m_properties = properties;
    m_arsenal = arsenal;
    m_slotTable.build(arsenal);
    // A player set up before the input has its controls (a level start gives both) goes without the priority
    // script until then; the list answers nothing better and cycles nowhere meanwhile.
    if (!m_weaponPriorityScriptName.empty()) {
        m_priorityList.load(arsenal, m_weaponPriorityScriptName.c_str());
    }
}

void Duskfall_PlayerInput::detach()
{
    dropPickup();
    m_properties = nullptr;
    m_arsenal = nullptr;
    m_slotTable.release();
    m_priorityList.release();
}

void Duskfall_PlayerInput::resetAngles()
{
    m_turnAngle = 0.0f;
    m_pitchAngle = 0.0f;
}

int Duskfall_PlayerInput::getCurrentWeapon() const
{
    if (m_state) {
        return m_state->currentWeapon;
    }
    return m_properties ? m_properties->getSelectedWeaponID() : -1;
}

void Duskfall_PlayerInput::evaluate(const X_TimeUpdate& timeUpdate)
{
    const float dt = timeUpdate.getDelta();
    if (m_aimDirectionSet && m_properties && dt > 0.0f) {
        steer(dt);
    } else {
        m_turnAngle = getAimLeftRightAxis() * kAxisTurnRate * dt;
        m_pitchAngle = getAimUpDownAxis() * kAxisTurnRate * dt;
    }
    const bool airborne = m_properties && m_properties->isAirborne();
    m_movement = airborne ? Vector(-getStrafeAxis(), 0.0f, getForwardAxis()) : Vector(0.0f, 0.0f, 0.0f);
    if (m_pickupPending && (!m_properties || !isPickupBetter())) {
        dropPickup();
    }
    updateWeaponSelection();
}

void Duskfall_PlayerInput::steer(float dt)
{
    const auto& rows = m_properties->getWorldTransform().R;
    const Vector& forward = rows[2];
    const Vector level(m_aimDirection.x, 0.0f, m_aimDirection.z);
    float cosine = (forward.x * level.x + forward.z * level.z) / (forward.length() * level.length());
    // A direction straight up or down has no heading: 0/0 counts as straight ahead.
    if (!(cosine <= 1.0f)) {
        cosine = 1.0f;
    } else if (cosine < -1.0f) {
        cosine = -1.0f;
    }
    float yaw = std::acos(cosine);
    if (-rows[0].dot(forward - level) < 0.0f) {
        yaw = -yaw;
    }
    // A zero or broken direction has no pitch; a quotient a rounding beyond 1 is still straight up or down.
    const float length = m_aimDirection.length();
    float pitch = 0.0f;
    if (length > 0.0f && std::isfinite(length)) {
        pitch = std::asin(std::clamp(-m_aimDirection.y / length, -1.0f, 1.0f));
    }
    pitch -= m_properties->getAimPitch();
    const float limit = dt * kSteeringTurnRate;
    m_turnAngle = std::clamp(yaw, -limit, limit);
    m_pitchAngle = std::clamp(pitch, -limit, limit);
}

void Duskfall_PlayerInput::chooseWeapon(int weaponID)
{
    m_selecting = true;
    m_properties->setSelectingWeapon(true);
    m_properties->setSelectedWeaponID(weaponID);
    m_slotTable.select(weaponID);
}

void Duskfall_PlayerInput::updateWeaponSelection()
{
    m_committed = false;
    m_cancelled = false;
    const bool confirm = std::exchange(m_confirmRequested, false);
    if (!m_properties || !m_bindings) {
        m_selecting = false;
        return;
    }
    if (m_properties->isDyingOrDead()) {
        // A dead player has no weapon to choose: its keys open no panel and step through nothing, and a panel open
        // as it died closes as Escape closes it, so that the HUD takes it away with its abort sound rather than
        // leaving it over the death's lines until its own time runs out.
        m_cancelled = m_selecting;
        m_selecting = false;
        m_properties->setSelectingWeapon(false);
        return;
    }
    // Before this frame's keys: a key pressed with the request opens a selection of its own.
    if (confirm && m_selecting) {
        m_selecting = false;
        m_committed = true;
        m_commitPending = m_properties->getSelectedWeaponID() != m_properties->getCurrentWeaponID();
        m_properties->setSelectingWeapon(false);
    }
    const unsigned slots = std::min(m_slotTable.getSlotCount(), unsigned(Duskfall_ControlBindings::kWeaponSlotCount));
    for (unsigned slot = 0; slot < slots; ++slot) {
        if (!m_bindings->isWeaponSlotPressed(static_cast<int>(slot)) || m_slotTable.getSlotSize(slot) == 0) {
            continue;
        }
        // A fresh selection starts at the top of the slot; a second press of the current slot steps on from the
        // place chosen last.
        unsigned start = 0;
        unsigned current = static_cast<unsigned>(-1);
        if (m_selecting) {
            current = m_slotTable.getCurrentSlot();
            start = slot == current ? m_slotTable.getCurrentIndex() : 0;
        }
        const int found = m_slotTable.findInSlot(slot, start, current);
        m_selecting = true;
        m_properties->setSelectingWeapon(true);
        if (found >= 0) {
            chooseWeapon(found);
        }
    }
    // Direction 0 of the cycle control (and the wheel turned up) steps back through the cycle.
    const float cycle = m_bindings->getAxisPressed(Duskfall_ControlBindings::kCycleWeapon);
    if (cycle < 0.0f) {
        chooseWeapon(m_priorityList.getNextWeapon(m_properties->getSelectedWeaponID()));
    } else if (cycle > 0.0f) {
        chooseWeapon(m_priorityList.getPreviousWeapon(m_properties->getSelectedWeaponID()));
    }

    if (!m_properties->isSelectingWeapon()) {
        m_selecting = false;
        return;
    }
    if (m_bindings->wasPressed(Duskfall_ControlBindings::kShoot)) {
        m_selecting = false;
        m_committed = true;
        m_commitPending = m_properties->getSelectedWeaponID() != m_properties->getCurrentWeaponID();
    }
    if (m_bindings->wasReleased(Duskfall_ControlBindings::kShoot)) {
        m_properties->setSelectingWeapon(false);
    }
    if (m_bindings->isEscapePressed()) {
        m_cancelled = true;
        m_properties->setSelectingWeapon(false);
        m_selecting = false;
    }
}

bool Duskfall_PlayerInput::getWeaponToSelect(int& weaponID)
{
    if (!m_properties) {
        return false;
    }
    const int current = m_properties->getCurrentWeaponID();
    bool select = false;
    if (m_commitPending) {
        weaponID = m_properties->getSelectedWeaponID();
        select = weaponID != current;
    }
    if (isDown(Duskfall_ControlBindings::kBestWeapon)) {
        const int best = getPreferredWeapon();
        weaponID = best;
        if (best != current || (holdsNothing() && m_arsenal->canSelectWeapon(best))) {
            m_properties->setSelectedWeaponID(best);
            m_properties->setSelectingWeapon(false);
            select = true;
        }
    }
    if (select || !m_pickupPending) {
        return select;
    }
    if (!isPickupBetter()) {
        return false;
    }
    weaponID = m_pickupWeapon;
    m_properties->setSelectedWeaponID(m_pickupWeapon);
    m_properties->setSelectingWeapon(false);
    return true;
}

bool Duskfall_PlayerInput::holdsNothing() const
{
    return m_arsenal && !m_arsenal->hasActiveWeapon();
}

bool Duskfall_PlayerInput::isPickupBetter() const
{
    // Empty hands still carry a current weapon ID (0 after a reset, which is a weapon's own number): compared with
    // it, the very weapon picked up would never count as better, and the player would go on holding nothing.
    if (holdsNothing()) {
        return m_arsenal->canSelectWeapon(m_pickupWeapon);
    }
    return m_priorityList.isBetterWeapon(m_pickupWeapon, m_properties->getCurrentWeaponID());
}

void Duskfall_PlayerInput::setSelectedWeapon(int weaponID)
{
    if (m_properties) {
        m_properties->setNextWeaponID(weaponID);
        m_properties->setSelectedWeaponID(weaponID);
    }
    dropPickup();
}

float Duskfall_PlayerInput::getAimUpDownAxis() const
{
    return m_aimDirectionSet || !m_bindings ? 0.0f : m_bindings->getAxis(Duskfall_ControlBindings::kAimUpDown);
}

float Duskfall_PlayerInput::getAimLeftRightAxis() const
{
    return m_aimDirectionSet || !m_bindings ? 0.0f : m_bindings->getAxis(Duskfall_ControlBindings::kAimLeftRight);
}

void Duskfall_PlayerInput::save(O_MemoryFile& file)
{
    file.createChunk(kChunk, kChunkVersion);
    file << m_slotTable.isBuilt();
    if (m_slotTable.isBuilt()) {
        m_slotTable.save(file);
    }
    file << m_aimDirectionSet << m_aimDirection << m_pickupPending << m_pickupWeapon;
    file << m_selecting << m_committed << m_cancelled << m_commitPending;
    file.closeChunk();
}

void Duskfall_PlayerInput::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer*)
{
    const unsigned at = file.getPosition();
    const unsigned version = O_ChunkVersions::range(1, kChunkVersion)
                                 .open<O_MemoryFileException_WrongChunk>(file, kChunk, "Duskfall_PlayerInput chunk");
    try {
        // Everything is read before anything changes; the nested slot table is stepped over first and read last.
        X_SavedValues<O_MemoryFileException_WrongChunk> values(file, "Duskfall_PlayerInput chunk");
        const bool hasTable = values.readFlag("slot table flag");
        const unsigned tableAt = file.getPosition();
        if (hasTable) {
            if (!file.peekChunk().isValid()) {
                O_Exception::raise<O_MemoryFileException_ShortRead>(
                    "%s: Duskfall_PlayerInput chunk at byte %u: the slot table's chunk expected at byte %u",
                    file.getFilename(), at, tableAt);
            }
            file.skipChunk();
        }
        const bool aimSet = values.readFlag("aim flag");
        Vector aim;
        for (float* part : {&aim.x, &aim.y, &aim.z}) {
            const unsigned partAt = file.getPosition();
            *part = readPlayerInputFloat(file, "Duskfall_PlayerInput aim direction");
            values.check(partAt, *part, "aim direction");
        }
        bool pickupPending = m_pickupPending;
        int pickupWeapon = m_pickupWeapon;
        if (version >= 2) {
            pickupPending = values.readFlag("pick-up flag");
            pickupWeapon = static_cast<int>(file.readU32("Duskfall_PlayerInput pick-up weapon"));
        }
        // The selection flags are read to reach the chunk's end and then cleared: a loaded game starts unselected.
        const int flags = version >= 4 ? 4 : version >= 3 ? 3 : 0;
        for (int i = 0; i < flags; ++i) {
            values.readFlag("selection flag");
        }
        if (hasTable && m_slotTable.isBuilt()) {
            file.seek(static_cast<int>(tableAt) - static_cast<int>(file.getPosition()), O_MemoryFile::kSeekCurrent);
            m_slotTable.load(file);
        }
        file.skipChunk();
        m_aimDirectionSet = aimSet;
        m_aimDirection = aim;
        m_pickupPending = pickupPending;
        m_pickupWeapon = pickupWeapon;
        m_selecting = false;
        m_committed = false;
        m_cancelled = false;
        m_commitPending = false;
    } catch (O_MemoryFileException* e) {
        O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(
            *e, "%s: Duskfall_PlayerInput chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at,
            version, e->getErrorMessage());
    }
}

float Duskfall_PlayerInput::getForwardAxis() const
{
    if (m_state) {
        return m_state->forwardAxis;
    }
    return m_bindings ? m_bindings->getAxis(Duskfall_ControlBindings::kMove) : 0.0f;
}

float Duskfall_PlayerInput::getStrafeAxis() const
{
    if (m_state) {
        return m_state->strafeAxis;
    }
    return m_bindings ? m_bindings->getAxis(Duskfall_ControlBindings::kStrafe) : 0.0f;
}

bool Duskfall_PlayerInput::isDodgeLeft() const
{
    return m_state ? m_state->dodgeLeft : m_bindings && m_bindings->isDodgeLeft();
}

bool Duskfall_PlayerInput::isDodgeRight() const
{
    return m_state ? m_state->dodgeRight : m_bindings && m_bindings->isDodgeRight();
}

bool Duskfall_PlayerInput::isDodgeForward() const
{
    return m_state ? m_state->dodgeForward : m_bindings && m_bindings->isDodgeForward();
}

bool Duskfall_PlayerInput::isDodgeBackward() const
{
    return m_state ? m_state->dodgeBackward : m_bindings && m_bindings->isDodgeBackward();
}

bool Duskfall_PlayerInput::isUseDown() const
{
    return m_state ? m_state->useDown : isDown(Duskfall_ControlBindings::kUse);
}

bool Duskfall_PlayerInput::isUsePressed() const
{
    return m_state ? m_state->usePressed : wasPressed(Duskfall_ControlBindings::kUse);
}

bool Duskfall_PlayerInput::isPausePressed() const
{
    return m_state ? m_state->pausePressed : wasPressed(Duskfall_ControlBindings::kPause);
}

bool Duskfall_PlayerInput::isPainkillerPressed() const
{
    return m_state ? m_state->painkillerPressed : wasPressed(Duskfall_ControlBindings::kPainkiller);
}

bool Duskfall_PlayerInput::isSlowMotionPressed() const
{
    return m_state ? m_state->slowMotionPressed : wasPressed(Duskfall_ControlBindings::kSlowMotion);
}

bool Duskfall_PlayerInput::isBulletTimeDown() const
{
    return m_state ? m_state->bulletTimeDown : isDown(Duskfall_ControlBindings::kBulletTime);
}

bool Duskfall_PlayerInput::isAnyDodgeDown() const
{
    return isDodgeLeft() || isDodgeRight() || isDodgeForward() || isDodgeBackward();
}
