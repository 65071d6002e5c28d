#include "episode_file/record_bounds.h"

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define QELVO_LINE_BREAK_DISPATCH 1
#include <immintrin.h>
#endif

namespace qelvo {

namespace {

const char* findLineBreakAnywhere(const char* p) { return findLineBreak(p); }

#ifdef QELVO_LINE_BREAK_DISPATCH
// A walk looks for the end of every record it passes over, and most of its time went into
// the four 16-byte compares a 64-byte step of findLineBreak takes where two or one will do.
// The same whole 64-byte steps from `p`, so the bytes read are the same.
/// Bit i set when at[i] is a CR or an LF, for the 32 bytes at `at`.
__attribute__((target("avx2"), always_inline)) inline std::uint64_t lineBreaks32(const char* at) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i hit =
      _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')));
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hit))};
}

__attribute__((target("avx2,bmi"))) const char* findLineBreakAvx2(const char* p) {
  for (;; p += 64) {
    const std::uint64_t mask = lineBreaks32(p) | lineBreaks32(p + 32) << 32;
    if (mask != 0) return p + std::countr_zero(mask);
  }
}

__attribute__((target("avx512f,avx512bw,bmi"))) const char* findLineBreakAvx512(const char* p) {
  for (;; p += 64) {
    const __m512i v = _mm512_loadu_si512(p);
    const std::uint64_t mask =
        _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r')) | _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n'));
    if (mask != 0) return p + std::countr_zero(mask);
  }
}
#endif

}  // namespace

std::vector<LineBreakFinder> lineBreakFinders() {
  std::vector<LineBreakFinder> finders{findLineBreakAnywhere};
#ifdef QELVO_LINE_BREAK_DISPATCH
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")) finders.push_back(findLineBreakAvx2);
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi")) {
    finders.push_back(findLineBreakAvx512);
  }
#endif
  return finders;
}

LineBreakFinder fastestLineBreakFinder() {
  static const LineBreakFinder fastest = lineBreakFinders().back();
  return fastest;
}

}  // namespace qelvo
