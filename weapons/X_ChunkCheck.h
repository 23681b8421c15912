#pragma once

// Checks of the chunks that the weapon sets and skin items nest in their own: a stored object is read whole and
// proved sound before the object changes, then read again into the object. The checks read into scratch objects
// that live only for the check. Main thread only.

class O_MemoryFile;
class X_LevelRuntimeRoomContainer;

class X_ChunkCheck
{
public:
    // The nested chunk (identifier 0) must stand at the position; throws O_MemoryFileException_WrongChunk naming
    // the file, the owner, what was looked for and the byte. The position does not move.
    static void requireChunk(O_MemoryFile& file, const char* owner, const char* what);
    // Passes over the nested chunk at the position, which must be there.
    static void skipChunk(O_MemoryFile& file, const char* owner, const char* what);
    // Reads a runtime-object chunk, and the effects and sounds chunks, with the rooms into scratch objects.
    static void checkRuntimeObject(O_MemoryFile& file, const char* owner, X_LevelRuntimeRoomContainer& rooms);
    static void checkEffectsAndSounds(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms);
    // Moves to a position inside the chunk open now (or the file).
    static void seekTo(O_MemoryFile& file, unsigned position);
};
