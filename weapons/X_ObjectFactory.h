#pragma once

// What the three object factories (weapons, skin items, characters) share: the pools of meshes they lend per
// item, the choice of the "LOD" blocks a mesh is loaded from, which follows the character-detail setting, and the
// scope objects that install a keyframe loader hook for one load. Main thread only.

#include "messages/X_Dump.h"

#include "O_String.h"

#include <algorithm>
#include <list>
#include <memory>
#include <vector>

class O_Script;

namespace KF2 {
class KF_ObjectKeyframeAnimationCallback;
class KF_TextureCallback;
} // namespace KF2

// The meshes of one item of a factory: those lent out and the free ones. A mesh lives in exactly one of the two
// lists from its creation to its deletion, and the pool owns it all that time; callers hold observers while it
// is lent.
template <class Mesh> class X_MeshPool
{
public:
    bool isEmpty() const { return m_inUse.empty() && m_free.empty(); }
    int getInUseCount() const { return static_cast<int>(m_inUse.size()); }
    int getFreeCount() const { return static_cast<int>(m_free.size()); }
    int getTotalCount() const { return getInUseCount() + getFreeCount(); }
    // The mesh lent first of those still lent, the source of clones; null when none is lent.
    Mesh* getFirstInUse() const { return m_inUse.empty() ? nullptr : m_inUse.front().get(); }
    bool isInUse(const Mesh* mesh) const { return find(m_inUse, mesh) != m_inUse.end(); }

    // A new empty mesh, already lent; the caller loads or clones into it and discards it when that fails.
    Mesh* create()
    {
        m_inUse.push_back(std::make_unique<Mesh>());
        return m_inUse.back().get();
    }
    // Deletes a lent mesh; false (nothing changed) when the mesh is not lent from this pool.
    bool discard(const Mesh* mesh)
    {
        const auto found = find(m_inUse, mesh);
        if (found == m_inUse.end()) {
            return false;
        }
        m_inUse.erase(found);
        return true;
    }
    // The most recently freed mesh, lent again; null when none is free.
    Mesh* lendFree()
    {
        if (m_free.empty()) {
            return nullptr;
        }
        m_inUse.splice(m_inUse.end(), m_free, std::prev(m_free.end()));
        return m_inUse.back().get();
    }
    // A lent mesh back among the free ones; false (nothing changed) when it is not lent from this pool.
    bool giveBack(const Mesh* mesh)
    {
        const auto found = find(m_inUse, mesh);
        if (found == m_inUse.end()) {
            return false;
        }
        m_free.splice(m_free.end(), m_inUse, found);
        return true;
    }
    // A lent mesh: a free one, else a clone of the first one lent (clone(copy, source) shares the loaded data),
    // else, for an empty pool, one loaded anew (load(mesh)); the loaded mesh is first lent, then freed, then
    // taken. A failing load or clone leaves the pool as it was and passes the exception on.
    template <class Load, class Clone> Mesh* lend(Load load, Clone clone)
    {
        if (isEmpty()) {
            Mesh* loaded = create();
            try {
                load(*loaded);
            } catch (...) {
                discard(loaded);
                throw;
            }
            giveBack(loaded);
        }
        if (Mesh* mesh = lendFree()) {
            return mesh;
        }
        const Mesh* source = getFirstInUse();
        Mesh* copy = create();
        try {
            clone(*copy, *source);
        } catch (...) {
            discard(copy);
            throw;
        }
        return copy;
    }
    // Deletes free meshes until at most keep remain.
    void trimFree(int keep)
    {
        while (getFreeCount() > std::max(keep, 0)) {
            m_free.pop_front();
        }
    }
    // Deletes every mesh, lent or free.
    void clear()
    {
        m_inUse.clear();
        m_free.clear();
    }

private:
    using List = std::list<std::unique_ptr<Mesh>>;
    static typename List::const_iterator find(const List& list, const Mesh* mesh)
    {
        return std::find_if(list.begin(), list.end(),
                            [mesh](const std::unique_ptr<Mesh>& m) { return m.get() == mesh; });
    }

    List m_inUse;
    List m_free;
};

