#include "ai/behaviour/Duskfall_ArtificialPlayerInput.h"

#include "ai/behaviour/Duskfall_AIStateMachine.h"
#include "ai/behaviour/Duskfall_AIStateMachineRegistry.h"

#include "messages/X_Dump.h"

#include "O_Memory.h"

#include <utility>

namespace {
int sLiveInputs = 0;
} // namespace

Duskfall_ArtificialPlayerInput::Duskfall_ArtificialPlayerInput(X_GlobalAIObject* globalAI,
                                                               const X_DifficultyLevelContainer* difficultyLevels)
    : m_globalAI(globalAI), m_difficultyLevels(difficultyLevels)
{
    const O_MemoryScope scope("Duskfall AI");
    // "Idle" has no message to bind: the character is not known yet.
    m_stateMachine = Duskfall_AIStateMachineRegistry::createByName(m_stateMachineName);
    ++sLiveInputs;
}

Duskfall_ArtificialPlayerInput::~Duskfall_ArtificialPlayerInput()
{
    --sLiveInputs;
}

bool Duskfall_ArtificialPlayerInput::setStateMachine(std::string_view name, const X_MessageNameTable& names)
{
    const O_MemoryScope scope("Duskfall AI");
    std::unique_ptr<Duskfall_AIStateMachine> machine = Duskfall_AIStateMachineRegistry::createByName(name);
    if (!machine) {
        return false;
    }
    machine->bindMessagesAndSender(names);
    m_stateMachine = std::move(machine);
    m_stateMachineName = name;
    return true;
}

void Duskfall_ArtificialPlayerInput::dump() const
{
    if (m_stateMachine) {
        m_stateMachine->dump("");
    } else {
        X_Dump::printf("State machine not set\n");
    }
}

int Duskfall_ArtificialPlayerInput::getLiveCount()
{
    return sLiveInputs;
}
