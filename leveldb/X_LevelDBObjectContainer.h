#pragma once

// The containers of level records. A container reads all its records into one block, keeps a vector of
// (key, record) entries sorted by key, finds records by binary search and hands out plain pointers that stay
// valid until the block goes (the next read, clear or the destructor). Two forms: named (case-insensitive
// std::os keys) and indexed (int keys).
//
// Iteration: getFirst/getNext walk a cursor that belongs to the container, so only one such walk may be
// under way at a time; callers that may nest walks iterate getEntries() instead. Nothing inside the level
// database moves the cursor.
//
// A concrete container supplies createArray and deleteArray and calls clear() in its destructor: the base
// destructor can no longer reach the derived deleteArray.

#include "leveldb/X_LevelDBException.h"
#include "leveldb/X_LevelDBObjectBase.h"

#include "O_MemoryFile.h"
#include "O_String.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

template <class Key, class T, class Compare> class X_LevelDBObjectContainerBase : public X_LevelDBObjectBase
{
public:
    using Entry = std::pair<Key, T*>;
    using Entries = std::vector<Entry>;

    // containerName names the container in error texts.
    explicit X_LevelDBObjectContainerBase(const char* containerName) : m_name(containerName) {}
    ~X_LevelDBObjectContainerBase() override { assert(m_block == nullptr && "the concrete container must clear()"); }

    void read(O_MemoryFile& f) override { readEntries(f, false); }
    void write(O_MemoryFile& f) override { writeEntries(f, false); }
    void load(O_MemoryFile& f) override { readEntries(f, true); }
    void save(O_MemoryFile& f) override { writeEntries(f, true); }

    // Empties the container and makes a block for count records that no entry refers to yet.
    virtual void create(int count)
    {
        clear();
        if (count > 0) {
            m_entries.reserve(static_cast<std::size_t>(count));
            m_block = createArray(count, m_stride, m_base);
        }
    }
    virtual void reset() { clear(); }
    virtual void clear()
    {
        if (m_block) {
            deleteArray(m_block);
        }
        m_block = nullptr;
        m_base = nullptr;
        m_stride = 0;
        m_cursor = 0;
        Entries().swap(m_entries);
        m_sorted = true;
    }

    X_LevelDBObjectBase* getFirstObject() { return getFirst(); }
    T* getFirst()
    {
        m_cursor = 0;
        return m_entries.empty() ? nullptr : m_entries[0].second;
    }
    X_LevelDBObjectBase* getNextObject() { return getNext(); }
    T* getNext()
    {
        if (m_cursor < m_entries.size()) {
            ++m_cursor;
        }
        return m_cursor < m_entries.size() ? m_entries[m_cursor].second : nullptr;
    }
    // The key at the cursor; null at the end.
    const Key* getCurrentKey() const { return m_cursor < m_entries.size() ? &m_entries[m_cursor].first : nullptr; }

    int getCount() const { return static_cast<int>(m_entries.size()); }
    // In key order once sorted; for iterations of one's own.
    const Entries& getEntries() const { return m_entries; }
    const char* getContainerName() const { return m_name; }

    // The first record whose key equals key (for names: regardless of letter case); null when none.
    T* find(const Key& key) const
    {
        if (!m_sorted && m_entries.empty()) {
            return nullptr;
        }
        const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                         [this](const Entry& e, const Key& k) { return m_compare(e.first, k); });
        if (it != m_entries.end() && !m_compare(key, it->first)) {
            return it->second;
        }
        return nullptr;
    }
    // Position of the first entry holding record; the entry count when none does.
    int getIndexOf(const T* record) const
    {
        int i = 0;
        for (const Entry& e : m_entries) {
            if (e.second == record) {
                break;
            }
            ++i;
        }
        return i;
    }
    // The key of the first entry holding record; null when none does.
    const Key* findKeyOf(const T* record) const
    {
        for (const Entry& e : m_entries) {
            if (e.second == record) {
                return &e.first;
            }
        }
        return nullptr;
    }

