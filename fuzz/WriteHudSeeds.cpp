// Seeds of fuzz_hud, each behind the byte that picks its reader: the sample hud.txt (0), and the HUD's save-game
// chunk (1) of a HUD at rest and of one with texts, a blend of its visibility, a fade and two flashes under way,
// laid down field by field as the HUD writes them.
//     write_hud_seeds <seed folder> <sample hud.txt>

#include "hud/Duskfall_HUDFadeLayer.h"
#include "messages/X_TimeUpdate.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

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
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_hud_seeds <seed folder> <sample hud.txt>\n");
        return 2;
    }
    const std::filesystem::path seeds = argv[1];
    std::filesystem::create_directories(seeds);
    try {
        for (const bool busy : {false, true}) {
            O_MemoryFile chunk;
            chunk << static_cast<unsigned char>(1);
            writeHudSeedChunk(chunk, busy);
            const std::filesystem::path path = seeds / (busy ? "busy_chunk.bin" : "rest_chunk.bin");
            if (chunk.save(path.string().c_str()) != 1) {
                std::fprintf(stderr, "write_hud_seeds: cannot write into %s\n", argv[1]);
                return 1;
            }
        }
        std::ifstream in(argv[2], std::ios::binary);
        std::ofstream out(seeds / "sample_hud.txt", std::ios::binary);
        out << '\0' << in.rdbuf();
        if (!in || !out) {
            std::fprintf(stderr, "write_hud_seeds: cannot copy %s into %s\n", argv[2], argv[1]);
            return 1;
        }
        return 0;
    } catch (O_Exception* e) {
        std::fprintf(stderr, "write_hud_seeds: %s\n", e->getErrorMessage());
    }
    return 1;
}
