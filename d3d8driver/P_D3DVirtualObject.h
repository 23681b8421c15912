#pragma once

// The driver's companion of an engine virtual object. Once per frame the object is drawn, prepareProcess puts
// the camera into the object's own space (its position and viewing direction, for sorting and culling) and
// lists the lights that touch the object, each with a strength key, strongest first; the output primitive
// turns the front of that list into device lights.

#include "P_DeviceDependentVirtualObject.h"

#include "M_Vector3Template.h"

#include <cstdint>
#include <vector>

class G_FColor;

class P_D3DVirtualObject : public P_DeviceDependentVirtualObject
{
public:
    struct LightEntry
    {
        float key;
        std::int32_t lightIndex; // the light's device light index of this render
    };

    // The scale of the view direction: sort depths are this many steps over the camera's depth range.
    static constexpr float kViewDirectionScale = 715820736.0f;

    explicit P_D3DVirtualObject(P_VirtualObject* object);
    ~P_D3DVirtualObject() override;

    void duplicate(const P_DeviceDependentVirtualObject& source) override;
    void prepareProcess() override;
    void prepareDirectionalLight(P_DirectionalLight* light) override;
    void preparePointLight(P_PointLight* light) override;
    void prepareSpotLight(P_SpotLight* light) override;
    virtual void duplicate(const P_D3DVirtualObject& source);

    const M_Vector3Template<float>& getViewDirection() const { return m_viewDirection; }
    const M_Vector3Template<float>& getCameraPosition() const { return m_cameraPosition; }
    const std::vector<LightEntry>& getLights() const { return m_lights; }
    bool hasDirectionalLight() const { return m_hasDirectionalLight; }
    bool hasPointOrSpotLight() const { return m_hasPointOrSpotLight; }

    // A light colour's length over 255, by the table inverse square root and one Newton step; black gives 0.
    static float colorStrength(const G_FColor& color);

private:
    // Companions are never assigned; this exists only to forbid it.
    P_D3DVirtualObject& operator=(const P_D3DVirtualObject&) { return *this; }
    void copyContents(const P_D3DVirtualObject& source);
    void append(float key, int lightIndex);

    M_Vector3Template<float> m_viewDirection;
    M_Vector3Template<float> m_cameraPosition;
    std::vector<LightEntry> m_lights;
    bool m_hasDirectionalLight = false;
    bool m_hasPointOrSpotLight = false;
};
