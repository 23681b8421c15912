/*
 * Turns a skin data chunk into flat arrays of bone indices and weights with per-vertex counts and
 * offsets. The chunk version picks one of two layouts; both readers fill the same arrays, so the
 * getters need not know which it was. Vertex totals are bounded by kIndexLimit before arrays are
 * sized from them. checkBones runs after the reader, since it needs both the indices and the bone
 * names, and only then does the finished record replace the old one.
 */
#include "kf2/KF_SkinData.h"

#include "kf2/KF_Exception.h"

#include "O_File.h"
#include "O_MemoryFile.h"
#include "O_String.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace KF2 {

namespace {

constexpr unsigned kChunk = 0x10014;

[[noreturn]] void refuse(const O_MemoryFile& f, const char* what)
{
    O_Exception::raise<KF_Exception_InvalidGeometry>("KF2: Invalid Geometry: skin data \"%s\": %s",
                                                     o_printable(f.getFilename()).c_str(), what);
}

// Raw blocks are little-endian whatever the machine; each value is assembled from its bytes.
std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Checks the distance before the cast to int and the seek, raising the short-read exception when
// fewer bytes are left. readMultiObject also calls it just for that exception.
void skip(O_MemoryFile& f, std::size_t bytes)
{
    if (bytes > f.getBytesLeft()) {
        O_Exception::raise<O_MemoryFileException_ShortRead>("%s: short read: %zu skipped bytes at byte %u, %u left",
                                                            o_printable(f.getFilename()).c_str(), bytes,
                                                            f.getPosition(), f.getBytesLeft());
    }
    f.seek(static_cast<int>(bytes), O_MemoryFile::kSeekCurrent);
}

struct Triple
{
    int vertex = 0;
    int bone = 0;
    float weight = 0.0f;
};

} // namespace

KF_SkinData::KF_SkinData(const char* fileName)
{
    load(fileName);
}

void KF_SkinData::clear()
{
    *this = KF_SkinData();
}

void KF_SkinData::load(const char* fileName)
{
    // Cleared before the file is opened, so a file that cannot be opened leaves no old data
    // behind.
    clear();
    O_MemoryFile f(fileName);
    // Opened by its bare name from inside the skin's folder: the texts name the whole path.
    f.setFilename(File.getReportName(fileName).c_str());
    read(f);
}

void KF_SkinData::read(O_MemoryFile& f)
{
    // Read into a temporary so that a failure never leaves half a record.
    clear();
    KF_SkinData data;
    const unsigned version = f.openChunk(kChunk);
    data.m_multiObject = version >= 1;
    if (data.m_multiObject) {
        data.readMultiObject(f);
    } else {
        data.readSingleObject(f);
    }
    data.checkBones(f.getFilename());
    f.skipChunk();
    data.m_loaded = true;
    *this = std::move(data);
}

void KF_SkinData::readMultiObject(O_MemoryFile& f)
{
    const unsigned objects = f.readCount(4, "skin object vertex counts");
    m_vertexCount.resize(objects);
    m_firstVertex.resize(objects);
    std::uint64_t vertices = 0;
    for (unsigned o = 0; o < objects; ++o) {
        unsigned count = 0;
        f >> count;
        if (count >= static_cast<unsigned>(kIndexLimit)) {
            refuse(f, O_STR("skin object %u has %u vertices, more than a skin can draw", o, count));
        }
        // The test at the end of the previous round keeps the running sum below kIndexLimit, so
        // the cast fits an int. Counts of 10, 20 and 5 give first vertices 0, 10 and 30.
        m_firstVertex[o] = static_cast<int>(vertices);
        m_vertexCount[o] = static_cast<int>(count);
        vertices += count;
        if (vertices >= static_cast<std::uint64_t>(kIndexLimit)) {
            refuse(f,
                   O_STR("%llu vertices in all, more than a skin can draw", static_cast<unsigned long long>(vertices)));
        }
    }
    // As many bytes as the last object has vertices are passed over unread. back() on an empty
    // vector is undefined, hence the test for no objects.
    skip(f, objects > 0 ? static_cast<std::size_t>(m_vertexCount.back()) : 0);

    // One byte of influence count per vertex must still be there before the arrays are sized for them.
    if (vertices > f.getBytesLeft()) {
        // Known to reach past the end, so this call throws and the resizes below are not reached.
        skip(f, static_cast<std::size_t>(vertices));
    }
    m_influenceCount.resize(static_cast<std::size_t>(vertices));
    m_firstInfluence.resize(static_cast<std::size_t>(vertices));
    const unsigned char* counts = f.getData() + f.getPosition();
    int running = 0;
    for (std::size_t v = 0; v < m_influenceCount.size(); ++v) {
        m_influenceCount[v] = counts[v];
        m_firstInfluence[v] = running;
        // At most 255 influences for fewer than 2^20 vertices stay under 2^28, so the int cannot
        // overflow.
        running += counts[v];
    }
    skip(f, static_cast<std::size_t>(vertices));

    unsigned total = 0;
    f >> total;
    // The vertices' own counts fix the offsets, so a differing total would leave influences
    // without an owner or offsets past the arrays.
    if (total != static_cast<unsigned>(running)) {
        refuse(f, O_STR("the influence total %u differs from the %d influences the vertices count", total, running));
    }
    // Each influence takes six bytes, two in the block of bone indices and four in the block of
    // weights that follows it.
    if (std::uint64_t(total) * 6 > f.getBytesLeft()) {
        skip(f, static_cast<std::size_t>(std::uint64_t(total) * 6));
    }
    m_boneIndex.resize(total);
    m_weight.resize(total);
    const unsigned char* indices = f.getData() + f.getPosition();
    for (unsigned i = 0; i < total; ++i) {
        // Low byte first: 0x05 0x01 gives 5 + 256 = 261.
        m_boneIndex[i] = int(indices[2 * i]) | int(indices[2 * i + 1]) << 8;
    }
    skip(f, std::size_t(total) * 2);
    const unsigned char* weights = f.getData() + f.getPosition();
    for (unsigned i = 0; i < total; ++i) {
        const std::uint32_t bits = le32(weights + 4 * i);
        std::memcpy(&m_weight[i], &bits, sizeof bits);
    }
    skip(f, std::size_t(total) * 4);
    readNames(f);
}

