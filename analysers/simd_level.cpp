// lib
#include "analysers/simd_level.h"

namespace tarvis {

bool Avx2Supported() {
#if defined(TARVIS_X86)
    // The AVX2 code also counts bits with BMI and LZCNT, which every AVX2 processor has.
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                  __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("lzcnt");
    return supported;
#else
    return false;
#endif
}

SimdLevel RunLevel(SimdLevel requested) {
    return requested != SimdLevel::Portable && Avx2Supported() ? SimdLevel::Avx2 : SimdLevel::Portable;
}

}  // namespace tarvis
