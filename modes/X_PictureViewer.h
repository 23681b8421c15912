#pragma once

// A divided picture with a scene and a camera of its own, so that it can be rendered by itself: the loading
// screen draws with one, adding its progress bars to the viewer's scene.

#include "modes/X_SpriteDivider.h"

#include <memory>

class P_Camera;
class P_Scene;

class X_PictureViewer : public X_SpriteDivider
{
public:
    // Throws what load throws.
    X_PictureViewer(const std::os& imageFile, std::os alphaFile, int mapKind, int blendingMode);
    ~X_PictureViewer() override;

    void load(const std::os& imageFile, std::os alphaFile, int mapKind, int blendingMode);
    void release();
    // Renders the scene through the viewer's camera; the caller brackets it with the driver's scene calls.
    void render();
    P_Scene* getScene() const { return m_scene.get(); }
    P_Camera* getCamera() const { return m_camera.get(); }

private:
    bool m_built = false;
    std::unique_ptr<P_Camera> m_camera;
    std::unique_ptr<P_Scene> m_scene;
};
