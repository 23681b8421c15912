/*
 * Checks the 3x3 matrix and the 4x3 rotation-plus-translation transform against results worked by
 * hand or in double precision. Vectors are rows that stand left of the matrix, so in a product the
 * left factor acts first, and the expected values follow that convention. Results that must be
 * exact are compared with EXPECT_EQ, rounded ones within a tolerance. The tests build their own
 * matrices and share no state, so they can run in any order.
 */
#include "M_Matrix4x3Template.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

namespace {
using V = M_Vector3Template<float>;
using M3 = M_Matrix3Template<float>;
using M43 = M_Matrix4x3Template<float>;

// EXPECT_NEAR does not end the test, so one call reports every wrong element with its row and
// column.
void expectNear(const M3& a, const M3& b, float tolerance = 1e-5f)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(a[i][j], b[i][j], tolerance) << "element " << i << "," << j;
        }
    }
}

void expectNear(const V& a, const V& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(MMatrixTest, invertByCofactorsMatchesAHandWorkedInverse)
{
    // The upper 2x2 block has determinant 2*3 - 1*1 = 5, so its inverse is (3, -1, -1, 2) / 5.
    M3 m(2, 1, 0, 1, 3, 0, 0, 0, 1); // determinant 5
    m.invert();
    expectNear(m, M3(0.6f, -0.2f, 0, -0.2f, 0.4f, 0, 0, 0, 1));

    // Unlike the first matrix this one is not symmetric, so cofactors left untransposed would put
    // the -2 in the wrong corner.
    M3 shear(1, 2, 0, 0, 1, 0, 0, 0, 2);
    shear.invert();
    expectNear(shear, M3(1, -2, 0, 0, 1, 0, 0, 0, 0.5f));
}

TEST(MMatrixTest, invertLeavesASingularMatrixUnchanged)
{
    // Row 1 is twice row 0, which makes the determinant exactly 0; invert() must then keep its
    // input instead of dividing by it.
    const M3 singular(1, 2, 3, 2, 4, 6, 0, 0, 1);
    M3 m = singular;
    m.invert();
    EXPECT_EQ(m, singular);
}

TEST(MMatrixTest, productIsRowMajorAndIdentityIsNeutral)
{
    const M3 a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // This permutation moves the last column to the front: row (1, 2, 3) becomes (3, 1, 2).
    const M3 b(0, 1, 0, 0, 0, 1, 1, 0, 0);
    EXPECT_EQ(a * b, M3(3, 1, 2, 6, 4, 5, 9, 7, 8));
    EXPECT_EQ(a * M3::identity(), a);
    EXPECT_EQ(M3::identity() * a, a);
    EXPECT_EQ(M3(), M3::identity());
}

TEST(MMatrixTest, compositionAppliesTheLeftTransformFirstEvenWhenTheResultAliasesAnOperand)
{
    M3 quarter;
    quarter.setRotation(V(0, 1, 0), std::numbers::pi_v<float> / 2);
    const M43 a(quarter, V(1, 0, 0));
    const M43 b(M3(), V(0, 0, 5));
    // The quarter turn about y takes (0, 0, 1) to (1, 0, 0), a's translation makes it (2, 0, 0)
    // and b's (2, 0, 5). With b first the result would be (7, 0, 0), so the order shows.
    const V p(0, 0, 1);

    M43 ab;
    ab.multiply(a, b);
    expectNear(ab.transformPoint(p), b.transformPoint(a.transformPoint(p)));

    // multiply() may not write into its target while it still reads from it; the aliased results
    // must equal ab exactly, since the arithmetic is the same.
    M43 left = a;
    left.multiply(left, b);
    EXPECT_EQ(left, ab) << "result aliasing the left operand";
    M43 right = b;
    right.multiply(a, right);
    EXPECT_EQ(right, ab) << "result aliasing the right operand";

    M43 withIdentity;
    withIdentity.multiply(a, M43::identity());
    EXPECT_EQ(withIdentity, a);
    withIdentity.multiply(M43::identity(), a);
    EXPECT_EQ(withIdentity, a);
}

TEST(MMatrixTest, transformingTheOriginGivesTheTranslationAndDirectionsIgnoreIt)
{
    M3 r;
    r.setFromEulerAngles(0.3f, -1.1f, 0.7f, 0);
    const M43 t(r, V(4, -2, 9));
    EXPECT_EQ(t.transformPoint(V()), V(4, -2, 9));
    // The direction (1, 0, 0) picks out row 0 of the rotation, with no part of the translation
    // added.
    EXPECT_EQ(t.rotateDirection(V(1, 0, 0)), r[0]);
}

TEST(MMatrixTest, bothRigidInversesUndoTheTransform)
{
    M3 r;
    r.setFromEulerAngles(0.9f, 0.2f, -2.4f, 3);
    const M43 a(r, V(10, -3, 0.5f));
    for (bool general : {true, false}) {
        SCOPED_TRACE(general ? "general inverse" : "transposing inverse");
        M43 inverse = a;
        // invert() works for a general matrix, while invertRigid() relies on the rotation being
        // orthonormal, as it is here.
        general ? inverse.invert() : inverse.invertRigid();
        M43 product;
        product.multiply(a, inverse);
        expectNear(product.R, M3::identity());
        expectNear(product.t, V());
        const V p(1, 2, 3);
        // The tolerance is wider here because the translation of 10 goes in and out again and
        // enlarges the rounding error.
        expectNear(inverse.transformPoint(a.transformPoint(p)), p, 1e-4f);
    }
}

TEST(MMatrixTest, eulerAnglesGiveTheTransposedAxisProducts)
{
    const float c = 0.8f;
    M3 m;
    // With two angles at zero their rotations are the identity, so the order has no effect and the
    // plain z rotation for row vectors remains.
    m.setFromEulerAngles(0, 0, c, 5);
    expectNear(m, M3(std::cos(c), std::sin(c), 0, -std::sin(c), std::cos(c), 0, 0, 0, 1));

    // Order 0 is (Rz Ry Rx)^T = Rx^T Ry^T Rz^T: x first for a row vector.
    M3 x, y, z, combined;
    x.setFromEulerAngles(0.4f, 0, 0, 0);
    y.setFromEulerAngles(0, 0.5f, 0, 0);
    z.setFromEulerAngles(0, 0, 0.6f, 0);
    combined.setFromEulerAngles(0.4f, 0.5f, 0.6f, 0);
    expectNear(combined, x * y * z);
    // Order 5 is (Rx Ry Rz)^T: z first.
    combined.setFromEulerAngles(0.4f, 0.5f, 0.6f, 5);
    expectNear(combined, z * y * x);

    const M3 before(1, 2, 3, 4, 5, 6, 7, 8, 9);
    M3 unchanged = before;
    // Orders run from 0 to 5; a number outside them leaves the matrix as it was.
    unchanged.setFromEulerAngles(1, 1, 1, 6);
    EXPECT_EQ(unchanged, before);
}

using D3 = std::array<std::array<double, 3>, 3>;

D3 product(const D3& a, const D3& b)
{
    // The braces set the elements to zero, which the sums below start from.
    D3 p{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) {
                p[i][j] += a[i][k] * b[k][j];
            }
        }
    }
    return p;
}

