/*
 * Owns an enemy's current behaviour and its movement target, and passes the character and the
 * player on to the latter. The constructor installs the first behaviour, setStateMachine swaps it,
 * and evaluate advances only the movement target. save and load wrap the movement target's chunk
 * in one of their own; the behaviour and its name are not written.
 */
#include "ai/behaviour/Duskfall_ArtificialPlayerInput.h"

#include "ai/behaviour/Duskfall_AIStateMachine.h"
#include "ai/behaviour/Duskfall_AIStateMachineRegistry.h"

#include "messages/X_Dump.h"

#include "O_Exception.h"
#include "O_Memory.h"
#include "O_MemoryFile.h"

#include <utility>

namespace {
int sLiveInputs = 0;
} // namespace

Duskfall_ArtificialPlayerInput::Duskfall_ArtificialPlayerInput(X_GlobalAIObject* globalAI,
                                                               const X_DifficultyLevelContainer* difficultyLevels)
    : m_globalAI(globalAI), m_difficultyLevels(difficultyLevels)
{
    const O_MemoryScope scope("Duskfall AI");
    m_movementTarget.setGlobalAIObject(globalAI);
    // "Idle" has no message to bind: the character is not known yet.
    m_stateMachine = Duskfall_AIStateMachineRegistry::createByName(m_stateMachineName);
    ++sLiveInputs;
}

Duskfall_ArtificialPlayerInput::~Duskfall_ArtificialPlayerInput()
{
    --sLiveInputs;
}

void Duskfall_ArtificialPlayerInput::bind(X_Character* character)
{
    m_character = character;
    m_movementTarget.setCharacter(character);
}

void Duskfall_ArtificialPlayerInput::setTarget(X_Character* player)
{
    m_target = player;
    m_movementTarget.setTargetCharacter(player);
}

void Duskfall_ArtificialPlayerInput::evaluate(const X_TimeUpdate& timeUpdate)
{
    // unbind clears m_character but does not tell the movement target, so this check is what stops
    // the updates after it.
    if (m_character) {
        m_movementTarget.update(timeUpdate);
    }
}

bool Duskfall_ArtificialPlayerInput::setStateMachine(std::string_view name, const X_MessageNameTable& names)
{
    const O_MemoryScope scope("Duskfall AI");
    std::unique_ptr<Duskfall_AIStateMachine> machine = Duskfall_AIStateMachineRegistry::createByName(name);
    if (!machine) {
        return false;
    }
    // Bound while the machine is still a local: if this throws, neither m_stateMachine nor its
    // name has been touched.
    machine->bindMessagesAndSender(names);
    m_stateMachine = std::move(machine);
    m_stateMachineName = name;
    return true;
}

void Duskfall_ArtificialPlayerInput::setStateMachine(const std::os& name, const X_MessageNameTable* names, int)
{
    // Noted before the null check, so the order is kept even when no change follows. The result of
    // the other overload is dropped: an unknown name passes without a report.
    m_lastOrder = "setStateMachine";
    if (names != nullptr) {
        setStateMachine(std::string_view(name), *names);
    }
}

void Duskfall_ArtificialPlayerInput::save(O_MemoryFile& file)
{
    file.createChunk(0, 1);
    m_movementTarget.save(file);
    file.closeChunk();
}

void Duskfall_ArtificialPlayerInput::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms)
{
    // Taken before openChunk moves the position, so the error names the byte where the chunk
    // starts.
    const unsigned at = file.getPosition();
    const unsigned version = file.openChunk(0);
    if (version != 1) {
        O_Exception::raise<O_MemoryFileException_WrongChunk>(
            "%s: Duskfall_ArtificialPlayerInput chunk at byte %u has version %u, this game reads version 1",
            file.getFilename(), at, version);
    }
    m_movementTarget.load(file, rooms);
    file.skipChunk();
}

void Duskfall_ArtificialPlayerInput::dump()
{
    if (m_stateMachine) {
        m_stateMachine->dump("");
    } else {
        X_Dump::printf("State machine not set\n");
    }
    m_movementTarget.dump();
}

int Duskfall_ArtificialPlayerInput::getLiveCount()
{
    return sLiveInputs;
}
