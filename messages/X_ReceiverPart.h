#pragma once

// The receiver part through which an object reaches a service on request (the projectile, level-item and decal
// services): the service, observed and never owned, and whether one was set. The service outlives every object
// that holds it. Each kind of part derives from this and adds the forwards of its own service's operations.

template <class Service> class X_ReceiverPart
{
public:
    // Objects copy their parts with copy(), never through C++ copying.
    X_ReceiverPart(const X_ReceiverPart&) = delete;
    X_ReceiverPart& operator=(const X_ReceiverPart&) = delete;

    // Releases the part, then holds the service; the part counts as set even when the service is null.
    void setImplementation(Service* service)
    {
        release();
        m_service = service;
        m_set = true;
    }
    // Takes the other part's service; nothing when other is this part.
    void copy(const X_ReceiverPart& other)
    {
        if (&other == this) {
            return;
        }
        release();
        // The other part's flag comes along: copying a part that holds nothing must not pass for a set one.
        m_service = other.m_service;
        m_set = other.m_set;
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
    Service* getImplementation() const { return m_service; }

protected:
    X_ReceiverPart() = default;
    // Parts are never deleted through this base.
    ~X_ReceiverPart() { release(); }

private:
    Service* m_service = nullptr;
    bool m_set = false;
};
