#include "classification/field_quality.h"

#include <algorithm>

#include "classification/normalise.h"
#include "episode_file/byte_masks.h"  // QELVO_SSE2
#include "episode_file/valid_codes.h"
#include "platform/processor_features.h"

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define QELVO_COUNT_DISPATCH 1
#include <immintrin.h>
#endif

namespace qelvo {

namespace {

/// The valid codes of each field as a set of code forms: bit v for the digit v.
constexpr const auto& kValidForms = kValidCodeForms;

/// The mark that field f gives a row for code form v: its instrument's bit when the value
/// is not missing, and kInvalidMark when it is not valid.
constexpr std::uint8_t markOf(std::size_t f, unsigned v) {
  std::uint8_t mark = 0;
  if (f >= kFirstItemField && v != CodeColumns::kMissing) mark = static_cast<std::uint8_t>(1u << instrumentOfItem(f));
  if (v != CodeColumns::kMissing && (kValidForms[f] >> v & 1u) == 0) mark |= FieldQuality::kInvalidMark;
  return mark;
}

/// The rows counted and normalised at a time: a block of every column fits in the
/// processor's second-level cache, so normalising reads what counting just brought in.
constexpr std::size_t kBlockRows = 16384;

/// The byte columns that hold coded fields: the last of them holds the first item too.
constexpr std::size_t kCodedByteColumns = CodeColumns::byteColumnOf(kFirstItemField) + 1;

/// The mark of each byte of each coded byte column (its two fields' marks).
constexpr auto kMarkOfByte = [] {
  std::array<std::array<std::uint8_t, 256>, kCodedByteColumns> marks{};
  for (std::size_t c = 0; c < kCodedByteColumns; ++c) {
    for (unsigned b = 0; b < 256; ++b) {
      marks[c][b] = static_cast<std::uint8_t>(markOf(2 * c + 1, b & 0x0F) | markOf(2 * c + 2, b >> 4));
    }
  }
  return marks;
}();

/// Counts the code forms of byte column c into `quality` and ORs each row's mark into
/// `marks`. The counts go through a histogram of whole bytes, four of them interleaved so
/// that rows with the same byte do not wait on one counter.
void countByteColumn(std::span<const std::uint8_t> column, std::size_t c, FieldQuality& quality,
                     std::uint8_t* __restrict marks) {
  // The first column's marks are the rows' first: they are set, the others' added.
  const bool first = c == 0;
  const std::size_t low = 2 * c + 1;
  const std::array<std::uint8_t, 256>& markOfByte = kMarkOfByte[c];
  std::array<std::array<std::uint32_t, 256>, 4> histogram{};
  const std::size_t rows = column.size();
  const std::uint8_t* const bytes = column.data();
  // A chunk's counts fit 32 bits whatever the number of rows.
  constexpr std::size_t kChunk = std::size_t{1} << 30;
  for (std::size_t start = 0; start < rows; start += kChunk) {
    const std::size_t end = std::min(rows, start + kChunk);
    std::size_t r = start;
    for (; r + 4 <= end; r += 4) {
      const std::uint8_t b0 = bytes[r], b1 = bytes[r + 1], b2 = bytes[r + 2], b3 = bytes[r + 3];
      ++histogram[0][b0];
      ++histogram[1][b1];
      ++histogram[2][b2];
      ++histogram[3][b3];
      marks[r] = static_cast<std::uint8_t>((first ? 0 : marks[r]) | markOfByte[b0]);
      marks[r + 1] = static_cast<std::uint8_t>((first ? 0 : marks[r + 1]) | markOfByte[b1]);
      marks[r + 2] = static_cast<std::uint8_t>((first ? 0 : marks[r + 2]) | markOfByte[b2]);
      marks[r + 3] = static_cast<std::uint8_t>((first ? 0 : marks[r + 3]) | markOfByte[b3]);
    }
    for (; r < end; ++r) {
      ++histogram[0][bytes[r]];
      marks[r] = static_cast<std::uint8_t>((first ? 0 : marks[r]) | markOfByte[bytes[r]]);
    }
    for (unsigned b = 0; b < 256; ++b) {
      const std::uint64_t n = std::uint64_t{histogram[0][b]} + histogram[1][b] + histogram[2][b] + histogram[3][b];
      quality.ofValue[low][b & 0x0F] += n;
      quality.ofValue[low + 1][b >> 4] += n;
    }
    for (auto& h : histogram) h.fill(0);
  }
}

/// The item rules of byte column c: each half's highest valid value and rated mark. Every
/// item rule accepts the codes from 0 up to a highest one, so that compares apply it to many
/// rows at a time, where the histogram above takes a row at a time.
struct ItemColumnRules {
  std::uint8_t lowHighest;
  std::uint8_t highHighest;
  std::uint8_t lowRated;
  std::uint8_t highRated;
};

/// The rules of a byte column of two item fields.
ItemColumnRules itemColumnRules(std::size_t c) {
  const std::size_t low = 2 * c + 1;
  return {highestValidCode(low), highestValidCode(low + 1), static_cast<std::uint8_t>(1u << instrumentOfItem(low)),
          static_cast<std::uint8_t>(1u << instrumentOfItem(low + 1))};
}

#ifdef QELVO_COUNT_DISPATCH
/// A table of 16 bytes repeated in every 128-bit lane, for lookups by a half byte (vpshufb).
using LaneTable = std::array<std::uint8_t, 64>;

__attribute__((target("avx512f,avx512bw"))) inline __m512i inEveryLane(const LaneTable& table) {
  return _mm512_loadu_si512(table.data());
}

/// What the coded byte columns' loop below looks up by half byte: each half's marks and
/// normalised values (the high half's already in place).
struct CodedColumnTables {
  std::array<LaneTable, kCodedByteColumns> lowMark, highMark, lowValue, highValue;
};

CodedColumnTables codedColumnTables() {
  CodedColumnTables tables{};
  for (std::size_t c = 0; c < kCodedByteColumns; ++c) {
    const std::array<std::uint8_t, 16> low = normalisedCodeForms(2 * c + 1);
    const std::array<std::uint8_t, 16> high = normalisedCodeForms(2 * c + 2);
    for (unsigned at = 0; at < 64; ++at) {
      const unsigned v = at % 16;
      tables.lowMark[c][at] = markOf(2 * c + 1, v);
      tables.highMark[c][at] = markOf(2 * c + 2, v);
      tables.lowValue[c][at] = low[v];
      tables.highValue[c][at] = static_cast<std::uint8_t>(high[v] << 4);
    }
  }
  return tables;
}

/// Stage "normalise codes" with its counts, 64 rows at a time with AVX-512, over rows
/// [first, first + count) rounded down to 64: counts the code forms of the coded byte
/// columns into `quality`, sets each row's mark and normalises the codes as normaliseCodes
/// does, each with one load of the row's bytes. The counts are those of compares, 16 a half
/// byte, where a histogram takes a row at a time. Returns the rows done.
__attribute__((target("avx512f,avx512bw,popcnt"))) std::size_t countAndNormaliseCodesWithMasks(
    CodeColumns& fields, std::size_t first, std::size_t count, FieldQuality& quality, std::uint8_t* __restrict marks) {
  static const CodedColumnTables tables = codedColumnTables();
  const std::size_t rows = count & ~std::size_t{63};
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  std::array<std::array<std::uint64_t, 16>, 2 * kCodedByteColumns> counts{};
  std::array<std::uint8_t*, kCodedByteColumns> columns{};
  for (std::size_t c = 0; c < kCodedByteColumns; ++c) columns[c] = fields.byteColumn(c).data() + first;
  for (std::size_t r = 0; r < rows; r += 64) {
    __m512i mark = _mm512_setzero_si512();
    for (std::size_t c = 0; c < kCodedByteColumns; ++c) {
      const __m512i v = _mm512_loadu_si512(columns[c] + r);
      const __m512i low = _mm512_and_si512(v, nibble);
      const __m512i high = _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble);
      for (unsigned value = 0; value < 16; ++value) {
        const __m512i wanted = _mm512_set1_epi8(static_cast<char>(value));
        counts[2 * c][value] += static_cast<std::uint64_t>(__builtin_popcountll(_mm512_cmpeq_epi8_mask(low, wanted)));
        counts[2 * c + 1][value] +=
            static_cast<std::uint64_t>(__builtin_popcountll(_mm512_cmpeq_epi8_mask(high, wanted)));
      }
      mark = _mm512_or_si512(mark, _mm512_or_si512(_mm512_shuffle_epi8(inEveryLane(tables.lowMark[c]), low),
                                                   _mm512_shuffle_epi8(inEveryLane(tables.highMark[c]), high)));
      _mm512_storeu_si512(columns[c] + r,
                          _mm512_or_si512(_mm512_shuffle_epi8(inEveryLane(tables.lowValue[c]), low),
                                          _mm512_shuffle_epi8(inEveryLane(tables.highValue[c]), high)));
    }
    _mm512_storeu_si512(marks + r, mark);
  }
  for (std::size_t c = 0; c < kCodedByteColumns; ++c) {
    for (unsigned value = 0; value < 16; ++value) {
      quality.ofValue[2 * c + 1][value] += counts[2 * c][value];
      quality.ofValue[2 * c + 2][value] += counts[2 * c + 1][value];
    }
  }
  return rows;
}

/// Stage "normalise items" with its counts for byte column c, 64 rows at a time with
/// AVX-512, over the first `rows` rounded down to 64: the invalid values of each half are
/// counted, each row's mark is added to, and the items are normalised as normaliseItems
/// does, with one load of the row's byte. Without `counted` only the high half is
/// normalised (the column whose low half is a coded field, counted with the codes).
/// Returns the rows done.
template <bool counted>
__attribute__((target("avx512f,avx512bw,popcnt"))) std::size_t countAndNormaliseItemsWithMasks(
    std::uint8_t* __restrict bytes, std::size_t rows, const ItemColumnRules& rules, std::uint8_t* __restrict marks,
    std::uint64_t& lowInvalid, std::uint64_t& highInvalid) {
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  const __m512i highNibble = _mm512_set1_epi8(static_cast<char>(0xF0));
  const __m512i missing = _mm512_set1_epi8(static_cast<char>(CodeColumns::kMissing));
  const __m512i lowLimit = _mm512_set1_epi8(static_cast<char>(rules.lowHighest));
  const __m512i highLimit = _mm512_set1_epi8(static_cast<char>(rules.highHighest));
  const __m512i lowMark = _mm512_set1_epi8(static_cast<char>(rules.lowRated));
  const __m512i highMark = _mm512_set1_epi8(static_cast<char>(rules.highRated));
  const __m512i invalidMark = _mm512_set1_epi8(static_cast<char>(FieldQuality::kInvalidMark));
  const __m512i lowNine = _mm512_set1_epi8(9);
  const __m512i highNine = _mm512_set1_epi8(static_cast<char>(0x90));
  const std::size_t done = rows & ~std::size_t{63};
  for (std::size_t r = 0; r < done; r += 64) {
    const __m512i v = _mm512_loadu_si512(bytes + r);
    const __m512i lowValue = _mm512_and_si512(v, nibble);
    const __m512i highValue = _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble);
    // Above its highest valid value: invalid, or missing (kMissing and kNotDigit are above
    // every item's highest value); either becomes 9.
    const __mmask64 lowAbove = _mm512_cmpgt_epu8_mask(lowValue, lowLimit);
    const __mmask64 highAbove = _mm512_cmpgt_epu8_mask(highValue, highLimit);
    if constexpr (counted) {
      const __mmask64 lowGiven = _mm512_cmpneq_epi8_mask(lowValue, missing);
      const __mmask64 highGiven = _mm512_cmpneq_epi8_mask(highValue, missing);
      const __mmask64 lowBad = lowAbove & lowGiven;
      const __mmask64 highBad = highAbove & highGiven;
      lowInvalid += static_cast<std::uint64_t>(__builtin_popcountll(lowBad));
      highInvalid += static_cast<std::uint64_t>(__builtin_popcountll(highBad));
      const __m512i mark = _mm512_or_si512(
          _mm512_or_si512(_mm512_maskz_mov_epi8(lowGiven, lowMark), _mm512_maskz_mov_epi8(highGiven, highMark)),
          _mm512_maskz_mov_epi8(lowBad | highBad, invalidMark));
      _mm512_storeu_si512(marks + r, _mm512_or_si512(_mm512_loadu_si512(marks + r), mark));
    }
    _mm512_storeu_si512(bytes + r, _mm512_or_si512(_mm512_mask_mov_epi8(lowValue, lowAbove, lowNine),
                                                   _mm512_mask_mov_epi8(_mm512_and_si512(v, highNibble), highAbove,
                                                                        highNine)));
  }
  return done;
}
#endif

