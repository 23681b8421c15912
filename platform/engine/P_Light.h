#pragma once

// Lights of the scene tree. In each scene render every enabled light gets a device light index and is handed
// to the CPU driver; an object is touched by the lights whose range reaches its bounding sphere (directional
// lights touch everything), at most getMaximumLightsPerObject() of them being used by the driver. The caller
// owns its lights. Colours are on 0..255; angles are full cone angles in radians.

#include "P_BaseObject.h"

#include "G_Color.h"
#include "M_Vector3Template.h"

class P_CPUDriver;
class P_DeviceDependentVirtualObject;

class P_VirtualLight : public P_BaseObject
{
public:
    P_VirtualLight();
    ~P_VirtualLight() override;

    // Diffuse and specular alike.
    void setColor(float r, float g, float b, float a);
    void setDiffuseColor(const G_FColor& color) { m_diffuse = color; }
    void setSpecularColor(const G_FColor& color) { m_specular = color; }
    const G_FColor& getDiffuseColor() const { return m_diffuse; }
    const G_FColor& getSpecularColor() const { return m_specular; }

    int getDeviceLightIndex() const { return m_deviceLightIndex; }
    void setDeviceLightIndex(int index) { m_deviceLightIndex = index; }
    // The direction the light shines in its own space: (0, 0, 1).
    static const M_Vector3Template<float>& getLocalDirection();

    // Calls the object's companion back with the operation of this light's kind.
    virtual void prepare(P_DeviceDependentVirtualObject* object) = 0;
    // Hands the light to the CPU driver for one scene render.
    virtual void prepareScene(P_CPUDriver* driver, int lightIndex) = 0;
    // Whether the light reaches the object's bounding sphere.
    virtual bool touches(P_BaseObject* object);

    static void setMaximumLightsPerObject(int count);
    static int getMaximumLightsPerObject();

    const char* getObjectType() const override;

protected:
    float m_range = 0.0f;
    M_Vector3Template<float> m_attenuation{1.0f, 0.0f, 0.0f};

private:
    G_FColor m_diffuse{255.0f, 255.0f, 255.0f, 255.0f};
    G_FColor m_specular{255.0f, 255.0f, 255.0f, 255.0f};
    int m_deviceLightIndex = -1;
};

class P_DirectionalLight : public P_VirtualLight
{
public:
    void prepare(P_DeviceDependentVirtualObject* object) override;
    void prepareScene(P_CPUDriver* driver, int lightIndex) override;
    bool touches(P_BaseObject* object) override;
};

class P_PointLight : public P_VirtualLight
{
public:
    void setFalloffRange(float range) { m_range = range; }
    float getRange() const { return m_range; }
    // Attenuation 1 / (a0 + a1 d + a2 d^2).
    void setFalloffCurve(const M_Vector3Template<float>& curve) { m_attenuation = curve; }
    void setFalloffCurve(float a0, float a1, float a2) { m_attenuation = {a0, a1, a2}; }
    const M_Vector3Template<float>& getAttenuation() const { return m_attenuation; }

    void prepare(P_DeviceDependentVirtualObject* object) override;
    void prepareScene(P_CPUDriver* driver, int lightIndex) override;
};

class P_SpotLight : public P_VirtualLight
{
public:
    void setFalloffRange(float range) { m_range = range; }
    float getRange() const { return m_range; }
    void setFalloffCurve(const M_Vector3Template<float>& curve) { m_attenuation = curve; }
    void setFalloffCurve(float a0, float a1, float a2) { m_attenuation = {a0, a1, a2}; }
    const M_Vector3Template<float>& getAttenuation() const { return m_attenuation; }
    // The inner (full intensity) and outer cone angles.
    void setHotspotAngle(float angle) { m_innerAngle = angle; }
    // The second argument is not used.
    void setFalloffAngle(float angle, float unused = -1.0f);
    float getInnerAngle() const { return m_innerAngle; }
    float getOuterAngle() const { return m_outerAngle; }

    void prepare(P_DeviceDependentVirtualObject* object) override;
    void prepareScene(P_CPUDriver* driver, int lightIndex) override;

private:
    float m_innerAngle = 0.5f;
    float m_outerAngle = 1.0f;
};
