/*
 * Writes skin data chunks value by value through the memory file's operators, so wrong counts,
 * identifiers and lengths can go out as easily as right ones. Each writeSkinData overload notes
 * where its chunk starts, opens it, writes the fields in its layout's order and passes the start
 * to finish, which closes the chunk and may cut it short. makeSkinData flattens nested influences
 * into the flat arrays of the version 1 description, and the two samples feed one overload each.
 */
#include "tools/skdwriter/SKDWriter.h"

#include "O_MemoryFile.h"

#include <cstring>

namespace skdwriter {

namespace {

// An override changes only the count: with two names and an override of 5, the file says 5 and
// still holds two.
void writeNames(O_MemoryFile& f, const Texts& names, const std::optional<unsigned>& countOverride)
{
    f << (countOverride ? *countOverride : static_cast<unsigned>(names.size()));
    for (const std::os& name : names) {
        f << name;
    }
}

// The chunk is written whole, then cut short by the asked number of bytes (its size field kept, so the
// reader meets the end of the file inside the chunk).
void finish(O_MemoryFile& f, unsigned start, unsigned truncateBy)
{
    f.closeChunk();
    if (truncateBy == 0) {
        return;
    }
    const unsigned size = f.getSize();
    // Bytes before the chunk are kept: with start 20 and size 100, cutting 30 keeps 70, while
    // cutting 80 or more keeps just the first 20.
    const unsigned keep = size - start > truncateBy ? size - truncateBy : start;
    // The kept bytes are copied out first, because the same file is destructed and refilled from
    // them.
    std::vector<unsigned char> bytes(f.getData(), f.getData() + keep);
    f.destruct();
    f.write(bytes.data(), static_cast<unsigned>(bytes.size()));
}

} // namespace

void writeSkinData(O_MemoryFile& f, const SkinDataDesc& d)
{
    const unsigned start = f.getSize();
    f.createChunk(d.chunkId, d.version);
    f << (d.objectCountOverride ? *d.objectCountOverride : static_cast<unsigned>(d.vertexCounts.size()));
    for (unsigned count : d.vertexCounts) {
        f << count;
    }
    // Only the last object's count matters here: vertex counts 3 and 2 give 2 filler bytes, and no
    // objects give none.
    const unsigned skipped = d.vertexCounts.empty() ? 0 : d.vertexCounts.back();
    for (unsigned i = 0; i < skipped; ++i) {
        f << d.skippedFill;
    }
    for (unsigned char count : d.influenceCounts) {
        f << count;
    }
    // The total is taken from the indices alone, so a consistent file needs as many weights as
    // bone indices.
    f << (d.influenceTotalOverride ? *d.influenceTotalOverride : static_cast<unsigned>(d.boneIndices.size()));
    for (std::uint16_t index : d.boneIndices) {
        // Low byte first on every host: 0x0102 goes out as 02 01.
        f << static_cast<unsigned char>(index & 0xFF) << static_cast<unsigned char>(index >> 8);
    }
    for (float weight : d.weights) {
        f << weight;
    }
    writeNames(f, d.objectNames, d.objectNameCountOverride);
    writeNames(f, d.boneNames, d.boneNameCountOverride);
    finish(f, start, d.truncateBy);
}

void writeSkinData(O_MemoryFile& f, const SingleObjectSkinDataDesc& d)
{
    const unsigned start = f.getSize();
    f.createChunk(d.chunkId, 0);
    for (std::size_t g = 0; g < d.groups.size(); ++g) {
        f << (d.groupCountOverride[g] ? *d.groupCountOverride[g] : static_cast<int>(d.groups[g].size()));
        for (const Triple& t : d.groups[g]) {
            f << t.vertex << t.bone << t.weight;
        }
    }
    f << static_cast<int>(d.objectNames.size());
    for (const std::os& name : d.objectNames) {
        f << name;
    }
    f << static_cast<int>(d.boneNames.size());
    for (const std::os& name : d.boneNames) {
        f << name;
    }
    f << static_cast<int>(d.skippedVectors.size());
    for (const M_Vector3Template<float>& v : d.skippedVectors) {
        f << v;
    }
    finish(f, start, d.truncateBy);
}

// Array order follows object, then vertex, then influence. The sample below gives vertex counts 3,
// 2, influence counts 1, 2, 1, 2, 1 and seven indices and weights. An influence count has to fit a
// byte and a bone index 16 bits.
SkinDataDesc makeSkinData(const std::vector<std::vector<Influences>>& objects, const Texts& objectNames,
                          const Texts& boneNames)
{
    SkinDataDesc d;
    for (const std::vector<Influences>& object : objects) {
        d.vertexCounts.push_back(static_cast<unsigned>(object.size()));
        for (const Influences& vertex : object) {
            d.influenceCounts.push_back(static_cast<unsigned char>(vertex.size()));
            for (const auto& [bone, weight] : vertex) {
                d.boneIndices.push_back(static_cast<std::uint16_t>(bone));
                d.weights.push_back(weight);
            }
        }
    }
    d.objectNames = objectNames;
    d.boneNames = boneNames;
    return d;
}

void writeSampleSkinData(O_MemoryFile& f)
{
    writeSkinData(
        f, makeSkinData({{{{0, 1.0f}}, {{0, 0.5f}, {1, 0.5f}}, {{1, 1.0f}}}, {{{1, 0.25f}, {2, 0.75f}}, {{2, 1.0f}}}},
                        {"body", "head"}, {"hips", "spine", "neck"}));
}

// Vertex 2 is split between groups 0 and 1 at 0.5 each, so the weights of every vertex add up to
// 1.
void writeSampleSingleObjectSkinData(O_MemoryFile& f)
{
    SingleObjectSkinDataDesc d;
    d.groups[0] = {{0, 0, 1.0f}, {2, 1, 0.5f}};
    d.groups[1] = {{2, 0, 0.5f}};
    d.groups[2] = {{1, 1, 1.0f}};
    d.objectNames = {"body"};
    d.boneNames = {"hips", "spine"};
    d.skippedVectors = {{1.0f, 2.0f, 3.0f}};
    writeSkinData(f, d);
}

} // namespace skdwriter
