/*
 * Reads a mesh chunk into one record and checks that the result can be drawn material by material.
 * read walks the parts inside the chunk and gives each one to readPart, which takes version 0 of a
 * geometry part as shared polygons or positions and later versions as packed arrays cut into runs
 * per material. Outer versions 0 and 1 then go through build, and validate comes last in either
 * case. The access functions mark a part as present when they hand it out. The getters by material
 * add a run's start to a local number without a range check, so they rely on validate having
 * passed.
 */
#include "kf2/KF_MeshData.h"

#include "kf2/KF_Exception.h"

#include "O_MemoryFile.h"
#include "O_String.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace KF2 {

namespace {
// Bytes one polygon chunk is taken to need at least; readPolygons gives it to readCount as the
// element size.
constexpr unsigned kMeshDataMinChunkBytes = 12;
// Three 4-byte floats.
constexpr unsigned kVectorBytes = 12;

// Formats the detail text first, then raises it with the file and mesh names in front. The
// attribute lets the compiler check the arguments against the format, and noreturn tells it that
// nothing runs after a call.
[[noreturn]] __attribute__((format(printf, 3, 4))) void invalidGeometry(const char* fileName, const std::os& mesh,
                                                                        const char* format, ...)
{
    char what[512];
    std::va_list args;
    va_start(args, format);
    // A text longer than the buffer is cut off at 511 characters and still ends in a null.
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    O_Exception::raise<KF_Exception_InvalidGeometry>("KF2: Invalid Geometry: %s: mesh \"%s\": %s",
                                                     o_printable(fileName).c_str(), o_printable(mesh).c_str(), what);
}

// Builds the value from single bytes, so the machine's own byte order does not matter. Each byte
// is made unsigned before the shift, because p[3] << 24 could overflow an int. The bytes 00 00 80
// 3F give 0x3F800000, which is 1.0 as a float.
unsigned getLE32(const unsigned char* p)
{
    return static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8 | static_cast<unsigned>(p[2]) << 16 |
           static_cast<unsigned>(p[3]) << 24;
}

// Raw blocks are little-endian 32-bit floats, decoded value by value: no aligned casts of file bytes.
void readRawVectors(O_MemoryFile& f, unsigned count, std::ov<KF_Vector>& out)
{
    std::ov<unsigned char> bytes(static_cast<std::size_t>(count) * kVectorBytes);
    f.read(bytes.data(), static_cast<unsigned>(bytes.size()));
    out.assign(count, KF_Vector());
    const unsigned char* p = bytes.data();
    for (KF_Vector& v : out) {
        for (int axis = 0; axis < 3; ++axis, p += 4) {
            const unsigned bits = getLE32(p);
            // Copies the bit pattern; a conversion would turn the number 0x3F800000 into a large
            // float instead of 1.0.
            std::memcpy(&v[axis], &bits, sizeof bits);
        }
    }
}

// Two bytes per index, low byte first: 34 12 becomes 0x1234.
void readRawIndices(O_MemoryFile& f, unsigned count, std::ov<std::uint16_t>& out)
{
    std::ov<unsigned char> bytes(static_cast<std::size_t>(count) * 2);
    f.read(bytes.data(), static_cast<unsigned>(bytes.size()));
    out.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
}

// A count per material; each start is the sum of the counts before it.
// The per-material runs must lie inside the arrays they cut up (limit elements), or a later draw reads past them.
void readMaterialCounts(O_MemoryFile& f, std::ov<int>& start, std::ov<int>& count, const char* what, unsigned limit)
{
    const unsigned m = f.readCount(4, what);
    start.assign(m, 0);
    count.assign(m, 0);
    int sum = 0;
    for (unsigned i = 0; i < m; ++i) {
        unsigned value = 0;
        f >> value;
        // The sum never exceeds limit, so the subtraction cannot wrap, while adding value to the
        // sum could. With limit 10, counts 4 and 6 pass and start at 0 and 4; counts 4 and 7 fail,
        // as 7 is above 10 - 4. A total below limit passes here and is left to validate.
        if (value > limit - static_cast<unsigned>(sum)) {
            O_Exception::raise<O_MemoryFileException_ShortRead>("%s: %s of material %u is %u, beyond the %u there are",
                                                                o_printable(f.getFilename()).c_str(), what, i, value,
                                                                limit);
        }
        count[i] = static_cast<int>(value);
        start[i] = sum;
        sum += static_cast<int>(value);
    }
}

// Leaves the file behind the polygon's chunk, whatever else the chunk holds. With fewer than three
// corners the remaining indices stay 0.
void readPolygon(O_MemoryFile& f, KF_Polygon& polygon, const std::os& mesh)
{
    f.openChunk(kChunkPolygon);
    f >> polygon.count;
    // Must come before the loop, since index has room for three corners only.
    if (polygon.count < 0 || polygon.count > 3) {
        invalidGeometry(f.getFilename(), mesh, "a polygon of %d corners (only triangles are kept)", polygon.count);
    }
    for (int i = 0; i < polygon.count; ++i) {
        f >> polygon.index[i];
    }
    f.skipChunk();
}

void readPolygons(O_MemoryFile& f, std::ov<KF_Polygon>& polygons, const std::os& mesh)
{
    polygons.assign(f.readCount(kMeshDataMinChunkBytes, "polygons"), KF_Polygon());
    for (KF_Polygon& polygon : polygons) {
        readPolygon(f, polygon, mesh);
    }
}
} // namespace

