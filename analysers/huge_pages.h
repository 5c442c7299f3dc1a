#pragma once
// Std
#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tarvis {

// Asks for huge pages under the whole 2 MiB pages of a block not yet
// touched: faulting in tens of megabytes of small pages costs more than the
// work that fills them. A hint; where it fails or is unknown, nothing changes.
inline void AdviseHugePages(const void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t to = from + bytes;
    const std::uintptr_t first = (from + huge - 1) & ~(huge - 1), last = to & ~(huge - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace tarvis
