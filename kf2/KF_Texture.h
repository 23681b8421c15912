#pragma once

// Textures of keyframe materials: found along the texture search paths, loaded as engine maps and cached so
// that every material naming the same files shares one map; and frame lists, the textures of one material
// slot shown one after another (looping, ping-ponging or stopping at the end).
//
// The cache and the search paths are module-wide (main thread only). A cache entry lives while a texture
// refers to it.

#include "O_String.h"

#include <memory>

class P_Map;

namespace KF2 {

class KF_MapData;
struct KF_TextureCacheEntry;

// The request that builds a texture, and what the texture callback receives.
struct KF_TextureInfo
{
    std::os name{};
    std::os file{};
    std::os secondFile{};  // alpha, empty for none
    int mipLevelCount = 0; // 0 leaves the map's own default
    // Filled in only for the callback: where the files were found.
    std::os directory{};
    std::os secondDirectory{};
};

// Lets the game adjust each new map before it is validated (a scaling class, ...).
class KF_TextureCallback
{
public:
    virtual ~KF_TextureCallback() = default;
    virtual void onTexture(P_Map* map, const KF_TextureInfo* info) = 0;
};

// One global hook for the loads that follow; null removes it. The object belongs to the caller.
void setTextureCallback(KF_TextureCallback* callback);
KF_TextureCallback* getTextureCallback();

// Splits the list at ';', trims each piece, skips empty ones and makes each end in a separator. Relative
// paths are taken from the current directory at the time a texture loads.
void addTextureSearchPaths(const std::os& list);
void clearTextureSearchPaths();
int getTextureSearchPathCount();
const std::os& getTextureSearchPath(int index);

// The number of maps the cache holds.
int getTextureCacheSize();

class KF_Texture
{
public:
    KF_Texture() = default;
    // Loads (or shares) the map. Throws KF_Exception_TextureNotFound ("KF2: Texture \"%s\" not found") when a
    // file is on no search path and not cached under its name; the map's and the graphics library's
    // exceptions pass.
    explicit KF_Texture(const KF_TextureInfo& request);
    KF_Texture(const KF_Texture& other);
    KF_Texture& operator=(const KF_Texture& other);
    ~KF_Texture();

    void load(const KF_TextureInfo& request);
    void release();
    P_Map* getMap() const;
    const std::os& getName() const { return m_name; }
    void addToTextureMemory();

private:
    bool m_loaded = false;
    std::os m_name;
    KF_TextureCacheEntry* m_entry = nullptr; // counted in the entry's references
};

class KF_TextureFrames
{
public:
    KF_TextureFrames() = default;
    // The frames of the slot, paired with the alpha slot's files when one is given. The slot names at least
    // one file (the material reader refuses anything else).
    KF_TextureFrames(const KF_MapData& slot, const KF_MapData* alpha);
    KF_TextureFrames(const KF_TextureFrames& other);
    KF_TextureFrames& operator=(const KF_TextureFrames& other);
    ~KF_TextureFrames();

    void build(const KF_MapData& slot, const KF_MapData* alpha);
    void release();

    int getFrameCount() const { return static_cast<int>(m_frames.size()); }
    // The texture shown at animation frame n: n + start frame, wrapped when looping, else held at the last.
    KF_Texture* getFrame(unsigned n) const;
    int getFrameRate() const { return m_frameRate; }
    void setFrameRate(int frameRate) { m_frameRate = frameRate; }
    int getStartFrame() const { return m_startFrame; }
    bool isLooping() const { return m_loop; }
    void addToTextureMemory();

private:
    bool m_loaded = false;
    std::ov<std::unique_ptr<KF_Texture>> m_frames;
    int m_frameRate = 1;
    int m_startFrame = 0;
    bool m_loop = false;
};

} // namespace KF2
