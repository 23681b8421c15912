// Reads arbitrary bytes as a skin data file and walks every influence the record claims, the way the skin
// mesh builder does, so that counts and indices that would lead the skinning past its arrays show up here.

#include "kf2/KF_SkinData.h"

#include "O_Exception.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {
volatile float g_sink = 0.0f;

std::string scratchPath()
{
    return "/tmp/fuzz_skd_" + std::to_string(getpid()) + ".skd";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = scratchPath();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        return 0;
    }
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    KF2::KF_SkinData skin;
    try {
        skin.load(path.c_str());
    } catch (O_Exception*) {
        if (skin.isLoaded() || skin.getSkinObjectCount() != 0) {
            __builtin_trap(); // a failed read must leave the record cleared
        }
        return 0;
    }
    for (int o = 0; o < skin.getSkinObjectCount(); ++o) {
        for (int v = 0; v < skin.getVertexCount(o); ++v) {
            for (int k = 0; k < skin.getInfluenceCount(o, v); ++k) {
                const int bone = skin.getBoneIndex(o, v, k);
                if (bone < 0 || bone >= skin.getBoneCount()) {
                    __builtin_trap();
                }
                g_sink = skin.getWeight(o, v, k) + static_cast<float>(skin.getBoneName(bone).size());
            }
        }
    }
    for (int i = 0; i < skin.getSkinObjectNameCount(); ++i) {
        g_sink = static_cast<float>(skin.getSkinObjectName(i).size());
    }
    return 0;
}
