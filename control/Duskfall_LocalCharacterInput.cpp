#include "control/Duskfall_LocalCharacterInput.h"

#include "control/X_InputChunk.h"

void X_CharacterInputBase::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer*)
{
    readEmptyInputChunk(file, "character-input");
}

void X_CharacterInputBase::save(O_MemoryFile& file)
{
    writeEmptyInputChunk(file);
}

void Duskfall_LocalCharacterInput::bind(X_PlayerInputInterface* input, float turningThreshold)
{
    m_input = input;
    m_turningThreshold = turningThreshold;
}

void Duskfall_LocalCharacterInput::unbind()
{
    m_input = nullptr;
    m_turningThreshold = 0.0f;
}
