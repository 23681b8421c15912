#include "messages/X_MessageAllocator.h"

#include <cstdlib>
#include <functional>
#include <new>
#include <unordered_map>
#include <utility>

namespace {
// Storage of the registry below, taken from the C library: it lives as long as the pools' storage, to the very
// end of the process, and is neither counted among the program's allocations nor destroyed before a static
// object that releases a message at exit.
template <class T> struct UncountedAllocator
{
    using value_type = T;

    UncountedAllocator() = default;
    template <class U> UncountedAllocator(const UncountedAllocator<U>&) {}

    T* allocate(std::size_t count)
    {
        if (void* p = std::malloc(count * sizeof(T))) {
            return static_cast<T*>(p);
        }
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t) { std::free(p); }

    template <class U> bool operator==(const UncountedAllocator<U>&) const { return true; }
};

struct Maker
{
    X_MessageAllocatorBase* pool;
    void* object; // the message as its own class
};

using MadeMessages =
    std::unordered_map<const X_Message*, Maker, std::hash<const X_Message*>, std::equal_to<const X_Message*>,
                       UncountedAllocator<std::pair<const X_Message* const, Maker>>>;

// Every address a pool ever handed out. Pools never give storage back, so an address stays with its pool.
// Process-wide, like the pools, and never destroyed: a message freed during the program's exit still finds its
// maker.
MadeMessages& madeMessages()
{
    alignas(MadeMessages) static unsigned char storage[sizeof(MadeMessages)];
    static MadeMessages* made = new (storage) MadeMessages();
    return *made;
}
} // namespace

X_MessageAllocatorBase* X_MessageAllocatorBase::findMaker(const X_Message* message)
{
    const auto it = madeMessages().find(message);
    return it == madeMessages().end() ? nullptr : it->second.pool;
}

void X_MessageAllocatorBase::markMade(X_Message& message, void* object)
{
    madeMessages()[&message] = Maker{this, object};
}

void* X_MessageAllocatorBase::findObject(const X_Message* message) const
{
    const auto it = madeMessages().find(message);
    return it == madeMessages().end() || it->second.pool != this ? nullptr : it->second.object;
}
