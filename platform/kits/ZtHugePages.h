#pragma once
// Large arrays of a scan-sized mesh: huge pages where the system offers them.
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace zthuge {

// Asks for huge pages on the page-aligned inside of a large array that has
// not been touched yet (reserved or sized without initialising): far fewer
// page faults and TLB misses when it is filled. Where transparent huge pages
// are off nothing changes.
template <class V>
void Advise(V& v)
{
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const std::size_t bytes = v.capacity() * sizeof(*v.data());
    if (bytes < 2 * kHuge) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(v.data());
    const std::uintptr_t from = (begin + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t to = (begin + bytes) & ~(kHuge - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Reserves room for n elements and advises huge pages on it.
template <class V>
void Reserve(V& v, std::size_t n)
{
    v.reserve(n);
    Advise(v);
}

// Memory for `bytes` bytes aligned to `align`: a block of 2 MiB or more on
// huge pages where the system offers them. Freed with std::free.
inline void* AllocateBytes(std::size_t bytes, std::size_t align)
{
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    void* p = nullptr;
    if (bytes >= kHuge) {
        const std::size_t rounded = (bytes + kHuge - 1) & ~(kHuge - 1);
        p = std::aligned_alloc(kHuge, rounded);
        if (p) ::madvise(p, rounded, MADV_HUGEPAGE);
    } else {
        align = std::max(align, alignof(std::max_align_t));
        const std::size_t rounded = std::max(align, (bytes + align - 1) / align * align);
        p = std::aligned_alloc(align, rounded);
    }
    if (!p) throw std::bad_alloc();
    return p;
}

// An allocator for large arrays of plain values that are written before they
// are read: huge pages for large blocks (AllocateBytes), and elements made
// without arguments are left uninitialised (no pass that zeroes what the
// caller writes anyway).
template <class T>
struct Allocator
{
    using value_type = T;
    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateBytes(n * sizeof(T), alignof(T))); }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const Allocator<U>&) const noexcept
    {
        return true;
    }
};

// A vector of plain values on that allocator: resize leaves new elements
// uninitialised.
template <class T>
using Vector = std::vector<T, Allocator<T>>;

}  // namespace zthuge
