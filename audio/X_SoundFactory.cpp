/*
 * Hands out sound instances from pools that belong to the sound class and not to a single factory,
 * keyed by file name. Constructing a factory walks its sound's variants and files and fills the
 * free lists. getSound() then moves an instance from free to inUse, or makes one when free is
 * empty, and sets it up from the file's record. release() finds the pool again through the file
 * recorded in the instance. The count of constructed factories governs the pools: when it falls to
 * zero they are deleted, so no instance pointer may be used after the last factory is gone.
 */
#include "audio/X_SoundFactory.h"

#include "audio/X_Sound.h"
#include "messages/X_Dump.h"
#include "shareddb/X_SharedDBSound.h"

#include "O_Compat.h"
#include "O_File.h"
#include "O_Profile.h"
#include "O_Random.h"
#include "O_String.h"
#include "O_System.h"

#include <algorithm>
#include <cstdlib>

namespace {
// Sound files resolve against their sound's directory, whatever the current directory is: the library opens
// absolute paths, and its thread may stream while the main thread changes directories.
std::os resolvedPath(const X_SharedDBSound& sound, const X_SharedDBSoundFile& file)
{
    const std::os joined = sound.getDirectory() + "/" + file.getFilename();
    // When the lookup returns an empty string, the joined path is handed on unresolved; no error
    // is raised here.
    const std::os found = File.resolveForReading(joined.c_str());
    return found.empty() ? joined : found;
}

// Compares addresses, not contents, so copies of one sound stay distinct. A null result tells
// release() that the instance is not in the in-use list.
template <class T> typename O_DLListInit<T>::Node* findNode(const O_DLListInit<T>& list, const T* instance)
{
    for (auto* node = list.getHead(); node; node = list.getNext(node)) {
        if (&node->element() == instance) {
            return node;
        }
    }
    return nullptr;
}
} // namespace

template <class T> X_SoundFactory<T>::X_SoundFactory(const X_SharedDBSound* sound, const std::os& categoryName)
{
    construct(sound, categoryName);
}

template <class T> X_SoundFactory<T>::~X_SoundFactory()
{
    destroy();
}

template <class T> typename X_SoundFactory<T>::PoolMap& X_SoundFactory<T>::getPools()
{
    static PoolMap pools;
    return pools;
}

template <class T> int X_SoundFactory<T>::getConstructedCount()
{
    return sm_constructedCount;
}

template <class T> void X_SoundFactory<T>::destroy()
{
    // The flag keeps the shared count right: construct() calls this on a fresh object too, and the
    // destructor may follow a construct() that failed and already cleaned up.
    if (!m_constructed) {
        return;
    }
    m_constructed = false;
    if (--sm_constructedCount == 0) {
        getPools().clear();
    }
    m_categoryName.clear();
    m_sound = nullptr;
    m_keep = false;
}

