/*
 * Reads, writes and releases the geometry of static meshes and prepares the meshes of the level's
 * container. A mesh is stored as vertices, normals, transform and then polygons, and the polygons
 * are validated last because the check needs the vertex count. read and load share the geometry
 * part and differ only in the polygon-container method they call, as do write and save. The
 * container handles its corner store before its meshes, whose polygon containers are all given
 * that one store.
 */
#include "leveldb/X_LevelDBStaticMesh.h"

#include "O_MemoryFile.h"
#include "P_VirtualObject.h"

X_LevelDBStaticMesh::X_LevelDBStaticMesh(X_LevelDBLevel* level) : X_LevelDBLevelPointerImplementation(level)
{
    // While this constructor runs, the virtual factory resolves to this class's version, even for
    // a derived mesh.
    attachPolygonContainer();
}

X_LevelDBStaticMesh::~X_LevelDBStaticMesh()
{
    // A derived part is already destroyed here, so this class's deletePolygonContainer runs; a
    // derived mesh that needs its own must detach in its own destructor.
    detachPolygonContainer();
}

X_LevelDBMeshPolygonContainer* X_LevelDBStaticMesh::createPolygonContainer()
{
    return new X_LevelDBMeshPolygonContainer(getLevel());
}

void X_LevelDBStaticMesh::deletePolygonContainer(X_LevelDBMeshPolygonContainer* container)
{
    delete container;
}

void X_LevelDBStaticMesh::attachPolygonContainer()
{
    detachPolygonContainer();
    m_polygons = createPolygonContainer();
}

void X_LevelDBStaticMesh::detachPolygonContainer()
{
    if (m_polygons) {
        deletePolygonContainer(m_polygons);
    }
    // Cleared so that a second detach does nothing and the member stays null if the factory throws
    // during attach.
    m_polygons = nullptr;
}

void X_LevelDBStaticMesh::readGeometry(O_MemoryFile& f)
{
    unsigned vertexCount = 0;
    f >> vertexCount;
    // Checked before the count sizes the array; 12 is the bytes of one vertex of three floats.
    X_LevelDBFileCheck::checkCount(f, vertexCount, 12, "static mesh", "vertex");
    m_vertices.resize(vertexCount);
    for (M_Vector3Template<float>& v : m_vertices) {
        f >> v;
    }
    f.readTag(O_MemoryFile::kTagList);
    // Signed, while the vertex count is unsigned; comparing both as long long keeps -1 from
    // equalling 4294967295.
    int normalCount = 0;
    f >> normalCount;
    // One normal per vertex, same index: fewer would let getNormal read past the array.
    if (normalCount != static_cast<long long>(vertexCount)) {
        X_LevelDBFileCheck::raise<X_LevelDBException_BadCount>(f, "static mesh: %d normals for %u vertices",
                                                               normalCount, vertexCount);
    }
    X_LevelDBFileCheck::checkCount(f, normalCount, 12, "static mesh", "normal");
    m_normals.resize(static_cast<std::size_t>(normalCount));
    for (M_Vector3Template<float>& n : m_normals) {
        f >> n;
    }
    f >> m_transform;
}

void X_LevelDBStaticMesh::writeGeometry(O_MemoryFile& f) const
{
    f << static_cast<unsigned>(m_vertices.size());
    for (const M_Vector3Template<float>& v : m_vertices) {
        f << v;
    }
    f.writeTag(O_MemoryFile::kTagList);
    f << static_cast<int>(m_normals.size());
    for (const M_Vector3Template<float>& n : m_normals) {
        f << n;
    }
    f << m_transform;
}

void X_LevelDBStaticMesh::read(O_MemoryFile& f)
{
    readGeometry(f);
    m_polygons->read(f);
    m_polygons->validate(f, getVertexCount());
}

void X_LevelDBStaticMesh::load(O_MemoryFile& f)
{
    readGeometry(f);
    m_polygons->load(f);
    m_polygons->validate(f, getVertexCount());
}

void X_LevelDBStaticMesh::write(O_MemoryFile& f)
{
    writeGeometry(f);
    m_polygons->write(f);
}

void X_LevelDBStaticMesh::save(O_MemoryFile& f)
{
    writeGeometry(f);
    m_polygons->save(f);
}

P_VirtualObject* X_LevelDBStaticMesh::buildEngineObject(const char*)
{
    return nullptr;
}

void X_LevelDBStaticMesh::deleteEngineObject(P_VirtualObject* object)
{
    delete object;
}

void X_LevelDBStaticMesh::releaseGeometry()
{
    // Swapping with an empty temporary gives the storage back, whereas clear would keep the
    // capacity.
    std::vector<M_Vector3Template<float>>().swap(m_vertices);
    std::vector<M_Vector3Template<float>>().swap(m_normals);
    m_polygons->clear();
}

// Adds up the vertices in out and scales by one over their count: (0, 0, 0), (3, 0, 0) and (0, 3,
// 0) give (1, 1, 0). A position stored twice weighs twice.
M_Vector3Template<float>& X_LevelDBStaticMesh::getVertexCentroid(M_Vector3Template<float>& out) const
{
    out = M_Vector3Template<float>();
    if (m_vertices.empty()) {
        return out;
    }
    for (const M_Vector3Template<float>& v : m_vertices) {
        out = out + v;
    }
    out = out * (1.0f / static_cast<float>(m_vertices.size()));
    return out;
}

X_LevelDBStaticMeshContainer::X_LevelDBStaticMeshContainer(X_LevelDBLevel* level)
    : X_LevelDBLevelRecordContainer("X_LevelDBStaticMeshContainer", level)
{}

void* X_LevelDBStaticMeshContainer::createArray(int count, std::size_t& stride, unsigned char*& base)
{
    X_LevelDBStaticMesh* meshes = newArray<X_LevelDBStaticMesh>(count, stride, base);
    for (int i = 0; i < count; ++i) {
        meshes[i].setLevel(getLevel());
        // The polygon container took its level in the mesh's constructor, before the setLevel
        // above, so it is given the level itself too.
        meshes[i].getPolygons()->setLevel(getLevel());
        meshes[i].getPolygons()->setCornerStore(&m_cornerStore);
    }
    return meshes;
}

void X_LevelDBStaticMeshContainer::read(O_MemoryFile& f)
{
    readCornerStore(f, m_cornerStore, getContainerName());
    X_LevelDBLevelRecordContainer::read(f);
}

void X_LevelDBStaticMeshContainer::load(O_MemoryFile& f)
{
    readCornerStore(f, m_cornerStore, getContainerName());
    X_LevelDBLevelRecordContainer::load(f);
}

void X_LevelDBStaticMeshContainer::write(O_MemoryFile& f)
{
    writeCornerStore(f, m_cornerStore);
    X_LevelDBLevelRecordContainer::write(f);
}

void X_LevelDBStaticMeshContainer::save(O_MemoryFile& f)
{
    writeCornerStore(f, m_cornerStore);
    X_LevelDBLevelRecordContainer::save(f);
}
