// How the texture combiner lays a group's images out on pages: one blend mode at a time, widest images first,
// in shelves (rows of cells) on a page that starts at the first cell's size and doubles a side while that leaves
// little of it empty.

#include "effects/PS_TextureCombiner.h"

#include "kf2/KF_MaterialCopy.h"

#include "G_Image.h"
#include "O_String.h"
#include "P_Map.h"
#include "P_Material.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {
// The colour image gives the size for both images of an entry: a width of 100 makes a cell of 104.
// This works only while packing, since pack clears the image pointer at its end.
int cellWidth(const PS_CombinedTexture& entry)
{
    return PS_TextureCombiner::cellSide(entry.colour->getWidth());
}

int cellHeight(const PS_CombinedTexture& entry)
{
    return PS_TextureCombiner::cellSide(entry.colour->getHeight());
}

// Padded sizes are compared, so images of 97 by 64 and 104 by 64 count as the same cell.
bool sameCell(const PS_CombinedTexture& a, const PS_CombinedTexture& b)
{
    return cellWidth(a) == cellWidth(b) && cellHeight(a) == cellHeight(b);
}

// Growth may leave at most this much of the grown page unused, counted in quarter pixels.
constexpr long long kGrowthWasteLimit = 65536;
} // namespace

// Each blend mode goes through three steps: packList assigns pages and pixel positions, the next
// loop copies the pixels and converts the positions, and buildPage turns the filled pages into
// maps.
void PS_TextureCombiner::pack(PS_TextureGroup& group)
{
    const PageSize maximum = maximumPageSize();
    std::vector<PS_CombinedTexture*> lists[3];
    for (auto& [key, entry] : group.entries) {
        // The blend mode is the array index here, so it has to be 0, 1 or 2.
        lists[entry->blendMode].push_back(entry.get());
    }
    // The additive images first, then the alpha-blended ones, then the multiplicative ones.
    for (const int mode : {1, 0, 2}) {
        std::vector<PS_CombinedTexture*>& list = lists[mode];
        // Images of equal size keep the map's order by name, so the same images under the same
        // page limits get the same layout.
        std::stable_sort(list.begin(), list.end(), [](const PS_CombinedTexture* a, const PS_CombinedTexture* b) {
            if (a->colour->getWidth() != b->colour->getWidth()) {
                return a->colour->getWidth() > b->colour->getWidth();
            }
            return a->colour->getHeight() > b->colour->getHeight();
        });
        std::vector<PS_TexturePage*> pages;
        packList(list, maximum, maximum.squareOnly, pages);
        for (PS_CombinedTexture* entry : list) {
            PS_TexturePage& page = *entry->page;
            // placeShelf left whole pixel positions in these floats. A 100 by 50 image at x 128, y
            // 0 on a 256 by 128 page becomes left 0.5, top 0, width 0.390625 and height 0.390625.
            // The size is the image's, not that of its 104 by 56 cell, so the padding stays
            // outside the rectangle.
            const int x = static_cast<int>(std::lround(entry->left));
            const int y = static_cast<int>(std::lround(entry->top));
            entry->left = static_cast<float>(x) / static_cast<float>(page.width);
            entry->top = static_cast<float>(y) / static_cast<float>(page.height);
            entry->width = static_cast<float>(entry->colour->getWidth()) / static_cast<float>(page.width);
            entry->height = static_cast<float>(entry->colour->getHeight()) / static_cast<float>(page.height);
            page.colour->copy(*entry->colour, x, y);
            if (entry->alpha && page.alpha) {
                page.alpha->copy(*entry->alpha, x, y);
            }
            // The cached images stay in the cache; the page holds its own copy now.
            entry->colour = nullptr;
            entry->alpha = nullptr;
        }
        // Has to wait until the whole list is copied, because buildPage frees the page's pixels.
        for (PS_TexturePage* page : pages) {
            buildPage(*page);
        }
    }
}

