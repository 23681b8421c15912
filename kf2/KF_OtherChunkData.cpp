/*
 * Reads keyframe chunks into plain records. Each read opens its chunk, takes the fields in file
 * order and closes with skipChunk, while valueCount turns the chunk identifier into the number of
 * floats or scalar tracks to expect. Fields go straight into the record, so a read that throws can
 * leave it partly filled.
 */
#include "kf2/KF_OtherChunkData.h"

#include "O_MemoryFile.h"

namespace KF2 {

namespace {
std::size_t valueCount(unsigned id)
{
    switch (id) {
    case 0x10002:
        return 3;
    case 0x10003:
        return 1;
    case 0x10004:
        return 5;
    case 0x10017:
        return 3;
    case 0x10018:
        return 1;
    default: // 0x10019
        return 5;
    }
}

void readFloatKeys(O_MemoryFile& f, std::ov<KF_FloatKey>& keys)
{
    keys.assign(f.readCount(8, "scalar keys"), KF_FloatKey());
    for (KF_FloatKey& key : keys) {
        f >> key.frame >> key.value;
    }
}
} // namespace

void KF_ColouredNodeData::read(O_MemoryFile& f, unsigned id)
{
    f.openChunk(id);
    header.read(f);
    f >> colour;
    values.assign(valueCount(id), 0.0f);
    for (float& value : values) {
        f >> value;
    }
    f.skipChunk();
}

void KF_ColouredNodeData::clear()
{
    *this = KF_ColouredNodeData();
}

void KF_ColourPairData::read(O_MemoryFile& f)
{
    f.openChunk(0x10015);
    for (std::array<unsigned char, 4>* c : {&first, &second}) {
        // The bytes 10 20 30 40 become {30, 20, 10, 40}.
        f >> (*c)[2] >> (*c)[1] >> (*c)[0] >> (*c)[3];
    }
    f.skipChunk();
}

void KF_ColourPairData::clear()
{
    *this = KF_ColourPairData();
}

void KF_NamedNodeData::read(O_MemoryFile& f)
{
    f.openChunk(0x10016);
    header.read(f);
    f >> text;
    f.skipChunk();
}

void KF_NamedNodeData::clear()
{
    *this = KF_NamedNodeData();
}

void KF_ColourTrackData::read(O_MemoryFile& f, unsigned id)
{
    const unsigned version = f.openChunk(id);
    header.read(f);
    f >> frameCount >> flag;
    // One key takes 20 bytes in the file, a 4-byte frame and four floats.
    colourKeys.assign(f.readCount(4 + 16, "colour keys"), ColourKey());
    for (ColourKey& key : colourKeys) {
        f >> key.frame >> key.colour;
    }
    scalarTracks.assign(valueCount(id), {});
    for (std::ov<KF_FloatKey>& track : scalarTracks) {
        readFloatKeys(f, track);
    }
    if (version >= 1) {
        f >> extra;
    }
    // A stored 29 becomes 30 for versions 0 and 1; from version 2 on the number is taken as it
    // stands.
    if (version < 2) {
        ++frameCount;
    }
    f.skipChunk();
}

void KF_ColourTrackData::clear()
{
    *this = KF_ColourTrackData();
}

} // namespace KF2
