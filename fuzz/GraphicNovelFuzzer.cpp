// The graphic novel as the program builds it and as a save game restores it, over the staged sample pages. The
// first byte picks the reader: even, the rest is GraphicNovel.txt, read beside the sample's pictures and font;
// odd, the rest is the mode's save-game chunk with its page chunks, read into a mode built from the sample layout.
// Any input must give a mode that then enters and plays a few frames, or an exception of ours.

#include "FuzzEngine.h"
#include "FuzzScratch.h"

#include "audio/X_AudioImplementation.h"
#include "hud/Duskfall_GraphicNovelMode.h"
#include "shareddb/X_SharedDB.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_MemoryFile.h"
#include "O_System.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace {
namespace fs = std::filesystem;

// The staged sample database (its pages, and the sound categories the buttons' sounds are checked against), and
// a scratch copy of the sample's GraphicNovel folder for the layouts. Both live until the process ends.
X_SharedDB& sampleDB()
{
    static X_SharedDB* db = [] {
        const fs::path data = fs::path(DF_CONTENT_DIR) / "data";
        fs::copy(data / "GraphicNovel", fs::path(FuzzScratch::folder()) / "GraphicNovel",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        return new X_SharedDB((data / "SharedDB").string().c_str());
    }();
    return *db;
}

void play(Duskfall_GraphicNovelMode& mode)
{
    mode.onActivated(false);
    mode.fadeIn(1.0f);
    Duskfall_GraphicNovelMode::Input input;
    for (const float delta : {0.02f, 0.0f, 2.0f, 5.0f}) {
        mode.updateWithInput(delta, input);
        input.space = !input.space;
    }
    mode.leave();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    Sys.setVerboseCallback([](const char*) {});
    fuzzEngine();
    X_SharedDB& db = sampleDB();
    X_SharedDBGraphicNovelPageContainer* pages = db.getGraphicNovelPages();
    static X_AudioImplementation audio(db.getSoundCategories(), db.getMusic());
    const X_ObjectID none;
    const O_FileDirectoryChange root(FuzzScratch::folder().c_str());
    try {
        if (data[0] % 2 == 0) {
            FuzzScratch::write("GraphicNovel/GraphicNovel.txt", data + 1, size - 1);
            Duskfall_GraphicNovelMode mode(nullptr, &audio, nullptr, nullptr, &none, &none, pages);
            play(mode);
        } else {
            fs::copy_file(fs::path(DF_CONTENT_DIR) / "data" / "GraphicNovel" / "GraphicNovel.txt",
                          fs::path(FuzzScratch::folder()) / "GraphicNovel" / "GraphicNovel.txt",
                          fs::copy_options::overwrite_existing);
            Duskfall_GraphicNovelMode mode(nullptr, &audio, nullptr, nullptr, &none, &none, pages);
            O_MemoryFile file;
            file.write(data + 1, static_cast<unsigned>(size - 1));
            file.seek(0, O_MemoryFile::kSeekBegin);
            mode.load(file);
            play(mode);
        }
    } catch (O_Exception*) {
    }
    return 0;
}
