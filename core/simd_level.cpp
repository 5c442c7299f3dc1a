// lib
#include "core/simd_level.h"

namespace tarvis {

bool Avx2Supported() {
#if defined(__x86_64__) || defined(__i386__)
    // The AVX2 code also counts bits with BMI, LZCNT and POPCNT, which every
    // AVX2 processor has.
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                  __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("lzcnt") &&
                                  __builtin_cpu_supports("popcnt");
    return supported;
#else
    return false;
#endif
}

}  // namespace tarvis
