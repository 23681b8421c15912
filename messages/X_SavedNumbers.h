#pragma once

// The test the readers of save games and of the level's generated files put their coordinates, directions and
// speeds to: a value that is not a number, infinite or beyond anything a level holds never came from a running
// game, and read back it would poison every later frame (an enemy's aim at a player standing at not-a-number).
// Each reader refuses such a value with its own exception, naming the file and the byte.

#include <cmath>
#include <initializer_list>
#include <optional>

class X_SavedNumbers
{
public:
    // Metres, metres per second: no level reaches a thousand kilometres.
    static constexpr float kLargest = 1.0e6f;

    // Not a number fails the test.
    static bool isSane(float value) { return std::fabs(value) <= kLargest; }

    // The first value that fails the test, in the order given; none when all pass.
    static std::optional<float> firstInsane(std::initializer_list<float> values)
    {
        for (const float value : values) {
            if (!isSane(value)) {
                return value;
            }
        }
        return std::nullopt;
    }
};