/// The same as countByteColumn for a byte column of two item fields, where only the invalid
/// values are counted (the summary wants no more of items).
void countItemColumn(std::span<const std::uint8_t> column, std::size_t c, FieldQuality& quality,
                     std::uint8_t* __restrict marks) {
  const std::size_t low = 2 * c + 1;
  const auto [lowHighest, highHighest, lowRated, highRated] = itemColumnRules(c);
  const std::size_t rows = column.size();
  const std::uint8_t* __restrict const bytes = column.data();
  std::uint64_t lowInvalid = 0;
  std::uint64_t highInvalid = 0;
  std::size_t r = 0;
#ifdef QELVO_SSE2
  // 16 rows at a time; the counts gather in bytes, summed before any can overflow.
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i missing = _mm_set1_epi8(static_cast<char>(CodeColumns::kMissing));
  const __m128i lowLimit = _mm_set1_epi8(static_cast<char>(lowHighest));
  const __m128i highLimit = _mm_set1_epi8(static_cast<char>(highHighest));
  const __m128i lowMark = _mm_set1_epi8(static_cast<char>(lowRated));
  const __m128i highMark = _mm_set1_epi8(static_cast<char>(highRated));
  const __m128i invalidMark = _mm_set1_epi8(static_cast<char>(FieldQuality::kInvalidMark));
  const __m128i ones = _mm_set1_epi8(1);
  while (r + 16 <= rows) {
    __m128i lowCounts = _mm_setzero_si128();
    __m128i highCounts = _mm_setzero_si128();
    for (int block = 0; block < 255 && r + 16 <= rows; ++block, r += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + r));
      const __m128i lowValue = _mm_and_si128(v, nibble);
      const __m128i highValue = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
      const __m128i lowMissing = _mm_cmpeq_epi8(lowValue, missing);
      const __m128i highMissing = _mm_cmpeq_epi8(highValue, missing);
      const __m128i lowBad = _mm_andnot_si128(lowMissing, _mm_cmpgt_epi8(lowValue, lowLimit));
      const __m128i highBad = _mm_andnot_si128(highMissing, _mm_cmpgt_epi8(highValue, highLimit));
      lowCounts = _mm_add_epi8(lowCounts, _mm_and_si128(lowBad, ones));
      highCounts = _mm_add_epi8(highCounts, _mm_and_si128(highBad, ones));
      const __m128i mark = _mm_or_si128(
          _mm_or_si128(_mm_andnot_si128(lowMissing, lowMark), _mm_andnot_si128(highMissing, highMark)),
          _mm_and_si128(_mm_or_si128(lowBad, highBad), invalidMark));
      __m128i* const at = reinterpret_cast<__m128i*>(marks + r);
      _mm_storeu_si128(at, _mm_or_si128(_mm_loadu_si128(at), mark));
    }
    const __m128i lowSums = _mm_sad_epu8(lowCounts, _mm_setzero_si128());
    const __m128i highSums = _mm_sad_epu8(highCounts, _mm_setzero_si128());
    lowInvalid += static_cast<std::uint64_t>(_mm_cvtsi128_si32(lowSums)) +
                  static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(lowSums, 8)));
    highInvalid += static_cast<std::uint64_t>(_mm_cvtsi128_si32(highSums)) +
                   static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(highSums, 8)));
  }
