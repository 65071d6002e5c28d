#pragma once
// Finds the next comma, double quote, CR or LF in a buffer, 64 bytes at a time.
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QELVO_SPECIAL_BYTES_SSE2 1
#endif

namespace qelvo {

/// Scans a buffer whose readable bytes extend at least 63 bytes past `end` (the reader pads
/// its buffer), keeping the bit mask of special bytes of one 64-byte block at a time.
class SpecialBytes {
 public:
  explicit SpecialBytes(const char* begin) : begin_(begin) { load(0); }

  /// Moves to `from`: the next pop() returns the first special byte at or after it.
  void seek(std::size_t from) {
    if (from - base_ >= 64) load(from & ~std::size_t{63});
    mask_ &= ~std::uint64_t{0} << (from - base_);
  }

  /// Position (from the buffer's start) of the next special byte; moves past it.
  std::size_t pop() {
    while (mask_ == 0) load(base_ + 64);
    const std::size_t at = base_ + countTrailingZeros(mask_);
    mask_ &= mask_ - 1;
    return at;
  }

 private:
  void load(std::size_t base) {
    base_ = base;
    const char* block = begin_ + base;
#ifdef QELVO_SPECIAL_BYTES_SSE2
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, quote)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
      mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hit))) << (16 * i);
    }
    mask_ = mask;
#else
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) {
      const char c = block[i];
      mask |= static_cast<std::uint64_t>(c == ',' || c == '"' || c == '\r' || c == '\n') << i;
    }
    mask_ = mask;
#endif
  }

  static std::size_t countTrailingZeros(std::uint64_t mask) {
#if defined(__GNUC__) || defined(__clang__)
    return static_cast<std::size_t>(__builtin_ctzll(mask));
#else
    std::size_t n = 0;
    while ((mask & 1) == 0) {
      mask >>= 1;
      ++n;
    }
    return n;
#endif
  }

  const char* begin_;
  std::size_t base_ = 0;
  std::uint64_t mask_ = 0;
};

}  // namespace qelvo
