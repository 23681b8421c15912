/*
 * Cuts a picture into tiles and keeps a map, a material and a sprite for each, at the same index
 * of three parallel vectors. load reads the images, checks the alpha size and fixes the grid;
 * divide then fills a scratch image per tile through fillTile and builds the three objects from
 * it. release undoes this and also serves as the cleanup when a load fails. The half-resolution
 * flag is shared by all dividers, and divide reads it once, so one picture never mixes both
 * resolutions.
 */
#include "modes/X_SpriteDivider.h"

#include "modes/X_SpriteException.h"

#include "G_Image.h"
#include "O_File.h"
#include "O_String.h"
#include "P_Map.h"
#include "P_Material.h"
#include "P_Sprite.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
bool sm_halfResolution = false;

// The tile's block of the source into texels 1 to w and 1 to h of the scratch image, then the one-texel border
// that repeats the edge rows and columns.
void fillTile(G_Image& scratch, const G_Image& source, int column, int row, int w, int h, bool half)
{
    // Only a tile cut short by the picture's edge has texels that nothing below writes.
    if (w < X_SpriteDivider::kTilePixels || h < X_SpriteDivider::kTilePixels) {
        std::memset(scratch.getPixels(), 0, scratch.getPixelBytes());
    }
    // At half resolution a tile covers 508 source pixels each way, so column 1 starts at source
    // pixel 508, not 254.
    const int step = half ? 2 : 1;
    const int left = column * X_SpriteDivider::kTilePixels * step;
    const int top = row * X_SpriteDivider::kTilePixels * step;
    for (int y = 0; y < h; ++y) {
        unsigned char* texel = scratch.getPixel(1, y + 1);
        if (!half) {
            if (w > 0) {
                std::memcpy(texel, source.getPixel(left, top + y), static_cast<std::size_t>(w) * 4);
            }
            continue;
        }
        const unsigned char* upper = source.getPixel(left, top + 2 * y);
        const unsigned char* lower = source.getPixel(left, top + 2 * y + 1);
        for (int x = 0; x < w; ++x, texel += 4, upper += 8, lower += 8) {
            for (int i = 0; i < 3; ++i) {
                // Averages a 2 x 2 block of four-byte pixels per channel, rounding down: 10, 11,
                // 12 and 12 give 45 / 4 = 11. An odd last row or column of the source is left out,
                // because the caller halves the size with integer division.
                texel[i] = static_cast<unsigned char>((upper[i] + upper[i + 4] + lower[i] + lower[i + 4]) / 4);
            }
            // The fourth byte is cleared here, whereas the full-resolution path copies it along.
            texel[3] = 0;
        }
    }
    const int last = X_SpriteDivider::kTilePixels;
    std::memcpy(scratch.getPixel(0, 0), scratch.getPixel(0, 1), X_SpriteDivider::kTileSize * 4);
    std::memcpy(scratch.getPixel(0, last + 1), scratch.getPixel(0, last), X_SpriteDivider::kTileSize * 4);
    // Runs over all 256 rows, including the two border rows just copied, so the corners are filled
    // as well.
    for (int y = 0; y < X_SpriteDivider::kTileSize; ++y) {
        std::memcpy(scratch.getPixel(0, y), scratch.getPixel(1, y), 4);
        std::memcpy(scratch.getPixel(last + 1, y), scratch.getPixel(last, y), 4);
    }
}
} // namespace

X_SpriteDivider::X_SpriteDivider() = default;

X_SpriteDivider::~X_SpriteDivider()
{
    release();
}

void X_SpriteDivider::setHalfResolution(bool half)
{
    sm_halfResolution = half;
}

bool X_SpriteDivider::isHalfResolution()
{
    return sm_halfResolution;
}

void X_SpriteDivider::load(const std::os& imageFile, const std::os& alphaFile, int blendingMode, int maximumColumns,
                           int maximumRows, int mapKind)
{
    release();
    m_loaded = true;
    try {
        const G_Image image(imageFile.c_str());
        std::unique_ptr<G_Image> alpha;
        if (!alphaFile.empty()) {
            alpha = std::make_unique<G_Image>(alphaFile.c_str());
            // Both images are cut with the same block positions and sizes, so they must match
            // pixel for pixel.
            if (alpha->getWidth() != image.getWidth() || alpha->getHeight() != image.getHeight()) {
                O_Exception::raise<X_SpriteException_AlphaSize>(
                    "%s: alpha image %s is %ix%i, the picture is %ix%i", o_printable(imageFile).c_str(),
                    o_printable(alphaFile).c_str(), alpha->getWidth(), alpha->getHeight(), image.getWidth(),
                    image.getHeight());
            }
        }
        // Rounds up, so a partly filled tile still counts: 640 x 480 pixels give 893 / 254 = 3
        // columns and 733 / 254 = 2 rows. A lower maximum drops tiles at the right or bottom.
        m_columns = std::min((image.getWidth() + kTilePixels - 1) / kTilePixels, maximumColumns);
        m_rows = std::min((image.getHeight() + kTilePixels - 1) / kTilePixels, maximumRows);
        divide(imageFile, image, alpha.get(), blendingMode, mapKind == -1 ? 4 : mapKind);
    } catch (O_Exception*) {
        // Removes the tiles built before the failure and resets m_loaded, which was set ahead of
        // the work.
        release();
        throw;
    }
}