#endif
  for (; r < rows; ++r) {
    const std::uint8_t lowValue = bytes[r] & 0x0F;
    const std::uint8_t highValue = bytes[r] >> 4;
    const bool lowGiven = lowValue != CodeColumns::kMissing;
    const bool highGiven = highValue != CodeColumns::kMissing;
    const bool lowBad = lowGiven && lowValue > lowHighest;
    const bool highBad = highGiven && highValue > highHighest;
    lowInvalid += lowBad ? 1 : 0;
    highInvalid += highBad ? 1 : 0;
    marks[r] |= static_cast<std::uint8_t>((lowGiven ? lowRated : 0) | (highGiven ? highRated : 0) |
                                          (lowBad || highBad ? FieldQuality::kInvalidMark : 0));
  }
  quality.invalidItems[low] += lowInvalid;
  quality.invalidItems[low + 1] += highInvalid;
}

/// Adds the rows that rated each instrument: the sum of each of the marks' low four bits.
void countRated(std::span<const std::uint8_t> marks, std::array<std::uint64_t, FieldQuality::kInstruments>& rated) {
  std::size_t r = 0;
#ifdef QELVO_SSE2
  // The bits of 16 rows at a time, summed across the row bytes by the processor.
  const __m128i zero = _mm_setzero_si128();
  __m128i sums[FieldQuality::kInstruments] = {zero, zero, zero, zero};
  for (; r + 16 <= marks.size(); r += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(marks.data() + r));
    for (std::size_t i = 0; i < FieldQuality::kInstruments; ++i) {
      sums[i] = _mm_add_epi64(sums[i], _mm_sad_epu8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(1u << i))), zero));
    }
  }
  for (std::size_t i = 0; i < FieldQuality::kInstruments; ++i) {
    const auto total = static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums[i])) +
                       static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_srli_si128(sums[i], 8)));
    rated[i] += total >> i;
  }
