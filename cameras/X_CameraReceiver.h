#pragma once

// The camera part of a level object that cameras may be attached to or animated at: it holds the camera
// service. The service is observed, never owned; it outlives every object that holds it. The camera messages
// that reach an object through this part come with the level cameras.

class X_CameraImplementation;

class X_CameraReceiver
{
public:
    X_CameraReceiver() = default;
    ~X_CameraReceiver() { release(); }
    // Objects copy their parts with copy(), never through C++ copying.
    X_CameraReceiver(const X_CameraReceiver&) = delete;
    X_CameraReceiver& operator=(const X_CameraReceiver&) = delete;

    // Releases the part, then holds the service.
    void setImplementation(X_CameraImplementation* service)
    {
        release();
        m_service = service;
        m_set = true;
    }
    // Takes the other part's service; nothing when other is this part.
    void copy(const X_CameraReceiver& other)
    {
        if (&other != this) {
            setImplementation(other.m_service);
        }
    }
    // Forgets the service, when one is held.
    void release()
    {
        if (m_set) {
            m_service = nullptr;
            m_set = false;
        }
    }

    bool isSet() const { return m_set; }
    X_CameraImplementation* getImplementation() const { return m_service; }

private:
    X_CameraImplementation* m_service = nullptr;
    bool m_set = false;
};
