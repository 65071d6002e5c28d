#pragma once
// What the processor the program runs on offers beyond the baseline that the program is
// built for, so that a loop can choose its fastest form once, at run time.

namespace qelvo {

/// True where x86-64 code may use AVX-512 F, BW and VL (512-bit vectors of bytes, and masks).
inline bool hasAvx512BytesAndMasks() {
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
  }();
  return has;
#else
  return false;
#endif
}

}  // namespace qelvo
