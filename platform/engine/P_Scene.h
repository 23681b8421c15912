#pragma once

// A scene: the root of a drawable tree, with its ambient colour, fog and queued debug lines. render(camera)
// turns the tree into calls on the render driver: lights, culling, levels of detail, opaque primitives,
// sorted transparent ones back to front, then 2D sprites and texts, then the queued lines. The caller owns
// the scene and what it adds to it.

#include "P_ObjectContainer.h"

#include "G_Color.h"
#include "M_Vector3Template.h"

#include <memory>
#include <vector>

class P_Camera;
class P_Material;
class P_VirtualObject;

class P_Scene : public P_ObjectContainer
{
public:
    P_Scene();
    ~P_Scene() override;

    // Renders the tree from the camera (which may belong to another scene or to none). Needs the initialised
    // driver inside a scene; driver failures propagate.
    void render(P_Camera* camera);
    // The camera of the current or last render, or null.
    P_Camera* getCamera() const { return m_camera; }

    void setAmbientColor(const G_FColor& color) { m_ambient = color.clamped(); }
    const G_FColor& getAmbientColor() const { return m_ambient; }
    void setFogStart(float start) { m_fogStart = start; }
    void setFogEnd(float end) { m_fogEnd = end; }
    void setFogDensity(float density) { m_fogDensity = density; }
    float getFogStart() const { return m_fogStart; }
    float getFogEnd() const { return m_fogEnd; }
    float getFogDensity() const { return m_fogDensity; }
    void setSecondPass(bool on) { m_secondPass = on; }
    bool isSecondPass() const { return m_secondPass; }
    void setLineColor(const G_FColor& color) { m_lineColor = color; }
    const G_FColor& getLineColor() const { return m_lineColor; }

    // Lines in world space drawn at the next render, then forgotten.
    void drawLine(const M_Vector3Template<float>& from, const M_Vector3Template<float>& to);
    void drawLine(const M_Vector3Template<float>& from, const M_Vector3Template<float>& to, const G_FColor& color);
    void drawLine(const M_Vector3Template<float>& from, const M_Vector3Template<float>& to, const G_FColor& fromColor,
                  const G_FColor& toColor);
    struct Line
    {
        M_Vector3Template<float> from, to;
        G_FColor fromColor, toColor;
    };
    int getQueuedLineCount() const { return static_cast<int>(m_lines.size()); }
    const Line& getQueuedLine(int i) const { return m_lines[static_cast<std::size_t>(i)]; }

private:
    class Renderer;

    P_Camera* m_camera = nullptr;
    std::unique_ptr<P_VirtualObject> m_lineObject; // drawn by hand, a child of the scene only while it is drawn
    std::unique_ptr<P_Material> m_lineMaterial;
    G_FColor m_ambient{0.0f, 0.0f, 0.0f, 255.0f};
    float m_fogStart = 0.0f;
    float m_fogEnd = 1000.0f;
    float m_fogDensity = 0.0f;
    bool m_secondPass = false;
    G_FColor m_lineColor{255.0f, 255.0f, 255.0f, 255.0f};
    std::vector<Line> m_lines;
};
