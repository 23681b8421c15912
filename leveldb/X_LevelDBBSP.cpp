/*
 * Reads, checks and writes the level's four shared geometry arrays and the trees that are ranges
 * into them. The geometry has to be read first: it fills the arrays, then ties polygons to the
 * vertices and node sides to the index list. A tree read afterwards points its two ranges at those
 * arrays and validates them. List entries and child numbers are checked there and not with the
 * arrays, because they count from the tree's own first polygon and node.
 */
#include "leveldb/X_LevelDBBSP.h"

#include "leveldb/X_LevelDBException.h"
#include "leveldb/X_LevelDBLevel.h"

#include "O_MemoryFile.h"

namespace {
// Reads one array: list tag, element count, elements. The element size goes to readCount along
// with the count, so that a count the file cannot hold is refused before the array is sized by it.
template <class T, class ReadElement>
void readArray(O_MemoryFile& f, std::vector<T>& array, unsigned elementSize, const char* what, ReadElement read)
{
    f.readTag(O_MemoryFile::kTagList);
    const int count = X_LevelDBFileCheck::readCount(f, elementSize, "level geometry", what);
    array.assign(static_cast<std::size_t>(count), T());
    for (T& element : array) {
        read(element);
    }
}
} // namespace

// Two steps: entry i of the list gives a polygon number, which the tree resolves within its own
// range. The tree must be the one this node belongs to, since the same number means another
// polygon in another tree.
const X_LevelPolygon& X_LevelTreeChild::getPolygon(const X_LevelDBBSP& tree, int i) const
{
    return tree.getPolygon(m_list[i]);
}

// Only for a side that is not a leaf: -1 is no node number.
const X_LevelTreeNode& X_LevelTreeChild::getChildNode(const X_LevelDBBSP& tree) const
{
    return tree.getNode(m_childNode);
}

// Encloses the vertices of the polygons this side lists itself; those of the subtree below are not
// included. A vertex shared by several polygons is passed once for each of them.
void X_LevelTreeChild::computeBounds(const X_LevelDBBSP& tree)
{
    std::vector<const M_Vector3Template<float>*> points;
    for (int i = 0; i < m_list.count; ++i) {
        const X_LevelPolygon& polygon = getPolygon(tree, i);
        for (int v = 0; v < polygon.getVertexCount(); ++v) {
            points.push_back(&polygon.getVertex(v));
        }
    }
    m_sphere.enclose(points);
}

// Reads 12 bytes. The list's array pointer is not in the file; the geometry sets it once the
// indices are read, and the list cannot be resolved before that.
void X_LevelTreeChild::read(O_MemoryFile& f)
{
    f >> m_list.first >> m_list.count >> m_childNode;
}

void X_LevelTreeChild::write(O_MemoryFile& f) const
{
    f << m_list.first << m_list.count << m_childNode;
}

void X_LevelTreeNode::read(O_MemoryFile& f)
{
    M_Vector3Template<float> normal;
    M_Vector3Template<float> point;
    f >> normal >> point;
    m_plane.setRawNormal(normal);
    m_plane.setPoint(point);
    m_sphere = X_BoundingSphere();
    m_sides[0].read(f);
    m_sides[1].read(f);
}

void X_LevelTreeNode::write(O_MemoryFile& f) const
{
    f << m_plane.getNormal() << m_plane.getPoint();
    m_sides[0].write(f);
    m_sides[1].write(f);
}

void X_LevelDBGeometry::clear()
{
    // Swapping with an empty temporary also gives the memory back, which vector's own clear()
    // would not do.
    std::vector<M_Vector3Template<float>>().swap(m_vertices);
    std::vector<X_LevelPolygon>().swap(m_polygons);
    std::vector<X_LevelTreeNode>().swap(m_treeNodes);
    std::vector<int>().swap(m_indices);
}

