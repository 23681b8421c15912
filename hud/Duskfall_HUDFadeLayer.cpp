/*
 * Blends three sources into the colour of one full-screen sprite: the mode's fade to black, a
 * single fade, and a pool of flashes. Messages start a fade or a flash, advance steps them with
 * the clock and returns ended flashes to the free list, and prepare then mixes the current colours
 * and shows or hides the sprite. Stepping leaves the sprite untouched, so prepare has to follow
 * advance for a change to be seen. Saving goes through a plain State value, which read builds in
 * full before apply replaces the live fade and flashes.
 */
#include "hud/Duskfall_HUDFadeLayer.h"

#include "hud/Duskfall_HUDModeException.h"
#include "messages/X_TimeUpdate.h"

#include "G_Image.h"
#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"
#include "P_Map.h"
#include "P_Material.h"
#include "P_Scene.h"
#include "P_Sprite.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr float kFadeLayerSmallestAlpha = 1.1754944e-38f;
// The 1 is the active flag and the 18 are the six times and three four-channel colours that
// Duskfall_HUDFadeUpdate::save writes, 73 bytes in all. A change to that layout has to be made
// here too, or read bounds its count wrongly.
constexpr unsigned kFadeChunkBytes = 1 + 18 * 4; // the smallest a flash's chunk can be, header aside

float clampFadeChannel(float value)
{
    return std::clamp(value, 0.0f, 255.0f);
}
} // namespace

Duskfall_HUDFadeLayer::Duskfall_HUDFadeLayer(P_Scene* scene)
{
    // One white pixel is enough: the material multiplies it by the sprite's colour, so setColor in
    // prepare decides the flat colour drawn.
    G_Image white(1, 1);
    std::memset(white.getPixels(), 255, white.getPixelBytes());
    m_map = std::make_unique<P_Map>(white, nullptr);
    m_map->setName("HUDFadeLayer");
    m_map->m_mapKind = 0;
    m_map->m_levelLimit = 1;
    m_map->validate();

    m_material = std::make_unique<P_Material>();
    m_material->init(1, 1);
    m_material->addTextureLayer(0, 0, P_Material::BLEND_VERTEX_ALPHA, P_Material::FILTER_DEFAULT,
                                P_Material::ADDRESS_WRAP);
    m_material->setTexture(0, m_map.get());
    m_material->addShadingLayer(P_Material::SHADING_DIFFUSE_MULTIPLY, true);
    m_material->setDiffuseSource(1);
    m_material->enableLighting(false);
    m_material->enableSpecular(false);
    m_material->enableFogging(false);
    m_material->setAlphaSource(1);
    m_material->validate();

    m_sprite = std::make_unique<P_Sprite>(m_material.get(), P_BitmapInterface::kScreenWidth,
                                          P_BitmapInterface::kScreenHeight, P_BitmapInterface::REFERENCE_TOP_LEFT);
    m_sprite->setPosition(0.0f, 0.0f);
    m_sprite->setDrawPriority(kDrawPriority);
    m_sprite->setColor(0.0f, 0.0f, 0.0f, 0.0f);
    m_sprite->addTo(scene);
    m_sprite->enable(false);
    // Both lists hold the prepared nodes wherever they are, so that the first flashes allocate nothing at all.
    m_activeFlashes.reserve(kPreparedFlashes);
    m_freeFlashes.reserve(kPreparedFlashes);
    for (int i = 0; i < kPreparedFlashes; ++i) {
        m_freeFlashes.push_back(std::make_unique<Duskfall_HUDFadeUpdate>());
        ++m_allocatedFlashes;
    }
}

// Defined here because the header only forward-declares the map, material and sprite, and
// unique_ptr needs complete types to delete them. Members are destroyed in reverse order, so the
// sprite goes before its material and the material before its map.
Duskfall_HUDFadeLayer::~Duskfall_HUDFadeLayer() = default;

// Allocates only when no node is free. The node may still hold an earlier flash, so the caller has
// to overwrite it at once. The reference survives growth of the active list, which holds pointers
// and not the nodes themselves.
Duskfall_HUDFadeUpdate& Duskfall_HUDFadeLayer::takeFlashNode()
{
    if (m_freeFlashes.empty()) {
        m_freeFlashes.push_back(std::make_unique<Duskfall_HUDFadeUpdate>());
        ++m_allocatedFlashes;
    }
    m_activeFlashes.push_back(std::move(m_freeFlashes.back()));
    m_freeFlashes.pop_back();
    return *m_activeFlashes.back();
}

void Duskfall_HUDFadeLayer::fadeToColor(unsigned fromColor, unsigned toColor, float time, const X_TimeUpdate&)
{
    // A fade's first step is one of no time, lag or not: it starts from its colour where it is shown.
    m_fade.fade(fromColor, toColor, time);
}

void Duskfall_HUDFadeLayer::flashToColor(unsigned color, float fadeIn, float hold, float fadeOut,
                                         const X_TimeUpdate& lag)
{
    takeFlashNode().flash(color, fadeIn, hold, fadeOut, lag);
}

