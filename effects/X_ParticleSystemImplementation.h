#pragma once

// The particle-system service of a mode, handed to every object that runs effects. It starts no system yet.

class X_ParticleSystemImplementation
{
public:
    X_ParticleSystemImplementation() = default;
    X_ParticleSystemImplementation(const X_ParticleSystemImplementation&) = delete;
    X_ParticleSystemImplementation& operator=(const X_ParticleSystemImplementation&) = delete;
};
