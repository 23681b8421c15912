// The walk that bounds a save before it is read whole: a file of a header chunk as the game writes it, followed by as
// many empty chunks as keep it under the largest save (some 5.6 million), which add up; the walk reads every header.
// Counters: the chunks walked and the bytes of the file per second. Goal: the speed of reading the file.

#include "modes/Duskfall_SaveGameInterface.h"
#include "tests/support/ScratchDir.h"

#include "G_Image.h"
#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The header chunk as a save of the docks holds it: the save version, a description and a 128 x 96 thumbnail.
std::string headerChunk()
{
    const std::vector<unsigned char> thumbnail = G_Image(128, 96).saveBuffer(G_Image::FORMAT_RAW);
    O_MemoryFile file;
    file.createChunk(1, 1);
    file << Duskfall_SaveGameInterface::kSaveVersion << std::os("Quick save - Thu Dec 17 23:25 - Docks")
         << static_cast<int>(thumbnail.size());
    file.write(thumbnail.data(), static_cast<unsigned>(thumbnail.size()));
    file.closeChunk();
    return {reinterpret_cast<const char*>(file.getData()), file.getSize()};
}

void BM_SaveGameWalkOfMillionsOfEmptyChunks(benchmark::State& state)
{
    const Duskfall_SaveGameInterface saves;
    const ScratchDir folder;
    const std::filesystem::path file = folder.path() / "savegame003.dfs";
    const std::string header = headerChunk();
    const unsigned long long chunks = (saves.getMaxSaveFileBytes() - header.size()) / 12;
    {
        std::ofstream out(file, std::ios::binary);
        out << header;
        const std::string empty("\0\0\0\0\1\0\0\0\0\0\0\0", 12); // chunk 0, version 1, no body
        std::string block;
        for (int i = 0; i < 4096; ++i) {
            block += empty;
        }
        for (unsigned long long written = 0; written < chunks; written += 4096) {
            out.write(block.data(),
                      static_cast<std::streamsize>(12 * std::min<unsigned long long>(4096, chunks - written)));
        }
    }
    for (auto _ : state) {
        try {
            saves.checkFileLength(file.string().c_str());
        } catch (O_Exception* e) {
            state.SkipWithError(e->getErrorMessage());
            break;
        }
    }
    state.counters["chunks"] = static_cast<double>(chunks);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_SaveGameWalkOfMillionsOfEmptyChunks)->Unit(benchmark::kMillisecond);

} // namespace