void Duskfall_HUDFadeLayer::advance(const X_TimeUpdate& timeUpdate)
{
    if (m_fade.isActive()) {
        m_fade.step(timeUpdate);
        // A finished fade stays active while its end colour is visible, so a fade to opaque black
        // keeps the screen black; one that ends transparent is switched off.
        if (m_fade.isDone() && !(m_fade.getCurrent().a > kFadeLayerSmallestAlpha)) {
            m_fade.setActive(false);
        }
    }
    for (std::size_t i = 0; i < m_activeFlashes.size();) {
        Duskfall_HUDFadeUpdate& flash = *m_activeFlashes[i];
        flash.step(timeUpdate);
        if (flash.isDone()) {
            flash.setActive(false);
            m_freeFlashes.push_back(std::move(m_activeFlashes[i]));
            // Erasing moves the next flash into slot i, so i stays put. The remaining flashes keep
            // their order, which is also the order they are saved in.
            m_activeFlashes.erase(m_activeFlashes.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// Composes front to back: the mode's black, then the fade, then the flashes, where each layer gets
// only the coverage that the ones before it leave.
void Duskfall_HUDFadeLayer::prepare(float modeFade)
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float alpha = (1.0f - modeFade) * 255.0f;
    if (m_fade.isActive()) {
        const G_FColor& c = m_fade.getCurrent();
        // With modeFade 0.5, alpha is 127.5; an opaque white fade gets d = 255 * 0.5 = 127.5, so r
        // becomes 255 * 127.5 / 255 = 127.5 and alpha reaches 255.
        const float d = c.a * (1.0f - alpha / 255.0f);
        const float sum = alpha + d;
        if (sum > 0.0f) {
            r = r * alpha / sum + c.r * d / sum;
            g = g * alpha / sum + c.g * d / sum;
            b = b * alpha / sum + c.b * d / sum;
        }
        alpha += d;
    }
    float weights = 0.0f;
    for (const auto& flash : m_activeFlashes) {
        weights += flash->getCurrent().a;
    }
    if (weights > 0.0f) {
        G_FColor f(0.0f, 0.0f, 0.0f, 0.0f);
        for (const auto& flash : m_activeFlashes) {
            const G_FColor& c = flash->getCurrent();
            // Flashes are averaged by their alpha, so their order does not matter: red at alpha
            // 200 and blue at 100 give weights 300, f.r = 170 and f.b = 85.
            f.r += c.r * c.a / weights;
            f.g += c.g * c.a / weights;
            f.b += c.b * c.a / weights;
        }
        f = {clampFadeChannel(f.r), clampFadeChannel(f.g), clampFadeChannel(f.b), 0.0f};
        // Overlapping flashes can add up to more than 255, hence the clamp. Once alpha is 255, w
        // is 0 and the flashes do not show.
        const float w = (1.0f - alpha / 255.0f) * clampFadeChannel(weights);
        const float sum = alpha + w;
        if (sum > 0.0f) {
            r = r * alpha / sum + f.r * w / sum;
            g = g * alpha / sum + f.g * w / sum;
            b = b * alpha / sum + f.b * w / sum;
        }
        alpha += w;
    }
    alpha = clampFadeChannel(alpha);
    if (alpha > 0.0f) {
        m_sprite->setColor(clampFadeChannel(r), clampFadeChannel(g), clampFadeChannel(b), alpha);
        m_sprite->enable(true);
    } else {
        m_sprite->enable(false);
    }
}

void Duskfall_HUDFadeLayer::write(O_MemoryFile& file, const State& state)
{
    file.createChunk(kChunk, kVersion);
    state.fade.save(file);
    file << static_cast<int>(state.flashes.size());
    for (const Duskfall_HUDFadeUpdate& flash : state.flashes) {
        flash.save(file);
    }
    file.closeChunk();
}

Duskfall_HUDFadeLayer::State Duskfall_HUDFadeLayer::read(O_MemoryFile& file)
{
    const unsigned at = file.getPosition();
    const unsigned version =
        O_ChunkVersions::only(kVersion).open<Duskfall_HUDModeException_Version>(file, kChunk, "HUD fade layer chunk");
    try {
        State state;
        state.fade.load(file);
        int count = 0;
        file >> count;
        // Bounded by what the file can hold, so a broken count never asks for the memory it names.
        if (count < 0 || static_cast<unsigned>(count) > file.getBytesLeft() / kFadeChunkBytes) {
            O_Exception::raise<Duskfall_HUDModeException_Version>(
                "%s: HUD fade layer chunk at byte %u, version %u, counts %d flashes, more than its bytes hold",
                file.getFilename(), at, version, count);
        }
        // Flashes load into the local state, so an exception part way leaves the layer as it was.
        state.flashes.resize(static_cast<std::size_t>(count));
        for (Duskfall_HUDFadeUpdate& flash : state.flashes) {
            flash.load(file);
        }
        file.skipChunk();
        return state;
    } catch (O_MemoryFileException* e) {
        O_Exception::raiseWrapping<Duskfall_HUDModeException_Version>(
            *e, "%s: HUD fade layer chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at, version,
            e->getErrorMessage());
    }
}

Duskfall_HUDFadeLayer::State Duskfall_HUDFadeLayer::getState() const
{
    State state;
    state.fade = m_fade;
    for (const auto& flash : m_activeFlashes) {
        state.flashes.push_back(*flash);
    }
    return state;
}

void Duskfall_HUDFadeLayer::apply(const State& state)
{
    m_fade = state.fade;
    for (auto& flash : m_activeFlashes) {
        flash->setActive(false);
        m_freeFlashes.push_back(std::move(flash));
    }
    // The pointers were moved out above, so the list holds only nulls; it has to be emptied before
    // new nodes are appended, or advance would dereference them.
    m_activeFlashes.clear();
    m_sprite->enable(false);
    for (const Duskfall_HUDFadeUpdate& flash : state.flashes) {
        takeFlashNode() = flash;
    }
}
