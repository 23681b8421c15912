/*
 * Turns the image cells of particle files into shared texture entries and counts their users.
 * combineParticle decodes or reuses the images of one cell and queues it. combineSystem then
 * resolves the whole queue, against a group that already holds the images or by packing a new one,
 * and writes entry pointers into the callers' slots. After that buildMaterialTable can turn
 * entries into material indices. releaseEntry gives back one reference at a time, and the combiner
 * deletes itself when removeSystem takes away the last system. Entries, pages and groups refer to
 * each other by raw pointer, so the order of release matters.
 */
#include "effects/PS_TextureCombiner.h"

#include "effects/PS_Exception.h"
#include "effects/PS_Particle.h"
#include "effects/PS_System.h"
#include "kf2/KF_MaterialCopy.h"

#include "G_Image.h"
#include "O_Memory.h"
#include "O_MemoryFile.h"
#include "O_String.h"
#include "O_System.h"
#include "P_Driver.h"
#include "P_DriverCaps.h"
#include "P_Map.h"
#include "P_Material.h"

#include <algorithm>
#include <climits>
#include <tuple>

namespace {
constexpr const char* kCombinerScope = "Particles Realtime System";
constexpr std::size_t kFirstReadBuffer = 0x4000;
} // namespace

PS_TextureCombiner* PS_TextureCombiner::sm_instance = nullptr;

bool PS_TextureKey::operator<(const PS_TextureKey& other) const
{
    // Orders by colour name first and by alpha name only on a tie, so one colour image paired with
    // two different alpha images makes two separate entries.
    return std::tie(colourName, alphaName) < std::tie(other.colourName, other.alphaName);
}

// Defined here rather than in the header because the owning pointers need the full image, map and
// material types, which the header only declares.
PS_TexturePage::PS_TexturePage() = default;

PS_TexturePage::~PS_TexturePage()
{
    litMaterial.reset();
    material.reset();
    map.reset();
}

PS_TextureCombiner::PS_TextureCombiner() = default;
PS_TextureCombiner::~PS_TextureCombiner() = default;

PS_TextureCombiner& PS_TextureCombiner::instance()
{
    if (!sm_instance) {
        // sm_instance is set only after init has succeeded: if a template material fails, the
        // half-made combiner is deleted and the next call starts afresh.
        PS_TextureCombiner* combiner = new PS_TextureCombiner;
        try {
            combiner->init();
        } catch (...) {
            delete combiner;
            throw;
        }
        sm_instance = combiner;
    }
    return *sm_instance;
}

PS_TextureCombiner* PS_TextureCombiner::find()
{
    return sm_instance;
}

// Pending cells point straight into the cache, so this belongs between files, not between a
// combineParticle and the combineSystem that uses its images.
void PS_TextureCombiner::clearCache()
{
    if (sm_instance) {
        sm_instance->clearImages();
    }
}

void PS_TextureCombiner::setOutputDirectory(const std::os& directory)
{
    sm_outputDirectory = directory;
}

const std::os& PS_TextureCombiner::getOutputDirectory()
{
    return sm_outputDirectory;
}

void PS_TextureCombiner::setSavePages(bool on)
{
    sm_savePages = on;
}

bool PS_TextureCombiner::isSavingPages()
{
    return sm_savePages;
}

void PS_TextureCombiner::init()
{
    // Vertex and texture alpha, additive and multiplicative: blend modes 0, 1 and 2.
    constexpr P_MaterialDefinitions::BLENDING_MODE kBlending[3] = {P_MaterialDefinitions::BLEND_VERTEX_TEXTURE_ALPHA,
                                                                   P_MaterialDefinitions::BLEND_ADDITIVE,
                                                                   P_MaterialDefinitions::BLEND_MULTIPLICATIVE};
    for (int mode = 0; mode < 3; ++mode) {
        // A mode that already has its template is skipped, so a second init only fills gaps.
        if (m_templates[mode]) {
            continue;
        }
        auto material = std::make_unique<P_Material>();
        material->init(1, 1);
        material->addTextureLayer(0, 0, kBlending[mode], P_MaterialDefinitions::FILTER_DEFAULT,
                                  P_MaterialDefinitions::ADDRESS_WRAP);
        // The diffuse layer and the light settings belong to modes 0 and 1; the multiplicative
        // template keeps its texture layer alone.
        if (mode != 2) {
            material->addShadingLayer(P_MaterialDefinitions::SHADING_DIFFUSE_MULTIPLY, true);
            material->setDiffuseSource(1);
            material->setLightingColorSource(5);
            material->disableLighting();
        }
        material->validate();
        m_templates[mode] = std::move(material);
    }
    if (m_readBuffer.size() < kFirstReadBuffer) {
        m_readBuffer.resize(kFirstReadBuffer);
    }
}

