#pragma once
// The invalid values of an episode file's coded and item fields, counted text by text while
// the file is read: the reader sees every field's bytes once, and a record whose fields all
// hold valid codes or nothing (most records) costs it a few compares.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "episode_file/code_columns.h"
#include "episode_file/colnames.h"
#include "episode_file/valid_codes.h"

namespace qelvo {

/// The fields' rules as bits, for a test of a record's fields at once: each different set
/// of valid codes (with the missing value, which is no invalid value) is one rule and one
/// bit. `acceptedBy` holds for each code form the rules that accept it, `ofField` for each
/// field index the bit of its rule; bit 7 is every form's, for field 0 and indexes past 58.
struct FieldRules {
  std::array<std::uint8_t, 16> acceptedBy{};
  std::array<std::uint8_t, 64> ofField{};
};

inline constexpr FieldRules kFieldRules = [] {
  FieldRules rules;
  std::array<std::uint16_t, 7> sets{};
  std::size_t count = 0;
  for (std::size_t f = 0; f < rules.ofField.size(); ++f) {
    rules.ofField[f] = 0x80;
    if (f < kFirstCodedField || f >= kFieldCount) continue;
    const auto set = static_cast<std::uint16_t>(kValidCodeForms[f] | 1u << CodeColumns::kMissing);
    std::size_t r = 0;
    while (r < count && sets[r] != set) ++r;
    if (r == count) sets[count++] = set;  // an eighth rule would not fit: the build stops here
    rules.ofField[f] = static_cast<std::uint8_t>(1u << r);
  }
  for (unsigned v = 0; v < 16; ++v) {
    rules.acceptedBy[v] = 0x80;
    for (std::size_t r = 0; r < count; ++r) {
      if ((sets[r] >> v & 1u) != 0) rules.acceptedBy[v] = static_cast<std::uint8_t>(rules.acceptedBy[v] | 1u << r);
    }
  }
  return rules;
}();

/// The tally of each field (see InvalidTexts::tallyOf): the coded fields, 1 to 5, have one
/// each, 0 to 4; the items of each instrument share one, 5 to 8.
inline constexpr std::size_t kFieldTallies = kFirstItemField - kFirstCodedField;
inline constexpr std::array<std::uint8_t, kFieldCount> kTallyOfField = [] {
  std::array<std::uint8_t, kFieldCount> tallies{};
  for (std::size_t f = kFirstCodedField; f < kFieldCount; ++f) {
    const std::size_t t = f < kFirstItemField ? f - kFirstCodedField : kFieldTallies + instrumentOfItem(f);
    tallies[f] = static_cast<std::uint8_t>(t);
  }
  return tallies;
}();

/// The texts of the values that no code of their field is (missing values aside), with how
/// often each occurs and the line of the record where it occurs first: one tally per coded
/// field, and one per instrument, whose items share it.
///
/// Memory is bounded: a file whose every value is a different text holds at most
/// kMostTexts texts of at most kMostTextBytes bytes in all. Once either limit is reached, a
/// text not yet held is counted only as one of the values left out; the texts held go on
/// being counted exactly, and topIsExact says whether those left out could matter.
class InvalidTexts {
 public:
  InvalidTexts() = default;
  // Moved with the file as read, never copied: the counts of recent texts point into it.
  InvalidTexts(InvalidTexts&&) = default;
  InvalidTexts& operator=(InvalidTexts&&) = default;
  InvalidTexts(const InvalidTexts&) = delete;
  InvalidTexts& operator=(const InvalidTexts&) = delete;

  /// Tallies 0 to 4 are the coded fields (setting to mhls), 5 to 8 the instruments
  /// (HoNOSCA, HoNOS, HoNOS 65+, LSP-16).
  static constexpr std::size_t kTallies = kFieldTallies + kInstrumentList.size();
  static constexpr std::size_t kFirstInstrumentTally = kFieldTallies;
  /// The tally of field f (1 to 58).
  static constexpr std::size_t tallyOf(std::size_t f) { return kTallyOfField[f]; }

  static constexpr std::size_t kMostTexts = std::size_t{1} << 16;
  static constexpr std::size_t kMostTextBytes = std::size_t{8} << 20;

  /// What the test of a record's fields found: bit f for field f (1 to 58).
  struct Check {
    std::uint64_t invalid = 0;  // neither a valid code nor missing
    std::uint64_t digits = 0;   // a text of one digit
  };
  /// The test of a record's fields from their code forms (see CodeColumns), one a byte at
  /// the field's index (`digit`: 64 bytes; field 0 and the bytes from 59 on are ignored).
  /// The reader's scans that hold the code forms in a vector register make the same test
  /// with kFieldRules instead.
  static Check check(const std::uint8_t* digit);

