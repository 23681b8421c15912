#pragma once

// The keyframe animation of one node (chunk 0x10012) with its target header (0x10013), as the keyframe
// handler receives it before turning it into a node track.

#include "M_Matrix4x3Template.h"
#include "O_String.h"

class O_MemoryFile;

namespace KF2 {

constexpr unsigned kChunkKeyframeAnimation = 0x10012;
constexpr unsigned kChunkKeyframeHeader = 0x10013;

class KF_KeyframeHeader
{
public:
    // Opens chunk 0x10013 and continues behind its end.
    void read(O_MemoryFile& f);
    void clear();

    // The animated node's name, which is also the track's name.
    std::os name;
    int framesPerSecond = 0;
    // Set: the track's length is the loop start; clear: the frame count (or the loop start when that is 0).
    bool looping = false;
};

struct KF_TransformKey
{
    unsigned frame = 0;
    // The node's local transform at the frame: rotation rows, then translation.
    M_Matrix4x3Template<float> transform;
};

struct KF_FloatKey
{
    unsigned frame = 0;
    float value = 0.0f;
};

class KF_KeyframeAnimationData
{
public:
    // Opens chunk 0x10012, versions 0 to 5. Counts that cannot fit in the chunk throw the memory file's short
    // read before anything is allocated.
    void read(O_MemoryFile& f);
    void clear();

    KF_KeyframeHeader header;
    std::os secondName; // kept, read by nothing
    bool closedLoop = false;
    // Older files (versions below 5) store one less; the reader adds it.
    unsigned frameCount = 0;
    std::ov<KF_TransformKey> keys;
    std::ov<KF_FloatKey> floatKeys; // version 1 on
    unsigned loopStart = 0;         // version 2 on
    int normalisationMode = 0;      // version 3 on
    bool keepScale = false;         // version 4 on
};

} // namespace KF2
