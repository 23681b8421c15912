#pragma once

// The two forms in which particles draw from the one random generator: 0 to 1, and -1 to a little above 1.

#include "O_Random.h"

inline float PS_random01()
{
    return static_cast<float>(O_Random::rand()) * 3.0518509e-05f;
}

inline float PS_random11()
{
    return static_cast<float>(O_Random::rand()) * 6.1038882e-05f - 1.0f;
}
