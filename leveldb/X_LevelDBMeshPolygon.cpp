/*
 * Reads, writes and checks the polygons of a mesh. A polygon does not hold its corners; it names a
 * range, first corner and count, in a corner store shared by the container's polygons. While a
 * polygon is read, its material and lightmap indices are turned into pointers through the level,
 * so those containers must be filled beforehand. The container appends a table of vectors after
 * its polygons. Reading does not test the corner ranges or neighbour links; validate does that,
 * and it needs the corner store and the polygons to be complete.
 */
#include "leveldb/X_LevelDBMeshPolygon.h"

#include "leveldb/X_LevelDBImage.h"
#include "leveldb/X_LevelDBLevel.h"
#include "leveldb/X_LevelDBMaterial.h"

#include "O_MemoryFile.h"

namespace {
const std::os& emptyName()
{
    // The name getters return references, so they need an empty string that outlives the call.
    static const std::os empty;
    return empty;
}
} // namespace

// Field by field: the 25-byte file record has no padding, the struct in memory has.
void X_LevelDBPolygonCorner::read(O_MemoryFile& f)
{
    f >> vertexIndex >> textureCoordinate >> lightmapCoordinate >> adjacency >> smooth;
}

void X_LevelDBPolygonCorner::write(O_MemoryFile& f) const
{
    f << vertexIndex << textureCoordinate << lightmapCoordinate << adjacency << smooth;
}

void readCornerStore(O_MemoryFile& f, X_LevelDBCornerStore& store, const char* owner)
{
    f.readTag(O_MemoryFile::kTagList);
    const int count = X_LevelDBFileCheck::readCount(f, X_LevelDBPolygonCorner::kFileSize, owner, "polygon corner");
    // Earlier corners are discarded, and the store ends up with exactly the count from the file.
    // At 25 bytes a corner, a count of 4 is followed by 100 bytes.
    store.assign(static_cast<std::size_t>(count), X_LevelDBPolygonCorner());
    for (X_LevelDBPolygonCorner& corner : store) {
        corner.read(f);
    }
}

void writeCornerStore(O_MemoryFile& f, const X_LevelDBCornerStore& store)
{
    f.writeTag(O_MemoryFile::kTagList);
    f << static_cast<int>(store.size());
    for (const X_LevelDBPolygonCorner& corner : store) {
        corner.write(f);
    }
}

void X_LevelDBMeshPolygon::read(O_MemoryFile& f)
{
    f >> m_firstCorner >> m_cornerCount >> m_vector >> m_templateKind >> m_materialIndex >> m_lightmapIndex >>
        m_maxEdgeLength >> m_maxAngle >> m_curved;
    // Cleared first, so that a polygon read again without a level does not keep pointers from its
    // previous read. With a level, an index that finds no material also leaves null.
    m_material = nullptr;
    m_lightmap = nullptr;
    if (X_LevelDBLevel* level = getLevel()) {
        m_material = level->getMaterialContainer()->getMaterialByIndex(m_materialIndex);
        m_lightmap = level->getLightmapContainer()->find(m_lightmapIndex);
    }
}

void X_LevelDBMeshPolygon::write(O_MemoryFile& f)
{
    f << m_firstCorner << m_cornerCount << m_vector << m_templateKind << m_materialIndex << m_lightmapIndex
      << m_maxEdgeLength << m_maxAngle << m_curved;
}

int X_LevelDBMeshPolygon::getNeighbourPolygon(int i) const
{
    const unsigned a = corner(i).adjacency;
    // The polygon number sits in the low bits and the edge in the top byte: 0x02000005 gives
    // polygon 5 here and edge 2 in getNeighbourEdge. The marker is tested first, because masking
    // it would yield an ordinary-looking index.
    return a == X_LevelDBPolygonCorner::kNoNeighbour ? -1 : static_cast<int>(a & 0x7FFFFFu);
}

int X_LevelDBMeshPolygon::getNeighbourEdge(int i) const
{
    const unsigned a = corner(i).adjacency;
    return a == X_LevelDBPolygonCorner::kNoNeighbour ? -1 : static_cast<int>(a >> 24);
}

const std::os& X_LevelDBMeshPolygon::getCategoryName() const
{
    const X_LevelDBLevel* level = getLevel();
    if (!level) {
        return emptyName();
    }
    // The name comes from the index table and not from m_material, so it is available even when
    // the names match no material. The reference points into the table and lasts only until that
    // entry is removed.
    const auto& table = level->getMaterialContainer()->getIndexTable();
    const auto it = table.find(m_materialIndex);
    return it == table.end() ? emptyName() : it->second.first;
}

const std::os& X_LevelDBMeshPolygon::getMaterialName() const
{
    const X_LevelDBLevel* level = getLevel();
    if (!level) {
        return emptyName();
    }
    const auto& table = level->getMaterialContainer()->getIndexTable();
    const auto it = table.find(m_materialIndex);
    return it == table.end() ? emptyName() : it->second.second;
}

X_LevelDBMeshPolygonContainer::X_LevelDBMeshPolygonContainer(X_LevelDBLevel* level)
    : Base("X_LevelDBMeshPolygonContainer"), X_LevelDBLevelPointerImplementation(level)
{}

