#pragma once
// Large arrays of a scan-sized mesh: huge pages where the system offers them.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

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

}  // namespace zthuge
