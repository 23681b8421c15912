/*
 * Binds a player input to a character: bind clears whatever was set before, and the state machine
 * queries go to the registry, so they work with nothing bound.
 */
#include "control/player/Duskfall_LocalCharacterInput.h"

#include "ai/behaviour/Duskfall_AIStateMachine.h"
#include "ai/behaviour/Duskfall_AIStateMachineRegistry.h"
#include "control/X_PlayerInputInterface.h"
#include "messages/X_Dump.h"

void Duskfall_LocalCharacterInput::bind(X_PlayerInputInterface* input, float turningThreshold)
{
    unbind();
    init();
    m_bound = true;
    m_turningThreshold = turningThreshold;
    setPlayerInput(input);
}

// The constructor and destructor come through here too, so unbinding and then destroying the
// object calls deinit twice with no bind between.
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
        names.push_back(entry.prototype->getName());
    }
    return names;
}

bool Duskfall_LocalCharacterInput::isArtificial()
{
    // The input can be null while m_bound stays true, since setPlayerInput leaves that flag alone.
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
