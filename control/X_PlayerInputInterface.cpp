/*
 * Gives the interface's pure virtual load and save bodies that handle an empty chunk.
 */
#include "control/X_PlayerInputInterface.h"

#include "control/X_InputChunk.h"

void X_PlayerInputInterface::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer*)
{
    readEmptyInputChunk(file, "player-input");
}

void X_PlayerInputInterface::save(O_MemoryFile& file)
{
    writeEmptyInputChunk(file);
}
