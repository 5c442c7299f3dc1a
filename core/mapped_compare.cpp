#include "core/mapped_compare.h"

// Std
#include <csetjmp>
#include <csignal>
#include <cstring>

namespace tarvis {
namespace {

thread_local sigjmp_buf* activeCompare = nullptr;

void OnBusError(int signal, siginfo_t*, void*) {
    if (activeCompare != nullptr) siglongjmp(*activeCompare, 1);
    // Not ours: die as the default action would.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

bool MappedBytesDiffer(const void* mapped, const std::uint8_t* expected, std::size_t count) {
    struct sigaction guard {};
    struct sigaction previous {};
    guard.sa_sigaction = OnBusError;
    guard.sa_flags = SA_SIGINFO;
    sigemptyset(&guard.sa_mask);
    sigaction(SIGBUS, &guard, &previous);

    sigjmp_buf jump;
    // volatile: its value must survive the long jump.
    volatile bool differs = true;
    if (sigsetjmp(jump, 1) == 0) {
        activeCompare = &jump;
        differs = std::memcmp(mapped, expected, count) != 0;
    }
    activeCompare = nullptr;
    sigaction(SIGBUS, &previous, nullptr);
    return differs;
}

}  // namespace tarvis