#endif
  for (; r < marks.size(); ++r) {
    for (std::size_t i = 0; i < FieldQuality::kInstruments; ++i) rated[i] += marks[r] >> i & 1u;
  }
}

}  // namespace

bool isValidCodeForm(std::size_t f, std::uint8_t value) { return value < 16 && (kValidForms[f] >> value & 1u) != 0; }

Column<std::uint8_t> countAndNormaliseCodes(GroupingTable& table, FieldQuality& quality,
                                            std::pmr::memory_resource& memory) {
  const std::size_t rows = table.size();
  Column<std::uint8_t> marks(rows, memory);  // set by the first column
  for (std::size_t start = 0; start < rows; start += kBlockRows) {
    const std::size_t count = std::min(kBlockRows, rows - start);
    std::size_t done = 0;  // the block's first rows, counted and normalised in one pass
#ifdef QELVO_COUNT_DISPATCH
    if (hasAvx512BytesAndMasks()) {
      done = countAndNormaliseCodesWithMasks(table.fields, start, count, quality, marks.data() + start);
    }
#endif
    for (std::size_t c = 0; c < kCodedByteColumns; ++c) {
      countByteColumn(table.fields.byteColumn(c).subspan(start + done, count - done), c, quality,
                      marks.data() + start + done);
    }
    normaliseCodes(table, start + done, count - done);
  }
  for (std::uint8_t v = 0; v < 16; ++v) {
    if (v != CodeColumns::kMissing && !isValidCodeForm(kFirstItemField, v)) {
      quality.invalidItems[kFirstItemField] += quality.ofValue[kFirstItemField][v];
    }
  }
  return marks;
}