// Builds the flat arrays from three lists of vertex, bone and weight by counting: first the
// influences of each vertex, then the running offsets, then each triple into its vertex's next
// free place. The highest vertex index named decides the vertex count, and a lower vertex that no
// triple names keeps a count of 0.
void KF_SkinData::readSingleObject(O_MemoryFile& f)
{
    m_multiObject = false;
    std::ov<Triple> groups[3];
    int vertices = 0;
    for (std::ov<Triple>& group : groups) {
        group.resize(f.readCount(12, "influence triples"));
        for (Triple& t : group) {
            f >> t.vertex >> t.bone >> t.weight;
            if (t.vertex < 0 || t.vertex >= kIndexLimit) {
                refuse(f, O_STR("vertex index %d out of range", t.vertex));
            }
            if (t.bone < 0 || t.bone >= kIndexLimit) {
                refuse(f, O_STR("bone index %d out of range", t.bone));
            }
            vertices = std::max(vertices, t.vertex + 1);
        }
    }
    readNames(f);
    skip(f, std::size_t(f.readCount(12, "skipped vectors")) * 12);

    m_firstVertex.assign(1, 0);
    m_vertexCount.assign(1, vertices);
    m_influenceCount.assign(static_cast<std::size_t>(vertices), 0);
    for (const std::ov<Triple>& group : groups) {
        for (const Triple& t : group) {
            ++m_influenceCount[static_cast<std::size_t>(t.vertex)];
        }
    }
    m_firstInfluence.assign(static_cast<std::size_t>(vertices), 0);
    int running = 0;
    for (int v = 0; v < vertices; ++v) {
        // Counts 2, 0 and 1 give offsets 0, 2 and 2.
        m_firstInfluence[static_cast<std::size_t>(v)] = running;
        running += m_influenceCount[static_cast<std::size_t>(v)];
    }
    // Group 1 first, then 2 and 3, each in file order.
    m_boneIndex.assign(static_cast<std::size_t>(running), 0);
    m_weight.assign(static_cast<std::size_t>(running), 0.0f);
    // A copy, because the places advance while filling and m_firstInfluence must keep each
    // vertex's start.
    std::ov<int> next(m_firstInfluence);
    for (const std::ov<Triple>& group : groups) {
        for (const Triple& t : group) {
            const std::size_t at = static_cast<std::size_t>(next[static_cast<std::size_t>(t.vertex)]++);
            m_boneIndex[at] = t.bone;
            m_weight[at] = t.weight;
        }
    }
}

void KF_SkinData::readNames(O_MemoryFile& f)
{
    for (std::ov<std::os>* names : {&m_objectNames, &m_boneNames}) {
        names->resize(f.readCount(4, names == &m_objectNames ? "skin object names" : "bone names"));
        for (std::os& name : *names) {
            f >> name;
        }
    }
}

void KF_SkinData::checkBones(const char* fileName) const
{
    // The skinning indexes the skeleton's bone matrices with these.
    for (const int bone : m_boneIndex) {
        // Only the upper end needs a test: both readers yield indices of 0 or more.
        if (bone >= getBoneCount()) {
            O_Exception::raise<KF_Exception_InvalidGeometry>(
                "KF2: Invalid Geometry: skin data \"%s\": bone index %d, but %d bone names",
                o_printable(fileName).c_str(), bone, getBoneCount());
        }
    }
}

} // namespace KF2
