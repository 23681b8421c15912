#pragma once

// The game's menu: the full-screen mode the game starts in and returns to with Escape. So far the mode the mode
// switch shows first and fades from and to, drawing nothing, whose keys reach the developer keys; the menu pages
// of menu/menu.txt, their lines and settings come with the menu framework. Main thread only.

#include "cameras/X_Camera.h"
#include "modes/Duskfall_GlobalInputHandler.h"
#include "modes/X_BasicModeBase.h"

#include "messages/X_ObjectID.h"

#include <memory>

class Duskfall_GameInfo;
class X_PictureViewer;
class Duskfall_SaveGameInterface;

class Duskfall_MenuMode final : public X_BasicModeBase, public Duskfall_GlobalInputHandler
{
public:
    static constexpr float kFadeTime = 0.5f; // seconds, until the menu's own settings are read

    // Everything is observed and outlives the menu; S_* messages go to modeSwitchID, the developer keys to
    // ownerID. Throws O_MemoryException_Allocation.
    Duskfall_MenuMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window,
                      const X_ObjectID* modeSwitchID, const X_ObjectID* ownerID, Duskfall_SaveGameInterface* saveGames,
                      Duskfall_GameInfo* gameInfo, bool developer);
    ~Duskfall_MenuMode() override;

    float getFadeInTime() override { return kFadeTime; }
    float getFadeOutTime() override { return kFadeTime; }
    void update(float frameTime) override;
    bool handleKey(int virtualKey, int character) override;
    void onNextModeFade(float t) override;
    void onActivated(bool previousWasBackgroundMode) override;
    // Until the menu has pages, it shows its background picture.
    void render() override;

    const X_ObjectID* getObjectID() const { return &m_objectID; }

    // The camera the mode is seen and heard through.
    X_Camera* getCamera() const { return m_camera.get(); }

private:
    X_ObjectID m_objectID;
    std::unique_ptr<X_Camera> m_camera;
    std::unique_ptr<X_PictureViewer> m_background;
    bool m_backgroundTried = false;
};
