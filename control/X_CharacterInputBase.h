#pragma once

// The input object of a character: what turns an input's controls into the character's movement and actions.
// The character owns none; it observes the one it was given. So far what save games nest per character.

class O_MemoryFile;
class X_LevelRuntimeRoomContainer;

class X_CharacterInputBase
{
public:
    X_CharacterInputBase() = default;
    virtual ~X_CharacterInputBase() = default;
    X_CharacterInputBase(const X_CharacterInputBase&) = delete;
    X_CharacterInputBase& operator=(const X_CharacterInputBase&) = delete;

    // Chunk 0, version 1, empty so far; load refuses another chunk or version with
    // O_MemoryFileException_WrongChunk naming the file.
    virtual void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms);
    virtual void save(O_MemoryFile& file);
};
