#pragma once

// The animation numbers every character must define and the first numbers of the weapon-specific animation
// ranges, from "ObligatoryIndices.txt" of the database directory. The skin container reads it once while the
// database loads; the character code checks each character's animation set against it.

#include "O_String.h"

class X_SharedDBObligatoryIndices
{
public:
    // fileName: relative to the current directory. Throws the base library's errors (a missing file, a missing
    // or second "WeaponSpecific" block, a missing key, a value that does not convert).
    explicit X_SharedDBObligatoryIndices(const std::os& fileName);
    X_SharedDBObligatoryIndices(const X_SharedDBObligatoryIndices&) = delete;
    X_SharedDBObligatoryIndices& operator=(const X_SharedDBObligatoryIndices&) = delete;

    void unload();

    int getCount() const { return static_cast<int>(m_indices.size()); }
    // In file order, duplicates included; 0 <= i < getCount().
    int getObligatoryIndex(int i) const { return m_indices[static_cast<std::size_t>(i)]; }
    int getFirstShootIndex() const { return m_firstShootIndex; }
    int getFirstShootLowIndex() const { return m_firstShootLowIndex; }
    int getFirstShootHighIndex() const { return m_firstShootHighIndex; }
    int getFirstReloadIndex() const { return m_firstReloadIndex; }
    int getFirstDiscardIndex() const { return m_firstDiscardIndex; }
    int getFirstModeSwitchIndex() const { return m_firstModeSwitchIndex; }
    bool isLoaded() const { return m_loaded; }

private:
    std::ov<int> m_indices;
    int m_firstShootIndex = 0;
    int m_firstShootLowIndex = 0;
    int m_firstShootHighIndex = 0;
    int m_firstReloadIndex = 0;
    int m_firstDiscardIndex = 0;
    int m_firstModeSwitchIndex = 0;
    bool m_loaded = false;
};