void PS_TextureCombiner::packList(std::vector<PS_CombinedTexture*>& list, const PageSize& maximum, bool squareOnly,
                                  std::vector<PS_TexturePage*>& pages)
{
    // The cell area still to be placed. placeShelf lowers it as it goes, and the growth test below
    // reads it.
    long long remaining = 0;
    for (const PS_CombinedTexture* entry : list) {
        remaining += static_cast<long long>(cellWidth(*entry)) * cellHeight(*entry);
    }
    std::size_t next = 0;
    // Each pass opens a page exactly as large as the next cell, so at least that cell is placed
    // and the loop comes to an end.
    while (next < list.size()) {
        m_pages.push_back(std::make_unique<PS_TexturePage>());
        PS_TexturePage& page = *m_pages.back();
        pages.push_back(&page);
        page.blendMode = list[next]->blendMode;
        page.width = cellWidth(*list[next]);
        page.height = cellHeight(*list[next]);
        long long area = static_cast<long long>(page.width) * page.height;
        bool growWidth = true;
        placeShelf(list, next, page.width, page.height, 0, 0, page, remaining);
        while (next < list.size()) {
            // Doubling both sides makes the page four times as large and so adds three times its
            // area; doubling one side adds its area once.
            const long long added = squareOnly ? 3 * area : area;
            const bool fits =
                squareOnly || growWidth ? 2 * page.width <= maximum.width : 2 * page.height <= maximum.height;
            // A 128 by 128 page with 4096 pixels left to place would waste 16384 - 4096 = 12288,
            // times 4 is 49152, so it may grow. A 256 by 128 page with 8192 left would waste
            // 24576, times 4 is 98304, so it is closed and the rest start a new page.
            if ((added - remaining) * 4 >= kGrowthWasteLimit || !fits) {
                break;
            }
            const int w = page.width;
            const int h = page.height;
            if (squareOnly) {
                page.width = 2 * w;
                page.height = 2 * h;
                // The new space is filled in two parts: the block to the right of the old page,
                // then the strip below both.
                placeShelf(list, next, w, h, w, 0, page, remaining);
                if (next < list.size()) {
                    placeShelf(list, next, 2 * w, h, 0, h, page, remaining);
                }
                area *= 4;
            } else if (growWidth) {
                page.width = 2 * w;
                placeShelf(list, next, w, h, w, 0, page, remaining);
                // The sides take turns: 64 by 64 grows to 128 by 64, then to 128 by 128.
                growWidth = false;
                area *= 2;
            } else {
                page.height = 2 * h;
                placeShelf(list, next, w, h, 0, h, page, remaining);
                growWidth = true;
                area *= 2;
            }
        }
        // Pixels are allocated only now, when the page has its final size.
        page.colour = std::make_unique<G_Image>(page.width, page.height);
        if (page.blendMode == 0) {
            page.alpha = std::make_unique<G_Image>(page.width, page.height);
        }
    }
}

void PS_TextureCombiner::placeShelf(std::vector<PS_CombinedTexture*>& list, std::size_t& next, int regionWidth,
                                    int regionHeight, int x0, int y0, PS_TexturePage& page, long long& remaining)
{
    if (next >= list.size()) {
        return;
    }
    int rowY = 0;
    int nextRowY = cellHeight(*list[next]);
    int x = 0;
    while (next < list.size()) {
        PS_CombinedTexture& entry = *list[next];
        const int w = cellWidth(entry);
        const int h = cellHeight(entry);
        int at = 0;
        if (x + w > regionWidth) {
            if (nextRowY + h > regionHeight) {
                return;
            }
            rowY = nextRowY;
            at = 0;
            x = w;
            nextRowY += h;
        } else {
            if (rowY + h > regionHeight) {
                return;
            }
            at = x;
            x += w;
        }
        entry.page = &page;
        page.referenceCount += entry.referenceCount;
        entry.left = static_cast<float>(x0 + at);
        entry.top = static_cast<float>(y0 + rowY);
        remaining -= static_cast<long long>(w) * h;
        // The index is shared with the inner calls, so each cell is placed once and the outer call
        // carries on where the inner one stopped.
        ++next;
        if (next < list.size() && !sameCell(*list[next], entry) && x < regionWidth) {
            // The rest of the row, as high as the cell just placed, takes the following smaller cells.
            placeShelf(list, next, regionWidth - x, h, x0 + x, y0 + rowY, page, remaining);
            // Marking the row as full sends the next cell to a new row instead of on top of what
            // the inner call placed.
            x = regionWidth;
        }
    }
}

void PS_TextureCombiner::buildPage(PS_TexturePage& page)
{
    page.material = newMaterialCopy(*m_templates[page.blendMode]);
    page.map = std::make_unique<P_Map>(*page.colour, page.blendMode == 0 ? page.alpha.get() : nullptr);
    if (isSavingPages()) {
        // Counting starts at 1 and runs on across groups: PSCombination01, PSCombination02, and
        // from 100 on simply three digits.
        ++m_pageCounter;
        char number[16];
        std::snprintf(number, sizeof number, "%02d", m_pageCounter);
        const std::os name = getOutputDirectory() + "PSCombination" + number;
        page.colour->save((name + ".tga").c_str());
        if (page.blendMode == 0) {
            page.alpha->save((name + "Alpha.tga").c_str());
        }
    }
    const std::os size = std::to_string(page.width) + "x" + std::to_string(page.height);
    page.map->setName(("PSys: " + m_currentFile + (page.blendMode == 0 ? " alpha " : " rgb ") + size).c_str());
    page.map->validate();
    page.material->setTexture(0, page.map.get());
    // The pixel copies are kept until the map has been validated; after that the page needs only
    // its map and materials.
    page.colour.reset();
    page.alpha.reset();
    page.valid = true;
}
