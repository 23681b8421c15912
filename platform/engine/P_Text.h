#pragma once

// A text on the virtual 640 x 480 screen in a bitmap font: one line per '\n', segments in their own colours
// (append) or in the text's colour (print). Drawn as screen-space quads, one per visible glyph, rebuilt only
// when the text, its font, place or colours change. The text observes its font.

#include "P_BitmapInterface.h"
#include "P_VirtualObject.h"

#include "M_Vector2Template.h"
#include "O_String.h"

#include <vector>

class P_Font;

class P_Text : public P_VirtualObject, public P_BitmapInterface
{
public:
    P_Text(P_Font* font, int referencePoint);
    ~P_Text() override;

    using P_BaseObject::setPosition;
    using P_BitmapInterface::setPosition;

    // Replaces the text (in the text's colour).
    void print(const char* text);
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void clear();
    // Adds a segment in its own colour.
    void append(const G_FColor& color, const char* text);
    // The whole current string.
    std::os getText() const;

    void setFont(P_Font* font);
    P_Font* getFont() const { return m_font; }
    // Measured width and height on the virtual screen, of the current text or of another string.
    M_Vector2Template<float> getViewportSize() const;
    M_Vector2Template<float> getViewportSize(const char* text) const;
    bool isVisible() const { return isEnabled(); }

    float getWidth() const override { return getViewportSize().x; }
    float getHeight() const override { return getViewportSize().y; }
    void prepare2D(float scaleX, float scaleY) override;
    P_VirtualObject* getBitmapObject() override { return this; }
    const char* getObjectType() const override;

private:
    struct Segment
    {
        std::os text;
        G_FColor color;
        bool ownColor;
    };

    P_Font* m_font;
    std::vector<Segment> m_segments;
    float m_lastScaleX = 0.0f;
    float m_lastScaleY = 0.0f;
};
