/*
 * Packs square decal bitmaps and their alpha bitmaps into shared texture pages by filling a
 * quadtree from small tiles to large. pack() checks the bitmaps in key order and hands them to
 * insert(), which offsets a tile within the pending tile one class larger; addChild() passes that
 * one on once it has four children, and a finished 256-pixel tile goes to makePage(). The pending
 * tiles carry the state between bitmaps, so close() must follow the last one to push part-filled
 * tiles out. The set's entries learn their places while a page is drawn.
 */
#include "effects/X_DecalMap.h"

#include "effects/X_DecalInterface.h"

#include "G_Image.h"
#include "O_Exception.h"
#include "O_File.h"
#include "O_String.h"
#include "P_Map.h"

#include <cstdio>
#include <filesystem>

namespace {
constexpr int kTopClass = 4;

// Lays the tile's bitmaps into the two pages at their absolute places; their entries learn page and rectangle.
void decalMapDraw(X_DecalMapNode& node, G_Image& colour, G_Image& alpha, int page, int& drawn)
{
    if (node.isLeaf()) {
        const int x = static_cast<int>(node.x);
        const int y = static_cast<int>(node.y);
        colour.copy(*node.image, x, y);
        alpha.copy(*node.alpha, x, y);
        const float width = static_cast<float>(colour.getWidth());
        const float height = static_cast<float>(colour.getHeight());
        node.entry->page = page;
        // A 64-pixel bitmap at x 128 of a 256-pixel page gets originU 0.5 and sizeU 0.25. The
        // divisor is the trimmed page, not the 256-pixel tile.
        node.entry->originU = node.x / width;
        node.entry->originV = node.y / height;
        node.entry->sizeU = static_cast<float>(node.image->getWidth()) / width;
        node.entry->sizeV = static_cast<float>(node.image->getHeight()) / height;
        ++drawn;
        return;
    }
    for (std::unique_ptr<X_DecalMapNode>& child : node.children) {
        if (child) {
            // The parent is already absolute here, so the sum makes the child absolute too. It is
            // stored in the node, so a second drawing of the same tree would shift its tiles
            // again.
            child->x += node.x;
            child->y += node.y;
            decalMapDraw(*child, colour, alpha, page, drawn);
        }
    }
}

// The class of an edge of 16 to 256 pixels that is a power of two: 0 for 16 up to 4 for 256.
int decalMapSizeClass(int edge)
{
    int sizeClass = 0;
    // An edge of 64 passes 16 and 32 and stops at class 2.
    while ((X_DecalMapPacker::kSmallest << sizeClass) < edge) {
        ++sizeClass;
    }
    return sizeClass;
}
} // namespace

X_DecalMapNode::X_DecalMapNode(int edge) : size(edge)
{}

// The width is read before the image is moved from, because members are initialised in their
// declared order and size stands before image.
X_DecalMapNode::X_DecalMapNode(std::unique_ptr<G_Image> colour, std::unique_ptr<G_Image> alphaImage,
                               X_DecalMapEntry* owner)
    : size(colour->getWidth()), image(std::move(colour)), alpha(std::move(alphaImage)), entry(owner)
{}

// Defined here, where G_Image is complete; the header only declares it, and the node's unique_ptrs
// need the full type to delete it.
X_DecalMapNode::~X_DecalMapNode() = default;

X_DecalMapPacker::X_DecalMapPacker(std::vector<std::unique_ptr<P_Map>>& pages, bool saveCombinationMaps)
    : m_pages(pages), m_saveCombinationMaps(saveCombinationMaps)
{
    for (int k = 0; k <= kTopClass; ++k) {
        m_pending[static_cast<std::size_t>(k)] = std::make_unique<X_DecalMapNode>(kSmallest << k);
    }
}

X_DecalMapPacker::~X_DecalMapPacker() = default;

void X_DecalMapPacker::enter(X_DecalMapSet& set, const std::os& filename, const std::os& alphaFilename)
{
    const auto [at, added] = set.try_emplace(filename);
    if (added) {
        at->second.alphaFilename = alphaFilename;
    } else if (at->second.alphaFilename != alphaFilename) {
        O_Exception::raise<X_DecalException_UsingMultipleAlphas>(
            "X_Decal: Multiple alpha files used with decal map \"%s\"", o_printable(filename).c_str());
    }
}

void X_DecalMapPacker::pack(X_DecalMapSet& set, const std::os& directory)
{
    const std::os folder = directory.empty() ? std::os() : directory + "/";
    for (auto& [filename, entry] : set) {
        const std::os shown = o_printable(filename);
        auto colour = std::make_unique<G_Image>(File.getFullPathName((folder + filename).c_str()).c_str());
        auto alpha = std::make_unique<G_Image>(File.getFullPathName((folder + entry.alphaFilename).c_str()).c_str());
        const int width = colour->getWidth();
        const int height = colour->getHeight();
        if (width < kSmallest || width > kLargest) {
            O_Exception::raise<X_DecalException_SizeOutOfRange>("X_Decal: Decal map \"%s\" size out of range (%d-%d)",
                                                                shown.c_str(), kSmallest, kLargest);
        }
        if (width != height) {
            O_Exception::raise<X_DecalException_NotASquareMap>("X_Decal: Decal map \"%s\" is not square",
                                                               shown.c_str());
        }
        // A power of two shares no bit with its predecessor: 64 & 63 is 0, but 48 & 47 is 32. The
        // range check above has already excluded zero, which would pass.
        if ((width & (width - 1)) != 0) {
            O_Exception::raise<X_DecalException_SizeNotPowerOf2>(
                "X_Decal: Decal map \"%s\" size (%d) is not a power of 2", shown.c_str(), width);
        }
        if (alpha->getWidth() != width || alpha->getHeight() != height) {
            O_Exception::raise<X_DecalException_AlphaImageSizeDiffers>(
                "X_Decal: Decal alpha map's \"%s\" size differs from map \"%s\"",
                o_printable(entry.alphaFilename).c_str(), shown.c_str());
        }
        // The leaf keeps a pointer to the map's own entry. Map elements stay where they are, so it
        // holds until the page is drawn, as long as nothing is erased meanwhile.
        insert(std::make_unique<X_DecalMapNode>(std::move(colour), std::move(alpha), &entry), decalMapSizeClass(width));
    }
    close();
}

