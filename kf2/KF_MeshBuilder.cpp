// The mesh builder: turns the version-0 layout of a mesh record into the render layout. Vertices are split
// where smoothing groups or texture coordinates differ and grouped by material; every output vertex keeps the
// input vertex it came from. The work arrays are module-wide and kept between meshes so that loading a model
// of typical size allocates nothing; KF2::freeWorkBuffers releases them.

#include "kf2/KF_MeshBuilder.h"
#include "kf2/KF_MeshData.h"

#include "kf2/KF_Exception.h"

#include "O_String.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace KF2 {

namespace {

// These four are starting capacities, not limits; larger meshes make the arrays grow.
constexpr std::size_t kInitialVertices = 1000;
constexpr std::size_t kInitialTextureCorners = 3000;
constexpr std::size_t kInitialFaceNormals = 200;
constexpr std::size_t kInitialLocalIndices = 600;

// The output of one material. Positions, normals, sources and the coordinates of each set in use
// run in parallel, one element per output vertex.
struct MaterialWork
{
    std::ov<KF_Vector> positions;
    std::ov<KF_Vector> normals;
    std::array<std::ov<KF_Vector>, kMaxTexCoordSets> coordinates;
    // Three per triangle, counted from this material's own first vertex.
    std::ov<int> indices;
    // The input vertex each output vertex came from.
    std::ov<int> sources;
};

// Scratch state passed from step to step of one build. Each split appends one vertex to P and its
// origin to X, so P always holds the V0 input vertices followed by X.size() split ones. The arrays
// are shared, so only one build may run at a time.
struct WorkBuffers
{
    WorkBuffers()
    {
        P.reserve(kInitialVertices);
        N.reserve(kInitialVertices);
        C.reserve(kInitialVertices);
        X.reserve(kInitialVertices);
        T.reserve(kInitialTextureCorners);
        for (std::ov<KF_Vector>& u : U) {
            u.reserve(kInitialVertices);
        }
        faceNormals.reserve(kInitialFaceNormals);
        link.reserve(kInitialVertices);
        remap.reserve(kInitialVertices);
        reverseRemap.reserve(kInitialVertices);
        localIndices.reserve(kInitialLocalIndices);
    }

