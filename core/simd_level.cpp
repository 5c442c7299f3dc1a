// lib
#include "core/simd_level.h"

#if defined(TARVIS_X86)
#include <cpuid.h>
#endif

namespace tarvis {

bool Avx2Supported() {
#if defined(TARVIS_X86)
    // The AVX2 code also counts bits with BMI, LZCNT and POPCNT, which every AVX2 processor has.
    // LZCNT is read from CPUID (leaf 0x80000001, ECX) since clang knows no feature name for it.
    static const bool supported =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
        __builtin_cpu_supports("popcnt") && [] {
            unsigned a = 0, b = 0, c = 0, d = 0;
            return __get_cpuid(0x80000001, &a, &b, &c, &d) != 0 && (c & bit_LZCNT) != 0;
        }();
    return supported;
#else
    return false;
#endif
}

SimdLevel RunLevel(SimdLevel requested) {
    return requested != SimdLevel::Portable && Avx2Supported() ? SimdLevel::Avx2 : SimdLevel::Portable;
}

}  // namespace tarvis