X_LevelDBMeshPolygonContainer::~X_LevelDBMeshPolygonContainer()
{
    m_vectorMap.clear();
    // This must run before the base destructor, while virtual calls still reach this class's
    // deleteArray.
    clear();
}

void X_LevelDBMeshPolygonContainer::read(O_MemoryFile& f)
{
    Base::read(f);
    // The vector map follows the polygons in the file, so it can only be read once they have been
    // consumed; write and save keep the same order.
    readVectorMap(f);
}

void X_LevelDBMeshPolygonContainer::load(O_MemoryFile& f)
{
    Base::load(f);
    readVectorMap(f);
}

void X_LevelDBMeshPolygonContainer::write(O_MemoryFile& f)
{
    Base::write(f);
    writeVectorMap(f);
}

void X_LevelDBMeshPolygonContainer::save(O_MemoryFile& f)
{
    Base::save(f);
    writeVectorMap(f);
}

void X_LevelDBMeshPolygonContainer::readVectorMap(O_MemoryFile& f)
{
    f.readTag(O_MemoryFile::kTagTable);
    // An entry is an int key (4) and three floats (12), 16 bytes. If a key is repeated, the first
    // vector stays.
    const int count = X_LevelDBFileCheck::readCount(f, 4 + 12, getContainerName(), "vector-map entry");
    m_vectorMap.clear();
    for (int i = 0; i < count; ++i) {
        int key = 0;
        M_Vector3Template<float> value;
        f >> key >> value;
        m_vectorMap.emplace(key, value);
    }
}

void X_LevelDBMeshPolygonContainer::writeVectorMap(O_MemoryFile& f) const
{
    f.writeTag(O_MemoryFile::kTagTable);
    f << static_cast<int>(m_vectorMap.size());
    for (const auto& [key, value] : m_vectorMap) {
        f << key << value;
    }
}

void X_LevelDBMeshPolygonContainer::validate(const O_MemoryFile& f, int vertexCount) const
{
    const Entries& polygons = getEntries();
    // Without a store the size counts as 0, so any polygon fails the range test below.
    const long long storeSize = m_cornerStore ? static_cast<long long>(m_cornerStore->size()) : 0;
    const long long polygonCount = static_cast<long long>(polygons.size());
    for (const Entry& e : polygons) {
        const X_LevelDBMeshPolygon& p = *e.second;
        // The sum is formed in long long because file values could overflow an int: first corner
        // 2147483647 with count 3 gives 2147483650, which is correctly found to be beyond the
        // store.
        const long long first = p.getFirstCorner();
        const long long count = p.getVertexCount();
        if (count < 3 || first < 0 || first + count > storeSize) {
            X_LevelDBFileCheck::raise<X_LevelDBException_BadIndex>(
                f,
                "polygon %d names %lld corners from corner %lld; a polygon needs at least 3 inside the %lld of "
                "the corner store",
                e.first, count, first, storeSize);
        }
        // The range test above has to come first, since these getters read the polygon's corners
        // from the store.
        for (int i = 0; i < p.getVertexCount(); ++i) {
            const int vertex = p.getCornerVertex(i);
            if (vertex < 0 || vertex >= vertexCount) {
                X_LevelDBFileCheck::raise<X_LevelDBException_BadIndex>(
                    f, "polygon %d, corner %d: vertex %d outside the mesh's %d vertices", e.first, i, vertex,
                    vertexCount);
            }
            const int neighbour = p.getNeighbourPolygon(i);
            // An edge without a neighbour yields -1 and has no edge number to check.
            if (neighbour < 0) {
                continue;
            }
            if (neighbour >= polygonCount) {
                X_LevelDBFileCheck::raise<X_LevelDBException_BadIndex>(
                    f, "polygon %d, corner %d: neighbour %d outside the mesh's %lld polygons", e.first, i, neighbour,
                    polygonCount);
            }
            const int edge = p.getNeighbourEdge(i);
            // The neighbour number is a position among the entries, not a key, so it is bounded by
            // their count before use. The neighbour may not have been checked itself yet, but only
            // its corner count is used here. For a triangle, edges 0 to 2 pass and edge 3 is
            // rejected.
            const int neighbourCorners = polygons[static_cast<std::size_t>(neighbour)].second->getVertexCount();
            if (edge >= neighbourCorners) {
                X_LevelDBFileCheck::raise<X_LevelDBException_BadIndex>(
                    f, "polygon %d, corner %d: edge %d of neighbour %d, which has %d corners", e.first, i, edge,
                    neighbour, neighbourCorners);
            }
        }
    }
}

void* X_LevelDBMeshPolygonContainer::createArray(int count, std::size_t& stride, unsigned char*& base)
{
    X_LevelDBMeshPolygon* polygons = newArray<X_LevelDBMeshPolygon>(count, stride, base);
    // The level and the corner store must be known before polygons are created: read resolves the
    // material and lightmap through the level, and the corner getters look in the store.
    for (int i = 0; i < count; ++i) {
        polygons[i].setLevel(getLevel());
        polygons[i].setCornerStore(m_cornerStore);
    }
    return polygons;
}

void X_LevelDBMeshPolygonContainer::deleteArray(void* array)
{
    deleteArrayOf<X_LevelDBMeshPolygon>(array);
}
