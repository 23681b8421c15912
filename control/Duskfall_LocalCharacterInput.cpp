/*
 * Implements the base that character inputs share and the local input that a player input drives.
 * The base puts no data in a save: it writes and reads an empty chunk, and its movement vector is
 * zero. The local input runs the base's init and deinit from bind and unbind, so binding and
 * initialisation change together.
 */
#include "control/Duskfall_LocalCharacterInput.h"

#include "ai/behaviour/Duskfall_AIStateMachine.h"
#include "ai/behaviour/Duskfall_AIStateMachineRegistry.h"
#include "control/X_InputChunk.h"
#include "control/X_PlayerInputInterface.h"
#include "messages/X_Dump.h"

#include "M_Vector3Template.h"

X_CharacterInputBase::X_CharacterInputBase()
{
    init();
}

X_CharacterInputBase::~X_CharacterInputBase()
{
    deinit();
}

void X_CharacterInputBase::init()
{
    deinit();
    m_initialised = true;
}

void X_CharacterInputBase::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer*)
{
    readEmptyInputChunk(file, "character-input");
}

void X_CharacterInputBase::save(O_MemoryFile& file)
{
    writeEmptyInputChunk(file);
}

const X_CharacterInputBase::Vector& X_CharacterInputBase::getMovementVector()
{
    // Shared by every input without a movement of its own.
    static const Vector zero(0.0f, 0.0f, 0.0f);
    return zero;
}

void Duskfall_LocalCharacterInput::bind(X_PlayerInputInterface* input, float turningThreshold)
{
    // unbind ends in deinit and resets the input and the threshold, so init and the new values
    // have to come after it.
    unbind();
    init();
    m_bound = true;
    m_turningThreshold = turningThreshold;
    setPlayerInput(input);
}

void Duskfall_LocalCharacterInput::unbind()
{
    m_bound = false;
    m_input = nullptr;
    m_turningThreshold = 0.0f;
    deinit();
}

bool Duskfall_LocalCharacterInput::isStateMachineDefined(const std::os& name)
{
    return Duskfall_AIStateMachineRegistry::exists(name);
}

std::ov<std::os> Duskfall_LocalCharacterInput::getStateMachineNames()
{
    std::ov<std::os> names;
    for (const auto& [key, entry] : Duskfall_AIStateMachineRegistry::getMap()) {
        // The name is the prototype's own, not the registry key, and the list follows the map's
        // order.
        names.push_back(entry.prototype->getName());
    }
    return names;
}

bool Duskfall_LocalCharacterInput::isArtificial()
{
    // While the input is taken away this is false, even if an artificial one was set before.
    return m_input != nullptr && m_input->isArtificial();
}

void Duskfall_LocalCharacterInput::dump()
{
    X_Dump::printf("Duskfall_LocalCharacterInput\n");
    X_Dump::printf("====================\n");
    if (m_input == nullptr) {
        X_Dump::printf("No X_PlayerInputInterface set\n");
    }
}
