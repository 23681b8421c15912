// Seeds of fuzz_hud: the HUD's save-game chunk of a HUD at rest, and one with texts, a blend of its visibility, a
// fade and two flashes under way, laid down field by field as the HUD writes them.
//     write_hud_seeds <seed folder>

#include "hud/Duskfall_HUDFadeLayer.h"
#include "messages/X_TimeUpdate.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <cstdio>
#include <filesystem>

namespace {
void writeHudSeedChunk(O_MemoryFile& chunk, bool busy)
{
    chunk.createChunk(0, 4);
    for (const char* text : {"You cannot carry more ammunition", "", busy ? "Picked up a pistol" : "", ""}) {
        chunk << std::os(text);
    }
    Duskfall_HUDFadeLayer::State layer;
    if (busy) {
        layer.fade.fade(0x00000000u, 0x000000ffu, 2.0f);
        layer.flashes.resize(2);
        layer.flashes[0].flash(0xff0000ffu, 0.5f, 1.0f, 0.5f, X_TimeUpdate(0.25f, 0.0f, 1.0f));
        layer.flashes[1].flash(0xffffff60u, 0.05f, 0.1f, 0.5f, X_TimeUpdate());
    }
    Duskfall_HUDFadeLayer::write(chunk, layer);
    chunk << 0.5f << 1.0f << 2.0f << (busy ? 1.0f : 0.0f) << 0.25f;
    for (const char* text : {"Walk with the movement keys", "", "Level complete"}) {
        chunk << std::os(text);
    }
    chunk << static_cast<unsigned char>(busy ? 1 : 0);
    chunk.closeChunk();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_hud_seeds <seed folder>\n");
        return 2;
    }
    const std::filesystem::path seeds = argv[1];
    std::filesystem::create_directories(seeds);
    try {
        for (const bool busy : {false, true}) {
            O_MemoryFile chunk;
            writeHudSeedChunk(chunk, busy);
            const std::filesystem::path path = seeds / (busy ? "busy_chunk.bin" : "rest_chunk.bin");
            if (chunk.save(path.string().c_str()) != 1) {
                std::fprintf(stderr, "write_hud_seeds: cannot write into %s\n", argv[1]);
                return 1;
            }
        }
        return 0;
    } catch (O_Exception* e) {
        std::fprintf(stderr, "write_hud_seeds: %s\n", e->getErrorMessage());
    }
    return 1;
}
