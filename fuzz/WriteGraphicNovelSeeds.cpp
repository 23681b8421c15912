// Seeds of fuzz_graphic_novel, from the staged sample content: the sample GraphicNovel.txt behind an even byte, and
// behind an odd byte the chunk the sample novel saves after a note was picked up and half played.
//     write_graphic_novel_seeds <staged data folder> <seed folder>

#include "FuzzEngine.h"

#include "audio/X_AudioImplementation.h"
#include "hud/Duskfall_GraphicNovelMode.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "shareddb/X_SharedDB.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_MemoryFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Usage errors return 2, failures 1 and success 0. The novel mode is built without a renderer,
// window or input: what the saved chunk needs is the audio, the database's pages and the passing
// of time.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_graphic_novel_seeds <staged data folder> <seed folder>\n");
        return 2;
    }
    const std::filesystem::path seeds = argv[2];
    std::filesystem::create_directories(seeds);
    try {
        fuzzEngine();
        // The script and the database below are named relative to the staged data folder, so this
        // change has to come before both.
        const O_FileDirectoryChange into(argv[1]);
        std::ifstream script("GraphicNovel/GraphicNovel.txt", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(script)), std::istreambuf_iterator<char>());
        // The fuzzer tells its two inputs apart by the parity of the first byte: '0' is 48 and
        // even, '1' below is 49 and odd.
        std::ofstream(seeds / "sample_layout.txt", std::ios::binary) << '0' << text;

        const X_SharedDB db("SharedDB");
        X_AudioImplementation audio(db.getSoundCategories(), db.getMusic());
        const X_ObjectID none;
        Duskfall_GraphicNovelMode mode(nullptr, &audio, nullptr, nullptr, &none, &none, db.getGraphicNovelPages());
        X_Message* pickUp = X_Message::parseText("Duskfall_GraphicNovelMode->DFGNM_PickUpNote( \"TheCall\" );");
        X_MessageQueue::send(pickUp, X_ObjectID());
        // The message came from parseText as a plain pointer, so it is given back here once it has
        // been sent.
        X_Message::release(pickUp);
        mode.onActivated(false);
        mode.fadeIn(1.0f);
        mode.updateWithInput(1.5f, {});
        O_MemoryFile chunk;
        chunk << static_cast<unsigned char>('1');
        mode.save(chunk);
        if (chunk.save((seeds / "sample_chunk.bin").string().c_str()) != 1) {
            std::fprintf(stderr, "write_graphic_novel_seeds: cannot write into %s\n", argv[2]);
            return 1;
        }
        return 0;
    } catch (O_Exception* e) {
        // The engine throws its exceptions as pointers, hence the catch by pointer; control then
        // falls to the return of 1.
        std::fprintf(stderr, "write_graphic_novel_seeds: %s\n", e->getErrorMessage());
    }
    return 1;
}
