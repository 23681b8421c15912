#pragma once

// The one random generator of the program. Every random rule draws from it, so a test that seeds it gets
// repeatable results. The range is the classic 0 to 32767 that formulas such as rand() * (1 / 32767) and
// rand() % n assume. A keeper gives back the draws of what must not change the world's. Main thread only.

class O_Random
{
public:
    static constexpr int kMax = 32767;

    static void seed(unsigned seed);
    static int rand(); // 0 to 32767
    // rand() * (1 / 32767): 0 to 1 inclusive.
    static float unit();
};

// Draws made (and seeds set) while it lives are given back when it ends: the generator goes on from where it stood
// at its start, as if they had never been made. For what the player's interface plays (a key's click), which must
// leave the draws of the game's world as they were.
class O_RandomStateKeeper final
{
public:
    O_RandomStateKeeper();
    ~O_RandomStateKeeper();
    O_RandomStateKeeper(const O_RandomStateKeeper&) = delete;
    O_RandomStateKeeper& operator=(const O_RandomStateKeeper&) = delete;

private:
    unsigned m_state;
};
