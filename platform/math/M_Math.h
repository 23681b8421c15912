#pragma once

// The math templates in one include, and the initialiser object that libraries build before their entry.

#include "M_FastInverseSqrt.h"
#include "M_Matrix3Template.h"
#include "M_Matrix4Template.h"
#include "M_Matrix4x3Template.h"
#include "M_Plane3Template.h"
#include "M_Vector2Template.h"
#include "M_Vector3Template.h"
#include "M_Vector4Template.h"

// Built as a static object before main (or a plug-in's entry) and destroyed at exit: builds the shared
// constants so that the first frame does not pay for them. Its absence changes nothing but that timing.
class M_MathInit
{
public:
    M_MathInit()
    {
        // The program and its plug-ins each build one; the constants are shared, so only the first builds them.
        if (sm_instances++ > 0) {
            return;
        }
        M_Vector3Template<float>::zero();
        M_Vector3Template<float>::up();
        M_Matrix3Template<float>::identity();
        M_Matrix4x3Template<float>::identity();
    }
    ~M_MathInit() { --sm_instances; }
    M_MathInit(const M_MathInit&) = delete;
    M_MathInit& operator=(const M_MathInit&) = delete;

private:
    static inline int sm_instances = 0;
};
