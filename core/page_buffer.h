#pragma once
// Std
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace tarvis {

// From this size on a buffer is mapped on its own, 2 MiB-aligned and offered
// to the kernel for transparent huge pages: a fresh 256 MiB buffer then takes
// 128 page faults instead of 65,536. Below it malloc is faster, because it
// hands back memory an earlier buffer of that size already touched (glibc
// does so up to its largest mmap threshold, 32 MiB).
constexpr std::size_t kPageBufferThreshold = std::size_t{32} << 20;
constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

// Memory for a byte buffer of the given size; throws std::bad_alloc. Release
// it with FreePageBuffer and the same size.
void* AllocatePageBuffer(std::size_t bytes);
void FreePageBuffer(void* p, std::size_t bytes) noexcept;

// Asks for huge pages under the whole 2 MiB pages of a block not yet touched:
// faulting in tens of megabytes of small pages costs more than the work that
// fills them. A hint; where it is refused or unknown, nothing changes.
void AdviseHugePages(void* data, std::size_t bytes) noexcept;

// Leaves new elements uninitialised: a study file is read straight over them,
// and zero-filling first would touch every page of a large image twice.
template <class T>
struct UninitAllocator : std::allocator<T> {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    using std::allocator<T>::allocator;
    template <class U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(AllocatePageBuffer(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { FreePageBuffer(p, n * sizeof(T)); }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using ByteArray = std::vector<std::uint8_t, UninitAllocator<std::uint8_t>>;

}  // namespace tarvis
