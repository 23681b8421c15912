#pragma once

// Packs the texture frames embedded in particle files into a few larger texture pages, one engine map and
// material per page, and gives every frame its rectangle on its page. Images are decoded once and cached by file
// name until the cache is cleared; systems that use the same set of images share one group of pages. With page
// saving on, every page is also written as "PSCombination%02d.tga" (and "PSCombination%02dAlpha.tga") into the
// output directory. One combiner for the process, alive while a PS_System exists; main thread only.

#include "O_String.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

class G_Image;
class O_MemoryFile;
class P_Map;
class P_Material;
class PS_Configuration;
class PS_Particle;

// A colour image name and an alpha image name; the alpha name is empty where the particle has no alpha images.
struct PS_TextureKey
{
    std::os colourName;
    std::os alphaName;
    bool operator<(const PS_TextureKey& other) const;
};

// One combined texture page of a blend mode.
struct PS_TexturePage
{
    PS_TexturePage();
    ~PS_TexturePage(); // materials before the map they draw
    PS_TexturePage(const PS_TexturePage&) = delete;
    PS_TexturePage& operator=(const PS_TexturePage&) = delete;

    bool valid = false; // the map is built
    std::unique_ptr<P_Map> map;
    std::unique_ptr<P_Material> material;
    std::unique_ptr<P_Material> litMaterial; // made on first demand
    int referenceCount = 0;                  // the sum of its entries' counts
    std::unique_ptr<G_Image> colour;         // while the page is being filled
    std::unique_ptr<G_Image> alpha;          // blend mode 0 only
    int blendMode = 0;
    int width = 0; // pixels
    int height = 0;
};

struct PS_TextureGroup;

// One image (with its alpha image) placed on a page.
struct PS_CombinedTexture
{
    std::os colourName;
    std::os alphaName;
    const PS_TextureKey* key = nullptr;
    // Pixels while packing, then texture coordinates on the page; width and height span the image, not its cell.
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    int blendMode = 0;      // that of the first particle that used it
    int referenceCount = 0; // the particle texture cells using it
    PS_TexturePage* page = nullptr;
    const G_Image* colour = nullptr; // the cached images, until copied into the page
    const G_Image* alpha = nullptr;
    PS_TextureGroup* group = nullptr;
};

// Entries packed together.
struct PS_TextureGroup
{
    std::map<PS_TextureKey, std::unique_ptr<PS_CombinedTexture>> entries;
};

class PS_TextureCombiner final
{
public:
    // The combiner, made (with init) on first use.
    static PS_TextureCombiner& instance();
    // The combiner, or null while none exists.
    static PS_TextureCombiner* find();

    // Frees every cached image (the names stay): a later use of a name decodes it again. Nothing happens without
    // a combiner.
    static void clearCache();
    // Where pages are saved, ending in a separator; content paths ("\\CombinationMaps\\") allowed. Kept for the
    // process, whichever combiner is alive.
    static void setOutputDirectory(const std::os& directory);
    static const std::os& getOutputDirectory();
    // Off by default.
    static void setSavePages(bool on);
    static bool isSavingPages();

    PS_TextureCombiner(const PS_TextureCombiner&) = delete;
    PS_TextureCombiner& operator=(const PS_TextureCombiner&) = delete;

    // What an image takes on a page, each side: its size in pixels rounded up to a multiple of 8.
    static constexpr int cellSide(int pixels) { return (pixels + 7) & ~7; }

    // The three template materials (validated through the initialised driver) and the read buffer.
    void init();

    // Reads one texture cell of the particle and keeps it pending until combineSystem writes its entry into
    // slot. Throws PS_FileFormatException naming the image and the file for an image that does not decode, is
    // empty, or is larger than a page can be; the memory file's exceptions.
    void combineParticle(PS_CombinedTexture** slot, O_MemoryFile& f, const PS_Particle& particle);
    // Gives every pending cell of the file just read its entry, packing a new group of pages when no group holds
    // them all. On a failure nothing it made stays and no slot is written. Throws PS_FileFormatException for an
    // image larger than the driver's textures, the engine's exceptions when a page's map cannot be built, and
    // G_ImageWriterException when a page cannot be saved.
    void combineSystem(const char* fileName);
    // Forgets the pending cells of a file that failed.
    void discardPending();
    // The page's material of the entry, or its lit variant (made on first use).
    P_Material* materialFor(PS_CombinedTexture& entry, bool lit);
    // One reference less; a page without references is deleted, and so is an entry, and a group left empty.
    void releaseEntry(PS_CombinedTexture* entry);
    // The configuration's particle materials and every particle's material indices.
    void buildMaterialTable(PS_Configuration& configuration);

    // PS_System counts itself; when the last goes, the combiner releases everything and itself.
    void addSystem() { ++m_systemCount; }
    void removeSystem();

    int getSystemCount() const { return m_systemCount; }
    int getPageCounter() const { return m_pageCounter; } // pages saved so far
    int getGroupCount() const { return static_cast<int>(m_groups.size()); }
    int getPageCount() const { return static_cast<int>(m_pages.size()); }
    int getEntryCount() const;
    int getCachedImageCount() const; // decoded images held now
    const P_Material* getTemplateMaterial(int blendMode) const;

private:
    struct PendingCell
    {
        PS_CombinedTexture** slot;
        const PS_TextureKey* key;
        int blendMode;
        const G_Image* colour;
        const G_Image* alpha;
    };
    // The largest page the driver takes; square-only drivers take the smaller side both ways.
    struct PageSize
    {
        int width;
        int height;
        bool squareOnly;
    };

    PS_TextureCombiner();
    ~PS_TextureCombiner();

    static PageSize maximumPageSize();
    void releaseAll();
    void clearImages();
    const G_Image* readImage(O_MemoryFile& f, std::os& name);
    PS_TextureGroup* findGroup() const;
    void assign(PS_TextureGroup& group, const char* fileName);
    void warnMismatch(const PS_CombinedTexture& entry, const char* fileName) const;
    // PS_TexturePacking.cpp
    void pack(PS_TextureGroup& group);
    void packList(std::vector<PS_CombinedTexture*>& list, const PageSize& maximum, bool squareOnly,
                  std::vector<PS_TexturePage*>& pages);
    void placeShelf(std::vector<PS_CombinedTexture*>& list, std::size_t& next, int regionWidth, int regionHeight,
                    int x0, int y0, PS_TexturePage& page, long long& remaining);
    void buildPage(PS_TexturePage& page);
    void deletePage(PS_TexturePage* page);

    static PS_TextureCombiner* sm_instance;
    // Class-wide, kept for the process whichever combiner is alive: set from the settings at start.
    static inline std::os sm_outputDirectory;
    static inline bool sm_savePages = false;

    int m_pageCounter = 0;
    int m_systemCount = 0;
    std::map<std::os, std::unique_ptr<G_Image>> m_imageCache; // by file name; null after clearCache
    std::vector<unsigned char> m_readBuffer;
    std::vector<PendingCell> m_pending;
    std::set<PS_TextureKey> m_keys;
    std::vector<std::unique_ptr<PS_TextureGroup>> m_groups;
    std::vector<std::unique_ptr<PS_TexturePage>> m_pages;
    std::os m_currentFile;
    std::unique_ptr<P_Material> m_templates[3];
};
