/*
 * Gives a sound a place in the world and the two radii of its fading. Both construct overloads let
 * S_Sound do the loading or sharing first and then set the position or transform under the
 * library's mutex. The radii are read and written under that mutex too, while sampleWorldPosition
 * takes no lock of its own.
 */
#include "S_SoundOmni.h"

#include "S_Library.h"

namespace {

using Lock = std::lock_guard<std::mutex>;

} // namespace

S_SoundOmni::S_SoundOmni() = default;

S_SoundOmni::~S_SoundOmni() = default;

void S_SoundOmni::construct(const char* file, unsigned flags, float volume, float frequency,
                            const M_Vector3Template<float>& position, float hotspot, float falloff,
                            const M_Vector3Template<float>& /*velocity*/, S_Listener* listener, float priority)
{
    S_Sound::construct(file, flags, volume, frequency, listener, priority);
    Lock lock(S_Library::get().mutex());
    m_positioned = true;
    m_hotspot = hotspot;
    m_falloff = falloff;
    setPosition(position);
    invalidateMatrices();
}

void S_SoundOmni::construct(const S_SoundOmni& other)
{
    S_Sound::construct(other);
    Lock lock(S_Library::get().mutex());
    setLocalTransform(other.getLocalTransform());
    invalidateMatrices();
}

void S_SoundOmni::setHotspot(float radius)
{
    // The mutex is not recursive, so neither this nor the other accessors may be called by a
    // thread that already holds it.
    Lock lock(S_Library::get().mutex());
    m_hotspot = radius;
}

float S_SoundOmni::getHotspot() const
{
    Lock lock(S_Library::get().mutex());
    return m_hotspot;
}

void S_SoundOmni::setFalloff(float radius)
{
    Lock lock(S_Library::get().mutex());
    m_falloff = radius;
}

float S_SoundOmni::getFalloff() const
{
    Lock lock(S_Library::get().mutex());
    return m_falloff;
}

M_Vector3Template<float> S_SoundOmni::sampleWorldPosition()
{
    return objectToWorld().t;
}
