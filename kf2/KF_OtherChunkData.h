#pragma once

// Records of the keyframe-file chunk kinds that no loader of the game installs a handler for (0x10002 to
// 0x10004 and 0x10015 to 0x10019). The reader skips such chunks; the records exist so that a tool or a later
// handler reads them in the one agreed layout.

#include "kf2/KF_KeyframeAnimationData.h"
#include "kf2/KF_NodeHeaderData.h"

#include "M_Vector4Template.h"
#include "O_String.h"

#include <array>

class O_MemoryFile;

namespace KF2 {

// 0x10002 (three values), 0x10003 (one) and 0x10004 (five): a node with a colour and further floats.
class KF_ColouredNodeData
{
public:
    // Opens the chunk of the given identifier; another identifier throws the memory file's wrong-chunk error.
    void read(O_MemoryFile& f, unsigned id);
    void clear();

    KF_NodeHeaderData header;
    M_Vector4Template<float> colour{0.0f, 0.0f, 0.0f, 255.0f};
    std::ov<float> values;
};

// 0x10015: two colours of four bytes, stored in the component order 2, 1, 0, 3.
class KF_ColourPairData
{
public:
    void read(O_MemoryFile& f);
    void clear();

    // Components 0 to 3 in their natural order; the fourth defaults to 255.
    std::array<unsigned char, 4> first{0, 0, 0, 255};
    std::array<unsigned char, 4> second{0, 0, 0, 255};
};

// 0x10016: a node with a text.
class KF_NamedNodeData
{
public:
    void read(O_MemoryFile& f);
    void clear();

    KF_NodeHeaderData header;
    std::os text;
};

// 0x10017 (three scalar tracks), 0x10018 (one) and 0x10019 (five): a colour track and scalar tracks.
class KF_ColourTrackData
{
public:
    struct ColourKey
    {
        unsigned frame = 0;
        M_Vector4Template<float> colour{0.0f, 0.0f, 0.0f, 0.0f};
    };

    void read(O_MemoryFile& f, unsigned id);
    void clear();

    KF_KeyframeHeader header;
    // Versions below 2 store one less; the reader adds it.
    int frameCount = 0;
    bool flag = false;
    std::ov<ColourKey> colourKeys;
    std::ov<std::ov<KF_FloatKey>> scalarTracks;
    unsigned extra = 0; // version 1 on
};

} // namespace KF2
