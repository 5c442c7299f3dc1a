#include "core/mapped_compare.h"

// Std
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
// POSIX
#include <sys/mman.h>
#include <unistd.h>

namespace tarvis {
namespace {

// Only the signal handler reads this, and the compiler cannot see it do so:
// a guarded read such as memcmp reads no globals and the pointer is reset
// right after it, so a plain pointer's store is dead to the optimiser and
// vanishes at -O1 and above, and a file shortened during the read then kills
// the program with SIGBUS. volatile keeps both stores; the signal fences
// around the read keep its loads between them.
thread_local sigjmp_buf* volatile activeGuard = nullptr;

void OnBusError(int signal, siginfo_t*, void*) {
    if (activeGuard != nullptr) siglongjmp(*activeGuard, 1);
    // Not ours: die as the default action would.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Runs work with a bus error (a page of a mapping past the end of a file
// shortened meanwhile) taken as its end: returns what work returned, or
// onBusError when it was cut off.
bool GuardedFromBusErrors(const std::function<bool()>& work, bool onBusError) {
    struct sigaction guard {};
    struct sigaction previous {};
    guard.sa_sigaction = OnBusError;
    guard.sa_flags = SA_SIGINFO;
    sigemptyset(&guard.sa_mask);
    sigaction(SIGBUS, &guard, &previous);

    sigjmp_buf jump;
    // volatile: it is changed after sigsetjmp and read after the long jump.
    volatile bool result = onBusError;
    // Saving the signal mask matters: SIGBUS stays blocked while the handler
    // runs, and only siglongjmp from a sigsetjmp that saved the mask unblocks it.
    if (sigsetjmp(jump, 1) == 0) {
        activeGuard = &jump;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        result = work();
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    activeGuard = nullptr;
    sigaction(SIGBUS, &previous, nullptr);
    return result;
}

}  // namespace

std::optional<bool> LookAtMappedBytes(int fd, std::int64_t offset, std::size_t count,
                                      const std::function<bool(const std::uint8_t* bytes)>& look) {
    if (count == 0) return look(nullptr);
    const auto page = static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
    const std::int64_t start = offset / page * page;
    const auto lead = static_cast<std::size_t>(offset - start);
    void* mapped = ::mmap(nullptr, lead + count, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(start));
    if (mapped == MAP_FAILED) return std::nullopt;
    ::madvise(mapped, lead + count, MADV_SEQUENTIAL);
    const auto* bytes = static_cast<const std::uint8_t*>(mapped) + lead;
    const bool result = GuardedFromBusErrors([&] { return look(bytes); }, false);
    ::munmap(mapped, lead + count);
    return result;
}

bool MappedBytesDiffer(const void* mapped, const std::uint8_t* expected, std::size_t count) {
    return GuardedFromBusErrors([&] { return std::memcmp(mapped, expected, count) != 0; }, true);
}

}  // namespace tarvis
