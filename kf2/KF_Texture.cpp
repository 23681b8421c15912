/*
 * Finds texture files along the search paths, loads them as maps and shares each cached map by
 * reference count. KF_Texture::load goes through acquire, which finds or builds a cache entry, and
 * then counts itself in; release counts itself out and drops the entry with its last user.
 * KF_TextureFrames owns a list of such textures and picks one by animation frame. All of them work
 * on the one state behind textureState, so search paths are to be added before the first load.
 */
#include "kf2/KF_Texture.h"

#include "kf2/KF_Exception.h"
#include "kf2/KF_MaterialData.h"

#include "O_File.h"
#include "O_Random.h"
#include "O_String.h"
#include "P_Map.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <list>

namespace KF2 {

// One cached map. A unique_ptr in the list holds it, so the address a KF_Texture keeps stays valid
// while other entries come and go. The requested names are kept beside the paths for findByNames.
struct KF_TextureCacheEntry
{
    std::os file;
    std::os secondFile;
    // Full paths the files resolved to: the key, so that equal names in different folders stay apart.
    std::os path;
    std::os secondPath;
    std::os directory;
    std::os secondDirectory;
    // Number of KF_Texture objects pointing here; acquire returns a new entry with 0 and load adds
    // the first.
    int references = 0;
    std::unique_ptr<P_Map> map;
};

namespace {

struct TextureState
{
    std::ov<std::os> searchPaths;
    std::list<std::unique_ptr<KF_TextureCacheEntry>> cache;
    KF_TextureCallback* callback = nullptr;
};

// The module-wide cache and search paths of the header: made on first use, kept for the program.
TextureState& textureState()
{
    static TextureState s;
    return s;
}

struct Located
{
    std::os directory; // current directory joined with the search path
    std::os path;      // the full path of the file
};

bool isAbsolute(const std::os& path)
{
    return !path.empty() && (path[0] == '/' || path[0] == '\\');
}

// The first search path under which the file exists, relative to the current directory.
bool locate(const std::os& file, Located& out)
{
    for (const std::os& searchPath : textureState().searchPaths) {
        const std::os candidate = searchPath + file;
        if (File.exists(candidate.c_str()) && !File.isDirectory(candidate.c_str())) {
            // A stored search path ends in a separator, so directory does too and the file name
            // can be appended as it is.
            out.directory = isAbsolute(searchPath) ? searchPath : File.getCurrentDirectory() + "/" + searchPath;
            out.path = File.getFullPathName((out.directory + file).c_str());
            return true;
        }
    }
    return false;
}

[[noreturn]] void notFound(const std::os& file)
{
    O_Exception::raise<KF_Exception_TextureNotFound>("KF2: Texture \"%s\" not found", o_printable(file).c_str());
}

KF_TextureCacheEntry* findByPaths(const std::os& path, const std::os& secondPath)
{
    for (const std::unique_ptr<KF_TextureCacheEntry>& entry : textureState().cache) {
        if (entry->path == path && entry->secondPath == secondPath) {
            return entry.get();
        }
    }
    return nullptr;
}

KF_TextureCacheEntry* findByNames(const std::os& file, const std::os& secondFile)
{
    for (const std::unique_ptr<KF_TextureCacheEntry>& entry : textureState().cache) {
        if (entry->file == file && entry->secondFile == secondFile) {
            return entry.get();
        }
    }
    return nullptr;
}

// Located files are matched by full path. The mip level count is not part of the key, so a hit
// returns the map with whatever the first request gave it. Without a second file the alpha path
// stays empty, which keeps such entries apart from those with an alpha file.
KF_TextureCacheEntry* acquire(const KF_TextureInfo& request)
{
    Located colour;
    Located alpha;
    const bool hasSecond = !request.secondFile.empty();
    const bool foundColour = locate(request.file, colour);
    const bool foundAlpha = !hasSecond || locate(request.secondFile, alpha);
    if (!foundColour || !foundAlpha) {
        // A name the search paths do not find still takes a map cached under that name.
        if (KF_TextureCacheEntry* cached = findByNames(request.file, request.secondFile)) {
            return cached;
        }
        // The colour file is the one reported when both are missing.
        notFound(foundColour ? request.secondFile : request.file);
    }
    if (KF_TextureCacheEntry* cached = findByPaths(colour.path, alpha.path)) {
        return cached;
    }
    auto entry = std::make_unique<KF_TextureCacheEntry>();
    entry->file = request.file;
    entry->secondFile = request.secondFile;
    entry->path = colour.path;
    entry->secondPath = alpha.path;
    entry->directory = colour.directory;
    entry->secondDirectory = alpha.directory;
    entry->map = std::make_unique<P_Map>(colour.path.c_str(), hasSecond ? alpha.path.c_str() : nullptr);
    if (request.mipLevelCount != 0) {
        entry->map->m_mipLevels = request.mipLevelCount;
    }
    if (KF_TextureCallback* callback = textureState().callback) {
        // The callback gets a copy with the folders filled in, as the request itself is const. It
        // runs before validate, and the entry joins the cache only after both, so an exception
        // from either leaves the cache as it was.
        KF_TextureInfo info = request;
        info.directory = colour.directory;
        info.secondDirectory = alpha.directory;
        callback->onTexture(entry->map.get(), &info);
    }
    entry->map->validate();
    textureState().cache.push_back(std::move(entry));
    return textureState().cache.back().get();
}

} // namespace

void setTextureCallback(KF_TextureCallback* callback)
{
    textureState().callback = callback;
}

KF_TextureCallback* getTextureCallback()
{
    return textureState().callback;
}

// Appends to the paths already set, and earlier ones are searched first. The list " tex ; maps/ ;"
// adds two: the first piece is trimmed from positions 0 to 5 down to 1 to 4 and gets a separator,
// the second already ends in one, and the empty rest after the last semicolon is dropped.
void addTextureSearchPaths(const std::os& list)
{
    std::size_t begin = 0;
    while (begin <= list.size()) {
        std::size_t end = list.find(';', begin);
        if (end == std::os::npos) {
            end = list.size();
        }
        std::size_t first = begin;
        std::size_t last = end;
        while (first < last && std::isspace(static_cast<unsigned char>(list[first]))) {
            ++first;
        }
        while (last > first && std::isspace(static_cast<unsigned char>(list[last - 1]))) {
            --last;
        }
        if (last > first) {
            std::os piece = list.substr(first, last - first);
            if (piece.back() != '\\' && piece.back() != '/') {
                piece += '\\';
            }
            textureState().searchPaths.push_back(piece);
        }
        begin = end + 1;
    }
}

void clearTextureSearchPaths()
{
    textureState().searchPaths.clear();
}

int getTextureSearchPathCount()
{
    return static_cast<int>(textureState().searchPaths.size());
}

const std::os& getTextureSearchPath(int index)
{
    return textureState().searchPaths[index];
}

int getTextureCacheSize()
{
    return static_cast<int>(textureState().cache.size());
}

KF_Texture::KF_Texture(const KF_TextureInfo& request)
{
    load(request);
}

KF_Texture::KF_Texture(const KF_Texture& other)
{
    *this = other;
}

KF_Texture& KF_Texture::operator=(const KF_Texture& other)
{
    // Self-assignment is kept out because release would empty the very object being copied. When
    // two textures share one entry, the other's own reference keeps it alive through the release.
    if (this != &other) {
        release();
        m_loaded = other.m_loaded;
        m_name = other.m_name;
        m_entry = other.m_entry;
        if (m_entry) {
            ++m_entry->references;
        }
    }
    return *this;
}

KF_Texture::~KF_Texture()
{
    release();
}

void KF_Texture::load(const KF_TextureInfo& request)
{
    // The old map is let go before the new one is asked for, so reloading the same files as their
    // only user builds the map again.
    release();
    m_loaded = true;
    try {
        m_entry = acquire(request);
    } catch (...) {
        release();
        throw;
    }
    m_name = request.name;
    ++m_entry->references;
}

void KF_Texture::release()
{
    // The predicate reads m_entry, so the pointer is reset only after the removal. A second
    // release finds m_loaded false and changes nothing.
    if (m_loaded && m_entry && --m_entry->references == 0) {
        textureState().cache.remove_if(
            [this](const std::unique_ptr<KF_TextureCacheEntry>& entry) { return entry.get() == m_entry; });
    }
    m_loaded = false;
    m_name.clear();
    m_entry = nullptr;
}

P_Map* KF_Texture::getMap() const
{
    return m_entry ? m_entry->map.get() : nullptr;
}

void KF_Texture::addToTextureMemory()
{
    if (P_Map* map = getMap()) {
        map->addToTextureMemory();
    }
}

KF_TextureFrames::KF_TextureFrames(const KF_MapData& slot, const KF_MapData* alpha)
{
    build(slot, alpha);
}

KF_TextureFrames::KF_TextureFrames(const KF_TextureFrames& other)
{
    *this = other;
}

KF_TextureFrames& KF_TextureFrames::operator=(const KF_TextureFrames& other)
{
    if (this == &other) {
        return *this;
    }
    release();
    try {
        m_loaded = other.m_loaded;
        m_frameRate = other.m_frameRate;
        m_startFrame = other.m_startFrame;
        m_loop = other.m_loop;
        for (const std::unique_ptr<KF_Texture>& frame : other.m_frames) {
            // Copies the KF_Texture, not the map: the new frame raises the reference count of the
            // same cache entry.
            m_frames.push_back(std::make_unique<KF_Texture>(*frame));
        }
    } catch (...) {
        release();
        throw;
    }
    return *this;
}

KF_TextureFrames::~KF_TextureFrames()
{
    release();
}

void KF_TextureFrames::build(const KF_MapData& slot, const KF_MapData* alpha)
{
    release();
    m_loaded = true;
    try {
        KF_TextureInfo request;
        request.name = slot.name;
        request.mipLevelCount = slot.mipLevelCount;
        const std::size_t c = slot.frameNames.size();
        // The material reader refuses a present map without frame names; frame selection divides by c.
        assert(c > 0);
        // Needed as well as the assert, which vanishes when NDEBUG is defined.
        if (c == 0) {
            O_Exception::raise<KF_Exception_InvalidMaterial>("KF2: Invalid Material: map \"%s\" has no texture names",
                                                             o_printable(slot.name).c_str());
        }
        const std::size_t a = alpha ? alpha->frameNames.size() : 0;
        // The longer list sets the length and the shorter one repeats: 2 colour and 3 alpha files
        // give the pairs 0-0, 1-1 and 0-2.
        const std::size_t n = std::max(c, a);
        for (std::size_t i = 0; i < n; ++i) {
            request.file = slot.frameNames[i % c];
            if (alpha && a > 0) {
                request.secondFile = alpha->frameNames[i % a];
            }
            m_frames.push_back(std::make_unique<KF_Texture>(request));
        }
        if (slot.loopKind == 1) {
            // Appends the frames again in reverse, 0 1 2 becoming 0 1 2 2 1 0, so wrapping plays
            // them forth and back. The test decrements i before the body uses it, as an unsigned
            // index cannot go below 0.
            for (std::size_t i = n; i-- > 0;) {
                m_frames.push_back(std::make_unique<KF_Texture>(*m_frames[i]));
            }
        }
        m_frameRate = slot.frameRate;
        m_loop = slot.loopKind != 2;
        // Chosen after the mirrored frames are added, so a random start can fall in either half.
        m_startFrame = slot.randomStart ? O_Random::rand() % getFrameCount() : slot.startFrame;
    } catch (...) {
        release();
        throw;
    }
}

void KF_TextureFrames::release()
{
    m_frames.clear();
    m_frameRate = 1;
    m_startFrame = 0;
    m_loop = false;
    m_loaded = false;
}

KF_Texture* KF_TextureFrames::getFrame(unsigned n) const
{
    const unsigned count = static_cast<unsigned>(m_frames.size());
    if (count == 0) {
        return nullptr;
    }
    // With 3 frames and start frame 1, n = 5 gives k = 6: frame 0 when looping, frame 2 when held.
    const unsigned k = n + static_cast<unsigned>(m_startFrame);
    if (m_loop) {
        return m_frames[k % count].get();
    }
    return m_frames[k < count ? k : count - 1].get();
}

void KF_TextureFrames::addToTextureMemory()
{
    for (const std::unique_ptr<KF_Texture>& frame : m_frames) {
        frame->addToTextureMemory();
    }
}

} // namespace KF2
