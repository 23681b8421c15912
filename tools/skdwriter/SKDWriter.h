#pragma once

// Writes skin data files (one chunk 0x10014) from plain descriptions, value by value with the memory file's
// operators and without the skin data reader's code: tests build files (and broken ones) in code, the sample
// content and the fuzzer seeds are written with it.
//
// Broken variants: the ...Override fields write another count or total than the data has; chunkId writes
// another identifier; truncateBy drops that many bytes from the end of the chunk body.

#include "M_Vector3Template.h"
#include "O_String.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class O_MemoryFile;

namespace skdwriter {

using Texts = std::ov<std::os>;

// Version 1 on: several skin objects, per-vertex influence counts and raw blocks of indices and weights.
struct SkinDataDesc
{
    unsigned version = 1;
    std::vector<unsigned> vertexCounts{};
    // The block after the vertex counts, as many bytes as the last object has vertices; filled with this.
    unsigned char skippedFill = 0;
    // One per vertex of all objects, object by object.
    std::vector<unsigned char> influenceCounts{};
    std::vector<std::uint16_t> boneIndices{};
    std::vector<float> weights{};
    Texts objectNames{};
    Texts boneNames{};
    std::optional<unsigned> objectCountOverride{};
    std::optional<unsigned> influenceTotalOverride{};
    std::optional<unsigned> objectNameCountOverride{};
    std::optional<unsigned> boneNameCountOverride{};
    unsigned chunkId = 0x10014;
    unsigned truncateBy = 0;
};

// Version 0: one skin object given by three groups of (vertex, bone, weight) triples.
struct Triple
{
    int vertex = 0;
    int bone = 0;
    float weight = 0.0f;
};

struct SingleObjectSkinDataDesc
{
    std::array<std::vector<Triple>, 3> groups{};
    Texts objectNames{};
    Texts boneNames{};
    // Written after the names; the reader skips them.
    std::vector<M_Vector3Template<float>> skippedVectors{};
    std::array<std::optional<int>, 3> groupCountOverride{};
    unsigned chunkId = 0x10014;
    unsigned truncateBy = 0;
};

void writeSkinData(O_MemoryFile& f, const SkinDataDesc& desc);
void writeSkinData(O_MemoryFile& f, const SingleObjectSkinDataDesc& desc);

// The influences of one vertex: (bone, weight) pairs.
using Influences = std::vector<std::pair<int, float>>;

// A version-1 description from the influences of every vertex of every object.
SkinDataDesc makeSkinData(const std::vector<std::vector<Influences>>& objects, const Texts& objectNames,
                          const Texts& boneNames);

// Samples for seeds: the small version-1 file of two objects and the version-0 file of one.
void writeSampleSkinData(O_MemoryFile& f);
void writeSampleSingleObjectSkinData(O_MemoryFile& f);

} // namespace skdwriter
