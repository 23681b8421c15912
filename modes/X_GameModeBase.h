#pragma once

// The shape of the game mode: a full-screen mode that messages address by the object name "X_GameModeBase",
// that saves and loads the game state inside a save file, and that the mode switch may keep updating while
// another mode is current (it is the mode switch's background mode).

#include "modes/X_BasicModeBase.h"

#include "messages/X_ObjectID.h"

class O_MemoryFile;

class X_GameModeBase : public X_BasicModeBase
{
public:
    X_GameModeBase() = default;
    ~X_GameModeBase() override;

    // Registers the mode under "X_GameModeBase" after the base reinit. Throws O_MemoryException_Allocation.
    void reinit(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window);
    void deinit();

    // A mode updated in the background is muted rather than paused, and never becomes inactive.
    void resumeAudio() override;
    void pauseAudio() override;
    void markInactive() override;
    void onNextModeFade(float t) override;
    void onActivated(bool previousWasBackgroundMode) override;

    virtual void cleanup() = 0;
    virtual void levelDeinit() = 0;
    virtual void pause() = 0;
    virtual void unpause() = 0;
    // The game state of a save file; failures throw the memory file's exceptions.
    virtual void loadGameState(O_MemoryFile& file) = 0;
    virtual void saveGameState(O_MemoryFile& file) = 0;
    virtual bool isUpdatedInBackground();

    const X_ObjectID* getObjectID() const { return &m_objectID; }

private:
    void registerObject();

    bool m_registered = false;
    X_ObjectID m_objectID;
};
