/*
 * Lets a character be steered by a player input object, while an evaluator chooses the character's
 * states from that input. After bind() supplies the input and turning threshold, attach() hands
 * the character's properties and arsenal to both; each update() then runs the evaluator first and
 * the input second. Queries and commands are passed to the input held at the time, and without one
 * they answer a neutral value or do nothing. Saved games carry only an attached flag and the
 * evaluator's data.
 */
#include "player/Duskfall_LocalCharacterInput.h"

#include "aiengine/Duskfall_AIStateMachine.h"
#include "aiengine/Duskfall_AIStateMachineRegistry.h"
#include "control/X_PlayerInputInterface.h"
#include "messages/X_Dump.h"
#include "messages/X_SavedNumbers.h"

#include "O_MemoryFile.h"

namespace {
constexpr unsigned kLocalInputChunk = 0;
constexpr const char* kLocalInputClass = "Duskfall_LocalCharacterInput";
} // namespace

// Any earlier binding is dropped before the threshold is checked, so a rejected value leaves the
// object unbound rather than on its old input.
void Duskfall_LocalCharacterInput::bind(X_PlayerInputInterface* input, float turningThreshold)
{
    unbind();
    // Written as a negated comparison so that NaN is rejected along with 0 and negative values.
    if (!(turningThreshold > 0.0f)) {
        O_Exception::raise<Duskfall_LocalCharacterInputException_TurningThreshold>(
            "TurningThresholdValue %g: the turning threshold must be above 0", static_cast<double>(turningThreshold));
    }
    init();
    // Set before setPlayerInput(), because unbind() in the handler below clears the evaluator and
    // the fields only when this flag is true.
    m_bound = true;
    m_turningThreshold = turningThreshold;
    try {
        setPlayerInput(input);
    } catch (...) {
        unbind();
        throw;
    }
}

// May be called repeatedly or before any bind(): the fields are cleared only when bound, while
// deinit() runs every time. The input object is merely forgotten, neither detached nor deleted
// here.
void Duskfall_LocalCharacterInput::unbind()
{
    if (m_bound) {
        m_evaluator.detach();
        m_bound = false;
        m_input = nullptr;
        m_turningThreshold = 0.0f;
    }
    deinit();
}

// The evaluator takes the input first, so if it throws, m_input keeps its former value. Null is
// accepted. An input set after attach() is not given the properties and arsenal here.
void Duskfall_LocalCharacterInput::setPlayerInput(X_PlayerInputInterface* input)
{
    m_evaluator.setPlayerInput(input);
    m_input = input;
}

// Writes a version 1 chunk holding the attached flag and, only when that flag is true, the
// evaluator's own data. load() depends on this order.
void Duskfall_LocalCharacterInput::save(O_MemoryFile& file)
{
    file.createChunk(kLocalInputChunk, 1);
    file << m_evaluator.isAttached();
    if (m_evaluator.isAttached()) {
        m_evaluator.save(file);
    }
    file.closeChunk();
}

void Duskfall_LocalCharacterInput::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer*)
{
    // The start position and version are kept for the error message below. A failure to open this
    // chunk is outside the try and goes to the caller unwrapped.
    const unsigned at = openInputStateChunk(file, kLocalInputClass, 1);
    const unsigned version = file.getVersion();
    try {
        const bool attached =
            X_SavedValues<O_MemoryFileException_WrongChunk>(file, "Duskfall_LocalCharacterInput chunk")
                .readFlag("attached flag");
        // With a saved flag of false nothing is restored, and an evaluator that is attached now
        // keeps its current state.
        if (attached) {
            if (m_evaluator.isAttached()) {
                m_evaluator.load(file);
            } else {
                // Restored only into a character that has its input attached; the data is passed over.
                file.openChunk(kLocalInputChunk);
                file.skipChunk();
            }
        }
        // Leaves the outer chunk on every path that did not throw, so the next reader starts after
        // it.
        file.skipChunk();
    } catch (O_MemoryFileException* e) {
        O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(
            *e, "%s: Duskfall_LocalCharacterInput chunk at byte %u, version %u, cannot be read: %s", file.getFilename(),
            at, version, e->getErrorMessage());
    }
}

float Duskfall_LocalCharacterInput::getTurnAngle()
{
    return m_input ? m_input->getTurnAngle() : 0.0f;
}

float Duskfall_LocalCharacterInput::getPitchAngle()
{
    return m_input ? m_input->getPitchAngle() : 0.0f;
}

// The fallback names the base class explicitly; an unqualified call would come straight back to
// this method.
const X_CharacterInputBase::Vector& Duskfall_LocalCharacterInput::getMovementVector()
{
    return m_input ? m_input->getMovementVector() : X_CharacterInputBase::getMovementVector();
}

void Duskfall_LocalCharacterInput::update(const X_TimeUpdate& timeUpdate)
{
    // Before the character has its input attached there are no states to choose from.
    if (m_evaluator.isAttached()) {
        // Runs before the input's evaluate(), so what that call changes reaches the states at the
        // next update at the earliest.
        m_evaluator.update();
    }
    if (m_input) {
        m_input->evaluate(timeUpdate);
    }
}

void Duskfall_LocalCharacterInput::onUpperBodyAnimationFinished()
{
    if (m_evaluator.isAttached()) {
        m_evaluator.onUpperBodyAnimationFinished();
    }
}

void Duskfall_LocalCharacterInput::onLowerBodyAnimationFinished()
{
    if (m_evaluator.isAttached()) {
        m_evaluator.onLowerBodyAnimationFinished();
    }
}