const P_Material* PS_TextureCombiner::getTemplateMaterial(int blendMode) const
{
    // A mode outside 0 to 2 gives null instead of reading past the array.
    return blendMode >= 0 && blendMode < 3 ? m_templates[blendMode].get() : nullptr;
}

PS_TextureCombiner::PageSize PS_TextureCombiner::maximumPageSize()
{
    // These limits stand when no driver is initialised or the driver has no caps to ask.
    PageSize size{256, 256, false};
    const P_Driver* driver = P_Driver::m_initializedDriver;
    if (const P_DriverCaps* caps = driver ? driver->getDriverCaps() : nullptr) {
        size = {caps->getMaxTextureWidth(), caps->getMaxTextureHeight(), caps->isSquareOnly()};
        if (size.squareOnly) {
            // A square-only driver with limits of 2048 by 1024 is treated as 1024 by 1024.
            size.width = size.height = std::min(size.width, size.height);
        }
    }
    return size;
}

// The file holds a name, a byte count and then the image bytes; a cache hit and a fresh read both
// leave it just past those bytes. The cache owns the returned image, which stays valid while
// others are added and until the images are cleared.
const G_Image* PS_TextureCombiner::readImage(O_MemoryFile& f, std::os& name)
{
    f >> name;
    const int size = PS_Block::readCount(f, "PS_Particle", "image size", 0, INT_MAX, 1);
    // Looking up a new name creates a null slot. It is filled only after the checks below pass, so
    // a refused image leaves null behind and the next use of its name decodes again.
    std::unique_ptr<G_Image>& cached = m_imageCache[name];
    if (cached) {
        // The name alone decides a hit: the bytes stored in this file are skipped, not compared
        // with the cached image.
        f.seek(size, O_MemoryFile::kSeekCurrent);
        return cached.get();
    }
    // The buffer only grows here, so small images after a large one need no new allocation.
    if (m_readBuffer.size() < static_cast<std::size_t>(size)) {
        m_readBuffer.resize(static_cast<std::size_t>(size));
    }
    f.read(m_readBuffer.data(), static_cast<unsigned>(size));
    auto image = std::make_unique<G_Image>();
    try {
        image->construct(G_Image::determineImageFormat(name.c_str()), m_readBuffer.data(),
                         static_cast<std::size_t>(size));
    } catch (O_Exception* e) {
        PS_Block::refuse(f, "PS_Particle", "image \"%s\" does not decode (%s)", o_printable(name).c_str(),
                         e->getErrorMessage());
    }
    if (image->getWidth() < 1 || image->getHeight() < 1) {
        PS_Block::refuse(f, "PS_Particle", "image \"%s\" is empty", o_printable(name).c_str());
    }
    const PageSize maximum = maximumPageSize();
    // The padded cell is tested, not the bare image: a width of 250 takes a cell of 256 and fits a
    // 256 page, while 257 takes 264 and is refused. Packing relies on this, because it starts a
    // page at the size of its first cell.
    if (cellSide(image->getWidth()) > maximum.width || cellSide(image->getHeight()) > maximum.height) {
        PS_Block::refuse(f, "PS_Particle", "image \"%s\" of %dx%d does not fit on a page of at most %dx%d",
                         o_printable(name).c_str(), image->getWidth(), image->getHeight(), maximum.width,
                         maximum.height);
    }
    cached = std::move(image);
    return cached.get();
}

// The slot is written later, in combineSystem, so the array it points into must not be resized in
// between.
void PS_TextureCombiner::combineParticle(PS_CombinedTexture** slot, O_MemoryFile& f, const PS_Particle& particle)
{
    const O_MemoryScope scope(kCombinerScope);
    PS_TextureKey key;
    const G_Image* colour = readImage(f, key.colourName);
    const G_Image* alpha = nullptr;
    if (particle.hasAlphaImages()) {
        // The alpha image directly follows its colour image in the file. Reading one for a
        // particle that has none would consume the data of whatever comes next.
        alpha = readImage(f, key.alphaName);
        // Packing measures the colour image alone and copies both images to the same position, so
        // the two have to agree in size.
        if (alpha->getWidth() != colour->getWidth() || alpha->getHeight() != colour->getHeight()) {
            PS_Block::refuse(f, "PS_Particle", "alpha image \"%s\" of %dx%d does not match image \"%s\" of %dx%d",
                             o_printable(key.alphaName).c_str(), alpha->getWidth(), alpha->getHeight(),
                             o_printable(key.colourName).c_str(), colour->getWidth(), colour->getHeight());
        }
    }
    // A set keeps its elements at fixed addresses, so this pointer serves the pending cell and
    // later the entry. For a pair of names seen before, insert gives back the element already
    // stored.
    const PS_TextureKey* stored = &*m_keys.insert(std::move(key)).first;
    m_pending.push_back({slot, stored, particle.getBlendMode(), colour, alpha});
}

