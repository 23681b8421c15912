#pragma once

// What the level objects below the projectiles ask of one: a dynamic object that disappears lets the projectiles
// resting on it fall.

#include "M_Vector3Template.h"

class X_ProjectileLink
{
public:
    virtual ~X_ProjectileLink() = default;

    // Flies again from where it is with this velocity (the zero vector: falls from rest).
    virtual void restartWithVelocity(const M_Vector3Template<float>& velocity) = 0;
};
