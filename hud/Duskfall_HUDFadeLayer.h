#pragma once

// The full-screen colour layer over the HUD: one fade (DFHM_FadeToColor) and any number of flashes
// (DFHM_FlashToColor) mixed over the game mode's own fade to black. Flashes that end keep their node for the
// next flash, so a burst of flashes allocates only once.

#include "hud/Duskfall_HUDFadeUpdate.h"

#include <memory>
#include <vector>

class O_MemoryFile;
class P_Map;
class P_Material;
class P_Scene;
class P_Sprite;
class X_TimeUpdate;

class Duskfall_HUDFadeLayer
{
public:
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kVersion = 1;
    static constexpr int kPreparedFlashes = 3;
    static constexpr int kDrawPriority = 255; // above every other HUD object

    // The layer's sprite joins the scene, disabled. Throws the engine's exceptions (a render driver with a mode
    // open is needed for the material) and O_MemoryException_Allocation.
    explicit Duskfall_HUDFadeLayer(P_Scene* scene);
    virtual ~Duskfall_HUDFadeLayer();
    Duskfall_HUDFadeLayer(const Duskfall_HUDFadeLayer&) = delete;
    Duskfall_HUDFadeLayer& operator=(const Duskfall_HUDFadeLayer&) = delete;

    // Colours are 0xRRGGBBAA words; the lag is how late the message is, stepped at once.
    void fadeToColor(unsigned fromColor, unsigned toColor, float time, const X_TimeUpdate& lag);
    void flashToColor(unsigned color, float fadeIn, float hold, float fadeOut, const X_TimeUpdate& lag);
    void advance(const X_TimeUpdate& timeUpdate);
    // Colours the sprite from the game mode's fade (1 = no black), the fade and the flashes; disables it when
    // nothing covers the screen.
    void prepare(float modeFade);

    // What a save game keeps of the layer: the fade and the running flashes, in order.
    struct State
    {
        Duskfall_HUDFadeUpdate fade;
        std::vector<Duskfall_HUDFadeUpdate> flashes;
    };

    // Chunk 0, version 1: the fade's chunk, the number of flashes, each flash's chunk. read throws the memory
    // file's exceptions and Duskfall_HUDModeException_Version naming the file (a count the bytes left cannot
    // hold, a flash that is no number); nothing changes then, so a caller can read the whole of a save game
    // before it applies any of it.
    static void write(O_MemoryFile& file, const State& state);
    static State read(O_MemoryFile& file);
    State getState() const;
    // Replaces the fade and the flashes (nodes taken as a new flash takes one); the sprite waits for prepare.
    void apply(const State& state);
    void save(O_MemoryFile& file) const { write(file, getState()); }
    void load(O_MemoryFile& file) { apply(read(file)); }

    const Duskfall_HUDFadeUpdate& getFade() const { return m_fade; }
    int getActiveFlashCount() const { return static_cast<int>(m_activeFlashes.size()); }
    int getFreeFlashCount() const { return static_cast<int>(m_freeFlashes.size()); }
    // Flash nodes allocated since construction, the prepared ones included.
    int getAllocatedFlashCount() const { return m_allocatedFlashes; }
    const P_Sprite* getSprite() const { return m_sprite.get(); }

private:
    Duskfall_HUDFadeUpdate& takeFlashNode();

    Duskfall_HUDFadeUpdate m_fade;
    std::vector<std::unique_ptr<Duskfall_HUDFadeUpdate>> m_activeFlashes;
    std::vector<std::unique_ptr<Duskfall_HUDFadeUpdate>> m_freeFlashes;
    int m_allocatedFlashes = 0;
    std::unique_ptr<P_Map> m_map;
    std::unique_ptr<P_Material> m_material;
    std::unique_ptr<P_Sprite> m_sprite;
};
