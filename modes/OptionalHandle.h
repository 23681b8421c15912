#pragma once

// A value and a flag telling whether it is set. The game information keeps the player character in one; the
// characters, projectiles, state machines, weapon sets and camera paths keep object references in them. The
// value is pointer-sized, so an object's address fits.

#include <cstdint>

class OptionalHandle
{
public:
    OptionalHandle() = default;
    ~OptionalHandle() { clear(); }
    OptionalHandle(const OptionalHandle&) = default;
    OptionalHandle& operator=(const OptionalHandle&) = default;

    // Clears the value when set, then marks the handle set.
    void set()
    {
        clear();
        m_set = true;
    }
    // Zeroes value and flag when set; returns the flag as it was.
    bool clear()
    {
        const bool wasSet = m_set;
        if (m_set) {
            m_value = 0;
            m_set = false;
        }
        return wasSet;
    }
    bool isSet() const { return m_set; }

    std::uintptr_t getValue() const { return m_value; }
    void setValue(std::uintptr_t value) { m_value = value; }

private:
    std::uintptr_t m_value = 0;
    bool m_set = true;
};
