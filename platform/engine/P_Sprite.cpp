/*
 * Turns a sprite's place, size, colour and texture coordinates into one quad of two triangles in
 * scaled screen coordinates. The setters mostly store values and mark the geometry changed.
 * prepare2D() creates the mesh on its first call and rewrites the four vertices only when the
 * geometry, the colour or the scale differs from the last build.
 */
#include "P_Sprite.h"

#include "P_Buffer.h"
#include "P_Primitive.h"
#include "P_PrimitiveInstance.h"

namespace {
// Screen-space position with 1/w, a colour and one 2D set; rewritten whenever the sprite changes.
const P_VertexFormat kSpriteFormat(P_VertexFormat::VF_TRANSFORMED | P_VertexFormat::VF_POSITION |
                                       P_VertexFormat::VF_DIFFUSE | 1,
                                   P_VertexFormat::VF_DYNAMIC);
} // namespace

P_Sprite::P_Sprite(P_Material* material, float width, float height, int referencePoint)
    : P_VirtualObject(1), P_BitmapInterface(referencePoint), m_material(material), m_width(width),
      m_height(height), m_uv{{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}
{
    m_bitmap = this;
}

P_Sprite::~P_Sprite() = default;

void P_Sprite::setMaterial(P_Material* material)
{
    // Kept here as well as in the instance, because prepare2D() needs it to create the mesh later.
    m_material = material;
    if (P_PrimitiveInstance* instance = getPrimitiveInstance(0)) {
        instance->setMaterial(material);
    }
}

P_Material* P_Sprite::getMaterial() const
{
    return m_material;
}

void P_Sprite::setSize(float width, float height)
{
    if (width != m_width || height != m_height) {
        m_width = width;
        m_height = height;
        markChanged();
    }
}

void P_Sprite::setTextureCoordinate(int corner, float u, float v)
{
    // The mask wraps the index into the four-entry table, so 5 addresses corner 1.
    m_uv[corner & 3] = {u, v};
    markChanged();
}

void P_Sprite::setTextureCoordinates(float u0, float v0, float u1, float v1)
{
    m_uv[CORNER_TOP_LEFT] = {u0, v0};
    m_uv[CORNER_TOP_RIGHT] = {u1, v0};
    m_uv[CORNER_BOTTOM_RIGHT] = {u1, v1};
    m_uv[CORNER_BOTTOM_LEFT] = {u0, v1};
    markChanged();
}

void P_Sprite::prepare2D(float scaleX, float scaleY)
{
    P_TriangleMeshBase* mesh = getTriangleMesh(0);
    if (!mesh) {
        mesh = createTriangleMesh(0, m_material, kSpriteFormat);
        mesh->allocate(2, 4, false);
        mesh->lock();
        // Both triangles share the diagonal from top left to bottom right. The indices stay valid
        // for every size, so they are written once.
        mesh->setTriangle(0, 0, 1, 2);
        mesh->setTriangle(1, 0, 2, 3);
        mesh->unlock();
    }
    // Done before the early return, so a new material takes effect without rewriting vertices.
    getPrimitiveInstance(0)->setMaterial(m_material);
    if (!m_geometryChanged && !m_colorChanged && scaleX == m_lastScaleX && scaleY == m_lastScaleY) {
        return;
    }
    // With scaleX 2, a left edge of 10 and a width of 100 span x from 20 to 220.
    const float left = getLeft() * scaleX, top = getTop() * scaleY;
    const float right = left + m_width * scaleX, bottom = top + m_height * scaleY;
    const M_Vector4Template<float> corners[4] = {
        {left, top, 0.0f, 1.0f}, {right, top, 0.0f, 1.0f}, {right, bottom, 0.0f, 1.0f}, {left, bottom, 0.0f, 1.0f}};
    G_Color color;
    color = getColor();
    P_VertexBuffer* vertices = mesh->getVertexBuffer();
    mesh->lock();
    // corners and m_uv use the same corner order, so one index serves both.
    for (int i = 0; i < 4; ++i) {
        vertices->setTransformedPosition(unsigned(i), corners[i]);
        vertices->setDiffuseRGBA(unsigned(i), color);
        vertices->setTextureCoordinate2D(unsigned(i), 0, m_uv[i]);
    }
    mesh->unlock();
    m_geometryChanged = m_colorChanged = false;
    m_lastScaleX = scaleX;
    m_lastScaleY = scaleY;
}

const char* P_Sprite::getObjectType() const
{
    return "P_Sprite";
}