void X_LevelDBGeometry::read(O_MemoryFile& f)
{
    clear();
    try {
        readArray(f, m_vertices, 12, "vertex", [&f](M_Vector3Template<float>& v) { f >> v; });
        readArray(f, m_polygons, X_LevelPolygon::kFileSize, "polygon", [&f](X_LevelPolygon& p) { p.read(f); });
        readArray(f, m_treeNodes, X_LevelTreeNode::kFileSize, "tree node", [&f](X_LevelTreeNode& n) { n.read(f); });
        readArray(f, m_indices, 4, "polygon index", [&f](int& i) { f >> i; });
        // The links wait until all four arrays are read. A polygon of 4 vertices from vertex 8
        // needs vertices 8 to 11, so with 10 vertices in the level it is refused.
        for (std::size_t i = 0; i < m_polygons.size(); ++i) {
            X_LevelPolygon& polygon = m_polygons[i];
            polygon.setVertexArray(&m_vertices);
            if (polygon.getVertexCount() < 0 || !polygon.getVertexRange().isInside(m_vertices)) {
                X_LevelDBFileCheck::raise<X_LevelDBException_BadIndex>(
                    f, "level geometry: polygon %zu has %d vertices from vertex %d, outside the %zu vertices", i,
                    polygon.getVertexCount(), polygon.getFirstVertex(), m_vertices.size());
            }
        }
        for (X_LevelTreeNode& node : m_treeNodes) {
            node.getSide(0).setIndexArray(&m_indices);
            node.getSide(1).setIndexArray(&m_indices);
        }
    } catch (O_Exception*) {
        clear();
        throw;
    }
}

// The array order must match read, as the tags are all the same and do not tell the arrays apart.
void X_LevelDBGeometry::write(O_MemoryFile& f) const
{
    f.writeTag(O_MemoryFile::kTagList);
    f << static_cast<int>(m_vertices.size());
    for (const M_Vector3Template<float>& v : m_vertices) {
        f << v;
    }
    f.writeTag(O_MemoryFile::kTagList);
    f << static_cast<int>(m_polygons.size());
    for (const X_LevelPolygon& p : m_polygons) {
        p.write(f);
    }
    f.writeTag(O_MemoryFile::kTagList);
    f << static_cast<int>(m_treeNodes.size());
    for (const X_LevelTreeNode& n : m_treeNodes) {
        n.write(f);
    }
    f.writeTag(O_MemoryFile::kTagList);
    f << static_cast<int>(m_indices.size());
    for (const int i : m_indices) {
        f << i;
    }
}

void X_LevelDBBSP::read(O_MemoryFile& f)
{
    f >> m_polygons.first >> m_polygons.count >> m_nodes.first >> m_nodes.count;
    m_polygons.array = nullptr;
    m_nodes.array = nullptr;
    // Without a level both arrays stay null, and validate then measures the ranges against empty
    // arrays.
    if (const X_LevelDBLevel* level = getLevel()) {
        m_polygons.array = &level->getGeometry().getPolygons();
        m_nodes.array = &level->getGeometry().getTreeNodes();
    }
    validate(f);
    // Reached only when validate did not throw.
    m_loaded = true;
}

void X_LevelDBBSP::write(O_MemoryFile& f)
{
    f << m_polygons.first << m_polygons.count << m_nodes.first << m_nodes.count;
}

