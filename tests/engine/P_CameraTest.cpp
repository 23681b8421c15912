/*
 * Checks the camera's projection matrix and its culling of spheres against the view volume,
 * including extra planes set by the user. Each test changes the camera first and then calls
 * prepare, which has to come before the matrix or the planes are read.
 */
#include "P_Camera.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

// Projects a camera-space point: normalised x, y and depth.
M_Vector3Template<float> project(const P_Camera& camera, const M_Vector3Template<float>& p)
{
    // The point is a row vector with w taken as 1, so the matrix is applied from the right and the
    // result divided by its fourth component.
    const M_Matrix4Template<float>& m = camera.getProjectionMatrix();
    float out[4];
    for (int j = 0; j < 4; ++j) {
        out[j] = p.x * m[0][j] + p.y * m[1][j] + p.z * m[2][j] + m[3][j];
    }
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

TEST(PCameraTest, defaultsAndTheProjectionsConvention)
{
    P_Camera camera;
    EXPECT_FLOAT_EQ(camera.getFOV(), std::numbers::pi_v<float> / 2.0f);
    EXPECT_EQ(camera.getFrontPlane(), 1.0f);
    EXPECT_EQ(camera.getBackPlane(), 1000.0f);
    EXPECT_EQ(camera.getViewportWidth(), 640);
    EXPECT_EQ(camera.getViewportHeight(), 480);

    camera.setFrontPlane(2.0f);
    camera.setBackPlane(100.0f);
    camera.prepare();
    EXPECT_NEAR(project(camera, {0.0f, 0.0f, 2.0f}).z, 0.0f, 1e-6f) << "depth 0 at the front plane";
    EXPECT_NEAR(project(camera, {0.0f, 0.0f, 100.0f}).z, 1.0f, 1e-6f) << "depth 1 at the back plane";
    // At 90 degrees the half width equals the depth, so x 10 at depth 10 is the edge. The height
    // is 480/640 of that, which gives 7.5.
    EXPECT_NEAR(project(camera, {10.0f, 0.0f, 10.0f}).x, 1.0f, 1e-6f) << "a horizontal field of 90 degrees";
    EXPECT_NEAR(project(camera, {0.0f, 7.5f, 10.0f}).y, 1.0f, 1e-6f) << "the 4:3 viewport's vertical edge";
    EXPECT_EQ(camera.getDepthRange(), 100.0f);
}

struct Sphere
{
    const char* name;
    M_Vector3Template<float> center;
    float radius;
    bool inside;
};

// The default planes lie at 1 and 1000. The sphere at 1003 reaches back to 998 and counts as
// inside, while the one at 1010 ends at 1005. At x -52 the centre is about 1.4 outside the left
// plane, less than the radius of 5; at -60 it is about 7.1.
const Sphere kSpheres[] = {
    {"straight ahead", {0, 0, 50}, 1, true},
    {"behind", {0, 0, -5}, 1, false},
    {"straddling the front plane", {0, 0, 0.5f}, 1, true},
    {"beyond the back plane", {0, 0, 1010}, 5, false},
    {"touching the back plane", {0, 0, 1003}, 5, true},
    {"left of the view", {-60, 0, 50}, 5, false},
    {"left edge, reaching in", {-52, 0, 50}, 5, true},
    {"above the view", {0, 45, 50}, 5, false},
};

TEST(PCameraTest, theViewVolumeCullsSpheresOutsideAnyPlane)
{
    P_Camera camera;
    camera.prepare();
    for (const Sphere& row : kSpheres) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(camera.isSphereInside(row.center, row.radius), row.inside);
    }
}

TEST(PCameraTest, theVolumeFollowsTheCamerasTransformAndUserPlanes)
{
    P_Camera camera;
    M_Matrix3Template<float> turn;
    turn.setRotation({0.0f, 1.0f, 0.0f}, std::numbers::pi_v<float>); // looking along -z
    camera.setRotation(turn);
    camera.setPosition(0, 0, 100);
    camera.prepare();
    EXPECT_TRUE(camera.isSphereInside({0, 0, 50}, 1));
    EXPECT_FALSE(camera.isSphereInside({0, 0, 150}, 1));

    // The plane count is the highest index in use plus one, hence 13, although just one user plane
    // is set. The plane passes through the origin and keeps the side of positive x.
    camera.setUserPlane(12, M_Plane3Template<float>({1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}));
    camera.prepare();
    EXPECT_TRUE(camera.getFlags() & P_BaseObject::FLAG_USER_CLIP_PLANES);
    EXPECT_EQ(camera.getPlaneCount(), 13);
    EXPECT_EQ(camera.getClippedPlaneCount(), 1);
    EXPECT_FALSE(camera.isSphereInside({-5, 0, 50}, 1)) << "behind the user plane";
    EXPECT_TRUE(camera.isSphereInside({5, 0, 50}, 1));
    camera.clearUserPlanes();
    camera.prepare();
    EXPECT_EQ(camera.getPlaneCount(), 6);
}

} // namespace
