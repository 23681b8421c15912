#pragma once

// The decal bitmaps packed into combined pages. Every distinct bitmap of the decal definitions is one entry of the
// map set, keyed by its file name; packing loads each bitmap with its alpha bitmap, checks its size and places it
// in a quadtree of tiles (four tiles of one size make a tile of the next size, 16 to 256 pixels), and every full
// 256-pixel tile becomes a page, trimmed to the quarter its bitmaps use. Each entry learns its page and its
// rectangle in it, so the marks of a room need one mesh per page material only. Built once when the decal
// service is built; play never touches the bitmaps again. Main thread only.

#include "O_String.h"

#include <array>
#include <map>
#include <memory>
#include <vector>

class G_Image;
class P_Map;

struct X_DecalMapEntry
{
    std::os alphaFilename;
    int page = -1;
    // The bitmap's top-left corner and its size, as fractions of the page's width and height.
    float originU = 0.0f;
    float originV = 0.0f;
    float sizeU = 0.0f;
    float sizeV = 0.0f;
};

// Keys ignore case, and a key that begins another comes first: the order fixes the page layout, which saved marks
// depend on.
using X_DecalMapSet = std::map<std::os, X_DecalMapEntry, o_stril>;

// A tile: a leaf holds one bitmap, an inner tile four children (top-left, top-right, bottom-left, bottom-right;
// null where nothing lies). The position is the offset in the parent while building and absolute while drawing.
struct X_DecalMapNode
{
    explicit X_DecalMapNode(int edge);
    X_DecalMapNode(std::unique_ptr<G_Image> colour, std::unique_ptr<G_Image> alphaImage, X_DecalMapEntry* owner);
    ~X_DecalMapNode();
    X_DecalMapNode(const X_DecalMapNode&) = delete;
    X_DecalMapNode& operator=(const X_DecalMapNode&) = delete;

    bool isLeaf() const { return image != nullptr; }

    int size;
    std::array<std::unique_ptr<X_DecalMapNode>, 4> children;
    int childCount = 0; // null children included
    std::unique_ptr<G_Image> image;
    std::unique_ptr<G_Image> alpha;
    float x = 0.0f;
    float y = 0.0f;
    X_DecalMapEntry* entry = nullptr;
};

class X_DecalMapPacker
{
public:
    static constexpr int kSmallest = 16;
    static constexpr int kLargest = 256;

    // Pages are appended to the list given. With saveCombinationMaps each page is also written under the content
    // root as "\CombinationMaps\DecalCombination%02i.tga" and its alpha as "...Alpha.tga".
    X_DecalMapPacker(std::vector<std::unique_ptr<P_Map>>& pages, bool saveCombinationMaps);
    ~X_DecalMapPacker();
    X_DecalMapPacker(const X_DecalMapPacker&) = delete;
    X_DecalMapPacker& operator=(const X_DecalMapPacker&) = delete;

    // Every entry in key order; the bitmaps are read from directory (joined through O_File). A bitmap not square,
    // not a power of two from 16 to 256, or whose alpha bitmap differs in size throws the X_DecalException of that
    // check naming the file; a file that cannot be read fails as the graphics library does. Nothing is packed
    // after the failing bitmap; the pages made before it stay in the list.
    void pack(X_DecalMapSet& set, const std::os& directory);

    // Enters a texture's bitmap; throws X_DecalException_UsingMultipleAlphas when the file name is already entered
    // with another alpha file.
    static void enter(X_DecalMapSet& set, const std::os& filename, const std::os& alphaFilename);

private:
    void insert(std::unique_ptr<X_DecalMapNode> node, int sizeClass);
    void addChild(int sizeClass, std::unique_ptr<X_DecalMapNode> child);
    void makePage(std::unique_ptr<X_DecalMapNode> node);
    void close();

    std::vector<std::unique_ptr<P_Map>>& m_pages;
    bool m_saveCombinationMaps;
    std::array<std::unique_ptr<X_DecalMapNode>, 5> m_pending;
};
