/*
 * Keeps one keyframe file in memory and feeds its top-level chunks to the installed handlers.
 * readFile either rewinds the cached file or loads another, then peeks at chunk after chunk;
 * dispatch picks the record type by chunk id, fills the record and passes it on. The free
 * functions all work on a single shared state, which holds the file, the handlers with their saved
 * stacks, and the reusable records.
 */
#include "kf2/KF_FileReader.h"

#include "kf2/KF_KeyframeAnimationData.h"
#include "kf2/KF_MaterialData.h"
#include "kf2/KF_MeshData.h"
#include "kf2/KF_NodeHeaderData.h"

#include "O_File.h"
#include "O_MemoryFile.h"

#include <memory>
#include <vector>

namespace KF2 {

namespace {

constexpr unsigned kCachedFileSize = 8192;

// The installed handler of one chunk kind with a stack of earlier ones. With A installed, save
// pushes A and leaves it current; after B is installed, restore brings A back and pops it, so
// nested loads unwind in reverse order.
template <class Callback> struct HandlerSlot
{
    Callback* current = nullptr;
    std::vector<Callback*> saved;

    void save() { saved.push_back(current); }
    void restore()
    {
        current = saved.empty() ? nullptr : saved.back();
        if (!saved.empty()) {
            saved.pop_back();
        }
    }
};

struct ReaderState
{
    O_MemoryFile file{kCachedFileSize};
    std::os cachedPath; // empty: nothing cached
    int openCount = 0;
    HandlerSlot<KF_CameraCallback> camera;
    HandlerSlot<KF_MaterialListCallback> materialList;
    HandlerSlot<KF_MeshCallback> mesh;
    HandlerSlot<KF_KeyframeAnimationCallback> keyframe;
    // The work records, each built the first time its kind is read.
    std::unique_ptr<KF_MeshData> meshRecord;
    std::unique_ptr<KF_MaterialListData> materialListRecord;
    std::unique_ptr<KF_KeyframeAnimationData> keyframeRecord;
};

// The one reader of the header: the file functions are free functions, so the module owns its state. Made on
// first use, kept for the program.
ReaderState& readerState()
{
    static ReaderState s;
    return s;
}

// The record is reused from chunk to chunk, so it has to be cleared before it is read again.
// Without that, a version 1 animation, which has no loop start, would keep the loop start of the
// animation read before it.
template <class Record> Record& clearedRecord(std::unique_ptr<Record>& record)
{
    if (!record) {
        record = std::make_unique<Record>();
    } else {
        record->clear();
    }
    return *record;
}

// The chunk has only been peeked at here, so the record's own read opens it. A kind with no
// handler installed is not parsed at all, and unknown ids are ignored.
void dispatch(ReaderState& s, unsigned id)
{
    O_MemoryFile& f = s.file;
    switch (id) {
    case kChunkCamera:
        if (s.camera.current) {
            KF_CameraData camera;
            camera.read(f);
            s.camera.current->onChunk(camera);
        }
        break;
    case kChunkMesh:
        if (s.mesh.current) {
            KF_MeshData& mesh = clearedRecord(s.meshRecord);
            mesh.read(f);
            s.mesh.current->onChunk(mesh);
        }
        break;
    case kChunkMaterialList:
        if (s.materialList.current) {
            KF_MaterialListData& list = clearedRecord(s.materialListRecord);
            list.read(f);
            s.materialList.current->onChunk(list);
        }
        break;
    case kChunkKeyframeAnimation:
        if (s.keyframe.current) {
            KF_KeyframeAnimationData& animation = clearedRecord(s.keyframeRecord);
            animation.read(f);
            s.keyframe.current->onChunk(animation);
        }
        break;
    default:
        break;
    }
}

} // namespace

void openFile(const char* fileName)
{
    ReaderState& s = readerState();
    // The key is the resolved full path: loaders pass bare names from inside each file's directory, so two
    // files of one name in two directories must not meet in the cache.
    const std::os path = File.getFullPathName(fileName);
    // The key is dropped before loading and set again at the end. If construct throws, the old
    // path no longer claims a file whose contents may already have been replaced.
    s.cachedPath.clear();
    s.file.construct(fileName, 0);
    // Loaders open files by their bare names from inside their folders: the texts name the whole path.
    s.file.setFilename(File.getReportName(fileName).c_str());
    ++s.openCount;
    s.cachedPath = path;
}

void closeFile()
{
    ReaderState& s = readerState();
    s.file.destruct();
    s.cachedPath.clear();
}

void readFile(const char* fileName, bool closeAfter)
{
    ReaderState& s = readerState();
    const std::os path = File.getFullPathName(fileName);
    if (s.cachedPath.empty() || path != s.cachedPath) {
        openFile(fileName);
    } else {
        // The previous walk left the position behind the last chunk it visited, so a cached file
        // has to go back to its start.
        s.file.seek(0, O_MemoryFile::kSeekBegin);
    }
    for (O_MemoryFile::Chunk chunk = s.file.peekChunk(); chunk.isValid(); chunk = s.file.peekChunk()) {
        dispatch(s, chunk.getID());
        // Moves behind the whole chunk whether or not a handler read it. Peeking does not advance,
        // so without this an unhandled chunk would be met again forever.
        chunk.skipChunk();
    }
    if (closeAfter) {
        closeFile();
    }
}

void setCameraCallback(KF_CameraCallback* callback)
{
    readerState().camera.current = callback;
}

void setMaterialListCallback(KF_MaterialListCallback* callback)
{
    readerState().materialList.current = callback;
}

void setMeshCallback(KF_MeshCallback* callback)
{
    readerState().mesh.current = callback;
}

void setKeyframeAnimationCallback(KF_KeyframeAnimationCallback* callback)
{
    readerState().keyframe.current = callback;
}

KF_CameraCallback* getCameraCallback()
{
    return readerState().camera.current;
}

KF_MaterialListCallback* getMaterialListCallback()
{
    return readerState().materialList.current;
}

KF_MeshCallback* getMeshCallback()
{
    return readerState().mesh.current;
}

KF_KeyframeAnimationCallback* getKeyframeAnimationCallback()
{
    return readerState().keyframe.current;
}

// Empties the current handlers but not the saved stacks, so a later restoreCallbacks still finds
// what was saved.
void clearCallbacks()
{
    ReaderState& s = readerState();
    s.camera.current = nullptr;
    s.materialList.current = nullptr;
    s.mesh.current = nullptr;
    s.keyframe.current = nullptr;
}

// The handlers stay installed after saving, which is why a nested load also clears them before
// installing its own. All four kinds are pushed and popped together, so their stacks keep the same
// depth.
void saveCallbacks()
{
    ReaderState& s = readerState();
    s.camera.save();
    s.materialList.save();
    s.mesh.save();
    s.keyframe.save();
}

void restoreCallbacks()
{
    ReaderState& s = readerState();
    s.camera.restore();
    s.materialList.restore();
    s.mesh.restore();
    s.keyframe.restore();
}

int getOpenCount()
{
    return readerState().openCount;
}

} // namespace KF2
