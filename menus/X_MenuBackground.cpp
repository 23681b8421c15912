/*
 * Holds a picture's tiles in the scene between show and hide. m_built and m_tiles change together,
 * so repeating either call does nothing and the destructor can hide in any state. A shown
 * background needs its scene until it is hidden.
 */
#include "menus/X_MenuBackground.h"

#include "modes/X_SpriteDivider.h"

#include "P_Scene.h"

#include <utility>

namespace {
// A menu background is opaque, as large as the picture, and drawn at full resolution.
constexpr int kMenuBackgroundBlending = 0;
constexpr int kMenuBackgroundMaximumTiles = 2147483647;
constexpr int kMenuBackgroundMapKind = 1;
} // namespace

X_MenuBackground::X_MenuBackground(std::os imageFile, P_Scene* scene)
    : m_scene(scene), m_imageFile(std::move(imageFile))
{}

X_MenuBackground::~X_MenuBackground()
{
    hide();
}

void X_MenuBackground::show()
{
    if (m_built) {
        return;
    }
    auto tiles = std::make_unique<X_SpriteDivider>();
    tiles->load(m_imageFile, "", kMenuBackgroundBlending, kMenuBackgroundMaximumTiles, kMenuBackgroundMaximumTiles,
                kMenuBackgroundMapKind);
    tiles->addTo(m_scene);
    // Stored only after loading: if load throws, the background still counts as hidden.
    m_tiles = std::move(tiles);
    m_built = true;
}

void X_MenuBackground::hide()
{
    if (!m_built) {
        return;
    }
    m_tiles->remove();
    m_tiles.reset();
    m_built = false;
}