void PS_TextureCombiner::discardPending()
{
    // Only the queue is dropped; images and names read so far stay for later files.
    m_pending.clear();
}

PS_TextureGroup* PS_TextureCombiner::findGroup() const
{
    // all_of is true for an empty list, so without this test the first group would match a file
    // that has no textures.
    if (m_pending.empty()) {
        return nullptr;
    }
    // A group matches when it holds all pending keys, even if it holds more: a file with images A
    // and B can share a group packed for A, B and C. The earliest such group wins.
    for (const std::unique_ptr<PS_TextureGroup>& group : m_groups) {
        const bool holdsAll = std::all_of(m_pending.begin(), m_pending.end(), [&](const PendingCell& cell) {
            return group->entries.count(*cell.key) != 0;
        });
        if (holdsAll) {
            return group.get();
        }
    }
    return nullptr;
}

// Only reports the difference: the entry keeps the blend mode of the particle that first used it,
// and the new cell is drawn with that mode too.
void PS_TextureCombiner::warnMismatch(const PS_CombinedTexture& entry, const char* fileName) const
{
    Sys.verbose("PSys: Warning!! while combining file (%s ", o_printable(fileName).c_str());
    Sys.verbose("( a material with mismatching blendmode.\nPSys: \t%s\nPSys: \t%s\n",
                o_printable(entry.colourName).c_str(), o_printable(entry.alphaName).c_str());
}

void PS_TextureCombiner::combineSystem(const char* fileName)
{
    m_currentFile = fileName ? fileName : "";
    if (m_pending.empty()) {
        return;
    }
    // Nothing is packed on this path. Each cell adds one to its entry and one to the entry's page,
    // because releaseEntry takes one from both.
    if (PS_TextureGroup* group = findGroup()) {
        for (const PendingCell& cell : m_pending) {
            PS_CombinedTexture* entry = group->entries.at(*cell.key).get();
            ++entry->referenceCount;
            ++entry->page->referenceCount;
            *cell.slot = entry;
            if (entry->blendMode != cell.blendMode) {
                warnMismatch(*entry, m_currentFile.c_str());
            }
        }
        m_pending.clear();
        return;
    }
    // Stored before packing because the entries keep a pointer to their group; it is held by
    // unique_ptr, so its address stays fixed when m_groups grows.
    m_groups.push_back(std::make_unique<PS_TextureGroup>());
    PS_TextureGroup& group = *m_groups.back();
    const std::size_t pagesBefore = m_pages.size();
    try {
        for (const PendingCell& cell : m_pending) {
            // Cells with the same key share one entry: three cells, two of them with the same
            // image, make two entries with counts 2 and 1.
            std::unique_ptr<PS_CombinedTexture>& made = group.entries[*cell.key];
            if (!made) {
                made = std::make_unique<PS_CombinedTexture>();
                made->colourName = cell.key->colourName;
                made->alphaName = cell.key->alphaName;
                made->key = cell.key;
                made->blendMode = cell.blendMode;
                made->colour = cell.colour;
                made->alpha = cell.alpha;
                made->group = &group;
            }
            ++made->referenceCount;
        }
        // The counts must be complete by now, as packing adds each entry's count to its page just
        // once.
        pack(group);
    } catch (...) {
        // Only this group's pages came after pagesBefore; nothing outside the group points at them.
        m_pages.resize(pagesBefore);
        m_groups.pop_back();
        m_pending.clear();
        throw;
    }
    // Slots are written only after packing has succeeded, so no caller is left holding an entry
    // that the handler above destroyed.
    for (const PendingCell& cell : m_pending) {
        *cell.slot = group.entries.at(*cell.key).get();
    }
    m_pending.clear();
}

P_Material* PS_TextureCombiner::materialFor(PS_CombinedTexture& entry, bool lit)
{
    PS_TexturePage& page = *entry.page;
    if (!lit) {
        return page.material.get();
    }
    if (!page.litMaterial) {
        // The lit copy draws the same map as the plain material and is stored only when fully set
        // up. Entries on the same page share it.
        std::unique_ptr<P_Material> material = newMaterialCopy(*m_templates[page.blendMode]);
        material->setTexture(0, page.map.get());
        material->enableLighting(true);
        material->setVertexNormalSource(1);
        material->setLightingColorSource(5);
        page.litMaterial = std::move(material);
    }
    return page.litMaterial.get();
}

