#include "O_Random.h"

namespace {
// A linear congruential generator with the classic constants and 15-bit output.
unsigned g_state = 1;
} // namespace

void O_Random::seed(unsigned seed)
{
    g_state = seed;
}

int O_Random::rand()
{
    g_state = g_state * 214013u + 2531011u;
    return static_cast<int>((g_state >> 16) & 0x7FFFu);
}

float O_Random::unit()
{
    return static_cast<float>(rand()) * (1.0f / 32767.0f);
}

O_RandomStateKeeper::O_RandomStateKeeper() : m_state(g_state)
{}

O_RandomStateKeeper::~O_RandomStateKeeper()
{
    g_state = m_state;
}