protected:
    // Creates count records of the concrete class in one array (array new), gives each the container's level
    // where the record has one, and reports the size of one record and the address of the first one's T part.
    virtual void* createArray(int count, std::size_t& stride, unsigned char*& base) = 0;
    virtual void deleteArray(void* array) = 0;

    // For createArray and deleteArray: the array of R, stepped through as T.
    template <class R> static R* newArray(int count, std::size_t& stride, unsigned char*& base)
    {
        R* records = new R[static_cast<std::size_t>(count)];
        stride = sizeof(R);
        base = reinterpret_cast<unsigned char*>(static_cast<T*>(records));
        return records;
    }
    template <class R> static void deleteArrayOf(void* array) { delete[] static_cast<R*>(array); }

    void readEntries(O_MemoryFile& f, bool loading)
    {
        int count = 0;
        f >> count;
        if (m_block) {
            deleteArray(m_block);
            m_block = nullptr;
            m_base = nullptr;
            m_stride = 0;
        }
        m_cursor = 0;
        Entries().swap(m_entries);
        if (count < 1) {
            m_sorted = true;
            return;
        }
        // Keys alone take 4 bytes each; a count the file cannot hold never reaches the allocator.
        X_LevelDBFileCheck::checkCount(f, count, 4 + T::kMinimumFileSize, m_name, "record");
        m_sorted = false;
        m_entries.reserve(static_cast<std::size_t>(count));
        m_block = createArray(count, m_stride, m_base);
        for (int i = 0; i < count; ++i) {
            T* record = recordAt(i);
            Key key{};
            bool keyRead = false;
            try {
                f >> key;
                keyRead = true;
                if (loading) {
                    record->load(f);
                } else {
                    record->read(f);
                }
            } catch (O_Exception* e) {
                const std::os where = keyRead ? describeKey(key) : O_STR("entry %d of %d", i, count);
                X_LevelDBFileCheck::addContext(e, f, O_STR("%s, %s", m_name, where.c_str()));
                sortEntries();
                throw;
            }
            m_entries.emplace_back(std::move(key), record);
        }
        sortEntries();
    }

    void writeEntries(O_MemoryFile& f, bool saving) const
    {
        f << getCount();
        for (const Entry& e : m_entries) {
            f << e.first;
            if (saving) {
                e.second->save(f);
            } else {
                e.second->write(f);
            }
        }
    }

private:
    T* recordAt(int i) const { return reinterpret_cast<T*>(m_base + static_cast<std::size_t>(i) * m_stride); }

    // Stable, so records with equal keys keep their file order and the first one read is the one found.
    void sortEntries()
    {
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [this](const Entry& a, const Entry& b) { return m_compare(a.first, b.first); });
        m_sorted = true;
    }

    static std::os describeKey(const std::os& key) { return O_STR("record '%s'", o_printable(key).c_str()); }
    static std::os describeKey(int key) { return O_STR("record %d", key); }

    const char* m_name;
    Entries m_entries;
    bool m_sorted = true;
    Compare m_compare{};
    std::size_t m_cursor = 0;
    void* m_block = nullptr;
    unsigned char* m_base = nullptr;
    std::size_t m_stride = 0;
};

template <class T> class X_LevelDBNamedObjectContainer : public X_LevelDBObjectContainerBase<std::os, T, o_stril>
{
public:
    using X_LevelDBObjectContainerBase<std::os, T, o_stril>::X_LevelDBObjectContainerBase;
};

template <class T> class X_LevelDBIndexedObjectContainer : public X_LevelDBObjectContainerBase<int, T, std::less<int>>
{
    using Base = X_LevelDBObjectContainerBase<int, T, std::less<int>>;

public:
    using Base::Base;

    // Loading leaves the next free index as it was; only read recomputes it.
    void read(O_MemoryFile& f) override
    {
        Base::read(f);
        updateNextFreeIndex();
    }

    // One more than the largest key after the last read, negative keys included (INT_MAX where that key is held);
    // 0 for an empty container.
    int getNextFreeIndex() const { return m_nextFreeIndex; }

protected:
    void updateNextFreeIndex()
    {
        const auto& entries = this->getEntries();
        if (entries.empty()) {
            m_nextFreeIndex = 0;
            return;
        }
        // Keys may be negative: the largest of them decides, not 0.
        int largest = INT_MIN;
        for (const auto& e : entries) {
            largest = std::max(largest, e.first);
        }
        // No index follows INT_MAX; it stays the answer rather than wrap around.
        m_nextFreeIndex = largest == INT_MAX ? INT_MAX : largest + 1;
    }

private:
    int m_nextFreeIndex = 0;
};

// The usual concrete container of the level: it carries the level and hands it to each record R it creates
// that has a level pointer.
// A derived container that creates other records overrides both array operations and clears in its own
// destructor.
template <class Container, class R>
class X_LevelDBLevelRecordContainer : public Container, public X_LevelDBLevelPointerImplementation
{
public:
    X_LevelDBLevelRecordContainer(const char* containerName, X_LevelDBLevel* level)
        : Container(containerName), X_LevelDBLevelPointerImplementation(level)
    {}
    ~X_LevelDBLevelRecordContainer() override { this->clear(); }

protected:
    void* createArray(int count, std::size_t& stride, unsigned char*& base) override
    {
        R* records = this->template newArray<R>(count, stride, base);
        if constexpr (std::is_base_of_v<X_LevelDBLevelPointerImplementation, R>) {
            for (int i = 0; i < count; ++i) {
                records[i].setLevel(getLevel());
            }
        }
        return records;
    }
    void deleteArray(void* array) override { this->template deleteArrayOf<R>(array); }
};
