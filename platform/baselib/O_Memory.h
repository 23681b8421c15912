#pragma once

// Allocation accounting for the whole process. The library replaces the global operator new and delete: every
// allocation and release of the program and the plug-in (any thread) is counted, and a failed allocation
// throws O_MemoryException_Allocation ("Out of system memory resources") instead of std::bad_alloc.

#include <atomic>
#include <cstddef>
#include <cstdint>

class O_Memory
{
public:
    static std::atomic<std::int64_t> sm_iNewCount;
    static std::atomic<std::int64_t> sm_iDeleteCount;
    static std::atomic<std::int64_t> sm_iNewBytes; // bytes requested since the last reset

    static std::int64_t getNewCount() { return sm_iNewCount.load(std::memory_order_relaxed); }
    static std::int64_t getDeleteCount() { return sm_iDeleteCount.load(std::memory_order_relaxed); }
    static std::int64_t getNewBytes() { return sm_iNewBytes.load(std::memory_order_relaxed); }
    static void resetNewDeleteCounts();

    static void copy(void* destination, const void* source, std::size_t bytes);

    // Keeps freed memory in the process. A frame frees and takes back the same large blocks (vertex data, the
    // graphics driver's work buffers, sound buffers); by default the allocator hands blocks over 128 KiB back to
    // the system at once and trims the free top of its heap, so every frame would pay the page faults of getting
    // that memory again. From this call on, blocks up to 32 MiB come from the heap and its free top is trimmed
    // only past 512 MiB, and the heap grows by 64 MiB that ask the system for huge pages. For a program's set-up,
    // before its threads start.
    static void keepFreedMemory();

    // Writes a report through the verbose callback, one call per line: always the totals; with scopes, one
    // line per memory-scope label that allocated; with detail above 0 also the labels' bytes; with
    // includeIdle also labels that allocated nothing since the last reset.
    static void dump(int detail, bool scopes, bool includeIdle);

    // On: at the very end of the process, after every library's static objects are gone, standard error gets the
    // allocations outstanding then and when the library started. Equal counts mean that the program released
    // everything it allocated. Allocations made inside an O_MemoryForeignScope and never released are counted
    // apart. Turn it on before the first foreign scope opens.
    static void setExitReport(bool on);
    static bool isExitReportOn();

    // For tests of what a failed allocation leaves behind: on the calling thread, the allocation after that many
    // more throws O_MemoryException_Allocation (0: the next one), once; -1 fails none. Not with a sanitizer's
    // allocation functions, which take the place of these.
    static void failAllocationAfter(int allocations);
};

// Marks calls into the system's libraries that may keep what they allocate until the process ends (loading the
// graphics driver loads its shader compiler, whose option tables are never freed). With the exit report on,
// what is allocated on this thread while the scope lives and is still alive at the end is reported apart.
class O_MemoryForeignScope
{
public:
    O_MemoryForeignScope();
    ~O_MemoryForeignScope();
    O_MemoryForeignScope(const O_MemoryForeignScope&) = delete;
    O_MemoryForeignScope& operator=(const O_MemoryForeignScope&) = delete;

private:
    bool m_previous;
};

// Labels the allocations made on this thread while it lives; scopes nest, the innermost label counts.
// Purely diagnostic: the labels appear in O_Memory::dump.
class O_MemoryScope
{
public:
    explicit O_MemoryScope(const char* name);
    ~O_MemoryScope();
    O_MemoryScope(const O_MemoryScope&) = delete;
    O_MemoryScope& operator=(const O_MemoryScope&) = delete;

private:
    void* m_previous;
};
