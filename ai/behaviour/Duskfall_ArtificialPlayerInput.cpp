#include "ai/behaviour/Duskfall_ArtificialPlayerInput.h"

namespace {
int sLiveInputs = 0;
} // namespace

Duskfall_ArtificialPlayerInput::Duskfall_ArtificialPlayerInput(X_GlobalAIObject* globalAI,
                                                               const X_DifficultyLevelContainer* difficultyLevels)
    : m_globalAI(globalAI), m_difficultyLevels(difficultyLevels)
{
    ++sLiveInputs;
}

Duskfall_ArtificialPlayerInput::~Duskfall_ArtificialPlayerInput()
{
    --sLiveInputs;
}

int Duskfall_ArtificialPlayerInput::getLiveCount()
{
    return sLiveInputs;
}