KF_MeshData::KF_MeshData()
{
    clear();
}

// read does not call this. Without it, a second read would keep parts the new chunk lacks and put
// its texture-coordinate sets in the slots behind the old ones.
void KF_MeshData::clear()
{
    m_header.clear();
    m_hasVertices = m_hasFaces = m_hasSmoothingGroups = m_hasMaterials = m_hasText = false;
    m_vertices = KF_MeshVertices();
    m_faces = KF_MeshFaces();
    m_smoothingGroups.clear();
    m_materials = KF_MeshMaterials();
    m_texCoordPresent.fill(false);
    for (KF_TexCoordSet& set : m_texCoordSets) {
        set = KF_TexCoordSet();
    }
    m_text.clear();
}

// The parts may come in any order, but error texts carry the mesh name only once the node header
// has been read.
void KF_MeshData::read(O_MemoryFile& f)
{
    O_MemoryFile::Chunk mesh;
    const unsigned version = f.openChunk(mesh, kChunkMesh);
    // Each readPart call has to leave the file behind its part, or the next peek would take part
    // data for a chunk header.
    for (O_MemoryFile::Chunk part = mesh.peekChunk(); part.isValid(); part = mesh.peekChunk()) {
        readPart(f, part.getID());
    }
    mesh.skipChunk();
    // This is the version of the outer chunk; each part has a version of its own, which readPart
    // looks at.
    if (version <= 1) {
        build(f.getFilename());
    }
    // Runs after build so that built meshes meet the same checks as stored ones.
    validate(f.getFilename());
}

