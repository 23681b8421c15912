/*
 * Hands out level items by definition index and takes them back for reuse. All pool instances work
 * on one shared set of used and free lists, while each has its own activator and its own marks for
 * the definitions it took from. A definition's use count tells how many instances marked it, and
 * trimming uses it to decide whether a spare item stays. setDefinitions must run before the first
 * allocate, since until then every index is out of range.
 */
#include "scripting/X_LevelItemPool.h"

#include "scripting/X_LevelItem.h"
#include "shareddb/X_SharedDBLevelItem.h"

#include "messages/X_Dump.h"

#include "O_String.h"

#include <algorithm>

// Returns the pointer by reference, so that the first constructor can set it and the last
// destructor can clear it.
X_LevelItemPool::Shared*& X_LevelItemPool::shared()
{
    static Shared* pointer = nullptr;
    return pointer;
}

X_LevelItemPool::X_LevelItemPool()
{
    if (!shared()) {
        shared() = new Shared();
    }
    ++shared()->instances;
}

X_LevelItemPool::~X_LevelItemPool()
{
    if (--shared()->instances == 0) {
        // The lists own their items, so those still in use are destroyed here too.
        delete shared();
        shared() = nullptr;
    }
}

int X_LevelItemPool::getInstanceCount()
{
    return shared() ? shared()->instances : 0;
}

void X_LevelItemPool::setDefinitions(const X_SharedDBLevelItemContainer* container)
{
    Shared& s = *shared();
    // Only the call that finds the list empty sets the container; later instances share it and
    // just size their own marks.
    if (s.definitions.empty()) {
        s.container = container;
        s.definitions.resize(static_cast<std::size_t>(container->getCount()));
    }
    m_taken.assign(s.definitions.size(), false);
}

X_LevelItemPool::Definition& X_LevelItemPool::definition(int index) const
{
    std::vector<Definition>& all = shared()->definitions;
    if (index < 0 || static_cast<std::size_t>(index) >= all.size()) {
        O_Exception::raise<X_LevelItemPoolException_BadIndex>(
            "X_LevelItemPool: no level-item definition %d (the shared database holds %d)", index,
            static_cast<int>(all.size()));
    }
    return all[static_cast<std::size_t>(index)];
}

X_LevelItem* X_LevelItemPool::allocate(int index)
{
    Definition& d = definition(index);
    X_LevelItem* item = nullptr;
    // Three cases: nothing exists, so build from the definition; a free item exists, so reuse it;
    // all are in use, so copy one.
    if (d.used.empty() && d.free.empty()) {
        d.used.push_back(std::make_unique<X_LevelItem>());
        item = d.used.back().get();
        try {
            item->initFromDefinition(shared()->container->getItem(index));
            // Only a freshly built item needs this, as copies and reused items share messages
            // already bound.
            if (m_activator) {
                item->bindActivator(m_activator);
            }
        } catch (...) {
            d.used.pop_back();
            throw;
        }
    } else if (!d.free.empty()) {
        d.used.splice(d.used.end(), d.free, d.free.begin());
        item = d.used.back().get();
    } else {
        d.used.push_back(std::make_unique<X_LevelItem>());
        item = d.used.back().get();
        try {
            // The new item is at the back and the list was not empty before, so the front is
            // another, finished item.
            item->copyFrom(*d.used.front());
        } catch (...) {
            d.used.pop_back();
            throw;
        }
    }
    const std::size_t i = static_cast<std::size_t>(index);
    // Counts instances, not items: two allocations by one pool add 1, and a second pool makes it
    // 2.
    if (i < m_taken.size() && !m_taken[i]) {
        m_taken[i] = true;
        ++d.useCount;
    }
    return item;
}

void X_LevelItemPool::release(int index, X_LevelItem* item)
{
    Definition& d = definition(index);
    const auto found = std::find_if(d.used.begin(), d.used.end(),
                                    [item](const std::unique_ptr<X_LevelItem>& p) { return p.get() == item; });
    // An item that is not in use, such as one released twice, is left alone.
    if (found == d.used.end()) {
        return;
    }
    item->freeObjectID();
    d.free.splice(d.free.end(), d.used, found);
}

void X_LevelItemPool::trimFree(Definition& d, std::size_t keep)
{
    while (d.free.size() > keep) {
        d.free.pop_back();
    }
}

void X_LevelItemPool::trim()
{
    std::vector<Definition>& all = shared()->definitions;
    for (std::size_t i = 0; i < all.size(); ++i) {
        Definition& d = all[i];
        if (i < m_taken.size() && m_taken[i]) {
            --d.useCount;
        }
        // A spare is kept only as a model for other instances: with a count of 2 falling to 1,
        // none used and three free, one stays. If an item is in use, that one can be copied
        // instead.
        trimFree(d, d.useCount > 0 && d.used.empty() ? 1 : 0);
    }
    std::fill(m_taken.begin(), m_taken.end(), false);
}

void X_LevelItemPool::trimUsed()
{
    std::vector<Definition>& all = shared()->definitions;
    for (std::size_t i = 0; i < all.size() && i < m_taken.size(); ++i) {
        if (!m_taken[i]) {
            continue;
        }
        Definition& d = all[i];
        --d.useCount;
        // Unlike trim, this touches only definitions the instance took from, and keeps one spare
        // even when the count reaches 0.
        trimFree(d, d.used.empty() ? 1 : 0);
    }
    std::fill(m_taken.begin(), m_taken.end(), false);
}

void X_LevelItemPool::setActivator(X_LevelRuntimeObjectBase* character)
{
    m_activator = character;
    if (!character) {
        return;
    }
    for (Definition& d : shared()->definitions) {
        // One item is enough, because all items of a definition here share one messages record.
        X_LevelItem* any = !d.used.empty() ? d.used.front().get() : !d.free.empty() ? d.free.front().get() : nullptr;
        if (any) {
            any->bindActivator(character);
        }
    }
}

void X_LevelItemPool::dump() const
{
    X_Dump::printf("X_LevelItemFactory dump\n");
    X_Dump::printf("=======================\n");
    int used = 0;
    int total = 0;
    int entries = 0;
    for (const Definition& d : shared()->definitions) {
        const int u = static_cast<int>(d.used.size());
        const int t = u + static_cast<int>(d.free.size());
        if (t == 0) {
            continue;
        }
        const X_LevelItem& any = !d.used.empty() ? *d.used.front() : *d.free.front();
        X_Dump::printf("  %2i/%2i - %s\n", u, t, o_printable(any.getDefinitionName()).c_str());
        used += u;
        total += t;
        ++entries;
    }
    X_Dump::printf("  %2i/%2i - Total %i entries\n", used, total, entries);
    X_Dump::printf("\n");
}

int X_LevelItemPool::getUsedCount(int index) const
{
    return static_cast<int>(definition(index).used.size());
}

int X_LevelItemPool::getFreeCount(int index) const
{
    return static_cast<int>(definition(index).free.size());
}

int X_LevelItemPool::getUseCount(int index) const
{
    return definition(index).useCount;
}
