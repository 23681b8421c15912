#pragma once

// A textured quad on the virtual 640 x 480 screen. Drawn as a screen-space triangle mesh (transformed
// positions, a colour and one texture-coordinate set) made through the CPU driver at its first draw. The
// sprite observes its material; without one it draws nothing.

#include "P_BitmapInterface.h"
#include "P_VirtualObject.h"

#include "M_Vector2Template.h"

class P_Material;

class P_Sprite : public P_VirtualObject, public P_BitmapInterface
{
public:
    // Corners of the texture-coordinate table.
    enum Corner
    {
        CORNER_TOP_LEFT = 0,
        CORNER_TOP_RIGHT = 1,
        CORNER_BOTTOM_RIGHT = 2,
        CORNER_BOTTOM_LEFT = 3,
    };

    P_Sprite(P_Material* material, float width, float height, int referencePoint);
    ~P_Sprite() override;

    using P_BaseObject::setPosition;
    using P_BitmapInterface::setPosition;

    void setMaterial(P_Material* material);
    P_Material* getMaterial() const;
    void setSize(float width, float height);
    float getWidth() const override { return m_width; }
    float getHeight() const override { return m_height; }
    void setTextureCoordinate(int corner, float u, float v);
    // The rectangle (u0, v0) top-left to (u1, v1) bottom-right.
    void setTextureCoordinates(float u0, float v0, float u1, float v1);
    const M_Vector2Template<float>& getTextureCoordinate(int corner) const { return m_uv[corner & 3]; }

    void prepare2D(float scaleX, float scaleY) override;
    P_VirtualObject* getBitmapObject() override { return this; }
    const char* getObjectType() const override;

private:
    P_Material* m_material;
    float m_width;
    float m_height;
    M_Vector2Template<float> m_uv[4];
    float m_lastScaleX = 0.0f;
    float m_lastScaleY = 0.0f;
};