// Reads one part and moves behind it. A repeated vertex, face or material part replaces the
// earlier one, while a repeated texture-coordinate part takes the next slot.
void KF_MeshData::readPart(O_MemoryFile& f, unsigned id)
{
    switch (id) {
    case kChunkNodeHeader:
        m_header.read(f);
        // The header's read has already closed its own chunk, so this must not reach the skipChunk
        // at the end.
        return;
    case kChunkMeshVertices: {
        KF_MeshVertices& v = accessVertices();
        v = KF_MeshVertices();
        if (f.openChunk(id) == 0) {
            v.positions.assign(f.readCount(kVectorBytes, "vertices"), KF_Vector());
            for (KF_Vector& p : v.positions) {
                f >> p;
            }
            // Version 0 stores no normals; zero vectors keep the array as long as positions.
            v.normals.assign(v.positions.size(), KF_Vector());
            v.renderLayout = false;
        } else {
            // All positions come first, then all normals, so each vertex accounts for 24 bytes of
            // the part.
            const unsigned n = f.readCount(2 * kVectorBytes, "vertices");
            readRawVectors(f, n, v.positions);
            readRawVectors(f, n, v.normals);
            readMaterialCounts(f, v.materialVertexStart, v.materialVertexCount, "vertex count", n);
        }
        break;
    }
    case kChunkMeshFaces: {
        KF_MeshFaces& faces = accessFaces();
        faces = KF_MeshFaces();
        if (f.openChunk(id) == 0) {
            readPolygons(f, faces.polygons, m_header.name);
            int unused = 0;
            // Two values follow the polygons; they are read only to get past them.
            f >> unused >> unused;
            // Three zero indices per polygon. With renderLayout false, validate does not look at
            // them.
            faces.indices.assign(3 * faces.polygons.size(), 0);
            faces.renderLayout = false;
        } else {
            readRawIndices(f, f.readCount(2, "indices"), faces.indices);
            // The counts are in triangles, so the limit is a third of the index count. A remainder
            // is caught later: 7 indices allow 2 triangles, and validate then finds 6 against 7.
            readMaterialCounts(f, faces.materialIndexStart, faces.materialTriangleCount, "triangle count",
                               static_cast<unsigned>(faces.indices.size() / 3));
            // Turns starts counted in triangles into starts counted in indices: triangle counts 2
            // and 5 give starts 0 and 2, which become 0 and 6.
            for (int& start : faces.materialIndexStart) {
                start *= 3;
            }
        }
        break;
    }
    case kChunkSmoothingGroups: {
        std::ov<unsigned>& groups = accessSmoothingGroups();
        f.openChunk(id);
        groups.assign(f.readCount(4, "smoothing groups"), 0);
        for (unsigned& mask : groups) {
            f >> mask;
        }
        break;
    }
    case kChunkMeshMaterials: {
        KF_MeshMaterials& materials = accessMaterials();
        materials = KF_MeshMaterials();
        const unsigned version = f.openChunk(id);
        materials.names.assign(f.readCount(4, "material names"), std::os());
        for (std::os& name : materials.names) {
            f >> name;
        }
        // Only version 0 names a material per face; in the render layout the runs per material say
        // it.
        if (version == 0) {
            materials.faceMaterials.assign(f.readCount(4, "face materials"), 0);
            for (int& material : materials.faceMaterials) {
                f >> material;
            }
        }
        break;
    }
    case kChunkTexCoordSet: {
        int slot = 0;
        // Takes the first free slot, so slots follow the order in the file and not setNumber. The
        // check below must come before accessTexCoordSet, which does not test its slot.
        while (slot < kMaxTexCoordSets && m_texCoordPresent[slot]) {
            ++slot;
        }
        if (slot == kMaxTexCoordSets) {
            invalidGeometry(f.getFilename(), m_header.name, "more than %d texture-coordinate sets", kMaxTexCoordSets);
        }
        KF_TexCoordSet& set = accessTexCoordSet(slot);
        set = KF_TexCoordSet();
        if (f.openChunk(id) == 0) {
            f >> set.setNumber;
            readPolygons(f, set.polygons, m_header.name);
            int unused = 0;
            f >> unused >> unused;
            set.coordinates.assign(f.readCount(kVectorBytes, "texture coordinates"), KF_Vector());
            for (KF_Vector& c : set.coordinates) {
                f >> c;
            }
            set.renderLayout = false;
        } else {
            unsigned number = 0;
            f >> number;
            set.setNumber = static_cast<int>(number);
            readRawVectors(f, f.readCount(kVectorBytes, "texture coordinates"), set.coordinates);
            readMaterialCounts(f, set.materialVertexStart, set.materialVertexCount, "vertex count",
                               static_cast<unsigned>(set.coordinates.size()));
        }
        break;
    }
    case kChunkMeshText:
        f.openChunk(id);
        f >> accessText();
        break;
    default:
        f.skipChunk(); // right after the peek: behind the unknown part
        return;
    }
    // Shared end of the parts opened above: passes whatever they left unread.
    f.skipChunk();
}

// The flag is set before the caller fills the part, so a read that throws midway leaves the part
// marked as present until clear. The other access functions work the same way.
KF_MeshVertices& KF_MeshData::accessVertices()
{
    m_hasVertices = true;
    return m_vertices;
}

KF_MeshFaces& KF_MeshData::accessFaces()
{
    m_hasFaces = true;
    return m_faces;
}

std::ov<unsigned>& KF_MeshData::accessSmoothingGroups()
{
    m_hasSmoothingGroups = true;
    return m_smoothingGroups;
}

KF_MeshMaterials& KF_MeshData::accessMaterials()
{
    m_hasMaterials = true;
    return m_materials;
}

std::os& KF_MeshData::accessText()
{
    m_hasText = true;
    return m_text;
}

KF_TexCoordSet& KF_MeshData::accessTexCoordSet(int slot)
{
    m_texCoordPresent[slot] = true;
    return m_texCoordSets[slot];
}

// k counts from the material's first vertex: with a start of 4, k = 2 reads position 6.
const KF_Vector& KF_MeshData::getPosition(int material, int k) const
{
    return m_vertices.positions[m_vertices.materialVertexStart[material] + k];
}

const KF_Vector& KF_MeshData::getNormal(int material, int k) const
{
    return m_vertices.normals[m_vertices.materialVertexStart[material] + k];
}

