#pragma once

// A picture of any size cut into 256 x 256 texture tiles, each drawn by its own engine sprite, so that menu
// backgrounds and loading pictures show at their own resolution. Each tile holds 254 x 254 pixels and a
// one-texel border repeating its edge. A program-wide switch divides pictures at half resolution for low
// texture detail; it takes effect at the next load. Added to a scene like any engine object.

#include "modes/SpriteMaterialCache.h"

#include "P_VirtualObject.h"

#include "O_String.h"

#include <memory>
#include <vector>

class G_Image;
class P_Map;
class P_Material;
class P_Sprite;

class X_SpriteDivider : public P_VirtualObject
{
public:
    static constexpr int kTileSize = 256;
    static constexpr int kTilePixels = 254;

    X_SpriteDivider();
    ~X_SpriteDivider() override;
    X_SpriteDivider(const X_SpriteDivider&) = delete;
    X_SpriteDivider& operator=(const X_SpriteDivider&) = delete;

    // Replaces the tiles. An empty alpha name means no alpha; a map kind of -1 means 4. Throws the graphics
    // library's exceptions for unreadable files, X_SpriteException_AlphaSize naming both files, and the
    // engine's for maps and materials; the divider is then empty.
    void load(const std::os& imageFile, const std::os& alphaFile, int blendingMode, int maximumColumns, int maximumRows,
              int mapKind);
    void release();

    static void setHalfResolution(bool half);
    static bool isHalfResolution();

    bool isLoaded() const { return m_loaded; }
    int getColumns() const { return m_columns; }
    int getRows() const { return m_rows; }
    // The tile at (column, row); null outside the grid.
    P_Map* getTileMap(int column, int row) const;
    P_Sprite* getTileSprite(int column, int row) const;

private:
    void divide(const std::os& imageFile, const G_Image& image, const G_Image* alpha, int blendingMode, int mapKind);

    bool m_loaded = false;
    int m_columns = 0;
    int m_rows = 0;
    std::vector<std::unique_ptr<P_Map>> m_maps;
    std::vector<std::unique_ptr<P_Material>> m_materials;
    SpriteMaterialCache::Registration m_registration;
    std::vector<std::unique_ptr<P_Sprite>> m_sprites;
};