// A page's count is the sum of its entries' counts. With entries at 2 and 1 it starts at 3 and
// reaches zero only when both are spent, so a page does not go while an entry on it is still in
// use.
void PS_TextureCombiner::releaseEntry(PS_CombinedTexture* entry)
{
    if (!entry) {
        return;
    }
    --entry->referenceCount;
    if (PS_TexturePage* page = entry->page; page && --page->referenceCount <= 0) {
        deletePage(page);
    }
    if (entry->referenceCount <= 0) {
        // Erasing destroys the entry, so its group is fetched first. The key used for the search
        // lives in m_keys and outlives the entry.
        PS_TextureGroup* group = entry->group;
        group->entries.erase(*entry->key);
        // An empty group matches no file again; without this, every level that reloads its effects would add one.
        if (group->entries.empty()) {
            std::erase_if(m_groups, [group](const std::unique_ptr<PS_TextureGroup>& g) { return g.get() == group; });
        }
    }
}

void PS_TextureCombiner::deletePage(PS_TexturePage* page)
{
    const auto at = std::find_if(m_pages.begin(), m_pages.end(),
                                 [page](const std::unique_ptr<PS_TexturePage>& p) { return p.get() == page; });
    if (at != m_pages.end()) {
        m_pages.erase(at);
    }
}

// Needs the entries that combineSystem wrote. The indices hold only for the table built here, so
// table and indices are renewed together. materialIndices must be at least as long as entries in
// each variant.
void PS_TextureCombiner::buildMaterialTable(PS_Configuration& configuration)
{
    // A multimap, because lit and unlit particles use different materials on the same rectangle.
    // If an unlit particle gives an entry record 0, a lit one adds record 1, and a further unlit
    // use finds 0 again.
    std::multimap<const PS_CombinedTexture*, int> known;
    std::ov<P_ParticleMaterial>& materials = configuration.materials;
    materials.clear();
    const PS_System& system = configuration.system;
    for (int e = 0; e < system.getEmissionCount(); ++e) {
        PS_Particle& particle = *system.getEmission(e).particle;
        const bool lit = (particle.flags & PS_Particle::kLit) != 0;
        for (PS_Particle::Variant& variant : particle.variants) {
            for (std::size_t cell = 0; cell < variant.entries.size(); ++cell) {
                PS_CombinedTexture* entry = variant.entries[cell];
                if (!entry) {
                    // An empty cell keeps the material index it had.
                    continue;
                }
                P_Material* material = materialFor(*entry, lit);
                int index = -1;
                const auto [first, last] = known.equal_range(entry);
                for (auto it = first; it != last && index < 0; ++it) {
                    if (materials[static_cast<std::size_t>(it->second)].material == material) {
                        index = it->second;
                    }
                }
                if (index < 0) {
                    P_ParticleMaterial record;
                    record.left = entry->left;
                    record.top = entry->top;
                    record.width = entry->width;
                    record.height = entry->height;
                    record.material = material;
                    record.blendMode = entry->blendMode;
                    index = static_cast<int>(materials.size());
                    materials.push_back(record);
                    known.emplace(entry, index);
                }
                variant.materialIndices[cell] = index;
            }
        }
    }
}

void PS_TextureCombiner::removeSystem()
{
    // This may delete the combiner, so callers must fetch it again through instance or find before
    // using it further.
    if (--m_systemCount <= 0) {
        releaseAll();
    }
}

int PS_TextureCombiner::getEntryCount() const
{
    int count = 0;
    for (const std::unique_ptr<PS_TextureGroup>& group : m_groups) {
        count += static_cast<int>(group->entries.size());
    }
    return count;
}

int PS_TextureCombiner::getCachedImageCount() const
{
    // Cleared or refused images leave their name behind with a null pointer, so the map's size
    // would count too many.
    return static_cast<int>(std::count_if(m_imageCache.begin(), m_imageCache.end(),
                                          [](const auto& cached) { return cached.second != nullptr; }));
}

void PS_TextureCombiner::clearImages()
{
    for (auto& cached : m_imageCache) {
        cached.second.reset();
    }
}

void PS_TextureCombiner::releaseAll()
{
    m_pending.clear();
    clearImages();
    m_imageCache.clear();
    m_keys.clear();
    m_groups.clear();
    m_pages.clear();
    for (std::unique_ptr<P_Material>& material : m_templates) {
        material.reset();
    }
    m_readBuffer.clear();
    m_readBuffer.shrink_to_fit();
    sm_instance = nullptr;
    // The object came from new in instance and its destructor is private, so it ends itself here.
    // sm_instance is cleared first, and no member may be touched afterwards.
    delete this;
}
