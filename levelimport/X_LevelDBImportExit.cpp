#include "levelimport/X_LevelDBImportExit.h"

#include "leveldb/X_LevelDBException.h"

#include "O_MemoryFile.h"

#include <algorithm>
#include <cmath>
#include <compare>

namespace {
// A point of the outline in the plane's coordinates. Double precision, so that the turn of three points
// of a float outline is exact enough to tell collinear points apart.
struct HullRecord
{
    double x;
    double y;
    int index;
};

// x ascending, equal x by y descending. A total order even where a corrupt outline holds NaN, which the sort
// would otherwise be free to run off the array over; finite values compare as usual.
bool orderA(const HullRecord& a, const HullRecord& b)
{
    const std::weak_ordering byX = std::weak_order(a.x, b.x);
    if (byX != 0) {
        return byX < 0;
    }
    return std::weak_order(b.y, a.y) < 0;
}

bool orderB(const HullRecord& a, const HullRecord& b)
{
    return orderA(b, a);
}

// Twice the signed area of the triangle: above 0 for a left turn.
double turn(const HullRecord& a, const HullRecord& b, const HullRecord& c)
{
    return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
}

// One monotone chain over records[0 .. m-1], in place; returns the position of its last record. A turn that is
// not above 0 (collinear, repeated, or not a number) drops the middle point.
int chain(HullRecord* records, int m, bool (*order)(const HullRecord&, const HullRecord&))
{
    std::sort(records, records + m, order);
    int k = 1;
    for (int i = 2; i < m; ++i) {
        while (k > 0 && !(turn(records[k - 1], records[k], records[i]) > 0.0)) {
            --k;
        }
        std::swap(records[k + 1], records[i]);
        ++k;
    }
    return k;
}

M_Vector3Template<float> planeAxis(const M_Vector3Template<float>& normal)
{
    static const M_Vector3Template<float> axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    M_Vector3Template<float> u = axes[0].cross(normal);
    if (u == M_Vector3Template<float>()) {
        u = axes[1].cross(normal);
        if (u == M_Vector3Template<float>()) {
            u = axes[2].cross(normal);
        }
    }
    return u;
}

double dotd(const M_Vector3Template<float>& a, const M_Vector3Template<float>& b)
{
    return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
}
} // namespace

std::vector<M_Vector3Template<float>>
X_LevelDBImportExit::computeHull(const std::vector<M_Vector3Template<float>>& points,
                                 const M_Vector3Template<float>& normal)
{
    const int n = static_cast<int>(points.size());
    std::vector<M_Vector3Template<float>> hull;
    if (n == 0) {
        return hull;
    }
    const M_Vector3Template<float> u = planeAxis(normal);
    const M_Vector3Template<float> v = u.cross(normal);
    std::vector<HullRecord> records(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i < n; ++i) {
        const M_Vector3Template<float>& p = points[static_cast<std::size_t>(i)];
        records[static_cast<std::size_t>(i)] = {dotd(p, u), dotd(p, v), i};
    }
    // The lower chain, then the upper one from its last point round to a copy of its first, which the count
    // leaves out.
    const int d = chain(records.data(), n, orderA);
    records[static_cast<std::size_t>(n)] = records[0];
    const int c = chain(records.data() + d, n + 1 - d, orderB);
    const int h = d + c;
    hull.reserve(static_cast<std::size_t>(h));
    for (int j = 0; j < h; ++j) {
        hull.push_back(points[static_cast<std::size_t>(records[static_cast<std::size_t>(h - 1 - j)].index)]);
    }
    return hull;
}

void X_LevelDBImportExit::load(O_MemoryFile& f)
{
    read(f);
    m_hull = computeHull(getOutline(), getNormal());
    m_inverseTransform = getTransform();
    const M_Matrix3Template<float>& r = m_inverseTransform.R;
    const float determinant = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) +
                              r[0][1] * (r[1][2] * r[2][0] - r[1][0] * r[2][2]) +
                              r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    if (determinant == 0.0f || !std::isfinite(determinant)) {
        X_LevelDBFileCheck::raise<X_LevelDBException_BadRecord>(
            f, "exit: the rotation of its transform is singular (determinant %g) and cannot be inverted",
            static_cast<double>(determinant));
    }
    m_inverseTransform.invert();
    const M_Matrix4x3Template<float>& inverse = m_inverseTransform;
    bool finite = std::isfinite(inverse.t.x) && std::isfinite(inverse.t.y) && std::isfinite(inverse.t.z);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            finite = finite && std::isfinite(inverse.R[row][column]);
        }
    }
    if (!finite) {
        X_LevelDBFileCheck::raise<X_LevelDBException_BadRecord>(f, "exit: the inverse of its transform is not finite");
    }
}

X_LevelDBImportExitContainer::~X_LevelDBImportExitContainer()
{
    clear();
}

void* X_LevelDBImportExitContainer::createArray(int count, std::size_t& stride, unsigned char*& base)
{
    X_LevelDBImportExit* exits = newArray<X_LevelDBImportExit>(count, stride, base);
    for (int i = 0; i < count; ++i) {
        exits[i].setLevel(getLevel());
    }
    return exits;
}

void X_LevelDBImportExitContainer::deleteArray(void* array)
{
    deleteArrayOf<X_LevelDBImportExit>(array);
}
