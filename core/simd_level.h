#pragma once
// Std
#include <cstdint>

// Set where the x86 vector code (SSE2 always, AVX2 when the processor has it) is built.
#if defined(__x86_64__) || defined(__i386__)
#define TARVIS_X86 1
#endif

namespace tarvis {

// Which vector code the byte engines run. Auto takes AVX2 where the processor
// has it; Portable forces the baseline code so that both can be checked on one
// machine.
enum class SimdLevel : std::uint8_t { Auto, Portable, Avx2 };

// True when the AVX2 code can run on this processor.
bool Avx2Supported();

// The code that runs for a request: Avx2 where it was asked for or left to
// the machine and the processor has it, Portable otherwise.
SimdLevel RunLevel(SimdLevel requested);

}  // namespace tarvis
