/*
 * Integrates the flight of one object under constant acceleration and saves or restores its state.
 * The owner calls start, sets a velocity, then calls step once per update and applies the
 * displacement it returns. setGrounded can cancel the velocity, so its place among these calls
 * matters.
 */
#include "runtime/X_BallisticMotion.h"

#include "messages/X_SavedNumbers.h"
#include "messages/X_TimeUpdate.h"

#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"
#include "O_String.h"

namespace {
constexpr unsigned kChunk = 0;
constexpr unsigned kVersion = 1;
} // namespace

X_BallisticMotion::X_BallisticMotion()
{
    m_active = true;
}

X_BallisticMotion::~X_BallisticMotion()
{
    clear();
}

void X_BallisticMotion::clear()
{
    if (!m_active) {
        return;
    }
    m_acceleration = V3();
    m_velocity = V3();
    m_grounded = false;
    m_active = false;
}

void X_BallisticMotion::start(const V3& acceleration)
{
    // A velocity set on an active motion is lost here, so set it after start.
    clear();
    m_active = true;
    m_acceleration = acceleration;
}

void X_BallisticMotion::step(V3& displacement, const X_TimeUpdate& update)
{
    const float dt = update.getDelta();
    displacement = V3();
    // Uses the old velocity, so it must precede the update below. With velocity 10, acceleration
    // -10 and a delta of 0.5, the displacement is 5 - 1.25 = 3.75 and the velocity becomes 5.
    displacement += m_velocity * dt;
    displacement += m_acceleration * (dt * dt * 0.5f);
    m_velocity += m_acceleration * dt;
}

void X_BallisticMotion::setGrounded(bool grounded)
{
    m_grounded = grounded;
    // On one axis, acceleration -10 with velocity -3 gives 30 and stops the motion; velocity 4
    // gives -40 and is kept.
    if (!grounded && m_acceleration.dot(m_velocity) > 0.0f) {
        m_velocity = V3();
    }
}

void X_BallisticMotion::save(O_MemoryFile& file) const
{
    file.createChunk(kChunk, kVersion);
    // load reads the values in this same order.
    file << m_acceleration << m_velocity << m_grounded;
    file.closeChunk();
}

void X_BallisticMotion::load(O_MemoryFile& file)
{
    // Another layout read as this one would set a wrong velocity without a word.
    const std::os subject = O_STR("ballistic-motion chunk 0x%X", kChunk);
    O_ChunkVersions::only(kVersion).open<O_MemoryFileException_WrongChunk>(file, kChunk, subject.c_str());
    X_SavedValues<O_MemoryFileException_WrongChunk> values(file, subject.c_str());
    V3 acceleration;
    V3 velocity;
    values.read(acceleration, "acceleration");
    values.read(velocity, "velocity");
    const bool grounded = values.readFlag("grounded flag");
    file.skipChunk();
    // The members change only after every read has succeeded.
    m_acceleration = acceleration;
    m_velocity = velocity;
    m_grounded = grounded;
}
