#pragma once
// Bit masks of chosen bytes in a 64-byte block, 16 bytes at a time where SSE2 is available:
// the one primitive behind the reader's scans.
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QELVO_SSE2 1
#endif

namespace qelvo {

/// Bit i is set when block[i] is one of `Bytes`, for the 64 bytes at `block`.
template <char... Bytes>
inline std::uint64_t byteMask64(const char* block) {
  std::uint64_t mask = 0;
#ifdef QELVO_SSE2
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(Bytes)))), ...);
    mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hit))) << (16 * i);
  }
#else
  for (int i = 0; i < 64; ++i) mask |= static_cast<std::uint64_t>(((block[i] == Bytes) || ...)) << i;
#endif
  return mask;
}

}  // namespace qelvo
