#pragma once

// What drives a character: the human player's controls or an enemy's artificial input. The character's input
// object reads it every frame; the game mode reads the player's controls directly. So far only the controls the
// game mode's frame reads and the state that save games nest per character. Main thread only.

class O_MemoryFile;
class X_LevelRuntimeRoomContainer;

class X_PlayerInputInterface
{
public:
    X_PlayerInputInterface() = default;
    // Both kinds of input are deleted through the interface.
    virtual ~X_PlayerInputInterface() = default;
    X_PlayerInputInterface(const X_PlayerInputInterface&) = delete;
    X_PlayerInputInterface& operator=(const X_PlayerInputInterface&) = delete;

    // -1 to 1; the strafe axis is positive to the left.
    virtual float getForwardAxis() const { return 0.0f; }
    virtual float getStrafeAxis() const { return 0.0f; }
    virtual bool isDodgeLeft() const { return false; }
    virtual bool isDodgeRight() const { return false; }
    virtual bool isDodgeForward() const { return false; }
    virtual bool isDodgeBackward() const { return false; }
    virtual bool isUseDown() const { return false; }
    virtual bool isUsePressed() const { return false; }
    virtual bool isArtificial() const = 0;

    // Chunk 0, version 1, empty until the inputs keep state that outlives a frame. load refuses another chunk
    // or version with O_MemoryFileException_WrongChunk naming the file; rooms resolve what the input aims at.
    virtual void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms);
    virtual void save(O_MemoryFile& file);
};
