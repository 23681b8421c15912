#pragma once

// A positioned sound: full volume within the hotspot, fading linearly to silence at the falloff, panned by
// the active listener's orientation. Its position is its engine object's world transform, read on the main
// thread when it starts playing and at every S_Listener::update.

#include "S_Sound.h"

class S_SoundOmni : public S_Sound
{
public:
    S_SoundOmni();
    ~S_SoundOmni() override;

    // As S_Sound::construct, with the engine object placed at position and the hotspot and falloff radii; the
    // velocity is not used.
    void construct(const char* file, unsigned flags, float volume, float frequency,
                   const M_Vector3Template<float>& position, float hotspot, float falloff,
                   const M_Vector3Template<float>& velocity, S_Listener* listener, float priority);
    // A further instance sharing the other's samples, with its radii and its local transform.
    void construct(const S_SoundOmni& other);

    void setHotspot(float radius);
    float getHotspot() const;
    void setFalloff(float radius);
    float getFalloff() const;

protected:
    M_Vector3Template<float> sampleWorldPosition() override;
};