void X_LevelDBBSP::validate(const O_MemoryFile& f) const
{
    static const std::vector<X_LevelPolygon> noPolygons;
    static const std::vector<X_LevelTreeNode> noNodes;
    const std::vector<X_LevelPolygon>& polygons = m_polygons.array ? *m_polygons.array : noPolygons;
    const std::vector<X_LevelTreeNode>& nodes = m_nodes.array ? *m_nodes.array : noNodes;
    if (m_polygons.count < 0 || !m_polygons.isInside(polygons)) {
        X_LevelDBFileCheck::raise<X_LevelDBException_BadIndex>(
            f, "collision tree: %d polygons from polygon %d, outside the level's %zu", m_polygons.count,
            m_polygons.first, polygons.size());
    }
    if (m_nodes.count < 0 || !m_nodes.isInside(nodes)) {
        X_LevelDBFileCheck::raise<X_LevelDBException_BadIndex>(
            f, "collision tree: %d nodes from node %d, outside the level's %zu", m_nodes.count, m_nodes.first,
            nodes.size());
    }
    for (int n = 0; n < m_nodes.count; ++n) {
        for (int s = 0; s < 2; ++s) {
            const X_LevelTreeChild& side = m_nodes[n].getSide(s);
            const X_LevelDBArrayRange<int>& list = side.getList();
            // An empty list needs no index array; any other must lie wholly inside it.
            if (list.count < 0 || (list.count > 0 && (!list.array || !list.isInside(*list.array)))) {
                X_LevelDBFileCheck::raise<X_LevelDBException_BadIndex>(
                    f, "collision tree: node %d, side %d lists %d polygons from entry %d, outside the level's %zu", n,
                    s, list.count, list.first, list.array ? list.array->size() : 0);
            }
            for (int i = 0; i < list.count; ++i) {
                // Entries are relative: in a tree of 5 polygons from polygon 100, entries 0 to 4
                // pass, and 4 means the level's polygon 104.
                if (list[i] < 0 || list[i] >= m_polygons.count) {
                    X_LevelDBFileCheck::raise<X_LevelDBException_BadIndex>(
                        f, "collision tree: node %d, side %d: polygon %d outside the tree's %d", n, s, list[i],
                        m_polygons.count);
                }
            }
            const int child = side.getChildNodeNumber();
            // The cycle search below uses child numbers as indices into marks, so they must be in
            // range by then.
            if (child != -1 && (child < 0 || child >= m_nodes.count)) {
                X_LevelDBFileCheck::raise<X_LevelDBException_BadIndex>(
                    f, "collision tree: node %d, side %d: child %d outside the tree's %d nodes", n, s, child,
                    m_nodes.count);
            }
        }
    }
    // Queries recurse from the root through the children: a cycle would never end.
    enum Mark : unsigned char
    {
        kUnseen,
        // On the stack of the current walk; meeting such a node again closes a cycle.
        kOnPath,
        // Both sides followed without finding a cycle.
        kDone
    };
    std::vector<Mark> marks(static_cast<std::size_t>(m_nodes.count), kUnseen);
    std::vector<std::pair<int, int>> path; // node, next side to follow
    // Starting from every unseen node also covers nodes the root does not lead to.
    for (int start = 0; start < m_nodes.count; ++start) {
        if (marks[static_cast<std::size_t>(start)] != kUnseen) {
            continue;
        }
        path.push_back({start, 0});
        marks[static_cast<std::size_t>(start)] = kOnPath;
        while (!path.empty()) {
            auto& [node, side] = path.back();
            if (side == 2) {
                marks[static_cast<std::size_t>(node)] = kDone;
                path.pop_back();
                continue;
            }
            // side refers to the stack entry, so the increment is kept there and the walk goes on
            // with the other side when it returns to this node.
            const int child = m_nodes[node].getSide(side++).getChildNodeNumber();
            // A finished child may be reached from a second parent; that is no cycle, and its
            // subtree is not walked again.
            if (child == -1 || marks[static_cast<std::size_t>(child)] == kDone) {
                continue;
            }
            // With 0 leading to 2 and 2 back to 0, both are on the path when 2's side is followed,
            // so node 0 is found marked and the tree is refused. A node that is its own child is
            // caught likewise.
            if (marks[static_cast<std::size_t>(child)] == kOnPath) {
                X_LevelDBFileCheck::raise<X_LevelDBException_BadRecord>(
                    f, "collision tree: node %d leads back to node %d, a cycle", node, child);
            }
            marks[static_cast<std::size_t>(child)] = kOnPath;
            // The push may move the stack's entries, so node and side must not be used after it;
            // the next round takes them afresh.
            path.push_back({child, 0});
        }
    }
}
