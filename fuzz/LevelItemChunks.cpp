#include "fuzz/LevelItemChunks.h"

#include "fuzz/ChunkReaderCheck.h"
#include "fuzz/FuzzEngine.h"
#include "fuzz/FuzzScratch.h"
#include "levelitems/X_LevelItemImplementation.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelItem.h"
#include "scripting/X_LevelItemPool.h"
#include "shareddb/X_SharedDBLevelItem.h"
#include "tools/kfwriter/KFWriter.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace {

void writeText(const std::string& path, const char* text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fputs(text, f) < 0 || std::fclose(f) != 0) {
        std::abort();
    }
}

// The definition and a pool that keeps the items of every input alive for the next; made once and
// kept until the process ends.
struct ItemWorld
{
    ItemWorld()
    {
        fuzzEngine();
        const std::string folder = FuzzScratch::folder() + "/Level_Items";
        std::filesystem::create_directories(folder + "/Thing");
        writeText(folder + "/Thing.txt", "[properties]\n{\nTriggerRadius = 0.5\nCantPickupMessagesTimeout = 1\n}\n"
                                         "[LOD]\n{\n[geometry]\n{\nexportdata = lod0.kf\n}\n}\n"
                                         "[OnFirstPickup]\n{\n}\n[OnPickup]\n{\n}\n[OnCantPickup]\n{\n}\n");
        O_MemoryFile mesh;
        kfwriter::writeMesh(mesh, kfwriter::makeNodeMesh("root", ""));
        if (mesh.save((folder + "/Thing/lod0.kf").c_str()) != 1) {
            std::abort();
        }
        items = new X_SharedDBLevelItemContainer(folder.c_str());
        keeper = new X_LevelItemPool();
        keeper->setDefinitions(items);
    }

    X_SharedDBLevelItemContainer* items = nullptr;
    X_LevelItemPool* keeper = nullptr;
    X_LevelRuntimeRoomContainer noRooms;
};

ItemWorld& world()
{
    static ItemWorld* w = new ItemWorld(); // lives until the process ends
    return *w;
}

} // namespace

void fuzzLevelItemChunk(O_MemoryFile& f)
{
    ItemWorld& w = world();
    X_LevelItem item;
    item.initFromDefinition(w.items->getItem(0));
    checkChunkReader(
        f, [&](O_MemoryFile& out) { item.save(out); }, [&](O_MemoryFile& in) { item.load(in, w.noRooms); },
        [&](O_MemoryFile& in, O_MemoryFile& out) {
            item.freeObjectID(); // the copy takes the stored name
            X_LevelItem again;
            again.initFromDefinition(w.items->getItem(0));
            again.load(in, w.noRooms);
            again.save(out);
        });
}

void fuzzLevelItemServiceChunk(O_MemoryFile& f)
{
    ItemWorld& w = world();
    X_LevelItemImplementation service(w.items);
    O_MemoryFile before;
    service.save(before);
    try {
        service.load(f, w.noRooms);
    } catch (O_Exception*) {
        O_MemoryFile after;
        service.save(after);
        if (!sameBytes(before, after)) {
            std::abort(); // a refused chunk changed the service
        }
        service.releaseAll();
        return;
    }
    // The live items come in the order their addresses give, so what was written is compared by what it holds.
    const std::size_t live = service.getLiveItems().size();
    const std::set<const X_SharedDBLevelItem*> history = X_LevelItem::getPickedUpDefinitions();
    O_MemoryFile written;
    service.save(written);
    O_MemoryFile in(written.getData(), written.getSize());
    service.load(in, w.noRooms);
    if (service.getLiveItems().size() != live || X_LevelItem::getPickedUpDefinitions() != history ||
        in.getPosition() != in.getSize()) {
        std::abort(); // what was written does not read back the same
    }
    service.releaseAll();
}
