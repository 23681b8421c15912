#pragma once

// The graphic novel: the story told in 3D comic pages between levels, with the notes the player has collected.
// So far the mode the mode switch fades to and from, with its chunk of every save game; its pages, buttons and
// messages come with their subsystem, and until then it has no page. Main thread only.

#include "cameras/X_Camera.h"
#include "modes/Duskfall_GlobalInputHandler.h"
#include "modes/X_GraphicNovelMode.h"

#include "O_Exception.h"

#include <memory>

class X_SharedDB;

class Duskfall_GraphicNovelModeException : public O_Exception
{
};
// A save game's graphic-novel chunk of a version this game does not read.
class Duskfall_GraphicNovelModeException_Version final : public Duskfall_GraphicNovelModeException
{
};

class Duskfall_GraphicNovelMode final : public X_GraphicNovelMode, public Duskfall_GlobalInputHandler
{
public:
    static constexpr unsigned kStateChunk = 0;
    static constexpr unsigned kStateVersion = 1;
    static constexpr float kFadeTime = 0.5f; // seconds, until the mode's own settings are read

    // Everything is observed and outlives the mode; S_* messages go to modeSwitchID, the developer keys to
    // ownerID. Throws O_MemoryException_Allocation.
    Duskfall_GraphicNovelMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window,
                              X_SharedDB* sharedDB, const X_ObjectID* modeSwitchID, const X_ObjectID* ownerID);
    ~Duskfall_GraphicNovelMode() override;

    float getFadeInTime() override { return kFadeTime; }
    float getFadeOutTime() override { return kFadeTime; }
    void update(float frameTime) override;
    bool handleKey(int virtualKey, int character) override;
    // The page count, each page's name and state, and the current page's index; a page this game does not know
    // is skipped.
    void load(O_MemoryFile& file) override;
    void save(O_MemoryFile& file) override;

    // The camera the mode is seen and heard through.
    X_Camera* getCamera() const { return m_camera.get(); }

private:
    int m_currentPage = -1;
    std::unique_ptr<X_Camera> m_camera;
};
