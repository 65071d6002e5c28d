#include "episode_file/invalid_texts.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "episode_file/byte_masks.h"  // QELVO_SSE2
#include "episode_file/code_columns.h"
#include "episode_file/record_bounds.h"

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define QELVO_CHECK_DISPATCH 1
#include <immintrin.h>
#endif

namespace qelvo {

namespace {

InvalidTexts::Check checkPortable(const std::uint8_t* digit) {
  InvalidTexts::Check check;
  for (std::size_t f = kFirstCodedField; f < kFieldCount; ++f) {
    const bool accepted = (kFieldRules.acceptedBy[digit[f] & 0x0Fu] & kFieldRules.ofField[f]) != 0;
    if (!accepted) check.invalid |= std::uint64_t{1} << f;
    if (digit[f] <= 9) check.digits |= std::uint64_t{1} << f;
  }
  return check;
}

#ifdef QELVO_CHECK_DISPATCH
// 32 fields at a time: each code form looked up in kFieldRules.acceptedBy by a byte shuffle,
// and the rules found held against its field's.
__attribute__((target("avx2"))) InvalidTexts::Check checkAvx2(const std::uint8_t* digit) {
  const __m256i accepted =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kFieldRules.acceptedBy.data())));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i ten = _mm256_set1_epi8(10);
  InvalidTexts::Check check;
  for (std::size_t from = 0; from < 64; from += 32) {
    const __m256i forms = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(digit + from)), nibble);
    const __m256i rules = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kFieldRules.ofField.data() + from));
    const __m256i rejected =
        _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(accepted, forms), rules), _mm256_setzero_si256());
    check.invalid |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(rejected))} << from;
    check.digits |=
        std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(ten, forms)))} << from;
  }
  return check;
}

const bool kHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}();
#endif

/// The number of set bits, without the library call a build for any x86-64 makes of
/// std::popcount.
constexpr std::size_t countOnes(std::uint64_t x) {
  x -= x >> 1 & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + (x >> 2 & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<std::size_t>((x * 0x0101010101010101ull) >> 56);
}

/// Calls take(f, text) for each field f whose bit is set in `wanted`, in field order, of a
/// record without double quotes whose first field is `idSize` bytes long, starting at
/// `record` in a block whose padding follows it. The code forms tell where the wanted fields
/// start: a field before them is a digit of one byte (bit f of `digits`) or is empty,
/// unless it is one of them.
template <class Take>
void takePlainFields(const char* record, std::size_t idSize, std::uint64_t digits, std::uint64_t wanted, Take take) {
  const char* end = record + idSize;  // of the last field taken, or of the id
  std::size_t field = 0;
  for (; wanted != 0; wanted &= wanted - 1) {
    const auto f = static_cast<std::size_t>(std::countr_zero(wanted));
    // Past the comma after `field`, then a comma for each field in between, and a byte for
    // each digit among them.
    const std::uint64_t between = (std::uint64_t{1} << f) - (std::uint64_t{2} << field);
    const char* const start = end + (f - field) + countOnes(digits & between);
    end = unquotedFieldEnd(start);
    take(f, std::string_view(start, static_cast<std::size_t>(end - start)));
    field = f;
  }
}

/// The same for a record that holds a double quote: field by field, quoted values unescaped
/// into `scratch`.
template <class Take>
void takeQuotedFields(const char* record, const char* end, std::uint64_t wanted, std::string& scratch, Take take) {
  const char* start = record;
  for (std::size_t field = 0; wanted != 0; ++field) {
    const char* const after = fieldEnd(start, end);
    if (after == nullptr) return;  // not in a record the reader took
    if ((wanted >> field & 1u) != 0) {
      const auto size = static_cast<std::size_t>(after - start);
      take(field, *start == '"' ? quotedFieldValue(start, size, scratch) : std::string_view(start, size));
      wanted &= ~(std::uint64_t{1} << field);
    }
    if (after >= end || *after != ',') return;
    start = after + 1;
  }
}

}  // namespace

InvalidTexts::Check InvalidTexts::check(const std::uint8_t* digit) {
#ifdef QELVO_CHECK_DISPATCH
  if (kHasAvx2) return checkAvx2(digit);
#endif
  return checkPortable(digit);
}

void InvalidTexts::addTexts(std::uint64_t texts, std::uint64_t digits, const char* record, const char* end,
                            bool quoted, std::size_t idSize, std::uint64_t line) {
  if (quoted) {
    takeQuotedFields(record, end, texts, scratch_,
                     [&](std::size_t f, std::string_view text) { countText(f, text, line); });
    return;
  }
  takePlainFields(record, idSize, digits, texts, [&](std::size_t f, std::string_view text) {
    if (text.size() >= 8 || std::endian::native != std::endian::little) return countText(f, text, line);
    // In a block, whose padding lets 8 bytes be read from any byte of its data.
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, text.data(), sizeof bytes);
    countShortText(f, bytes & ((std::uint64_t{1} << (8 * text.size())) - 1), text, line);
  });
}

void InvalidTexts::countText(std::size_t f, std::string_view text, std::uint64_t line) {
  if (text.size() >= 8) {
    if (Count* const count = findOrHold(kTallyOfField[f], text, line)) ++count->count;
    return;
  }
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) bytes |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  countShortText(f, bytes, text, line);
}

void InvalidTexts::countNewShortText(Recent& recent, std::uint64_t key, std::size_t f, std::string_view text,
                                     std::uint64_t line) {
  Count* const count = findOrHold(kTallyOfField[f], text, line);
  if (count == nullptr) return;  // left out
  if (recent.key != 0) recent.count->count += recent.pending;
  recent = {key, count, 1};
}

void InvalidTexts::settle() const {
  for (Recent& recent : recent_) {
    if (recent.key == 0) continue;
    recent.count->count += recent.pending;
    recent.pending = 0;
  }
}

InvalidTexts::Count* InvalidTexts::findOrHold(std::size_t t, std::string_view text, std::uint64_t line) {
  auto& held = texts_[t];
  const auto found = held.find(text);
  if (found != held.end()) return &found->second;
  // Once one text is left out, every later new one is too.
  full_ = full_ || heldTexts_ == kMostTexts || text.size() > kMostTextBytes - heldBytes_;
  if (full_) {
    ++leftOut_[t];
    return nullptr;
  }
  ++heldTexts_;
  heldBytes_ += text.size();
  return &held.emplace(std::string(text), Count{0, line}).first->second;
}

std::vector<InvalidTexts::Text> InvalidTexts::top(std::size_t t, std::size_t n) const {
  settle();
  std::vector<Text> all;
  for (unsigned v = 0; v < digits_[t].size(); ++v) {
    const Count& digit = digits_[t][v];
    if (digit.count > 0) all.push_back({std::string(1, static_cast<char>('0' + v)), digit.count, digit.firstLine});
  }
  for (const auto& [text, count] : texts_[t]) all.push_back({text, count.count, count.firstLine});
  const auto before = [](const Text& a, const Text& b) {
    if (a.count != b.count) return a.count > b.count;
    if (a.firstLine != b.firstLine) return a.firstLine < b.firstLine;
    return a.text < b.text;
  };
  const std::size_t kept = std::min(n, all.size());
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(kept), all.end(), before);
  all.resize(kept);
  return all;
}

bool InvalidTexts::topIsExact(std::size_t t, std::size_t n) const {
  if (leftOut_[t] == 0) return true;
  // Every value of a text left out is among those left out.
  const std::vector<Text> listed = top(t, n);
  return listed.size() == n && listed.back().count > leftOut_[t];
}

}  // namespace qelvo