class X_ObjectFactory
{
public:
    // The character-detail setting of the start-up dialog, which the game mode hands on: with low detail a mesh
    // of several levels of detail leaves out its finest one. Off until set.
    static void setLowCharacterDetail(bool low);
    static bool isLowCharacterDetail();
    // The indices of the script's top-level blocks of that name that a mesh loads from, in order: all of them,
    // or all but the first with low detail and more than one.
    static std::vector<int> chooseLODBlocks(O_Script& script, const std::os& blockName);
    // An item lent by one factory object for the first time since its clean-up: its bit set, its count up.
    static void noteReference(std::vector<bool>& referenced, std::vector<int>& references, int index);

    // The loader hooks the factories install: one that lets animation tracks of bones a mesh lacks pass without
    // effect (weapons and skin items share the animation files of the characters' bones), and one that gives
    // every new texture of a character or weapon the texture class the texture-detail setting reduces (5).
    static KF2::KF_ObjectKeyframeAnimationCallback* getIgnoreUnknownBones();
    static KF2::KF_TextureCallback* getCharacterTextures();
    static constexpr int kCharacterMapKind = 5;

    // The body of a factory's dump: "lent/total - name" for every item whose pool holds a mesh, then the totals,
    // through the debug dump printer. name(i) gives item i's name as the database has it (escaped here); null
    // pools print the totals alone.
    template <class Mesh, class Name> static void dumpPools(const std::vector<X_MeshPool<Mesh>>* pools, Name name)
    {
        int inUse = 0;
        int total = 0;
        int entries = 0;
        for (std::size_t i = 0; pools && i < pools->size(); ++i) {
            const X_MeshPool<Mesh>& pool = (*pools)[i];
            if (pool.isEmpty()) {
                continue;
            }
            X_Dump::printf("  %2i/%2i - %s\n", pool.getInUseCount(), pool.getTotalCount(),
                           o_printable(name(static_cast<int>(i))).c_str());
            inUse += pool.getInUseCount();
            total += pool.getTotalCount();
            ++entries;
        }
        X_Dump::printf("  %2i/%2i - Total %i entries\n", inUse, total, entries);
        X_Dump::printf("\n");
    }

private:
    // Class-wide: the detail settings set it once at start, for every factory.
    static inline bool sm_lowCharacterDetail = false;
};

// What every object of one factory class shares: made when the first object joins, deleted with everything it
// holds when the last one leaves.
template <class Shared> class X_FactoryShare
{
public:
    // True for the first object, which then fills the new state.
    static bool join()
    {
        if (!sm_holder) {
            sm_holder = new Holder();
        }
        return sm_holder->members++ == 0;
    }
    static void leave()
    {
        if (sm_holder && --sm_holder->members == 0) {
            delete sm_holder;
            sm_holder = nullptr;
        }
    }
    // Only between a join and the last leave.
    static Shared& get() { return sm_holder->shared; }

private:
    struct Holder
    {
        Shared shared;
        int members = 0;
    };
    // Class-wide, one per factory class: owned by the objects that joined, deleted by the last to leave. A plain
    // pointer, so that nothing of it is destroyed at exit behind an object still alive.
    static inline Holder* sm_holder = nullptr;
};

// Installs a hook of the keyframe loader (texture, material or keyframe-animation callback) for the scope and
// puts the previous one back on every exit.
template <class Hook, void (*Set)(Hook*), Hook* (*Get)()> class X_LoaderHookScope
{
public:
    explicit X_LoaderHookScope(Hook* hook) : m_previous(Get()) { Set(hook); }
    ~X_LoaderHookScope() { Set(m_previous); }
    X_LoaderHookScope(const X_LoaderHookScope&) = delete;
    X_LoaderHookScope& operator=(const X_LoaderHookScope&) = delete;

private:
    Hook* m_previous;
};
