#pragma once

// The sorted (transparent) triangles of one scene render. Primitives add one entry per triangle (two per
// particle) while they are processed; the scene then draws them ordered by their material's sort priority,
// then far to near, runs of the same instance together.

#include <vector>

class P_VirtualObject;

class P_SortBuffer
{
public:
    struct Entry
    {
        int priority;
        int depth; // larger is farther
        P_VirtualObject* object;
        int instanceIndex;
        int triangle;
    };

    void addEntry(int depth, P_VirtualObject* object, int instanceIndex, int triangle);
    // Ascending priority, then descending depth; equal keys keep the order they were added in.
    void sort();
    void clear() { m_entries.clear(); }
    int getEntryCount() const { return static_cast<int>(m_entries.size()); }
    const Entry& getEntry(int i) const { return m_entries[i]; }

private:
    std::vector<Entry> m_entries;
};
