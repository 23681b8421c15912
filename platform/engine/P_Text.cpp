/*
 * Lays out a string of coloured segments as textured quads, one for each glyph that has a width.
 * Changing the text or font only marks the geometry changed; prepare2D() later rebuilds all quads
 * in one go if the geometry, colour or scale differs from the last build. Its first pass counts
 * quads to size the buffers, and its second moves a pen through the segments and writes vertices
 * and triangles.
 */
#include "P_Text.h"

#include "P_Buffer.h"
#include "P_Font.h"
#include "P_Primitive.h"
#include "P_PrimitiveInstance.h"

#include "O_Compat.h"

#include <cstdarg>

namespace {
const P_VertexFormat kTextFormat(P_VertexFormat::VF_TRANSFORMED | P_VertexFormat::VF_POSITION |
                                     P_VertexFormat::VF_DIFFUSE | 1,
                                 P_VertexFormat::VF_DYNAMIC);
} // namespace

P_Text::P_Text(P_Font* font, int referencePoint) : P_VirtualObject(1), P_BitmapInterface(referencePoint), m_font(font)
{
    m_bitmap = this;
}

P_Text::~P_Text() = default;

void P_Text::print(const char* text)
{
    m_segments.clear();
    // Null becomes an empty text. The false flag makes prepare2D() use getColor() instead of the
    // colour stored here.
    m_segments.push_back({text ? text : "", G_FColor(), false});
    markChanged();
}

void P_Text::printf(const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    _vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    print(buffer);
}

void P_Text::clear()
{
    m_segments.clear();
    markChanged();
}

void P_Text::append(const G_FColor& color, const char* text)
{
    m_segments.push_back({text ? text : "", color, true});
    markChanged();
}

std::os P_Text::getText() const
{
    std::os text;
    // Joined without a separator, just as the pen in prepare2D() runs on from one segment to the
    // next.
    for (const Segment& s : m_segments) {
        text += s.text;
    }
    return text;
}

void P_Text::setFont(P_Font* font)
{
    if (font != m_font) {
        m_font = font;
        markChanged();
    }
}

M_Vector2Template<float> P_Text::getViewportSize() const
{
    return getViewportSize(getText().c_str());
}

M_Vector2Template<float> P_Text::getViewportSize(const char* text) const
{
    return m_font ? m_font->measure(text) : M_Vector2Template<float>();
}

void P_Text::prepare2D(float scaleX, float scaleY)
{
    P_Material* material = m_font ? m_font->getMaterial() : nullptr;
    P_TriangleMeshBase* mesh = getTriangleMesh(0);
    if (!mesh) {
        mesh = createTriangleMesh(0, material, kTextFormat);
    }
    // Done before the early return, so the instance follows the font's current material even when
    // no quad is rebuilt.
    getPrimitiveInstance(0)->setMaterial(material);
    if (!m_geometryChanged && !m_colorChanged && scaleX == m_lastScaleX && scaleY == m_lastScaleY) {
        return;
    }
    int quads = 0;
    if (m_font) {
        for (const Segment& s : m_segments) {
            // Read as unsigned, so that bytes above 127 do not become negative glyph codes.
            for (unsigned char c : s.text) {
                quads += m_font->getGlyph(c).width > 0 ? 1 : 0;
            }
        }
    }
    // The buffers only grow: going from 10 quads to 4 keeps the larger allocation and just lowers
    // the vertex count to 16.
    if (mesh->getVertexCapacity() < quads * 4) {
        mesh->allocate(quads * 2, quads * 4, false);
    }
    mesh->setVertexCount(quads * 4);
    mesh->setTriangleCount(quads * 2);

    P_VertexBuffer* vertices = mesh->getVertexBuffer();
    mesh->lock();
    const float left = getLeft();
    float x = left, y = getTop();
    int quad = 0;
    for (const Segment& s : m_segments) {
        G_Color color;
        color = s.ownColor ? s.color : getColor();
        for (unsigned char c : s.text) {
            if (c == '\n') {
                // Back to the left edge of the whole text, not of the current segment.
                x = left;
                y += float(m_font->getLineHeight());
                continue;
            }
            const P_Font::Glyph& g = m_font->getGlyph(c);
            if (g.width > 0) {
                // The pen stays in virtual units and only the corners are scaled: with scaleX 2, a
                // pen at 10 and a glyph width of 8 span x from 20 to 36.
                const float x0 = x * scaleX, y0 = y * scaleY;
                const float x1 = (x + float(g.width)) * scaleX, y1 = (y + float(m_font->getLineHeight())) * scaleY;
                const M_Vector4Template<float> corners[4] = {
                    {x0, y0, 0.0f, 1.0f}, {x1, y0, 0.0f, 1.0f}, {x1, y1, 0.0f, 1.0f}, {x0, y1, 0.0f, 1.0f}};
                const M_Vector2Template<float> uv[4] = {{g.u0, g.v0}, {g.u1, g.v0}, {g.u1, g.v1}, {g.u0, g.v1}};
                // Quad 3 owns vertices 12 to 15 and triangles 6 and 7.
                const unsigned first = unsigned(quad) * 4;
                for (unsigned i = 0; i < 4; ++i) {
                    vertices->setTransformedPosition(first + i, corners[i]);
                    vertices->setDiffuseRGBA(first + i, color);
                    vertices->setTextureCoordinate2D(first + i, 0, uv[i]);
                }
                mesh->setTriangle(quad * 2, int(first), int(first + 1), int(first + 2));
                mesh->setTriangle(quad * 2 + 1, int(first), int(first + 2), int(first + 3));
                ++quad;
            }
            // Applies to glyphs without a width too, so they leave a gap but use no quad.
            x += float(g.advance);
        }
    }
    mesh->unlock();
    m_geometryChanged = m_colorChanged = false;
    m_lastScaleX = scaleX;
    m_lastScaleY = scaleY;
}

const char* P_Text::getObjectType() const
{
    return "P_Text";
}
