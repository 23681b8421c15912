#pragma once

// The sound factories: one per shared-database sound and sound class (X_Sound in 2D, X_SoundOmni in 3D), made
// when a message line naming the sound is parsed. A factory hands out instances from pools kept per sound file and
// class, shared by every factory whose sound names the file. It fills them when it is made (ItemsToCache of every
// file of every variant), so that playing a sound neither reads a file nor loads data again; a further instance
// of a loaded file is a copy sharing its samples. Defined for X_Sound and X_SoundOmni (X_SoundFactory.cpp).
// Main thread only.

#include "O_DLList.h"
#include "O_String.h"

#include <map>
#include <memory>

class X_SharedDBSound;
class X_SharedDBSoundFile;

// Every instance of one file and class, in exactly one of the two lists.
template <class T> class X_SoundFilePool
{
public:
    O_DLListInit<T> inUse;
    O_DLListInit<T> free;
};

template <class T> class X_SoundFactoryInterface
{
public:
    virtual ~X_SoundFactoryInterface() = default;
    virtual const X_SharedDBSound* getSharedDBSound() const = 0;
    virtual const std::os& getCategoryName() const = 0;
    // The instance stops, leaves its listener and goes to the head of its pool's free list, so that it is the
    // next one handed out. An instance not in use is only stopped and detached.
    virtual void release(T* instance) = 0;
};

template <class T> class X_SoundFactory final : public X_SoundFactoryInterface<T>
{
public:
    struct PoolEntry
    {
        int peak = 0; // the most instances of the file in use at once since the last reset
        std::unique_ptr<X_SoundFilePool<T>> pool;
        bool keep = false;
    };
    using PoolMap = std::map<std::os, PoolEntry>; // by the file name the database gives

    // Precaches every file of the sound; throws what loading a file throws (S_Exception_*, naming the file),
    // after which the factory is not constructed.
    X_SoundFactory(const X_SharedDBSound* sound, const std::os& categoryName);
    // The last constructed factory of T takes every pool of T with it.
    ~X_SoundFactory() override;
    X_SoundFactory(const X_SoundFactory&) = delete;
    X_SoundFactory& operator=(const X_SoundFactory&) = delete;

    void construct(const X_SharedDBSound* sound, const std::os& categoryName);
    bool isConstructed() const { return m_constructed; }

    // An instance of the material's variant ("default" for a material without one): in use, attached to no
    // listener, not playing, its volume, frequency, repeat count and priority set from the file's record. An index
    // out of range (negative, or at or beyond the file count) plays file 0.
    T* getSound(const char* materialName, int fileIndex);
    // getSound with a random file of the variant.
    T* getRandomSound(const char* materialName);
    void release(T* instance) override;

    const X_SharedDBSound* getSharedDBSound() const override { return m_sound; }
    const std::os& getCategoryName() const override { return m_categoryName; }

    // Kept factories survive every level's clean-up.
    bool isKept() const { return m_keep; }
    void keep() { m_keep = true; }
    // Whether an instance it handed out is still in use.
    bool hasInstancesInUse() const;

    // To the dump and the verbose output: a line per file of its pools that holds instances; adds the instances
    // in use, all instances and the lines to the three sums.
    void dump(int& used, int& total, int& entries) const;

    // The pools of T, and how many factories of T are constructed. Class-wide per T: every factory of T shares
    // them; the first factory constructed and the last destroyed empty them. Made on first use.
    static PoolMap& getPools();
    static int getConstructedCount();
    // Every pool from now on survives the clean-ups (trimmed to ItemsToCache).
    static void keepAllPools();
    // The clean-up of the pools: peaks back to 0, kept pools trimmed, the others deleted unless an instance of
    // theirs is still in use.
    static void releaseUnusedPools();

private:
    void destroy();
    // A new instance at the tail of the pool's in-use list: a copy of one already there or free, else loaded
    // from the file.
    T* makeInstance(X_SoundFilePool<T>& pool, const X_SharedDBSoundFile& file);
    // What every handed-out instance records, whichever way it came.
    void record(T& instance, const X_SharedDBSoundFile& file, const char* materialName, int fileIndex);

    bool m_constructed = false;
    std::os m_categoryName;
    const X_SharedDBSound* m_sound = nullptr;
    bool m_keep = false;

    static inline int sm_constructedCount = 0;
};
