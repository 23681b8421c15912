#pragma once

// The projectile part of an object that makes projectiles on request: it holds the projectile service. The
// service is observed, never owned; it outlives every object that holds it.

class X_ProjectileImplementation;

class X_ProjectileReceiver
{
public:
    X_ProjectileReceiver() = default;
    ~X_ProjectileReceiver() { release(); }
    // Objects copy their parts with copy(), never through C++ copying.
    X_ProjectileReceiver(const X_ProjectileReceiver&) = delete;
    X_ProjectileReceiver& operator=(const X_ProjectileReceiver&) = delete;

    // Releases the part, then holds the service.
    void setImplementation(X_ProjectileImplementation* service);
    // Takes the other part's service; nothing when other is this part.
    void copy(const X_ProjectileReceiver& other);
    // Forgets the service, when one is held.
    void release();

    bool isSet() const { return m_set; }
    X_ProjectileImplementation* getImplementation() const { return m_service; }

private:
    X_ProjectileImplementation* m_service = nullptr;
    bool m_set = false;
};