// Event 0 allows firing and event 1 allows held fire; any other number is ignored.
void Duskfall_LocalCharacterInput::onShotEvent(int event)
{
    if (event == 0) {
        m_evaluator.allowFire();
    } else if (event == 1) {
        m_evaluator.allowHeldFire();
    }
}

void Duskfall_LocalCharacterInput::onWeaponChanged(int weaponID)
{
    // Cleared even when no input is set, and before the input hears of the new weapon.
    m_evaluator.clearWeaponChange();
    if (m_input) {
        m_input->onWeaponChanged(weaponID);
    }
}

void Duskfall_LocalCharacterInput::onWeaponPickedUp(int weaponID)
{
    if (m_input) {
        m_input->onWeaponPickedUp(weaponID);
    }
}

bool Duskfall_LocalCharacterInput::isStateMachineDefined(const std::os& name)
{
    return Duskfall_AIStateMachineRegistry::exists(name);
}

// Lists the names the registered prototypes report, in the registry map's order, not the map's
// keys. Every entry needs a non-null prototype. No bound input is required.
std::ov<std::os> Duskfall_LocalCharacterInput::getStateMachineNames()
{
    std::ov<std::os> names;
    for (const auto& [key, entry] : Duskfall_AIStateMachineRegistry::getMap()) {
        names.push_back(entry.prototype->getName());
    }
    return names;
}

void Duskfall_LocalCharacterInput::setKeepOrientationToPlayer(bool keep)
{
    if (m_input) {
        m_input->setKeepOrientationToPlayer(keep);
    }
}

// As with the other commands here, a call made while no input is set is dropped, not kept for a
// later one.
void Duskfall_LocalCharacterInput::patrol(X_LevelRuntimeRoom* room1, const Vector& position1, X_LevelRuntimeRoom* room2,
                                          const Vector& position2, X_LevelRuntimeRoom* room3, const Vector& position3,
                                          float speed)
{
    if (m_input) {
        m_input->patrol(room1, position1, room2, position2, room3, position3, speed);
    }
}

void Duskfall_LocalCharacterInput::goTo(X_LevelRuntimeRoom* room, const Vector& position,
                                        const Orientation& orientation, float speed)
{
    if (m_input) {
        m_input->goTo(room, position, orientation, speed);
    }
}

void Duskfall_LocalCharacterInput::moveTo(X_LevelRuntimeRoom* room, const Vector& position,
                                          const Orientation& orientation, float speed)
{
    if (m_input) {
        m_input->moveTo(room, position, orientation, speed);
    }
}

void Duskfall_LocalCharacterInput::goToPlayer(float speed)
{
    if (m_input) {
        m_input->goToPlayer(speed);
    }
}

void Duskfall_LocalCharacterInput::setStateMachine(const std::os& name, const X_MessageNameTable* names, int keepAlert)
{
    if (m_input) {
        m_input->setStateMachine(name, names, keepAlert);
    }
}

void Duskfall_LocalCharacterInput::restartStateMachine(int keepAlert)
{
    if (m_input) {
        m_input->restartStateMachine(keepAlert);
    }
}

void Duskfall_LocalCharacterInput::requestStateMachineChange(const std::os& name)
{
    if (m_input) {
        m_input->requestStateMachineChange(name);
    }
}

void Duskfall_LocalCharacterInput::onTeleported()
{
    if (m_input) {
        m_input->onTeleported();
    }
}

void Duskfall_LocalCharacterInput::onHitBy(X_Character* attacker)
{
    if (m_input) {
        m_input->onHitBy(attacker);
    }
}

void Duskfall_LocalCharacterInput::setTargetCharacter(X_Character* target)
{
    if (m_input) {
        m_input->setTargetCharacter(target);
    }
}

void Duskfall_LocalCharacterInput::becomeAware(X_Character* other)
{
    if (m_input) {
        m_input->becomeAware(other);
    }
}

void Duskfall_LocalCharacterInput::onAlerted()
{
    if (m_input) {
        m_input->onAlerted();
    }
}

// False when no input is set; otherwise the input decides.
bool Duskfall_LocalCharacterInput::isArtificial() const
{
    return m_input != nullptr && m_input->isArtificial();
}

// Needs bind() first, since the threshold passed on is the one stored there, and unbind() puts it
// back to 0.
void Duskfall_LocalCharacterInput::attach(X_CharacterProperties* properties, X_WeaponArsenal* arsenal)
{
    m_evaluator.attach(properties, arsenal, m_turningThreshold);
    if (m_input) {
        m_input->attach(properties, arsenal);
    }
}

// Keeps the input and threshold, so attach() can follow without another bind(). A later unbind()
// detaches the evaluator again, so its detach() must tolerate repeated calls.
void Duskfall_LocalCharacterInput::detach()
{
    m_evaluator.detach();
    if (m_input) {
        m_input->detach();
    }
}

// The evaluator is reset as a whole, but the input only has its angles reset and stays set.
void Duskfall_LocalCharacterInput::resetStates()
{
    m_evaluator.reset();
    if (m_input) {
        m_input->resetAngles();
    }
}

void Duskfall_LocalCharacterInput::dump()
{
    X_Dump::printf("Duskfall_LocalCharacterInput\n");
    X_Dump::printf("====================\n");
    m_evaluator.dump();
    if (m_input) {
        m_input->dump();
    } else {
        X_Dump::printf("No X_PlayerInputInterface set\n");
    }
}