void countAndNormaliseItems(GroupingTable& table, FieldQuality& quality, std::span<std::uint8_t> marks) {
  const std::size_t rows = table.size();
  for (std::size_t start = 0; start < rows; start += kBlockRows) {
    const std::size_t count = std::min(kBlockRows, rows - start);
    const std::span<std::uint8_t> blockMarks = marks.subspan(start, count);
    std::size_t done = 0;  // the block's first rows, counted and normalised in one pass
#ifdef QELVO_COUNT_DISPATCH
    if (hasAvx512BytesAndMasks()) {
      // The first item shares its byte column with a coded field, counted with the codes.
      const std::size_t shared = CodeColumns::byteColumnOf(kFirstItemField);
      const ItemColumnRules firstItem{15, highestValidCode(kFirstItemField), 0, 0};  // 15: the low half kept
      std::uint64_t unused = 0;
      done = countAndNormaliseItemsWithMasks<false>(table.fields.byteColumn(shared).data() + start, count, firstItem,
                                                    nullptr, unused, unused);
      for (std::size_t c = kCodedByteColumns; c < CodeColumns::kByteColumns; ++c) {
        std::uint64_t lowInvalid = 0;
        std::uint64_t highInvalid = 0;
        countAndNormaliseItemsWithMasks<true>(table.fields.byteColumn(c).data() + start, count, itemColumnRules(c),
                                              blockMarks.data(), lowInvalid, highInvalid);
        quality.invalidItems[2 * c + 1] += lowInvalid;
        quality.invalidItems[2 * c + 2] += highInvalid;
      }
    }
#endif
    for (std::size_t c = kCodedByteColumns; c < CodeColumns::kByteColumns; ++c) {
      countItemColumn(table.fields.byteColumn(c).subspan(start + done, count - done), c, quality,
                      blockMarks.data() + done);
    }
    countRated(blockMarks, quality.rated);
    normaliseItems(table, start + done, count - done);
  }
}

}  // namespace qelvo
