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
    // Refused where the kernel has no transparent huge pages or they are
    // switched off; the buffer then works with ordinary pages.
    ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void FreePageBuffer(void* p, std::size_t bytes) noexcept {
    if (p == nullptr) return;
    if (bytes < kPageBufferThreshold)
        ::operator delete(p);
    else
        ::munmap(p, MappedLength(bytes));
}

}  // namespace tarvis
