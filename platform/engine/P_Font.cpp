/*
 * Turns a picture of 16 x 16 character cells into a drawable font. Both constructors go through
 * build, which loads the images, measures each glyph from its covered pixels, and then hands the
 * picture to a map and sets up a material that draws with it. Measuring comes first because the
 * map takes the pixels. Afterwards measure needs only the glyph table and the cell height. A
 * failure in build leaves by exception, so no half-built font exists.
 */
#include "P_Font.h"

#include "P_DriverException.h"
#include "P_Map.h"
#include "P_Material.h"

#include "G_Image.h"
#include "O_String.h"

#include <algorithm>
#include <string>
#include <utility>

P_Font::P_Font(const char* imageFile)
{
    build(imageFile, nullptr);
}

P_Font::P_Font(const char* imageFile, const char* alphaFile)
{
    // An empty alpha file name counts as none.
    build(imageFile, alphaFile && *alphaFile ? alphaFile : nullptr);
}

// Defined here because unique_ptr needs the complete P_Map and P_Material to delete them, and the
// header only declares them.
P_Font::~P_Font() = default;

void P_Font::build(const char* imageFile, const char* alphaFile)
{
    const std::os name = o_printable(imageFile ? imageFile : "");
    G_Image colour(imageFile);
    std::unique_ptr<G_Image> alpha;
    if (alphaFile) {
        alpha = std::make_unique<G_Image>(alphaFile);
        if (alpha->getWidth() != colour.getWidth() || alpha->getHeight() != colour.getHeight()) {
            O_Exception::raise<P_DriverException_Failed>(
                "%s: the alpha image %s is %dx%d, the font image %dx%d", name.c_str(), o_printable(alphaFile).c_str(),
                alpha->getWidth(), alpha->getHeight(), colour.getWidth(), colour.getHeight());
        }
    }
    const int width = colour.getWidth(), height = colour.getHeight();
    // Below 16 pixels a side the division would give cells of size 0. Remainders are dropped: a
    // width of 260 gives cells of 16, and the last 4 columns go unused.
    if (width < 16 || height < 16) {
        O_Exception::raise<P_DriverException_Failed>("%s: a font image holds 16 x 16 cells, the image is only %dx%d",
                                                     name.c_str(), width, height);
    }
    m_cellWidth = width / 16;
    m_cellHeight = height / 16;
    // Coverage: the alpha image's grey, else the picture's own alpha, else (an opaque picture) its brightness.
    bool hasAlpha = false;
    // Pixels are four bytes with alpha last, hence the start at 3; one value other than 255 is
    // enough to stop.
    for (std::size_t i = 3; i < colour.getPixelBytes() && !hasAlpha; i += 4) {
        hasAlpha = colour.getPixels()[i] != 255;
    }
    auto coverage = [&](int x, int y) -> int {
        if (alpha) {
            return alpha->getPixel(x, y)[0];
        }
        const unsigned char* p = colour.getPixel(x, y);
        // The brightest channel decides, so in an opaque picture only pure black is empty.
        return hasAlpha ? p[3] : std::max({p[0], p[1], p[2]});
    };

    for (int c = 0; c < 256; ++c) {
        const int cellX = (c % 16) * m_cellWidth, cellY = (c / 16) * m_cellHeight;
        int left = -1, right = -1;
        for (int x = 0; x < m_cellWidth; ++x) {
            for (int y = 0; y < m_cellHeight; ++y) {
                // One covered pixel settles a column. The first such column fixes left, and the
                // latest one moves right.
                if (coverage(cellX + x, cellY + y) > 0) {
                    left = left < 0 ? x : left;
                    right = x;
                    break;
                }
            }
        }
        Glyph& g = m_glyphs[c];
        if (left >= 0) {
            g.present = true;
            g.width = right - left + 1;
            // One texel of space follows each glyph. In a 256 x 256 image 'A' (65) has its cell at
            // 16, 64; if columns 3 to 9 are covered, width is 7, advance 8, u0 19/256 and u1
            // 26/256. The + 1 in u1 takes in the whole last column.
            g.advance = g.width + 1;
            g.u0 = float(cellX + left) / float(width);
            g.u1 = float(cellX + right + 1) / float(width);
            g.v0 = float(cellY) / float(height);
            g.v1 = float(cellY + m_cellHeight) / float(height);
        } else if (c == ' ' || c == 0xA0) {
            g.present = true; // blank, but printable
            // A third of a cell, at least 1 texel: 5 for a 16 texel cell. Other empty cells keep
            // present false and advance 0, so they add no width.
            g.advance = std::max(m_cellWidth / 3, 1);
        }
    }

    // Last to read the picture: the map takes its pixels over.
    m_map = std::make_unique<P_Map>(std::move(colour), alpha.get());
    m_map->setName((std::string("Font: ") + name).c_str());
    m_map->m_mapKind = 3; // a 2D picture: never scaled by the detail settings
    m_map->m_levelLimit = 1;

    m_material = std::make_unique<P_Material>();
    m_material->init(1, 1);
    m_material->addTextureLayer(0, 0, P_MaterialDefinitions::BLEND_VERTEX_TEXTURE_ALPHA,
                                P_MaterialDefinitions::FILTER_LINEAR_NONE, P_MaterialDefinitions::ADDRESS_CLAMP);
    m_material->addShadingLayer(P_MaterialDefinitions::SHADING_DIFFUSE_MULTIPLY, true);
    // The material gets a raw pointer; m_material is declared after m_map and so is destroyed
    // before it.
    m_material->setTexture(0, m_map.get());
    m_material->setAlphaSource(1);
    m_material->setDiffuseSource(1);
    m_material->enableLighting(false);
    m_material->enableFogging(false);
    m_material->setDepthBufferMode(0);
    m_material->setBackfaceCullingMode(0);
}

M_Vector2Template<float> P_Font::measure(const char* text) const
{
    // Null and empty text both measure 0 wide and one line high; a trailing '\n' adds a line.
    int lines = 1, width = 0, widest = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\n') {
            ++lines;
            widest = std::max(widest, width);
            width = 0;
        } else {
            // Plain char may be signed, so without the cast codes above 127 could index before the
            // table.
            width += m_glyphs[static_cast<unsigned char>(*p)].advance;
        }
    }
    // The last line has no '\n' to record its width.
    widest = std::max(widest, width);
    return {float(widest), float(lines * m_cellHeight)};
}
