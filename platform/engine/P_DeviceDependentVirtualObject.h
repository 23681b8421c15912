#pragma once

// The render driver's companion of a virtual object: what the driver keeps per object between frames (the
// viewer in object space, the object's sorted lights). Made by the CPU driver at the object's first draw and
// owned by the object. Before the object's primitives are processed in a frame the engine calls
// prepareProcess, which calls back each touching light's prepare, which calls the matching operation here.

class P_DirectionalLight;
class P_PointLight;
class P_SpotLight;
class P_VirtualObject;

class P_DeviceDependentVirtualObject
{
public:
    explicit P_DeviceDependentVirtualObject(P_VirtualObject* object) : m_virtualObject(object) {}
    virtual ~P_DeviceDependentVirtualObject() = default;
    P_DeviceDependentVirtualObject(const P_DeviceDependentVirtualObject&) = delete;
    P_DeviceDependentVirtualObject& operator=(const P_DeviceDependentVirtualObject&) = delete;

    // Takes over what the other companion keeps that is not per frame; the engine's part has nothing.
    virtual void duplicate(const P_DeviceDependentVirtualObject& source) { (void)source; }
    virtual void prepareProcess() = 0;
    virtual void prepareDirectionalLight(P_DirectionalLight* light) = 0;
    virtual void preparePointLight(P_PointLight* light) = 0;
    virtual void prepareSpotLight(P_SpotLight* light) = 0;

    P_VirtualObject* getVirtualObject() const { return m_virtualObject; }

private:
    P_VirtualObject* m_virtualObject; // the owner
};