// sourceVertex stays empty for a mesh stored in the render layout, so getSourceVertexCount has to
// be above 0 before this is called.
int KF_MeshData::getSourceVertex(int material, int k) const
{
    return m_vertices.sourceVertex[m_vertices.materialVertexStart[material] + k];
}

int KF_MeshData::getTexCoordCount(int slot, int material) const
{
    return m_texCoordSets[slot].materialVertexCount[material];
}

const KF_Vector& KF_MeshData::getTexCoord(int slot, int material, int k) const
{
    const KF_TexCoordSet& set = m_texCoordSets[slot];
    return set.coordinates[set.materialVertexStart[material] + k];
}

// The result is relative to the material and can go straight into getPosition as k. With a start
// of 6, corner 2 of triangle 1 is at 6 + 3 + 2 = 11.
int KF_MeshData::getIndex(int material, int triangle, int corner) const
{
    return m_faces.indices[m_faces.materialIndexStart[material] + 3 * triangle + corner];
}

// Parts that are absent or still in the version-0 layout are passed over, so a mesh without
// geometry is accepted.
void KF_MeshData::validate(const char* fileName) const
{
    const std::os& mesh = m_header.name;
    const bool vertices = m_hasVertices && m_vertices.renderLayout;
    if (vertices) {
        // Summed in 64 bits, since the int counts together could overflow an int.
        long long total = 0;
        for (int count : m_vertices.materialVertexCount) {
            total += count;
        }
        // Reading only stops totals that are too large; this also finds those too small, such as 4
        // + 5 for 10 vertices.
        if (total != static_cast<long long>(m_vertices.positions.size())) {
            invalidGeometry(fileName, mesh, "the material vertex counts add up to %lld, the mesh has %zu vertices",
                            total, m_vertices.positions.size());
        }
        if (m_vertices.normals.size() != m_vertices.positions.size()) {
            invalidGeometry(fileName, mesh, "%zu normals for %zu vertices", m_vertices.normals.size(),
                            m_vertices.positions.size());
        }
    }
    if (m_hasFaces && m_faces.renderLayout) {
        const std::size_t materials = m_faces.materialTriangleCount.size();
        long long total = 0;
        for (int count : m_faces.materialTriangleCount) {
            total += count;
        }
        if (3 * total != static_cast<long long>(m_faces.indices.size())) {
            invalidGeometry(fileName, mesh, "the material triangle counts add up to %lld, the index list holds %zu",
                            total, m_faces.indices.size() / 3);
        }
        // Triangles need render-layout vertices with the same number of materials. A face part
        // without triangles needs neither.
        if (total > 0 && (!vertices || materials != m_vertices.materialVertexCount.size())) {
            invalidGeometry(fileName, mesh, "triangles of %zu materials, vertices of %zu", materials,
                            vertices ? m_vertices.materialVertexCount.size() : std::size_t{0});
        }
        // The test of total keeps the loop from indexing the vertex counts when the material
        // numbers were not compared above.
        for (std::size_t m = 0; m < materials && total > 0; ++m) {
            // Indices are local to the material: with 4 vertices, 0 to 3 are allowed, even if the
            // whole mesh has more.
            const int limit = m_vertices.materialVertexCount[m];
            for (int i = 0; i < 3 * m_faces.materialTriangleCount[m]; ++i) {
                const int index = m_faces.indices[m_faces.materialIndexStart[m] + i];
                if (index >= limit) {
                    invalidGeometry(fileName, mesh, "index %d of material %zu at or above its %d vertices", index, m,
                                    limit);
                }
            }
        }
    }
    for (int slot = 0; slot < kMaxTexCoordSets; ++slot) {
        const KF_TexCoordSet& set = m_texCoordSets[slot];
        if (!m_texCoordPresent[slot] || !set.renderLayout || !vertices) {
            continue;
        }
        // Positions and texture coordinates are fetched with the same material and k, so the runs
        // must match one by one and not just in total.
        if (set.coordinates.size() != m_vertices.positions.size() ||
            set.materialVertexCount != m_vertices.materialVertexCount) {
            invalidGeometry(fileName, mesh,
                            "texture-coordinate set %d holds %zu coordinates in %zu materials for %zu vertices in %zu",
                            slot, set.coordinates.size(), set.materialVertexCount.size(), m_vertices.positions.size(),
                            m_vertices.materialVertexCount.size());
        }
    }
}

} // namespace KF2