void X_DecalMapPacker::insert(std::unique_ptr<X_DecalMapNode> node, int sizeClass)
{
    if (sizeClass < kTopClass) {
        const X_DecalMapNode& parent = *m_pending[static_cast<std::size_t>(sizeClass + 1)];
        // Closing adds null tiles, which have no place to move.
        if (node) {
            // The number of children already present gives the quarter: in a 128-pixel parent the
            // third tile finds a count of 2 and moves to x 0, y 64, the fourth to x 64, y 64.
            const float half = static_cast<float>(parent.size) * 0.5f;
            if (parent.childCount % 2 == 1) {
                node->x += half;
            }
            if (parent.childCount >= 2) {
                node->y += half;
            }
        }
        addChild(sizeClass + 1, std::move(node));
    } else if (node && (node->isLeaf() || node->childCount == 4)) {
        makePage(std::move(node));
    }
}

void X_DecalMapPacker::addChild(int sizeClass, std::unique_ptr<X_DecalMapNode> child)
{
    std::unique_ptr<X_DecalMapNode>& pending = m_pending[static_cast<std::size_t>(sizeClass)];
    pending->children[static_cast<std::size_t>(pending->childCount)] = std::move(child);
    if (++pending->childCount == 4) {
        // A fresh tile takes the pending place before the full one goes up, so the class can
        // accept further tiles at once. The upward step may fill the next class in turn.
        std::unique_ptr<X_DecalMapNode> full = std::move(pending);
        pending = std::make_unique<X_DecalMapNode>(full->size);
        insert(std::move(full), sizeClass);
    }
}

void X_DecalMapPacker::close()
{
    // Small classes come first, since a padded tile becomes a child of the next class, which is
    // then padded as well. A lone 16-pixel bitmap climbs this way through tiles of 32, 64 and 128
    // to a 256-pixel tile and so still gets a page.
    for (int k = 1; k <= kTopClass; ++k) {
        const X_DecalMapNode& pending = *m_pending[static_cast<std::size_t>(k)];
        if (pending.childCount > 0) {
            for (int left = 4 - pending.childCount; left > 0; --left) {
                addChild(k, nullptr);
            }
        }
    }
}

void X_DecalMapPacker::makePage(std::unique_ptr<X_DecalMapNode> node)
{
    // A sparse tile keeps only the quarters its bitmaps reach.
    int width = node->size;
    int height = node->size;
    // Children are filled in order, so a missing right quarter means that the lower ones are
    // missing too. With the top-left child alone, both edges halve and the search goes on inside
    // it: a lone 16-pixel bitmap ends with a 16x16 page. Two 128-pixel bitmaps side by side give
    // 256x128 and stop the search.
    for (const X_DecalMapNode* at = node.get(); at->children[0];) {
        const bool right = at->children[1] != nullptr;
        const bool below = at->children[2] != nullptr;
        if (!right) {
            width /= 2;
        }
        if (!below) {
            height /= 2;
        }
        if (right || below) {
            break;
        }
        at = at->children[0].get();
    }
    G_Image colour(width, height);
    G_Image alpha(width, height);
    // The index the page will have once it is appended below; the entries store it, so nothing
    // else may be added to the list in between.
    const int page = static_cast<int>(m_pages.size());
    int drawn = 0;
    decalMapDraw(*node, colour, alpha, page, drawn);
    node.reset();
    if (m_saveCombinationMaps) {
        if (!File.isDirectory("\\CombinationMaps")) {
            std::error_code ignored;
            std::filesystem::create_directories(File.getFullPathName("\\CombinationMaps").c_str(), ignored);
        }
        char name[64];
        std::snprintf(name, sizeof name, "\\CombinationMaps\\DecalCombination%02i.tga", page);
        colour.save(File.getFullPathName(name).c_str());
        std::snprintf(name, sizeof name, "\\CombinationMaps\\DecalCombination%02iAlpha.tga", page);
        alpha.save(File.getFullPathName(name).c_str());
    }
    auto map = std::make_unique<P_Map>(colour, &alpha);
    char title[96];
    std::snprintf(title, sizeof title, "Decal map combination %dx%d (%d bitmaps)", width, height, drawn);
    map->setName(title);
    map->m_mapKind = 2; // pages follow the texture-detail setting, as level textures do
    map->validate();
    m_pages.push_back(std::move(map));
}
