/*
 * Binds a room-placed sphere to an object number and a ballistic motion, and routes two camera
 * messages into its camera part. init and release bracket that number: init releases first, so a
 * second placement hands the old number back before it takes a new one.
 */
#include "weapons/X_Projectile.h"

#include "cameras/interface/X_CameraMessage.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"

X_REGISTER_MESSAGE_RECEIVER(X_Projectile, X_CameraMessage_AnimateParented, &X_Projectile::onAnimateParented,
                            &X_CameraReceiver::checkAnimateParented);
X_REGISTER_MESSAGE_RECEIVER(X_Projectile, X_CameraMessage_AnimateInPlace, &X_CameraReceiver::animateInPlace,
                            &X_CameraReceiver::checkAnimateInPlace);

X_Projectile::X_Projectile() = default;

X_Projectile::~X_Projectile()
{
    release();
}

void X_Projectile::init(float radius, X_LevelRuntimeRoom* room, const V3& position, const M3& rotation)
{
    release();
    X_LevelRuntimeSphereObjectBase::reinitialise(radius, room, position, rotation, 0);
    m_id = X_ObjectIDImplementation<X_Projectile>::instance().allocateID(this);
    m_motion.setVelocity(V3());
    m_motion.setGrounded(true);
}

void X_Projectile::release()
{
    // The number is invalidated as soon as it is freed, so a release from outside followed by the
    // destructor's own does not free it twice.
    if (m_id.isValid()) {
        X_ObjectIDImplementation<X_Projectile>::instance().freeID(m_id);
        m_id.invalidate();
    }
    X_LevelRuntimeSphereObjectBase::release();
    X_CameraReceiver::release();
}

void X_Projectile::restartWithVelocity(const V3& velocity)
{
    // Read before the restart so the same acceleration carries over. Velocity and grounded state
    // are set after start, so they hold whatever start leaves behind.
    const V3 acceleration = m_motion.getAcceleration();
    m_motion.start(acceleration);
    m_motion.setVelocity(velocity);
    m_motion.setGrounded(false);
}

int X_Projectile::getClassID() const
{
    return X_ObjectIDImplementation<X_Projectile>::getClassID();
}

void X_Projectile::onAnimateParented(const X_CameraMessage_AnimateParented& message)
{
    animateParented(message, this);
}
