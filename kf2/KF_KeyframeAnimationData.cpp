/*
 * Reads the keyframe animation chunk of one node and its nested header chunk into plain records.
 * Fields are taken strictly in stored order, and later versions append theirs at the end, so a
 * field missing from an older file keeps its cleared value.
 */
#include "kf2/KF_KeyframeAnimationData.h"

#include "O_MemoryFile.h"

namespace KF2 {

namespace {
// Bytes one key takes in the file: a 4-byte frame and twelve 4-byte floats make 52. readCount
// checks the stored count against this size.
constexpr unsigned kTransformKeyBytes = 4 + 12 * 4;
constexpr unsigned kFloatKeyBytes = 4 + 4;
} // namespace

void KF_KeyframeHeader::read(O_MemoryFile& f)
{
    f.openChunk(kChunkKeyframeHeader);
    f >> name >> framesPerSecond >> looping;
    f.skipChunk();
}

void KF_KeyframeHeader::clear()
{
    *this = KF_KeyframeHeader();
}

void KF_KeyframeAnimationData::read(O_MemoryFile& f)
{
    const unsigned version = f.openChunk(kChunkKeyframeAnimation);
    header.read(f);
    f >> secondName >> closedLoop >> frameCount;
    keys.assign(f.readCount(kTransformKeyBytes, "transform keys"), KF_TransformKey());
    for (KF_TransformKey& key : keys) {
        f >> key.frame >> key.transform;
    }
    if (version >= 1) {
        floatKeys.assign(f.readCount(kFloatKeyBytes, "float keys"), KF_FloatKey());
        for (KF_FloatKey& key : floatKeys) {
            f >> key.frame >> key.value;
        }
    }
    if (version >= 2) {
        f >> loopStart;
    }
    if (version >= 3) {
        f >> normalisationMode;
    }
    if (version >= 4) {
        f >> keepScale;
    }
    if (version < 5) {
        // A version 4 file that stores 29 yields 30 here, while version 5 stores 30 itself.
        ++frameCount;
    }
    f.skipChunk();
}

void KF_KeyframeAnimationData::clear()
{
    header.clear();
    secondName.clear();
    closedLoop = false;
    frameCount = 0;
    keys.clear();
    floatKeys.clear();
    loopStart = 0;
    normalisationMode = 0;
    keepScale = false;
}

} // namespace KF2
