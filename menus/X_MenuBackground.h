#pragma once

// A page's background picture, cut into tiles only while it is shown, so that pages not on screen hold no
// textures.

#include "O_String.h"

#include <memory>

class P_Scene;
class X_SpriteDivider;

class X_MenuBackground
{
public:
    // The scene is observed; nothing is loaded yet.
    X_MenuBackground(std::os imageFile, P_Scene* scene);
    ~X_MenuBackground();
    X_MenuBackground(const X_MenuBackground&) = delete;
    X_MenuBackground& operator=(const X_MenuBackground&) = delete;

    // Loads the tiles into the scene when they are not there. Throws what X_SpriteDivider::load throws.
    void show();
    void hide();
    bool isShown() const { return m_built; }
    const std::os& getImageFile() const { return m_imageFile; }
    const X_SpriteDivider* getTiles() const { return m_tiles.get(); }

private:
    bool m_built = false;
    P_Scene* m_scene;
    std::unique_ptr<X_SpriteDivider> m_tiles;
    std::os m_imageFile;
};
