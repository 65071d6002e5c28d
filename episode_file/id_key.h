#pragma once
// The key of a record's id, which the reader takes of every record, so that the run can
// find the ids that repeat without holding their texts.
//
// An id is the value of field `id` as any CSV reader gives it: the enclosing quotes taken off
// and each doubled quote made one, so that "E1" quoted and E1 unquoted are one id, and
// "say ""hi""" is the id say "hi". An empty value (no bytes, or the two bytes "") is no id.
// Quoted ids are rare: an unquoted id is keyed from its bytes in the block as they stand.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "episode_file/record_bounds.h"

namespace qelvo {

/// Keys below this one are ids (values) of 1 to 7 bytes, held whole: the id's length in the top
/// byte, then its bytes, the first one most significant. Two such keys are equal exactly
/// when their ids are, and they order ids by length, then byte by byte, so that numbers
/// without leading zeros keep their order. Keys from this one on are hashes of longer ids,
/// which different ids may share. The key of an empty id is 0.
inline constexpr std::uint64_t kFirstHashedIdKey = std::uint64_t{1} << 63;

namespace id_key_detail {

/// The 8 bytes at `p`, the first one least significant.
inline std::uint64_t firstBytes(const char* p) {
  unsigned char b[8];
  std::memcpy(b, p, sizeof b);
  std::uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = word << 8 | b[i];  // one load on a little-endian processor
  return word;
}

inline std::uint64_t reverseBytes(std::uint64_t x) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_bswap64(x);
#else
  std::uint64_t reversed = 0;
  for (int i = 0; i < 8; ++i, x >>= 8) reversed = reversed << 8 | (x & 0xFF);
  return reversed;
#endif
}

inline std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  x ^= x >> 33;
  return x;
}

/// The key of an id of `size` bytes (not empty) whose first 8 bytes, as firstBytes gives
/// them, are `first`; an id of 8 bytes or more is read from `id`.
inline std::uint64_t keyOf(const char* id, std::size_t size, std::uint64_t first) {
  if (size < 8) {
    const std::uint64_t bytes = first & ((std::uint64_t{1} << (8 * size)) - 1);
    return std::uint64_t{size} << 56 | reverseBytes(bytes) >> 8;
  }
  std::uint64_t hash = 0x9E3779B97F4A7C15ull * size;
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) hash = mix(hash ^ firstBytes(id + at)) + 0x2545F4914F6CDD1Dull;
  if (at < size) {
    unsigned char tail[8] = {};
    std::memcpy(tail, id + at, size - at);
    hash = mix(hash ^ firstBytes(reinterpret_cast<const char*>(tail)));
  }
  return hash | kFirstHashedIdKey;
}

}  // namespace id_key_detail

/// The key of the id value `id` (see kFirstHashedIdKey).
inline std::uint64_t idKey(std::string_view id) {
  if (id.empty()) return 0;
  char first[8] = {};
  std::memcpy(first, id.data(), id.size() < 8 ? id.size() : 8);
  return id_key_detail::keyOf(id.data(), id.size(), id_key_detail::firstBytes(first));
}

namespace id_key_detail {

/// idKey of the value of a quoted id field; out of the reader's way.
[[gnu::noinline, gnu::cold]] inline std::uint64_t quotedIdKey(const char* field, std::size_t size) {
  std::string scratch;
  return idKey(quotedFieldValue(field, size, scratch));
}

}  // namespace id_key_detail

/// idKey of the value of an id field of `size` bytes as it stands in a block of the file
/// (a quoted one whole, both quotes included), which may read the 8 bytes from `field` on:
/// the padding after the block's data allows it.
inline std::uint64_t idKeyInBlock(const char* field, std::size_t size) {
  if (size == 0) return 0;
  if (*field == '"') return id_key_detail::quotedIdKey(field, size);
  return id_key_detail::keyOf(field, size, id_key_detail::firstBytes(field));
}

/// A bit for each key of a set, in a table of at least 32 bits a key: small enough for the
/// processor's first-level cache when the set is, and most keys outside the set find their
/// bit clear, so that the set itself is searched for few of them.
class KeyHints {
 public:
  /// Room for `keys` keys.
  explicit KeyHints(std::size_t keys)
      : shift_(64 - static_cast<unsigned>(std::countr_zero(std::bit_ceil(std::max<std::size_t>(32 * keys, 64))))),
        words_((std::size_t{1} << (64 - shift_)) / 64, 0) {}

  void add(std::uint64_t key) {
    const std::size_t bit = bitOf(key);
    words_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  /// False when `key` is certainly not in the set.
  [[nodiscard]] bool mayHold(std::uint64_t key) const {
    const std::size_t bit = bitOf(key);
    return (words_[bit / 64] >> (bit % 64) & 1u) != 0;
  }

 private:
  [[nodiscard]] std::size_t bitOf(std::uint64_t key) const {
    return static_cast<std::size_t>(((key ^ key >> 29) * 0xC2B2AE3D27D4EB4Full) >> shift_);
  }

  unsigned shift_;
  std::vector<std::uint64_t> words_;
};

/// The id of a record (`record` is its bytes without the line break): the value of its
/// first field, unescaped into `scratch` when it holds doubled quotes.
inline std::string_view idValue(std::string_view record, std::string& scratch) {
  if (record.empty()) return {};
  const char* const begin = record.data();
  if (*begin == '"') {
    const char* const quote = closingQuote(begin + 1, begin + record.size());
    // A record the reader took always closes its quotes; anything else is kept as it stands.
    if (quote == nullptr) return record;
    return quotedFieldValue(begin, static_cast<std::size_t>(quote + 1 - begin), scratch);
  }
  return record.substr(0, std::min(record.find(','), record.size()));
}

}  // namespace qelvo
