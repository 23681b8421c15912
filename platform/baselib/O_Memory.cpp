#include "O_Memory.h"

#include "O_Exception.h"
#include "O_String.h"
#include "O_System.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

std::atomic<std::int64_t> O_Memory::sm_iNewCount{0};
std::atomic<std::int64_t> O_Memory::sm_iDeleteCount{0};
std::atomic<std::int64_t> O_Memory::sm_iNewBytes{0};

namespace {
struct ScopeSlot
{
    std::atomic<const char*> name{nullptr}; // points at text once the slot is taken
    char text[64] = {};                     // the label's own copy: a plug-in's labels go when it unloads
    std::atomic<std::int64_t> count{0};
    std::atomic<std::int64_t> bytes{0};
};

constexpr int kMaxScopes = 128;
ScopeSlot g_scopes[kMaxScopes]; // constant-initialised, so usable by allocations during static initialisation
ScopeSlot g_unlisted;           // labels beyond kMaxScopes share one slot
thread_local ScopeSlot* t_scope = nullptr;

ScopeSlot* slotFor(const char* name)
{
    for (ScopeSlot& s : g_scopes) {
        const char* n = s.name.load(std::memory_order_acquire);
        if (!n) {
            break;
        }
        if (std::strncmp(n, name, sizeof s.text - 1) == 0) {
            return &s;
        }
    }
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    for (ScopeSlot& s : g_scopes) {
        const char* n = s.name.load(std::memory_order_acquire);
        if (!n) {
            std::strncpy(s.text, name, sizeof s.text - 1);
            s.name.store(s.text, std::memory_order_release);
            return &s;
        }
        if (std::strncmp(n, name, sizeof s.text - 1) == 0) {
            return &s;
        }
    }
    return &g_unlisted;
}

// The exit report and the allocations of foreign scopes that are still alive: an open-addressing table of
// pointers in memory of its own (never of the counted allocator), searched only while it holds any.
struct ExitReport
{
    static constexpr std::size_t kSlots = std::size_t(1) << 16;

    std::int64_t start = 0;
    std::atomic<bool> on{false};
    std::mutex lock;
    void** slots = nullptr;
    std::atomic<std::int64_t> foreignAlive{0};
    std::int64_t dropped = 0; // foreign allocations the full table could not hold
};

ExitReport& exitReport()
{
    // Never destroyed: it is read after every static object of the process is gone.
    static ExitReport* report = new (std::malloc(sizeof(ExitReport))) ExitReport;
    return *report;
}

thread_local bool t_foreign = false;
// Until this library's own static objects are made, what is allocated belongs to libraries started before it
// (a decoder's dependencies set up tables and free them at exit): theirs, not the program's.
bool g_beforeBaselibStart = true;
thread_local int t_failCountdown = -1;

std::size_t slotOf(const void* p)
{
    return (reinterpret_cast<std::uintptr_t>(p) >> 4) & (ExitReport::kSlots - 1);
}

void* const kFreedSlot = reinterpret_cast<void*>(1);

void recordForeign(void* p)
{
    ExitReport& r = exitReport();
    const std::lock_guard<std::mutex> guard(r.lock);
    if (!r.slots) {
        r.slots = static_cast<void**>(std::calloc(ExitReport::kSlots, sizeof(void*)));
    }
    if (!r.slots || r.foreignAlive.load() >= static_cast<std::int64_t>(ExitReport::kSlots / 2)) {
        ++r.dropped;
        return;
    }
    std::size_t i = slotOf(p);
    while (r.slots[i] && r.slots[i] != kFreedSlot) {
        i = (i + 1) & (ExitReport::kSlots - 1);
    }
    r.slots[i] = p;
    ++r.foreignAlive;
}

void forgetForeign(void* p)
{
    ExitReport& r = exitReport();
    if (r.foreignAlive.load(std::memory_order_relaxed) == 0) {
        return;
    }
    const std::lock_guard<std::mutex> guard(r.lock);
    for (std::size_t i = slotOf(p); r.slots[i]; i = (i + 1) & (ExitReport::kSlots - 1)) {
        if (r.slots[i] == p) {
            r.slots[i] = kFreedSlot;
            --r.foreignAlive;
            return;
        }
    }
}

std::int64_t outstanding()
{
    return O_Memory::getNewCount() - O_Memory::getDeleteCount();
}

void writeExitReport(void*)
{
    ExitReport& r = exitReport();
    if (!r.on) {
        return;
    }
    const std::int64_t foreign = r.foreignAlive.load() + r.dropped;
    const std::int64_t end = outstanding() - foreign;
    std::fprintf(stderr,
                 "debugmem: %lld allocations outstanding at start, %lld after teardown%s; %lld more kept by the "
                 "system's libraries\n",
                 static_cast<long long>(r.start), static_cast<long long>(end),
                 end == r.start ? "" : ": ALLOCATIONS LEFT BEHIND", static_cast<long long>(foreign));
}

extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* dso);

// Registered while the libraries load, before the dynamic loader's own exit handler and bound to no library, so
// that it runs after every library's static objects are gone, those of libraries loaded later included.
struct ExitReportRegistration
{
    ExitReportRegistration()
    {
        g_beforeBaselibStart = false;
        exitReport().start = outstanding() - exitReport().foreignAlive.load();
        __cxa_atexit(&writeExitReport, nullptr, nullptr);
    }
};
const ExitReportRegistration g_exitReportRegistration __attribute__((init_priority(101)));