    std::ov<KF_Vector> P;
    std::ov<KF_Vector> N;
    // Vertex of each face corner, corner j of face f at 3 * f + j. Splitting redirects these
    // entries to the new vertices.
    std::ov<int> C;
    // Origin of the split vertices only: entry i belongs to vertex V0 + i.
    std::ov<int> X;
    // Coordinate index of each face corner, refilled for each texture-coordinate set.
    std::ov<int> T;
    // Per output set, one coordinate for each vertex in P.
    std::array<std::ov<KF_Vector>, kMaxTexCoordSets> U;
    std::ov<MaterialWork> materials;
    std::ov<KF_Vector> faceNormals;
    // Chains the vertices split from the same vertex within one coordinate set: -1 is not seen
    // yet, 0 ends the chain, anything else is the next vertex.
    std::ov<int> link;
    // Serves computeNormals as a per-vertex fill counter.
    std::ov<int> remap;
    // Serves splitMaterials as the map from a vertex in P to its number within the current
    // material.
    std::ov<int> reverseRemap;
    std::ov<int> localIndices;
};

// The per-vertex face lists of the normal computation: one shared array, each vertex's list at its offset.
// Module-wide like the work arrays, and they stay allocated until the program ends.
struct FaceLists
{
    // Faces still waiting at each vertex; shrinks while computeNormals moves faces to split
    // vertices.
    std::ov<int> counts;
    std::ov<int> offsets;
    std::ov<int> faces;
};

// Module-wide, as the header says: every build reuses them, and freeWorkBuffers gives them back when the last
// keyframe object goes.
std::unique_ptr<WorkBuffers>& workBuffers()
{
    static std::unique_ptr<WorkBuffers> buffers;
    return buffers;
}

FaceLists& faceLists()
{
    static FaceLists lists;
    return lists;
}

// Creates the buffers on first use and again after freeWorkBuffers, which invalidates references
// handed out before.
WorkBuffers& work()
{
    std::unique_ptr<WorkBuffers>& buffers = workBuffers();
    if (!buffers) {
        buffers = std::make_unique<WorkBuffers>();
    }
    return *buffers;
}

// Formats the reason and raises the geometry exception with the file and mesh names in front. The
// attribute lets the compiler check the arguments against the format.
[[noreturn]] __attribute__((format(printf, 3, 4))) void refuse(const char* fileName, const std::os& mesh,
                                                               const char* format, ...)
{
    char what[512];
    std::va_list args;
    va_start(args, format);
    // A reason longer than the buffer is cut to 511 characters.
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    O_Exception::raise<KF_Exception_InvalidGeometry>("KF2: Invalid Geometry: %s: mesh \"%s\": %s",
                                                     o_printable(fileName).c_str(), o_printable(mesh).c_str(), what);
}

// Works on a copy, so the caller's vector stays as it is.
KF_Vector unit(KF_Vector v)
{
    return v.normalize();
}

// Splits vertices whose faces fall into separate smoothing groups and computes the vertex normals.
void computeNormals(WorkBuffers& w, const std::ov<unsigned>& S, int F, int V0)
{
    w.faceNormals.resize(F);
    for (int f = 0; f < F; ++f) {
        const KF_Vector& a = w.P[w.C[3 * f]];
        const KF_Vector d = w.P[w.C[3 * f + 1]] - a;
        const KF_Vector q = w.P[w.C[3 * f + 2]] - a;
        // Unit length gives each face the same weight in the sums below, whatever its area.
        w.faceNormals[f] = unit(d.cross(q));
    }

    FaceLists& lists = faceLists();
    lists.counts.assign(V0, 0);
    lists.offsets.assign(V0, 0);
    for (int i = 0; i < 3 * F; ++i) {
        ++lists.counts[w.C[i]];
    }
    // Each list starts where the one before it ends: counts of 2, 3 and 1 give offsets 0, 2 and 5.
    for (int t = 1; t < V0; ++t) {
        lists.offsets[t] = lists.offsets[t - 1] + lists.counts[t - 1];
    }
    lists.faces.resize(3 * static_cast<std::size_t>(F));
    std::ov<int>& fill = w.remap;
    fill.assign(V0, 0);
    for (int i = 0; i < 3 * F; ++i) {
        const int v = w.C[i];
        // Corners i = 3 * f to 3 * f + 2 belong to face i / 3. A face that names a vertex twice is
        // listed twice there.
        lists.faces[lists.offsets[v] + fill[v]++] = i / 3;
    }

    // Sized to the input vertices first, so that each normal pushed for a split lands at the same
    // index as its position in P.
    w.N.assign(V0, KF_Vector());
    // Stays on a vertex until its remaining faces all share a group with one of them, and only
    // then advances. Each split takes away at least the dominant face, so this ends. Split
    // vertices lie past V0 and are not visited.
    for (int t = 0; t < V0;) {
        int* list = lists.faces.data() + lists.offsets[t];
        // A reference, so the shortened length is what the next pass over the same vertex sees.
        int& length = lists.counts[t];
        int best = 0;
        int dominant = -1;
        // Looks for the face that shares a smoothing group with the most faces in the list, itself
        // included, and stops early once one matches them all. With masks 1, 3 and 2 the middle
        // face matches all three, so nothing is split although the outer two share no group.
        for (int j = 0; j < length && best < length; ++j) {
            int b = 0;
            for (int k = 0; k < length; ++k) {
                if ((S[list[j]] & S[list[k]]) != 0) {
                    ++b;
                }
            }
            if (dominant < 0 || b > best) {
                best = b;
                dominant = j;
            }
        }
        // Masks 1, 1 and 2 give a best of 2 out of 3: the first two faces move to a new vertex,
        // and the next pass finds the third alone with 1 of 1 and finishes the vertex.
        if (best < length) {
            const int w_ = static_cast<int>(w.P.size());
            const KF_Vector position = w.P[t];
            w.P.push_back(position);
            w.X.push_back(t);
            const int dominantFace = list[dominant];
            const unsigned mask = S[dominantFace];
            KF_Vector sum;
            int kept = 0;
            for (int j = 0; j < length; ++j) {
                const int face = list[j];
                // A face with mask 0 matches nothing, not even itself. The test for the dominant
                // index still moves it, alone, to a vertex of its own, which keeps its edges hard
                // and the loop moving.
                if ((S[face] & mask) != 0 || j == dominant) {
                    sum += w.faceNormals[face];
                    for (int c = 0; c < 3; ++c) {
                        if (w.C[3 * face + c] == t) {
                            w.C[3 * face + c] = w_;
                        }
                    }
                } else {
                    // Compacts the list in place; kept never passes j, so no unread entry is
                    // overwritten.
                    list[kept++] = face;
                }
            }
            length = kept;
            w.N.push_back(unit(sum));
            continue;
        }
        KF_Vector sum;
        for (int j = 0; j < length; ++j) {
            sum += w.faceNormals[list[j]];
        }
        w.N[t] = unit(sum);
        ++t;
    }
}

// Splits vertices whose corners carry different coordinates of one set; returns the number of output sets.
int splitTextureCoordinates(WorkBuffers& w, const KF_MeshData& mesh, int F, int V0, const char* fileName)
{
    // Counts output sets. Skipped input sets leave no gap: if only sets 0 and 2 have polygons,
    // they become output sets 0 and 1.
    int k = 0;
    for (int s = 0; s < kMaxTexCoordSets; ++s) {
        const KF_TexCoordSet& set = mesh.getTexCoordSet(s);
        if (!mesh.hasTexCoordSet(s) || set.polygons.empty()) {
            continue;
        }
        // Surplus polygons are ignored; too few would leave corners without a coordinate.
        if (static_cast<int>(set.polygons.size()) < F) {
            refuse(fileName, mesh.getNodeHeader().name, "texture-coordinate set %d has %zu polygons for %d faces", s,
                   set.polygons.size(), F);
        }
        w.T.resize(3 * static_cast<std::size_t>(F));
        for (int f = 0; f < F; ++f) {
            for (int j = 0; j < 3; ++j) {
                const int index = set.polygons[f].index[j];
                if (index < 0 || index >= static_cast<int>(set.coordinates.size())) {
                    refuse(fileName, mesh.getNodeHeader().name,
                           "face %d of texture-coordinate set %d names coordinate %d of %zu", f, s, index,
                           set.coordinates.size());
                }
                w.T[3 * f + j] = index;
            }
        }
        const std::size_t firstNewSource = w.X.size();
        std::ov<int>& L = w.link;
        // Starts afresh for each set, covering the vertices split off so far by smoothing groups
        // and earlier sets.
        L.assign(w.P.size(), -1);
        w.U[k].assign(w.P.size(), KF_Vector());
        for (int i = 0; i < 3 * F; ++i) {
            const int m = w.C[i];
            const KF_Vector& c = set.coordinates[w.T[i]];
            // Only the first two components count, so coordinates that differ in the third alone
            // do not split a vertex.
            const KF_Vector uv(c.x, c.y, 0.0f);
            if (L[m] == -1) {
                // The first corner to reach a vertex gives it its coordinate without a split.
                w.U[k][m] = uv;
                L[m] = 0;
                continue;
            }
            if (m != 0) {
                int reused = -1;
                // Walks the vertex and its splits of this set, looking for one that already
                // carries the coordinate, so that corners with equal coordinates share a vertex.
                for (int q = m;; q = L[q]) {
                    if (w.U[k][q] == uv) {
                        reused = q;
                        break;
                    }
                    if (L[q] == 0) {
                        break;
                    }
                }
                if (reused >= 0) {
                    w.C[i] = reused;
                    continue;
                }
            }
            // Vertex 0 is never reused: 0 also ends a chain, so it cannot be followed.
            const int added = static_cast<int>(w.P.size());
            const KF_Vector position = w.P[m];
            const KF_Vector normal = w.N[m];
            w.P.push_back(position);
            w.N.push_back(normal);
            // The new vertex inherits the coordinates of the sets already done, which keeps their
            // arrays as long as P.
            for (int earlier = 0; earlier < k; ++earlier) {
                const KF_Vector previous = w.U[earlier][m];
                w.U[earlier].push_back(previous);
            }
            w.U[k].push_back(uv);
            w.X.push_back(m);
            // Inserts the new vertex right behind m. If vertex 5 is split into 20 and then 21, the
            // chain reads 5, 21, 20, end.
            const int next = L[m];
            L.push_back(next);
            L[m] = added;
            w.C[i] = added;
        }
        for (std::size_t i = firstNewSource; i < w.X.size(); ++i) {
            // A vertex split here may itself come from a split, so the origin is followed back to
            // an input vertex. With V0 = 8 and vertex 8 split from 3, a vertex 9 split from 8
            // first records 8, and X[0] turns that into 3. Origins from earlier steps are already
            // resolved.
            while (w.X[i] >= V0) {
                w.X[i] = w.X[w.X[i] - V0];
            }
        }
        ++k;
    }
    return k;
}

int sourceOf(const WorkBuffers& w, int vertex, int V0)
{
    return vertex < V0 ? vertex : w.X[vertex - V0];
}

// Groups triangles and their vertices by face material, vertices numbered in order of first use.
void splitMaterials(WorkBuffers& w, const KF_MeshData& mesh, int F, int V0, int sets)
{
    const int M = mesh.hasMaterials() ? static_cast<int>(mesh.getMaterials().names.size()) : 0;
    w.materials.resize(M);
    for (MaterialWork& material : w.materials) {
        // Clearing keeps the capacity, so the next mesh can reuse it.
        material.positions.clear();
        material.normals.clear();
        for (std::ov<KF_Vector>& u : material.coordinates) {
            u.clear();
        }
        material.indices.clear();
        material.sources.clear();
    }
    // A single material takes everything as it stands, including vertices that no face uses, and
    // its face-material list is not consulted.
    if (M == 1) {
        MaterialWork& only = w.materials[0];
        only.positions = w.P;
        only.normals = w.N;
        for (int k = 0; k < sets; ++k) {
            only.coordinates[k] = w.U[k];
        }
        only.indices.assign(w.C.begin(), w.C.begin() + 3 * static_cast<std::ptrdiff_t>(F));
        for (int v = 0; v < static_cast<int>(w.P.size()); ++v) {
            only.sources.push_back(sourceOf(w, v, V0));
        }
        return;
    }
    const std::ov<int>& faceMaterials = mesh.getMaterials().faceMaterials;
    std::ov<int>& local = w.reverseRemap;
    for (int m = 0; m < M; ++m) {
        MaterialWork& material = w.materials[m];
        // Renewed for each material, so its numbering starts at 0 and a vertex used by two
        // materials is output once for each. Vertices without a face are left out.
        local.assign(w.P.size(), -1);
        for (int f = 0; f < F; ++f) {
            // A face whose material number is outside 0 to M - 1 matches no pass and is not
            // output.
            if (faceMaterials[f] != m) {
                continue;
            }
            for (int j = 0; j < 3; ++j) {
                const int v = w.C[3 * f + j];
                if (local[v] < 0) {
                    // The next free number, read before the position is pushed. Corners 4, 7, 2
                    // and 7, 4, 9 become 0, 1, 2 and 1, 0, 3.
                    local[v] = static_cast<int>(material.positions.size());
                    material.positions.push_back(w.P[v]);
                    material.normals.push_back(w.N[v]);
                    for (int k = 0; k < sets; ++k) {
                        material.coordinates[k].push_back(w.U[k][v]);
                    }
                    material.sources.push_back(sourceOf(w, v, V0));
                }
                material.indices.push_back(local[v]);
            }
        }
    }
}

} // namespace

