// lib
#include "core/page_buffer.h"
// Std
#include <cstdint>
// POSIX
#include <sys/mman.h>

namespace tarvis {
namespace {

std::size_t MappedLength(std::size_t bytes) {
    return (bytes + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
}

}  // namespace

void* AllocatePageBuffer(std::size_t bytes) {
    if (bytes < kPageBufferThreshold) return ::operator new(bytes);
    const std::size_t length = MappedLength(bytes);
    if (length < bytes || length > static_cast<std::size_t>(-1) - kHugePageSize) throw std::bad_alloc();
    // Map one huge page more than needed and cut the ends off, so the buffer
    // starts on a huge page boundary.
    const std::size_t mapped = length + kHugePageSize;
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kHugePageSize - 1) & ~(std::uintptr_t{kHugePageSize} - 1);
    if (aligned > start) ::munmap(p, aligned - start);
    const std::uintptr_t end = aligned + length;
    if (start + mapped > end) ::munmap(reinterpret_cast<void*>(end), start + mapped - end);
    AdviseHugePages(reinterpret_cast<void*>(aligned), length);
    return reinterpret_cast<void*>(aligned);
}

void AdviseHugePages(const void* data, std::size_t bytes) noexcept {
#if defined(MADV_HUGEPAGE)
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (from + kHugePageSize - 1) & ~(std::uintptr_t{kHugePageSize} - 1);
    const std::uintptr_t last = (from + bytes) & ~(std::uintptr_t{kHugePageSize} - 1);
    // Refused where the kernel has no transparent huge pages or they are
    // switched off; the block then works with ordinary pages.
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void FreePageBuffer(void* p, std::size_t bytes) noexcept {
    if (p == nullptr) return;
    if (bytes < kPageBufferThreshold)
        ::operator delete(p);
    else
        ::munmap(p, MappedLength(bytes));
}

}  // namespace tarvis
