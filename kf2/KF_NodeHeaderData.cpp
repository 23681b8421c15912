/*
 * Reads the node header and the camera chunk field by field in file order, each ending with
 * skipChunk to pass any bytes left over.
 */
#include "kf2/KF_NodeHeaderData.h"

#include "O_MemoryFile.h"

namespace KF2 {

void KF_NodeHeaderData::read(O_MemoryFile& f)
{
    const unsigned version = f.openChunk(kChunkNodeHeader);
    f >> name >> parentName >> transform >> hasParent;
    // A version 0 chunk leaves extraName as it was.
    if (version >= 1) {
        f >> extraName;
    }
    f.skipChunk();
}

void KF_NodeHeaderData::clear()
{
    name.clear();
    parentName.clear();
    transform = M_Matrix4x3Template<float>();
    hasParent = false;
    extraName.clear();
}

void KF_CameraData::read(O_MemoryFile& f)
{
    f.openChunk(kChunkCamera);
    header.read(f);
    f >> fieldOfView >> frontPlane >> backPlane;
    f.skipChunk();
}

} // namespace KF2
