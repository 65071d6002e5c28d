#pragma once
// Where fields and records end in a buffer whose data is followed by line-break padding
// (a block of the file), shared by the reader and by the record walk so that both always
// agree on where a record ends.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "episode_file/byte_masks.h"

namespace qelvo {

/// The bytes that end an unquoted field: a comma or a line break.
inline constexpr std::array<bool, 256> kEndsUnquotedField = [] {
  std::array<bool, 256> table{};
  table[','] = true;
  table['\r'] = true;
  table['\n'] = true;
  return table;
}();

/// The double quote that closes a quoted field whose text starts at `text` (a doubled
/// double quote is text), or nullptr when none stands before `end`.
inline const char* closingQuote(const char* text, const char* end) {
  const char* q = text;
  for (;;) {
    q = static_cast<const char*>(std::memchr(q, '"', static_cast<std::size_t>(end - q)));
    if (q == nullptr || q + 1 >= end || q[1] != '"') return q;
    q += 2;
  }
}

/// The value of the quoted field `field` of `size` bytes, both quotes included: the bytes
/// between its quotes, with each doubled quote made one in `scratch` when it holds any.
inline std::string_view quotedFieldValue(const char* field, std::size_t size, std::string& scratch) {
  const std::string_view inside(field + 1, size - 2);
  if (inside.find('"') == std::string_view::npos) return inside;
  scratch.clear();
  for (std::size_t i = 0; i < inside.size(); ++i) {
    scratch.push_back(inside[i]);
    if (inside[i] == '"') ++i;  // the second quote of a pair
  }
  return scratch;
}

/// The byte after the field that starts at `field`: for an unquoted field (where a double
/// quote is text) the comma or line break that ends it, for a quoted field the byte after
/// its closing quote; nullptr when that quote is missing. `end` is the end of the data.
inline const char* fieldEnd(const char* field, const char* end) {
  if (*field == '"') {
    const char* const q = closingQuote(field + 1, end);
    return q == nullptr ? nullptr : q + 1;
  }
  const char* p = field;
  while (!kEndsUnquotedField[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

/// The comma or line break that ends the unquoted field that starts at `field` (a double
/// quote in it is text). Reads up to 15 bytes past that byte, which the padding after the
/// data allows.
inline const char* unquotedFieldEnd(const char* field) {
#ifdef QELVO_SSE2
  // 16 bytes at a time: a field of an episode file is short, mostly a code or an id.
  for (const char* p = field;; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i lineBreak =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')), lineBreak);
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return p + std::countr_zero(mask);
  }
#else
  const char* p = field;
  while (!kEndsUnquotedField[static_cast<unsigned char>(*p)]) ++p;
  return p;
#endif
}

/// The end (its line break, or `end`) of a record that starts at `start` and may hold
/// quoted fields. A quoted field without its closing quote runs on to `end`.
inline const char* quotedRecordEnd(const char* start, const char* end) {
  const char* p = start;
  for (;;) {
    p = fieldEnd(p, end);
    if (p == nullptr) return end;
    if (*p != ',') return p;
    ++p;
  }
}

/// What walkFields saw: the fields it walked, and whether it walked the whole record (no
/// call stopped it, and no quoted field lacked its closing quote or had text after it).
struct FieldWalk {
  std::size_t fields = 0;
  bool whole = true;
};

/// Walks the fields of a record (its bytes, without its line break) as the reader splits
/// them: a field that starts with a double quote runs to its closing quote, commas inside
/// being text; in any other field a double quote is text. Calls `field(text, quoted)` for
/// each field in turn, `text` being its bytes inside its quotes (doubled quotes as they
/// stand) or its bytes; a call that returns false stops the walk. A quoted field without its
/// closing quote, or with text after it, ends the walk there (the reader refuses such a file).
template <class Field>
inline FieldWalk walkFields(std::string_view record, Field&& field) {
  const char* p = record.data();
  const char* const end = p + record.size();
  FieldWalk walk;
  for (;;) {
    ++walk.fields;
    if (p < end && *p == '"') {
      const char* const quote = closingQuote(p + 1, end);
      if (quote == nullptr) return {walk.fields, false};
      if (!field(std::string_view(p + 1, static_cast<std::size_t>(quote - (p + 1))), true)) {
        return {walk.fields, false};
      }
      p = quote + 1;
      if (p < end && *p != ',') return {walk.fields, false};
    } else {
      // Byte by byte: most fields are a byte or two, shorter than a library call's setup.
      const char* fieldEnd = p;
      while (fieldEnd < end && *fieldEnd != ',') ++fieldEnd;
      if (!field(std::string_view(p, static_cast<std::size_t>(fieldEnd - p)), false)) return {walk.fields, false};
      p = fieldEnd;
    }
    if (p == end) return walk;
    ++p;  // the comma
  }
}

/// The number of fields of a record (its bytes, without its line break) as the reader counts
/// them (see walkFields).
inline std::size_t fieldsOfRecord(std::string_view record) {
  if (std::memchr(record.data(), '"', record.size()) == nullptr) {
    return static_cast<std::size_t>(std::count(record.begin(), record.end(), ',')) + 1;
  }
  return walkFields(record, [](std::string_view, bool) { return true; }).fields;
}

/// The separators other than a comma that a record holds: a record of one field that holds
/// semicolons or tabs comes from a file whose fields they separate.
struct OtherSeparators {
  bool semicolon = false;
  bool tab = false;
};
inline OtherSeparators otherSeparatorsIn(std::string_view record) {
  return {record.find(';') != std::string_view::npos, record.find('\t') != std::string_view::npos};
}

/// The first CR or LF at or after `p`. Reads up to 63 bytes past it, which the padding
/// after the data allows.
inline const char* findLineBreak(const char* p) {
  // Whole 64-byte steps from `p`: records of similar length then take the same number of
  // steps, so the loop's exit is predictable (steps carried over from the previous record
  // or 16 bytes long measured slower).
  for (;; p += 64) {
    const std::uint64_t mask = byteMask64<'\r', '\n'>(p);
    if (mask != 0) return p + std::countr_zero(mask);
  }
}

/// findLineBreak as it is compiled for any processor of the kind the build is for, and
/// compiled for the wider compares of some processors: each from the one any processor runs
/// to the fastest that this one runs. All find the same byte and read no further.
using LineBreakFinder = const char* (*)(const char* p);
std::vector<LineBreakFinder> lineBreakFinders();
/// The last of lineBreakFinders(), chosen once.
LineBreakFinder fastestLineBreakFinder();

/// The byte after the run of line breaks at `p`, or `end`: where the next record starts
/// (empty lines hold no record).
inline const char* skipLineBreaks(const char* p, const char* end) {
  while (p < end && (*p == '\r' || *p == '\n')) ++p;
  return p;
}

}  // namespace qelvo
