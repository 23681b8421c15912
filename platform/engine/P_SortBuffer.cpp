/*
 * Collects transparent triangles as plain records, copying the material's priority in as each one
 * is added, so sort() compares only stored integers.
 */
#include "P_SortBuffer.h"

#include "P_Material.h"
#include "P_PrimitiveInstance.h"
#include "P_VirtualObject.h"

#include <algorithm>

void P_SortBuffer::addEntry(int depth, P_VirtualObject* object, int instanceIndex, int triangle)
{
    const P_PrimitiveInstance* instance = object ? object->getPrimitiveInstance(instanceIndex) : nullptr;
    // A missing object, instance or material counts as priority 0.
    const int priority = instance && instance->getMaterial() ? instance->getMaterial()->getSortPriority() : 0;
    m_entries.push_back({priority, depth, object, instanceIndex, triangle});
}

void P_SortBuffer::sort()
{
    // (priority, depth) pairs (0, 5), (1, 9), (0, 8) come out as (0, 8), (0, 5), (1, 9).
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
        return a.priority != b.priority ? a.priority < b.priority : a.depth > b.depth;
    });
}
