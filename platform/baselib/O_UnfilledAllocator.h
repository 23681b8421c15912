#pragma once

// An allocator for byte buffers that something fills whole right after they are made (a file read, a decoder).

#include <memory>
#include <new>
#include <utility>

// Leaves bytes it makes without a value: a buffer that a read fills whole is written once, not zero-filled first.
template <class T> struct O_UnfilledAllocator : std::allocator<T>
{
    template <class U> struct rebind
    {
        using other = O_UnfilledAllocator<U>;
    };
    O_UnfilledAllocator() = default;
    template <class U> O_UnfilledAllocator(const O_UnfilledAllocator<U>&) noexcept {}
    template <class U> void construct(U* at) noexcept(noexcept(::new (static_cast<void*>(at)) U))
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args> void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
