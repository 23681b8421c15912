#pragma once

// The one random generator of the program. Every random rule draws from it, so a test that seeds it gets
// repeatable results. The range is the classic 0 to 32767 that formulas such as rand() * (1 / 32767) and
// rand() % n assume. Main thread only.

class O_Random
{
public:
    static constexpr int kMax = 32767;

    static void seed(unsigned seed);
    static int rand(); // 0 to 32767
    // rand() * (1 / 32767): 0 to 1 inclusive.
    static float unit();
};
