#pragma once

// Free flight under a constant acceleration, with a grounded flag: characters (falling, jumping), projectiles
// and the player camera each own one. It knows nothing of rooms or collisions: the owner moves its object by
// the displacement of each step and sets the velocity again after a collision.

#include "M_Vector3Template.h"

class O_MemoryFile;
class X_TimeUpdate;

class X_BallisticMotion
{
public:
    using V3 = M_Vector3Template<float>;

    // Active, at rest, no acceleration, not grounded.
    X_BallisticMotion();
    ~X_BallisticMotion();

    // An active motion drops its values and becomes inactive; an inactive one is left exactly as it is.
    void clear();
    // clear, then active with this acceleration. The velocity is zero after an active motion, else it keeps
    // what the inactive motion held.
    void start(const V3& acceleration);

    void setAcceleration(const V3& acceleration) { m_acceleration = acceleration; }
    const V3& getAcceleration() const { return m_acceleration; }
    void setVelocity(const V3& velocity) { m_velocity = velocity; }
    const V3& getVelocity() const { return m_velocity; }
    bool isActive() const { return m_active; }

    // The displacement over the step's game delta (exact for a constant acceleration: it uses the velocity
    // from before the step), then the velocity advanced. Steps whether active or not.
    void step(V3& displacement, const X_TimeUpdate& update);

    // Leaving the ground (false) while the velocity has a component along the acceleration stops it, so a fall
    // starts from rest; a jump (moving against the acceleration) keeps its velocity.
    void setGrounded(bool grounded);
    bool isGrounded() const { return m_grounded; }

    // Chunk 0, version 1: acceleration, velocity, grounded; the active flag is not part of it. load refuses any
    // other version, a short chunk, and a value no running game writes (not a number or beyond any level, a flag
    // other than 0 or 1) with O_MemoryFileException_* naming the file, the value's byte and the value, and then
    // leaves the motion as it was.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file);

private:
    bool m_active = false;
    V3 m_acceleration;
    V3 m_velocity;
    bool m_grounded = false;
};