template <class T> void X_SoundFactory<T>::construct(const X_SharedDBSound* sound, const std::os& categoryName)
{
    const O_Profile profile("SoundFactory::construct");
    // Constructing again first gives up this factory's place in the count. If it was the only one,
    // the pools go as well and the files below are loaded afresh.
    destroy();
    m_constructed = true;
    // Counted before any loading, so that the destroy() in the catch block has something to take
    // back.
    if (sm_constructedCount++ == 0) {
        getPools().clear();
    }
    m_categoryName = categoryName;
    m_sound = sound;
    try {
        for (int v = 0; v < sound->getVariantCount(); ++v) {
            const X_SharedDBSoundVariant& variant = *sound->getVariantByIndex(v);
            for (int f = 0; f < variant.getFileCount(); ++f) {
                const X_SharedDBSoundFile& file = *variant.getFile(f);
                PoolEntry& entry = getPools()[file.getFilename()];
                if (!entry.pool) {
                    entry.pool = std::make_unique<X_SoundFilePool<T>>();
                }
                X_SoundFilePool<T>& pool = *entry.pool;
                // New instances only: a file two sounds share is cached for the larger demand, not taken from
                // what the other sound already cached.
                const int missing = file.getItemsToCache() - pool.free.getCount() - pool.inUse.getCount();
                // With 5 items to cache, 2 free and 1 in use, 2 more are made. If the pool already
                // holds enough, the difference is zero or negative and the loop does not run.
                for (int i = 0; i < missing; ++i) {
                    T& instance = *makeInstance(pool, file);
                    record(instance, file, variant.getName().c_str(), f);
                    // makeInstance() leaves the new instance at the tail of inUse, so the tail is
                    // the one to move. Left there, it would count as playing and keep a clean-up
                    // from deleting the pool.
                    pool.inUse.moveToHead(pool.inUse.getTail(), pool.free);
                }
            }
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, so the count must be lowered here.
        // Instances cached before the failure stay in the pools as long as another factory is
        // constructed.
        destroy();
        throw;
    }
    // This resets the peaks of all files of T, not just this sound's, so a peak covers the time
    // since the latest factory was made or the latest clean-up ran.
    for (auto& [name, entry] : getPools()) {
        entry.peak = 0;
    }
}

template <class T> T* X_SoundFactory<T>::makeInstance(X_SoundFilePool<T>& pool, const X_SharedDBSoundFile& file)
{
    const O_Profile profile("SoundFactory::getSound");
    // Chosen before the new node is added: with inUse empty, its head would afterwards be the
    // unconstructed node itself. The free list can supply the source only while precaching, since
    // getSound() comes here when free is empty.
    const T* source = !pool.inUse.isEmpty()  ? &pool.inUse.getHead()->element()
                      : !pool.free.isEmpty() ? &pool.free.getHead()->element()
                                             : nullptr;
    auto* node = pool.inUse.addTail();
    try {
        if (source) {
            node->element().construct(*source);
        } else {
            const unsigned flags = file.isStreamed() ? S_Sound::STREAM : 0u;
            node->element().construct(resolvedPath(*m_sound, file).c_str(), flags, this, "", 0);
        }
    } catch (...) {
        // Without this, an instance that failed to load would stay in inUse, be counted in the
        // peak and serve as the source of later copies.
        pool.inUse.remove(node);
        throw;
    }
    return &node->element();
}

// Other methods depend on these fields: release() looks up the pool by the recorded file, and
// hasInstancesInUse() compares the recorded factory.
template <class T>
void X_SoundFactory<T>::record(T& instance, const X_SharedDBSoundFile& file, const char* materialName, int fileIndex)
{
    // An instance from the free list may have been made for another sound on the same file, or by a factory that
    // has gone since: it plays, releases and saves as this one's.
    instance.setFactory(this);
    instance.setMaterialName(materialName);
    instance.setFileIndex(fileIndex);
    instance.setSoundFile(&file);
    instance.setID(m_sound->getID());
}

template <class T> T* X_SoundFactory<T>::getSound(const char* materialName, int fileIndex)
{
    const char* material = materialName ? materialName : "default";
    const X_SharedDBSoundVariant& variant = *m_sound->getVariant(material);
    if (fileIndex < 0 || fileIndex >= variant.getFileCount()) {
        fileIndex = 0;
    }
    const X_SharedDBSoundFile& file = *variant.getFile(fileIndex);
    PoolEntry& entry = getPools()[file.getFilename()];
    if (!entry.pool) {
        // Only a clean-up that found the pool unused can have taken it while its factory stayed.
        entry.pool = std::make_unique<X_SoundFilePool<T>>();
    }
    X_SoundFilePool<T>& pool = *entry.pool;
    T* instance = nullptr;
    if (!pool.free.isEmpty()) {
        auto* node = pool.free.getHead();
        pool.free.moveToTail(node, pool.inUse);
        instance = &node->element();
    } else {
        instance = makeInstance(pool, file);
    }
    record(*instance, file, material, fileIndex);
    // Taken after either branch, so the count includes the instance being handed out.
    entry.peak = std::max(entry.peak, pool.inUse.getCount());

    // A reused instance may still carry its previous user's settings, so these are written on
    // every hand-out and not just when it is made.
    instance->setVolume(file.getVolume());
    const int rate = instance->getSamplesPerSecond();
    // A draw of 0 gives u = 0.5 and a draw of 32767 gives -0.5. With getRandom() at 0.2, the
    // factor below is then 1.1 or 0.9.
    const float u = 0.5f - static_cast<float>(O_Random::rand()) * (1.0f / 32767.0f);
    // The frequency is a ratio to the file's own sample rate: a pitch of 22050 on a 44100 file
    // gives 0.5. A rate of zero or less would make the division meaningless, so the ratio falls
    // back to 1.
    const float base = rate > 0 ? static_cast<float>(file.getPitch()) / static_cast<float>(rate) : 1.0f;
    instance->setFrequency(base * (1.0f + file.getRandom() * u));
    if (file.isLooping()) {
        instance->setRepeatCount(S_Sound::kLoopForever);
    }
    instance->setListenerFrequencyAffects(file.usesFrequencyScaling());
    instance->setPriority(file.getPriority());
    instance->setPlayStart(0);
    instance->setAudibility(true);
    return instance;
}

template <class T> T* X_SoundFactory<T>::getRandomSound(const char* materialName)
{
    const X_SharedDBSoundVariant& variant = *m_sound->getVariant(materialName ? materialName : "default");
    // The remainder keeps the index below the file count: a draw of 7 with 3 files picks file 1.
    // The name is passed on as it came, as getSound() applies the same "default" fallback.
    return getSound(materialName, O_Random::rand() % variant.getFileCount());
}

template <class T> void X_SoundFactory<T>::release(T* instance)
{
    instance->stop();
    instance->attach(nullptr);
    const X_SharedDBSoundFile* file = instance->getSoundFile();
    if (!file) {
        return;
    }
    const auto found = getPools().find(file->getFilename());
    if (found == getPools().end() || !found->second.pool) {
        return;
    }
    X_SoundFilePool<T>& pool = *found->second.pool;
    // The search makes a second release of the same instance harmless to the lists: it is no
    // longer in inUse, so nothing moves.
    if (auto* node = findNode(pool.inUse, instance)) {
        pool.inUse.moveToHead(node, pool.free);
    }
}

template <class T> bool X_SoundFactory<T>::hasInstancesInUse() const
{
    for (const auto& [name, entry] : getPools()) {
        for (const T& instance : entry.pool->inUse) {
            // The pools are shared, so an instance in use may belong to another factory whose
            // sound names the same file.
            if (instance.getFactory() == this) {
                return true;
            }
        }
    }
    return false;
}

template <class T> void X_SoundFactory<T>::dump(int& used, int& total, int& entries) const
{
    bool headed = false;
    std::os lastVariant;
    // The map is ordered by file name, not by variant, so a variant's heading can appear again
    // when files of different variants alternate.
    for (const auto& [name, entry] : getPools()) {
        const int inUse = entry.pool->inUse.getCount();
        const int all = inUse + entry.pool->free.getCount();
        if (all == 0) {
            continue;
        }
        for (int v = 0; v < m_sound->getVariantCount(); ++v) {
            const X_SharedDBSoundVariant& variant = *m_sound->getVariantByIndex(v);
            for (int f = 0; f < variant.getFileCount(); ++f) {
                const X_SharedDBSoundFile& file = *variant.getFile(f);
                if (file.getFilename() != name) {
                    continue;
                }
                const std::os soundName = o_printable(m_sound->getName());
                const std::os variantName = o_printable(variant.getName());
                const std::os fileName = o_printable(name);
                if (!headed) {
                    X_Dump::printf("[%s]\n", soundName.c_str());
                    headed = true;
                }
                if (_stricmp(variant.getName().c_str(), lastVariant.c_str()) != 0) {
                    X_Dump::printf("  [%s]\n", variantName.c_str());
                    lastVariant = variant.getName();
                }
                // Peak against ItemsToCache: how well the cache fits the real demand.
                const int delta = entry.peak - file.getItemsToCache();
                // The third figure is signed: a peak of 5 with 3 items to cache prints +2, so the
                // cache was too small, while a peak of 1 prints -2.
                X_Dump::printf("    %3i/%3i/%+3i %s\n", inUse, all, delta, fileName.c_str());
                Sys.verbose("%3i,%s,%s,%3i,%3i,%+3i,%s\n", std::abs(delta), soundName.c_str(), variantName.c_str(),
                            inUse, all, delta, fileName.c_str());
                used += inUse;
                total += all;
                ++entries;
            }
        }
    }
}

template <class T> void X_SoundFactory<T>::keepAllPools()
{
    for (auto& [name, entry] : getPools()) {
        entry.keep = true;
    }
}

template <class T> void X_SoundFactory<T>::releaseUnusedPools()
{
    PoolMap& pools = getPools();
    for (auto it = pools.begin(); it != pools.end();) {
        PoolEntry& entry = it->second;
        X_SoundFilePool<T>& pool = *entry.pool;
        entry.peak = 0;
        if (entry.keep) {
            // Only free instances are trimmed, and those in use do not count towards the limit: 5
            // free with 3 items to cache loses two. The limit is read anew each round from the
            // instance now at the head, as its recorded file may differ.
            while (!pool.free.isEmpty()) {
                const X_SharedDBSoundFile* file = pool.free.getHead()->element().getSoundFile();
                if (!file || pool.free.getCount() <= file->getItemsToCache()) {
                    break;
                }
                pool.free.remove(pool.free.getHead());
            }
            ++it;
        } else if (pool.inUse.isEmpty()) {
            // erase() returns the following entry, which is why this branch does not advance the
            // iterator itself. A factory that still names the file gets a new pool at its next
            // getSound().
            it = pools.erase(it);
        } else {
            // Someone still plays one of its instances (another mode, an object not torn down yet): deleting the
            // pool would take the sound from under them. A later clean-up finds it unused.
            ++it;
        }
    }
}

// The member definitions live in this .cpp file, so each sound class needs its instantiation here;
// using the factory with another class would fail to link.
template class X_SoundFactory<X_Sound>;
template class X_SoundFactory<X_SoundOmni>;
