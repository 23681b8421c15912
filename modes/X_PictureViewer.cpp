/*
 * Builds a private scene and camera around the tiles at each load and takes them down in release,
 * with m_built guarding against a second teardown.
 */
#include "modes/X_PictureViewer.h"

#include "P_Camera.h"
#include "P_Scene.h"

X_PictureViewer::X_PictureViewer(const std::os& imageFile, std::os alphaFile, int mapKind, int blendingMode)
{
    load(imageFile, std::move(alphaFile), mapKind, blendingMode);
}

X_PictureViewer::~X_PictureViewer()
{
    release();
}

void X_PictureViewer::load(const std::os& imageFile, std::os alphaFile, int mapKind, int blendingMode)
{
    release();
    // The largest int as both limits leaves the grid uncut. If this throws, m_built is still false
    // and there is no scene, so render draws nothing.
    X_SpriteDivider::load(imageFile, alphaFile, blendingMode, 0x7fffffff, 0x7fffffff, mapKind);
    m_scene = std::make_unique<P_Scene>();
    m_camera = std::make_unique<P_Camera>();
    m_camera->addTo(m_scene.get());
    addTo(m_scene.get());
    m_built = true;
}

void X_PictureViewer::release()
{
    if (!m_built) {
        return;
    }
    // Divider and camera leave the scene while it still exists; the tiles themselves stay loaded.
    remove();
    m_camera->remove();
    m_scene.reset();
    m_camera.reset();
    m_built = false;
}

void X_PictureViewer::render()
{
    if (m_scene) {
        m_scene->render(m_camera.get());
    }
}
