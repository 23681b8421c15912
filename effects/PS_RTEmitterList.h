#pragma once

// The runtime emitters of one PS_ParticleSystem, in the order of its file, with the light settings every emitter
// light takes. One update moves the live particles and then steps the emitters; a looping emitter whose life ends
// inside the step restarts and goes on with the time left.

#include "effects/PS_RTEmitter.h"

#include "M_Vector3Template.h"
#include "O_DLList.h"

class PS_ParticleSystem;
class PS_System;

class PS_RTEmitterList
{
public:
    // The most passes a looping emitter runs in one update; the rest of a longer step is dropped and the emitter
    // goes on in the next update. With the shortest pass a file may give, this covers a second.
    static constexpr int kMostPassesPerUpdate = 100;

    PS_RTEmitterList() = default;
    PS_RTEmitterList(const PS_RTEmitterList&) = delete;
    PS_RTEmitterList& operator=(const PS_RTEmitterList&) = delete;

    // One emitter per emission whose particle has texture variants, each started.
    void build(const PS_System& system);
    // Every emitter from its start, running, its light taking the group and falloff curve.
    void restartAll();
    // Stopping puts every emitter light out.
    void setStopped(bool stopped);
    bool isStopped() const { return m_stopped; }
    void setLightGroup(int group);
    void setLightFalloffCurve(const M_Vector3Template<float>& curve);

    // One update of the system by dt seconds; answers whether something was drawn or started. lightOn: some
    // emitter light shines; emitting: some emitter still runs; emissionTime: the longest span an emitter
    // covered. The emitters together start at most as many particles as the store holds: more could only die in
    // their first step or find the store full, and a broken file's rate must not make one update endless.
    bool update(PS_ParticleSystem& system, float dt, float gravity, bool& lightOn, bool& emitting, float& emissionTime);

    int getCount() const { return m_emitters.getCount(); }
    const PS_RTParticleEmitter& getEmitter(int i) const { return m_emitters.getNode(i)->element(); }

private:
    // Steps every emitter that runs; answers whether one still runs.
    bool emit(PS_ParticleSystem& system, float dt, float gravity, bool& emitted, bool& lightOn, float& emissionTime);
    void applyLightSettings();

    int m_lightGroup = 0;
    M_Vector3Template<float> m_lightFalloffCurve{1.0f, 0.0f, 2.0f};
    const PS_System* m_system = nullptr;
    bool m_stopped = false;
    O_DLListInit<PS_RTParticleEmitter> m_emitters;
};
