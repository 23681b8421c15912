#pragma once

// The one reader of keyframe files. It keeps the last opened file in memory, walks its top-level chunks and
// hands each chunk of a handled kind (camera, material list, mesh, keyframe animation) to the handler the
// loading code installed for it. Loaders bracket their reads with saveCallbacks, clearCallbacks and
// restoreCallbacks, so that a load nested in another leaves the outer handlers as it found them.
//
// Main thread only and not re-entrant: a handler must not read another keyframe file while it is called.

namespace KF2 {

class KF_CameraData;
class KF_KeyframeAnimationData;
class KF_MaterialListData;
class KF_MeshData;

// Each handler receives the record of its chunk and copies what it keeps: the record is cleared and
// overwritten by the next chunk of its kind.
class KF_CameraCallback
{
public:
    virtual ~KF_CameraCallback() = default;
    virtual void onChunk(KF_CameraData& camera) = 0;
};

class KF_MaterialListCallback
{
public:
    virtual ~KF_MaterialListCallback() = default;
    virtual void onChunk(KF_MaterialListData& materialList) = 0;
};

class KF_MeshCallback
{
public:
    virtual ~KF_MeshCallback() = default;
    virtual void onChunk(KF_MeshData& mesh) = 0;
};

class KF_KeyframeAnimationCallback
{
public:
    virtual ~KF_KeyframeAnimationCallback() = default;
    virtual void onChunk(KF_KeyframeAnimationData& animation) = 0;
};

// Loads the file into the cached memory file. The cache is keyed by the full path the name resolves to, and
// the key is taken only once the file has loaded: a failed open leaves nothing cached. Throws the file
// layer's O_FileException_*.
void openFile(const char* fileName);
// Releases the cached file; the next read of any name opens its file again.
void closeFile();
// Walks every top-level chunk of the file and dispatches the handled kinds; the file is opened unless it is
// the cached one, which is rewound. With closeAfter the file is closed when the walk ends normally. Errors
// of the file, of a chunk and of a handler propagate; the handlers then stay installed for the loader to
// restore, and the file stays cached.
void readFile(const char* fileName, bool closeAfter);

// Null installs none. The handler objects belong to the loader that installs them.
void setCameraCallback(KF_CameraCallback* callback);
void setMaterialListCallback(KF_MaterialListCallback* callback);
void setMeshCallback(KF_MeshCallback* callback);
void setKeyframeAnimationCallback(KF_KeyframeAnimationCallback* callback);
KF_CameraCallback* getCameraCallback();
KF_MaterialListCallback* getMaterialListCallback();
KF_MeshCallback* getMeshCallback();
KF_KeyframeAnimationCallback* getKeyframeAnimationCallback();
void clearCallbacks();
// Pushes every handler onto its own stack; restoreCallbacks pops them back. A restore without a save
// installs none.
void saveCallbacks();
void restoreCallbacks();

// How many times a file has been loaded into the cache since the program started: tests tell a rewind from
// a reopen by it.
int getOpenCount();

} // namespace KF2
