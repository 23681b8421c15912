#pragma once

// What sprites and texts share: a place on the virtual 640 x 480 screen (y growing downward), the reference
// point of the object that sits at that place, a draw priority and a colour. The scene draws 2D objects after
// its 3D ones, in ascending priority (equal priorities in tree order), scaled to the driver's width and height.

#include "G_Color.h"

class P_VirtualObject;

class P_BitmapInterface
{
public:
    // Which point of the object its position gives.
    enum ReferencePoint
    {
        REFERENCE_BOTTOM_LEFT = 0,
        REFERENCE_BOTTOM_RIGHT = 1,
        REFERENCE_TOP_LEFT = 2,
        REFERENCE_TOP_RIGHT = 3,
        REFERENCE_CENTER = 4,
        REFERENCE_LEFT_MIDDLE = 5,
        REFERENCE_RIGHT_MIDDLE = 6,
        REFERENCE_TOP_CENTER = 7,
        REFERENCE_BOTTOM_CENTER = 8,
    };
    static constexpr float kScreenWidth = 640.0f;
    static constexpr float kScreenHeight = 480.0f;

    explicit P_BitmapInterface(int referencePoint) : m_referencePoint(referencePoint) {}
    virtual ~P_BitmapInterface() = default;

    void setPosition(float x, float y);
    float getX() const { return m_x; }
    float getY() const { return m_y; }
    void setReferencePoint(int referencePoint);
    int getReferencePoint() const { return m_referencePoint; }
    void setDrawPriority(int priority) { m_drawPriority = priority; } // higher is drawn later, on top
    int getDrawPriority() const { return m_drawPriority; }
    // Colour and opacity on 0..255.
    void setColor(const G_FColor& color);
    void setColor(float r, float g, float b, float a) { setColor(G_FColor(r, g, b, a)); }
    const G_FColor& getColor() const { return m_color; }
    // Whether the colour changed since the object was last drawn.
    bool isColorChanged() const { return m_colorChanged; }

    // Size on the virtual screen.
    virtual float getWidth() const = 0;
    virtual float getHeight() const = 0;
    // The top-left corner on the virtual screen, from position, size and reference point.
    float getLeft() const;
    float getTop() const;

    // The render path: brings the screen-space geometry up to date for a driver whose pixels are scaleX and
    // scaleY virtual-screen pixels wide and high.
    virtual void prepare2D(float scaleX, float scaleY) = 0;
    virtual P_VirtualObject* getBitmapObject() = 0;

protected:
    void markChanged() { m_geometryChanged = true; }
    bool m_geometryChanged = true;
    bool m_colorChanged = true;

private:
    float m_x = 0.0f;
    float m_y = 0.0f;
    int m_referencePoint;
    int m_drawPriority = 1;
    G_FColor m_color{255.0f, 255.0f, 255.0f, 255.0f};
};