void X_SpriteDivider::divide(const std::os& imageFile, const G_Image& image, const G_Image* alpha, int blendingMode,
                             int mapKind)
{
    const bool half = sm_halfResolution;
    // Each colour tile becomes its map's picture; the alpha tile is only merged into it, so one serves them all.
    G_Image alphaTile(kTileSize, kTileSize);
    const std::size_t count = static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows);
    // Sized before the loop, so a throw midway leaves null entries, which release skips.
    m_maps.resize(count);
    m_materials.resize(count);
    m_sprites.resize(count);
    const std::os fullPath = File.getFullPathName(imageFile.c_str());
    // Half-resolution tiles are drawn at 508 units, so the picture keeps its size on screen.
    const float spriteSize = half ? 2.0f * kTilePixels : static_cast<float>(kTilePixels);
    // The grid comes from the picture's own size; at half resolution the tiles past the halved size stay empty.
    int remainingHeight = half ? image.getHeight() / 2 : image.getHeight();
    for (int row = 0; row < m_rows; ++row) {
        const int h = std::clamp(remainingHeight, 0, kTilePixels);
        int remainingWidth = half ? image.getWidth() / 2 : image.getWidth();
        for (int column = 0; column < m_columns; ++column) {
            // A width of 640 gives 254, 254 and 132 texels; at half resolution, 320 gives 254, 66
            // and 0.
            const int w = std::clamp(remainingWidth, 0, kTilePixels);
            const std::size_t index = static_cast<std::size_t>(column + row * m_columns);
            G_Image colourTile(kTileSize, kTileSize);
            fillTile(colourTile, image, column, row, w, h, half);
            if (alpha) {
                fillTile(alphaTile, *alpha, column, row, w, h, half);
            }
            auto map = std::make_unique<P_Map>(std::move(colourTile), alpha ? &alphaTile : nullptr);
            map->m_alpha = alpha != nullptr;
            map->m_levelLimit = 1;
            map->m_mapKind = mapKind;
            map->validate();
            map->setName(alpha ? O_STR("SD: %s [%i,%i] w/alpha", fullPath.c_str(), column, row)
                               : O_STR("SD: %s [%i,%i]", fullPath.c_str(), column, row));
            std::unique_ptr<P_Material> material = SpriteMaterialCache::getMaterial(blendingMode);
            material->setTexture(0, map.get());
            auto sprite = std::make_unique<P_Sprite>(nullptr, 0.0f, 0.0f, P_Sprite::REFERENCE_TOP_LEFT);
            sprite->setMaterial(material.get());
            // A tile cut short gets the full size too; its unused part shows the cleared texels.
            sprite->setSize(spriteSize, spriteSize);
            sprite->setPosition(column * spriteSize, row * spriteSize);
            // From 1/256 to 255/256 the sprite spans just the 254 inner texels. Filtering at its
            // edge then blends with the border, which repeats the neighbouring texel, and not with
            // the opposite side of the tile.
            const float first = 1.0f / kTileSize;
            const float last = 255.0f / kTileSize;
            sprite->setTextureCoordinates(first, first, last, last);
            sprite->addTo(this);
            // The engine objects were given bare pointers; moving the owners into the vectors
            // leaves the objects where they are.
            m_maps[index] = std::move(map);
            m_materials[index] = std::move(material);
            m_sprites[index] = std::move(sprite);
            remainingWidth -= w;
        }
        remainingHeight -= h;
    }
}

// Sprites leave their parent and go first, then the materials they point to, then the maps those
// use. Works on an empty divider, as load calls it before anything is built.
void X_SpriteDivider::release()
{
    for (std::unique_ptr<P_Sprite>& sprite : m_sprites) {
        if (sprite) {
            sprite->remove();
        }
    }
    m_sprites.clear();
    m_materials.clear();
    m_maps.clear();
    m_loaded = false;
    m_columns = 0;
    m_rows = 0;
}

// Tiles are stored row by row: in a grid of 3 columns, column 1 of row 2 is index 7. After release
// both counts are 0, so any position yields null.
P_Map* X_SpriteDivider::getTileMap(int column, int row) const
{
    if (column < 0 || row < 0 || column >= m_columns || row >= m_rows) {
        return nullptr;
    }
    return m_maps[static_cast<std::size_t>(column + row * m_columns)].get();
}

P_Sprite* X_SpriteDivider::getTileSprite(int column, int row) const
{
    if (column < 0 || row < 0 || column >= m_columns || row >= m_rows) {
        return nullptr;
    }
    return m_sprites[static_cast<std::size_t>(column + row * m_columns)].get();
}