// Every order against the transposed product of the column-vector rotations it names, worked in double.
TEST(MMatrixTest, eachEulerOrderTransposesItsProductOfAxisRotations)
{
    // Three different angles, one negative and one beyond a quarter turn, keep swapped axes or
    // signs from cancelling out.
    const double a = 0.4, b = -1.1, c = 2.3;
    const D3 rx{{{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}}};
    const D3 ry{{{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}}};
    const D3 rz{{{std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}}};
    struct Order
    {
        int order;
        const D3* first;
        const D3* second;
        const D3* third;
    };
    const Order orders[] = {{0, &rz, &ry, &rx}, {1, &ry, &rz, &rx}, {2, &rz, &rx, &ry},
                            {3, &rx, &rz, &ry}, {4, &ry, &rx, &rz}, {5, &rx, &ry, &rz}};
    for (const Order& row : orders) {
        SCOPED_TRACE(row.order);
        const D3 expected = product(product(*row.first, *row.second), *row.third);
        M3 m;
        m.setFromEulerAngles(static_cast<float>(a), static_cast<float>(b), static_cast<float>(c), row.order);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                // The indices are swapped because expected is built for column vectors and m for
                // row vectors.
                EXPECT_NEAR(m[i][j], expected[j][i], 1e-6) << "element " << i << "," << j;
            }
        }
    }
}

TEST(MMatrixTest, axisRotationNormalisesItsAxis)
{
    M3 m;
    // The axis has length 2; used as it is, it would give a matrix that also scales.
    m.setRotation(V(0, 0, 2), std::numbers::pi_v<float> / 2);
    expectNear(V(1, 0, 0) * m, V(0, 1, 0));
}

TEST(MMatrixTest, rotateAboutRowKeepsThatRowExactly)
{
    M3 m;
    m.setFromEulerAngles(0.3f, 0.2f, 0.1f, 0);
    const V row2 = m[2];
    m.rotateAboutRow(2, 0.77f);
    EXPECT_EQ(m[2], row2);
    EXPECT_NEAR(m[0].dot(m[2]), 0.0f, 1e-6f);
    EXPECT_NEAR(m[0].dot(m[1]), 0.0f, 1e-6f);
}

TEST(MMatrixTest, orthonormalizeWorksOnRowsInOrder)
{
    // Row 0 is kept, row 1 loses its part along row 0, (1, 1, 0) - (1, 0, 0) = (0, 1, 0), and row
    // 2 is scaled to length 1. Starting from row 1 would give another basis.
    M3 m(1, 0, 0, 1, 1, 0, 0, 0, 2);
    m.orthonormalize();
    expectNear(m, M3::identity());

    M3 degenerate(0, 0, 0, 0, 3, 0, 0, 0, 1);
    degenerate.orthonormalize();
    SCOPED_TRACE("a zero row contributes nothing");
    expectNear(degenerate, M3(0, 0, 0, 0, 1, 0, 0, 0, 1));
}

TEST(MMatrixTest, copyConstructCopiesAllNineValues)
{
    const M3 source(1, 2, 3, 4, 5, 6, 7, 8, 9);
    M3 m;
    m.copyConstruct(source);
    EXPECT_EQ(m, source);
}

TEST(MMatrixTest, rotationPartProductIgnoresTranslations)
{
    M3 r;
    r.setRotation(V(1, 0, 0), 0.5f);
    // The product of two 4x3 transforms with * is a 3x3 matrix; the different translations must
    // leave no trace in it.
    const M43 a(r, V(1, 2, 3)), b(r, V(-7, 0, 0));
    EXPECT_EQ(a * b, r * r);
}
} // namespace
