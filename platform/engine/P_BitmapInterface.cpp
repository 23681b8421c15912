/*
 * Turns a 2D object's position and reference point into its top-left corner, and flags real
 * changes so that setting an equal value causes no rebuild.
 */
#include "P_BitmapInterface.h"

namespace {
// Where the reference point lies inside the object, as fractions of width and height from the top left.
void anchor(int referencePoint, float& ax, float& ay)
{
    // Rows follow the numeric values of ReferencePoint, so both must change together; values
    // outside 0..8 use the top-left row.
    static const float kAnchors[9][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 0.5f},
                                         {0.0f, 0.5f}, {1.0f, 0.5f}, {0.5f, 0.0f}, {0.5f, 1.0f}};
    const int i = (referencePoint >= 0 && referencePoint < 9) ? referencePoint : P_BitmapInterface::REFERENCE_TOP_LEFT;
    ax = kAnchors[i][0];
    ay = kAnchors[i][1];
}
} // namespace

void P_BitmapInterface::setPosition(float x, float y)
{
    if (x != m_x || y != m_y) {
        m_x = x;
        m_y = y;
        markChanged();
    }
}

void P_BitmapInterface::setReferencePoint(int referencePoint)
{
    if (referencePoint != m_referencePoint) {
        m_referencePoint = referencePoint;
        markChanged();
    }
}

void P_BitmapInterface::setColor(const G_FColor& color)
{
    if (color != m_color) {
        m_color = color;
        // Colour has its own flag, so recolouring does not mark the geometry changed.
        m_colorChanged = true;
    }
}

float P_BitmapInterface::getLeft() const
{
    float ax, ay;
    anchor(m_referencePoint, ax, ay);
    // A centred object at x 320 with width 100 starts at 320 - 0.5 * 100 = 270.
    return m_x - ax * getWidth();
}

float P_BitmapInterface::getTop() const
{
    float ax, ay;
    anchor(m_referencePoint, ax, ay);
    return m_y - ay * getHeight();
}