// Converts the record in place, in the order normals, texture coordinates, materials. The steps
// work on the shared buffers, and the record is written only after the last refusal, so a refused
// mesh keeps its first layout. A record without vertices or faces is left alone.
void KF_MeshData::build(const char* fileName)
{
    if (!m_hasVertices || !m_hasFaces) {
        return;
    }
    const std::os& mesh = m_header.name;
    // A successful build marks both parts as render layout, so building the same record twice is
    // refused here.
    if (m_vertices.renderLayout || m_faces.renderLayout) {
        refuse(fileName, mesh, "a mesh to be built needs vertices and faces of the first layout");
    }
    WorkBuffers& w = work();
    const int V0 = static_cast<int>(m_vertices.positions.size());
    const int F = static_cast<int>(m_faces.polygons.size());
    const int M = m_hasMaterials ? static_cast<int>(m_materials.names.size()) : 0;
    if (static_cast<int>(m_smoothingGroups.size()) < F) {
        refuse(fileName, mesh, "%zu smoothing groups for %d faces", m_smoothingGroups.size(), F);
    }
    // With fewer than two materials the list is not read, so its length does not matter.
    if (M >= 2 && static_cast<int>(m_materials.faceMaterials.size()) < F) {
        refuse(fileName, mesh, "%zu face materials for %d faces", m_materials.faceMaterials.size(), F);
    }

    w.P = m_vertices.positions;
    w.X.clear();
    w.C.resize(3 * static_cast<std::size_t>(F));
    for (int f = 0; f < F; ++f) {
        for (int j = 0; j < 3; ++j) {
            const int v = m_faces.polygons[f].index[j];
            // The later steps index P and the per-vertex lists with these values unchecked.
            if (v < 0 || v >= V0) {
                refuse(fileName, mesh, "corner %d of face %d names vertex %d of %d", j, f, v, V0);
            }
            w.C[3 * f + j] = v;
        }
    }

    // Must come first: it sizes N to match P, and the coordinate splits copy normals from it.
    computeNormals(w, m_smoothingGroups, F, V0);
    int sets = 0;
    // Without set 0 or without materials, no coordinates are output, not even those of the other
    // sets.
    if (m_texCoordPresent[0] && m_hasMaterials) {
        sets = splitTextureCoordinates(w, *this, F, V0, fileName);
    }
    splitMaterials(w, *this, F, V0, sets);

    // Checked on the split vertices, since splitting can push a material past the limit even when
    // the input mesh was below it.
    for (int m = 0; m < M; ++m) {
        if (w.materials[m].positions.size() > static_cast<std::size_t>(kMaxMaterialVertices)) {
            refuse(fileName, mesh, "material \"%s\" has %zu vertices, at most %d fit its 16-bit indices",
                   o_printable(m_materials.names[m]).c_str(), w.materials[m].positions.size(), kMaxMaterialVertices);
        }
    }

    std::size_t total = 0;
    for (int m = 0; m < M; ++m) {
        total += w.materials[m].positions.size();
    }
    m_vertices.renderLayout = true;
    m_vertices.positions.resize(total);
    m_vertices.normals.resize(total);
    m_vertices.sourceVertex.resize(total);
    m_vertices.materialVertexStart.assign(M, 0);
    m_vertices.materialVertexCount.assign(M, 0);
    m_faces.renderLayout = true;
    m_faces.materialTriangleCount.assign(M, 0);
    m_faces.materialIndexStart.assign(M, 0);
    m_faces.indices.clear();
    for (int k = 0; k < kMaxTexCoordSets; ++k) {
        KF_TexCoordSet& set = m_texCoordSets[k];
        // Saved because the fresh set assigned next would wipe it.
        const int number = set.setNumber;
        set = KF_TexCoordSet();
        set.setNumber = number;
        // The output sets fill the first slots, so presence is rewritten to match;
        // splitTextureCoordinates has read the old flags by now.
        m_texCoordPresent[k] = k < sets;
        if (k < sets) {
            set.coordinates.resize(total);
            set.materialVertexStart.assign(M, 0);
            set.materialVertexCount.assign(M, 0);
        }
    }
    // Lays the materials end to end. If the first has 4 vertices and 6 indices, the second starts
    // at vertex 4 and index 6.
    int vertexOffset = 0;
    int indexOffset = 0;
    for (int m = 0; m < M; ++m) {
        const MaterialWork& material = w.materials[m];
        const int count = static_cast<int>(material.positions.size());
        m_vertices.materialVertexStart[m] = vertexOffset;
        m_vertices.materialVertexCount[m] = count;
        for (int i = 0; i < count; ++i) {
            m_vertices.positions[vertexOffset + i] = material.positions[i];
            m_vertices.normals[vertexOffset + i] = material.normals[i];
            m_vertices.sourceVertex[vertexOffset + i] = material.sources[i];
        }
        for (int k = 0; k < sets; ++k) {
            KF_TexCoordSet& set = m_texCoordSets[k];
            // The coordinates run parallel to the positions, so both use the same vertex ranges.
            set.materialVertexStart[m] = vertexOffset;
            set.materialVertexCount[m] = count;
            for (int i = 0; i < count; ++i) {
                set.coordinates[vertexOffset + i] = material.coordinates[k][i];
            }
        }
        m_faces.materialIndexStart[m] = indexOffset;
        m_faces.materialTriangleCount[m] = static_cast<int>(material.indices.size() / 3);
        for (int index : material.indices) {
            // Indices stay relative to their material: add materialVertexStart to reach the
            // position. The vertex limit checked above bounds their size.
            m_faces.indices.push_back(static_cast<std::uint16_t>(index & 0xFFFF));
        }
        vertexOffset += count;
        indexOffset += static_cast<int>(material.indices.size());
    }
    m_hasSmoothingGroups = true;
    m_hasMaterials = true;
}

// Frees the work arrays but not the face lists. A later build creates the arrays anew.
void freeWorkBuffers()
{
    workBuffers().reset();
}

// True from the first build that reaches the work arrays until freeWorkBuffers.
bool hasWorkBuffers()
{
    return workBuffers() != nullptr;
}

} // namespace KF2
