#pragma once
// Counts line breaks, 64 bytes at a time where SSE2 is available.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "episode_file/byte_masks.h"

namespace qelvo {

namespace detail {

/// The byte-by-byte count; branch-free so that the compiler can vectorise it.
inline std::uint64_t countLineBreaksByByte(const char* begin, const char* end) {
  std::uint64_t lines = 0;
  const char* p = begin;
  for (; p + 1 < end; ++p) lines += static_cast<std::uint64_t>(p[0] == '\n') + (p[0] == '\r' && p[1] != '\n');
  if (p < end) lines += static_cast<std::uint64_t>(*p == '\n' || *p == '\r');
  return lines;
}

/// The number of set bits. std::popcount is a library call on processors that the build
/// does not assume to have the POPCNT instruction; this stays inline.
inline int countBits(std::uint64_t x) {
#ifdef __POPCNT__
  return std::popcount(x);
#else
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
#endif
}

}  // namespace detail

/// Counts the line breaks (LF, CR LF or a lone CR) in [begin, end); a CR at `end` counts as
/// one, so counts of consecutive blocks add up to at least the count of the whole.
inline std::uint64_t countLineBreaks(const char* begin, const char* end) {
  const char* p = begin;
  std::uint64_t lines = 0;
#ifdef QELVO_SSE2
  // Every CR is one break, and every LF that no CR stands right before.
  std::uint64_t crBefore = 0;  // 1 when the byte before p is a CR
  for (; end - p >= 64; p += 64) {
    const std::uint64_t lf = byteMask64<'\n'>(p);
    const std::uint64_t cr = byteMask64<'\r'>(p);
    lines += static_cast<std::uint64_t>(detail::countBits(cr | (lf & ~((cr << 1) | crBefore))));
    crBefore = cr >> 63;
  }
  if (crBefore != 0 && p < end && *p == '\n') --lines;  // that CR and this LF are one break
#endif
  return lines + detail::countLineBreaksByByte(p, end);
}

}  // namespace qelvo
