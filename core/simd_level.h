#pragma once
// Std
#include <cstdint>

namespace tarvis {

// Which vector code the byte engines run. Auto takes AVX2 where the processor
// has it; Portable forces the baseline code so that both can be checked on one
// machine.
enum class SimdLevel : std::uint8_t { Auto, Portable, Avx2 };

// True when the AVX2 code can run on this processor.
bool Avx2Supported();

}  // namespace tarvis
