#pragma once

// A camera: a base object (and container: its children move with it) that a scene is rendered from. It keeps
// a horizontal field of view, front and back planes, a viewport and an optional sub-viewport on the 640 x 480
// reference screen, and after prepare() the view-volume planes, the world-to-camera matrix and a Direct3D
// style projection (row vectors, depth 0 to 1).

#include "P_BaseObject.h"

#include "M_Matrix4Template.h"
#include "M_Plane3Template.h"

class P_Camera : public P_BaseObject
{
public:
    static constexpr int kMaxPlanes = 16;
    static constexpr int kFirstUserPlane = 10; // planes 10-15 are set by the game
    static constexpr int kReferenceWidth = 640;
    static constexpr int kReferenceHeight = 480;

    P_Camera();
    ~P_Camera() override;

    void setFOV(float radians); // horizontal
    float getFOV() const { return m_fov; }
    void setFrontPlane(float distance);
    float getFrontPlane() const { return m_front; }
    void setBackPlane(float distance);
    float getBackPlane() const { return m_back; }

    // On the reference screen.
    void setViewport(int x, int y, int width, int height);
    int getViewportX() const { return m_viewportX; }
    int getViewportY() const { return m_viewportY; }
    int getViewportWidth() const { return m_viewportWidth; }
    int getViewportHeight() const { return m_viewportHeight; }
    // The next renders draw only into this rectangle (corners on the reference screen, clamped to the viewport);
    // the picture keeps the full viewport's mapping and the view volume narrows to the rectangle.
    void setSubViewport(int x0, int y0, int x1, int y1);
    void clearSubViewport() { m_hasSubViewport = false; }
    bool hasSubViewport() const { return m_hasSubViewport; }
    void getSubViewport(int& x0, int& y0, int& x1, int& y1) const
    {
        x0 = m_subX0;
        y0 = m_subY0;
        x1 = m_subX1;
        y1 = m_subY1;
    }
    // The standard perspective state (planes and sub-viewport take effect); nothing more to do in this engine.
    void setStandardPerspective() {}

    // A user plane in slot kFirstUserPlane..kMaxPlanes-1; objects outside it (on the side the normal points
    // away from) are culled. Sets FLAG_USER_CLIP_PLANES.
    void setUserPlane(int slot, const M_Plane3Template<float>& plane);
    void clearUserPlanes();

    // Brings the matrices, the projection and the view-volume planes up to date from the camera's transform.
    void prepare();

    const M_Matrix4Template<float>& getProjectionMatrix() const { return m_projection; }
    const M_Matrix4x3Template<float>& getWorldToCamera() const { return getWorldToObject(); }
    // Planes 0-5 bound the view volume (normals pointing inside); user planes follow in their slots.
    int getPlaneCount() const { return m_planeCount; }
    const M_Plane3Template<float>& getPlane(int i) const { return m_planes[i]; }
    bool isPlaneSet(int i) const { return m_planeSet[i]; }
    float getDepthRange() const { return m_back; }
    int getClippedPlaneCount() const { return m_clippedPlaneCount; }

    // The sphere test of isInsideViewVolume, in world space.
    bool isSphereInside(const M_Vector3Template<float>& center, float radius) const;

    const char* getObjectType() const override;

private:
    void buildProjection();

    float m_fov;
    float m_front = 1.0f;
    float m_back = 1000.0f;
    int m_viewportX = 0;
    int m_viewportY = 0;
    int m_viewportWidth = kReferenceWidth;
    int m_viewportHeight = kReferenceHeight;
    bool m_hasSubViewport = false;
    int m_subX0 = 0, m_subY0 = 0, m_subX1 = 0, m_subY1 = 0;
    M_Matrix4Template<float> m_projection;
    M_Plane3Template<float> m_planes[kMaxPlanes];
    bool m_planeSet[kMaxPlanes] = {};
    int m_planeCount = 0;
    int m_clippedPlaneCount = 0;
    float m_frustumTangents[4] = {}; // x/z at the left and right edges, y/z at the bottom and top edges
};