  /// Counts the invalid values of a record that `check` found (not none): `packed` its code
  /// forms as the code columns hold them (byte c: field 2c + 1 in its low half, 2c + 2 in its
  /// high half), [record, end) its bytes in a block of the file (without its line break; the
  /// block's padding follows), `quoted` when they hold a double quote, `idSize` the bytes of
  /// its first field, `line` the line it starts on.
  void add(const Check& check, const std::uint8_t* packed, const char* record, const char* end, bool quoted,
           std::size_t idSize, std::uint64_t line) {
    // Digits by value, without a branch a field; the other texts out of the reader's way.
    for (std::uint64_t digits = check.invalid & check.digits; digits != 0; digits &= digits - 1) {
      const auto f = static_cast<std::size_t>(std::countr_zero(digits));
      Count& digit = digits_[kTallyOfField[f]][packed[(f - 1) / 2] >> ((f - 1) % 2 * 4) & 0x0Fu];
      digit.firstLine = digit.count == 0 ? line : digit.firstLine;
      ++digit.count;
    }
    if (const std::uint64_t texts = check.invalid & ~check.digits; texts != 0) {
      addTexts(texts, check.digits, record, end, quoted, idSize, line);
    }
  }

  struct Text {
    std::string text;
    std::uint64_t count = 0;
    std::uint64_t firstLine = 0;
  };
  /// The `n` most frequent texts of tally t, most frequent first; of equal counts, the one
  /// met first (then by text).
  [[nodiscard]] std::vector<Text> top(std::size_t t, std::size_t n) const;
  /// Whether top(t, n) are the most frequent texts of tally t over the whole file, with
  /// their counts: false only when values left out at the limits could outnumber the last.
  [[nodiscard]] bool topIsExact(std::size_t t, std::size_t n) const;

 private:
  struct Count {
    std::uint64_t count = 0;
    std::uint64_t firstLine = 0;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  /// The part of add for texts other than one digit, fields `texts`.
  void addTexts(std::uint64_t texts, std::uint64_t digits, const char* record, const char* end, bool quoted,
                std::size_t idSize, std::uint64_t line);
  void countText(std::size_t f, std::string_view text, std::uint64_t line);
  /// The same for a text of up to 7 bytes whose bytes are `bytes` (see Recent). A text met
  /// lately (most often) is counted here, without a call.
  void countShortText(std::size_t f, std::uint64_t bytes, std::string_view text, std::uint64_t line) {
    // The text's bytes and size, and the tally, as one key that no other text and tally has.
    const std::uint64_t key = bytes | std::uint64_t{text.size()} << 56 | std::uint64_t{kTallyOfField[f] + 1u} << 60;
    Recent& recent = recent_[static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 56)];
    if (recent.key == key) {
      ++recent.pending;
    } else {
      countNewShortText(recent, key, f, text, line);
    }
  }
  /// countText of a text not met lately: the tables, and the limits.
  Count* findOrHold(std::size_t t, std::string_view text, std::uint64_t line);

  /// The counts of texts of up to 7 bytes met lately, by the texts' bytes and size and the
  /// tally: most files hold few different invalid texts, and a look here spares hashing them.
  /// A text met again is counted in its slot (`pending`), which is added to its count when
  /// another text takes the slot or the counts are read (settle): the count itself, in a
  /// node of the tables, is seldom in the processor's cache while a file is read.
  struct Recent {
    std::uint64_t key = 0;  // 0: none
    Count* count = nullptr;
    std::uint64_t pending = 0;
  };
  static constexpr std::size_t kRecentSlots = 256;
  /// countShortText of a text that is not the one in its slot, `recent`: the slot takes it.
  [[gnu::noinline]] void countNewShortText(Recent& recent, std::uint64_t key, std::size_t f, std::string_view text,
                                           std::uint64_t line);
  /// Adds every slot's pending count to its text's count; top() and topIsExact() do it first.
  void settle() const;
  // Changed by settle(), which leaves every count as it reads.
  mutable std::array<Recent, kRecentSlots> recent_{};

  /// Invalid one-digit texts, by digit: never more than ten a tally, so never limited.
  std::array<std::array<Count, 10>, kTallies> digits_{};
  // Node-based: a count stays where it is while others are added (Recent holds it).
  std::array<std::unordered_map<std::string, Count, TextHash, std::equal_to<>>, kTallies> texts_;
  std::array<std::uint64_t, kTallies> leftOut_{};
  std::size_t heldTexts_ = 0;
  std::size_t heldBytes_ = 0;
  bool full_ = false;
  std::string scratch_;  // a quoted text with doubled quotes
};

}  // namespace qelvo
