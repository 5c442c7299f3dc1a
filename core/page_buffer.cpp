// lib
#include "core/page_buffer.h"
// Std
#include <cstdint>
// POSIX
#include <sys/mman.h>

namespace tarvis {
namespace {

// From the address to the next huge page boundary, 0 on one.
std::size_t BytesToHugePage(const void* p) {
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return static_cast<std::size_t>(-address & (std::uintptr_t{kHugePageSize} - 1));
}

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
    auto* const raw = static_cast<char*>(p);
    const std::size_t lead = BytesToHugePage(p);
    char* const aligned = raw + lead;
    if (lead > 0) ::munmap(raw, lead);
    ::munmap(aligned + length, mapped - lead - length);  // never empty: lead < kHugePageSize
    AdviseHugePages(aligned, length);
    return aligned;
}

void AdviseHugePages(void* data, std::size_t bytes) noexcept {
#if defined(MADV_HUGEPAGE)
    const std::size_t lead = BytesToHugePage(data);
    if (bytes <= lead) return;
    const std::size_t whole = (bytes - lead) / kHugePageSize * kHugePageSize;
    // Refused where the kernel has no transparent huge pages or they are
    // switched off; the block then works with ordinary pages.
    if (whole > 0) ::madvise(static_cast<char*>(data) + lead, whole, MADV_HUGEPAGE);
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