void* allocate(std::size_t size)
{
    const bool injected = t_failCountdown >= 0 && t_failCountdown-- == 0;
    void* p = injected ? nullptr : std::malloc(size ? size : 1);
    if (!p) {
        O_Exception::raiseText<O_MemoryException_Allocation>("Out of system memory resources");
    }
    O_Memory::sm_iNewCount.fetch_add(1, std::memory_order_relaxed);
    O_Memory::sm_iNewBytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
    if (ScopeSlot* s = t_scope) {
        s->count.fetch_add(1, std::memory_order_relaxed);
        s->bytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
    }
    if (t_foreign || g_beforeBaselibStart) {
        recordForeign(p);
    }
    return p;
}

void* allocateAligned(std::size_t size, std::size_t alignment)
{
    void* p = nullptr;
    if (alignment < sizeof(void*)) {
        alignment = sizeof(void*);
    }
    if (posix_memalign(&p, alignment, size ? size : 1) != 0) {
        O_Exception::raiseText<O_MemoryException_Allocation>("Out of system memory resources");
    }
    O_Memory::sm_iNewCount.fetch_add(1, std::memory_order_relaxed);
    O_Memory::sm_iNewBytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
    if (ScopeSlot* s = t_scope) {
        s->count.fetch_add(1, std::memory_order_relaxed);
    }
    if (t_foreign || g_beforeBaselibStart) {
        recordForeign(p);
    }
    return p;
}

void release(void* p) noexcept
{
    if (p) {
        O_Memory::sm_iDeleteCount.fetch_add(1, std::memory_order_relaxed);
        forgetForeign(p);
        std::free(p);
    }
}
} // namespace

void O_Memory::resetNewDeleteCounts()
{
    sm_iNewCount = 0;
    sm_iDeleteCount = 0;
    sm_iNewBytes = 0;
    for (ScopeSlot& s : g_scopes) {
        s.count = 0;
        s.bytes = 0;
    }
}

void O_Memory::copy(void* destination, const void* source, std::size_t bytes)
{
    if (bytes) {
        std::memcpy(destination, source, bytes);
    }
}

void O_Memory::keepFreedMemory()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    // The heap grows once by a stretch that asks the system for huge pages: the start touches tens of megabytes
    // for the first time, and a fault per small page costs far more than one per huge page, on a virtual machine
    // most of all. Where the system gives huge pages only on request, this is that request; elsewhere it changes
    // nothing.
    constexpr std::size_t kHugePage = std::size_t(2) * 1024 * 1024;
    constexpr std::size_t kStretch = std::size_t(64) * 1024 * 1024;
    constexpr std::size_t kDefaultTopPad = 128 * 1024;
    mallopt(M_TOP_PAD, int(kStretch));
    void* const block = std::malloc(kHugePage);
    mallopt(M_TOP_PAD, int(kDefaultTopPad));
    if (!block) {
        return;
    }
    // From the block to the heap's end; a block above the end comes from an allocator of its own (a sanitizer's),
    // which has no such heap.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(kHugePage - 1);
    if (end > begin) {
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
    std::free(block);
}

void O_Memory::dump(int detail, bool scopes, bool includeIdle)
{
    const std::int64_t news = getNewCount();
    const std::int64_t deletes = getDeleteCount();
    Sys.output(O_STR("Memory: %lld allocations, %lld releases, %lld live, %.3f MB requested\n",
                     static_cast<long long>(news), static_cast<long long>(deletes),
                     static_cast<long long>(news - deletes), static_cast<double>(getNewBytes()) / 1048576.0));
    if (!scopes) {
        return;
    }
    for (const ScopeSlot& s : g_scopes) {
        const char* name = s.name.load(std::memory_order_acquire);
        if (!name) {
            break;
        }
        const std::int64_t count = s.count.load(std::memory_order_relaxed);
        if (count == 0 && !includeIdle) {
            continue;
        }
        if (detail > 0) {
            Sys.output(O_STR("  %-32s %10lld allocations %12lld bytes\n", name, static_cast<long long>(count),
                             static_cast<long long>(s.bytes.load(std::memory_order_relaxed))));
        } else {
            Sys.output(O_STR("  %-32s %10lld allocations\n", name, static_cast<long long>(count)));
        }
    }
}

void O_Memory::setExitReport(bool on)
{
    exitReport().on = on;
}

bool O_Memory::isExitReportOn()
{
    return exitReport().on;
}

void O_Memory::failAllocationAfter(int allocations)
{
    t_failCountdown = allocations;
}

O_MemoryForeignScope::O_MemoryForeignScope() : m_previous(t_foreign)
{
    t_foreign = O_Memory::isExitReportOn();
}

O_MemoryForeignScope::~O_MemoryForeignScope()
{
    t_foreign = m_previous;
}

O_MemoryScope::O_MemoryScope(const char* name) : m_previous(t_scope)
{
    t_scope = slotFor(name ? name : "");
}

O_MemoryScope::~O_MemoryScope()
{
    t_scope = static_cast<ScopeSlot*>(m_previous);
}

// The replaced global allocation functions. All forms route through the same counters so that a new of one
// form released by the matching delete keeps the two counts equal.
void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try {
        return allocateAligned(size, static_cast<std::size_t>(alignment));
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try {
        return allocateAligned(size, static_cast<std::size_t>(alignment));
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(p);
}
