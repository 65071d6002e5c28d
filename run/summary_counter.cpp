#include "run/summary_counter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "classification/normalise.h"
#include "episode_file/class_codes.h"
#include "episode_file/valid_codes.h"

namespace qelvo {

namespace {

#ifdef QELVO_WITHOUT_SUMMARY
// A build for measuring what the summary costs: the stages' own work only.
constexpr bool kCounting = false;
#else
constexpr bool kCounting = true;
#endif

/// Rows counted into 32-bit sums, which the processor adds many at a time (where 64-bit
/// sums take half as many), and which cannot overflow in a chunk.
constexpr std::size_t kCountChunk = std::size_t{1} << 20;

/// Counts rows whose byte in `column` equals `value`.
std::uint64_t countEqual(std::span<const std::uint8_t> column, std::uint8_t value) {
  std::uint64_t total = 0;
  for (std::size_t start = 0; start < column.size(); start += kCountChunk) {
    const std::size_t end = std::min(column.size(), start + kCountChunk);
    std::uint32_t n = 0;
    for (std::size_t r = start; r < end; ++r) n += column[r] == value ? 1u : 0u;
    total += n;
  }
  return total;
}

/// A class code's bytes (its characters, then its size) as one number.
constexpr std::uint64_t keyOf(const ClassCode& code) {
  std::uint64_t key = 0;
  const std::string_view text = code.view();
  for (std::size_t i = 0; i < text.size(); ++i) key |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  return key | std::uint64_t{text.size()} << (8 * ClassCode::kMaxSize);
}

/// A multiplier that sends the keys of the 92 class codes to 92 different slots of 256
/// (found by trying random odd numbers; checked below), so that counting a code is one
/// multiply and one increment.
constexpr std::uint64_t kCodeMultiplier = 0x931127f853f4dedbull;
constexpr unsigned kCodeSlotBits = 8;
constexpr std::size_t kCodeSlots = ClassCodeTally::kSlots;
static_assert(kCodeSlots == std::size_t{1} << kCodeSlotBits);

constexpr std::size_t slotOf(std::uint64_t key) {
  return static_cast<std::size_t>((key * kCodeMultiplier) >> (64 - kCodeSlotBits));
}

/// A key that no text of ClassCode has (its size byte is more than 5); the empty text's
/// key is 0.
constexpr std::uint64_t kNoKey = ~std::uint64_t{0};

/// The key of the class code that owns each slot; kNoKey for the free slots.
constexpr std::array<std::uint64_t, kCodeSlots> kSlotKeys = [] {
  std::array<std::uint64_t, kCodeSlots> keys{};
  keys.fill(kNoKey);
  for (const std::string_view code : kClassCodes) keys[slotOf(keyOf(ClassCode(code)))] = keyOf(ClassCode(code));
  return keys;
}();
static_assert(
    [] {
      std::size_t owned = 0;
      for (const std::uint64_t key : kSlotKeys) owned += key != kNoKey ? 1 : 0;
      return owned == kClassCodes.size();
    }(),
    "every class code has a slot of its own");

}  // namespace

void ClassCodeTally::add(std::span<const ClassCode> codes) {
  // Six bytes as four and two, in registers: one copy of six into a number goes through
  // memory and stalls the load that follows.
  static_assert(sizeof(ClassCode) == 6);
  const auto keyAt = [&codes](std::size_t r) {
    std::uint32_t low = 0;
    std::uint16_t high = 0;
    std::memcpy(&low, reinterpret_cast<const char*>(&codes[r]), sizeof low);
    std::memcpy(&high, reinterpret_cast<const char*>(&codes[r]) + sizeof low, sizeof high);
    return low | std::uint64_t{high} << 32;
  };
  std::uint64_t strangers = 0;  // codes whose slot is not theirs
  const auto tally = [&](std::size_t table, std::size_t r) {
    const std::uint64_t key = keyAt(r);
    const std::size_t slot = slotOf(key);
    ++slots_[table][slot];
    strangers += kSlotKeys[slot] != key ? 1 : 0;
  };
  const std::size_t rows = codes.size();
  std::size_t r = 0;
  for (; r + 2 <= rows; r += 2) {
    tally(0, r);
    tally(1, r + 1);
  }
  if (r < rows) tally(0, r);
  if (strangers == 0) return;
  // Texts other than class codes (none that the classification gives): these rows are
  // taken back from the slots and counted by their texts.
  for (r = 0; r < rows; ++r) {
    --slots_[r % 2][slotOf(keyAt(r))];
    ++others_.try_emplace(std::string(codes[r].view()), codes[r], 0).first->second.second;
  }
}

std::vector<std::pair<ClassCode, std::uint64_t>> ClassCodeTally::counts() const {
  std::vector<std::pair<ClassCode, std::uint64_t>> counts;
  for (const std::string_view code : kClassCodes) {
    const std::size_t slot = slotOf(keyOf(ClassCode(code)));
    std::uint64_t n = slots_[0][slot] + slots_[1][slot];
    const auto other = others_.find(code);
    if (other != others_.end()) n += other->second.second;
    if (n != 0) counts.emplace_back(ClassCode(code), n);
  }
  for (const auto& [text, count] : others_) {
    if (!isClassCode(text)) counts.push_back(count);
  }
  std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.first.view() < b.first.view(); });
  return counts;
}

std::vector<std::pair<ClassCode, std::uint64_t>> countEachCode(std::span<const ClassCode> codes) {
  ClassCodeTally tally;
  tally.add(codes);
  return tally.counts();
}

SummaryCounter::SummaryCounter(const ReadFacts& facts, std::size_t records, Column<std::uint64_t> idKeys,
                               InvalidTexts invalidTexts)
    : invalidTexts_(std::move(invalidTexts)), idKeys_(std::move(idKeys)) {
  summary_.records = records;
  summary_.emptyLinesSkipped = facts.emptyLines;
  summary_.shortRecords = facts.shortRecords;
  summary_.singleFieldRecords = facts.singleFieldRecords;
  summary_.singleFieldWithSemicolon = facts.singleFieldWithSemicolon;
  summary_.singleFieldWithTab = facts.singleFieldWithTab;
  summary_.firstRecordLine = facts.firstRecordLine;
}

void SummaryCounter::countAndNormaliseCodes(GroupingTable& table, ColumnMemory& memory) {
  if (!kCounting) return normaliseCodes(table);
  if (table.size() > 0) {
    for (const std::size_t f : {field::setting, field::ageGroup, field::phase}) {
      summary_.firstRecordKeyCodes += isValidCodeForm(f, table.fields.digit(f, 0)) ? 1 : 0;
    }
  }
  marks_ = qelvo::countAndNormaliseCodes(table, quality_, memory);
}

void SummaryCounter::countAndNormaliseItems(GroupingTable& table, ColumnMemory& memory) {
  if (!kCounting) return normaliseItems(table);
  qelvo::countAndNormaliseItems(table, quality_, marks_);
  // The next column of one byte a row takes the marks' memory, unless they are kept.
  if (!keepRecordMarks_) memory.keep(marks_);
}

void SummaryCounter::countCompleteHonosRatings(const GroupingTable& table) {
  if (!kCounting) return;
  summary_.instruments[0].complete = countEqual(table.honoscaCount, kHonoscaItems);
  summary_.instruments[1].complete = countEqual(table.honosCount, kHonosItems);
  summary_.instruments[2].complete = countEqual(table.honos65Count, kHonos65Items);
}

void SummaryCounter::countCompleteLsp16Ratings(const GroupingTable& table) {
  if (!kCounting) return;
  summary_.instruments[3].complete = countEqual(table.lsp16ComplexityStatus, 0);
}

void SummaryCounter::findRepeatedIds(ColumnMemory& memory) {
  if (kCounting) repeatedIds_.findKeys(idKeys_, memory);
}

void SummaryCounter::releaseIdKeys(ColumnMemory& memory) {
  if (keepRecordMarks_) return;
  if (idKeys_.get_allocator().memory() == &memory) {
    memory.keep(idKeys_);
  } else {
    freeColumn(idKeys_);
  }
}

void SummaryCounter::countClassCodes(const GroupingTable& table, std::size_t first,
                                     std::span<const ClassCode> codes) {
  if (!kCounting) return;
  classCodes_.add(codes);
  // groupingStatus 1 means an invalid setting, whatever the age group: the normalised age
  // group tells whether it was invalid too.
  const std::uint8_t* const status = table.groupingStatus.data();
  const std::uint8_t* const ages = table.fields.byteColumn(CodeColumns::byteColumnOf(field::ageGroup)).data();
  const unsigned ageShift = CodeColumns::shiftOf(field::ageGroup);
  for (std::size_t start = first; start < first + codes.size(); start += kCountChunk) {
    const std::size_t end = std::min(first + codes.size(), start + kCountChunk);
    std::uint32_t setting = 0;
    std::uint32_t settingAndAge = 0;
    std::uint32_t age = 0;
    for (std::size_t r = start; r < end; ++r) {
      const bool ageInvalid = (ages[r] >> ageShift & 0x0F) == 9;
      setting += status[r] == 1 ? 1u : 0u;
      settingAndAge += status[r] == 1 && ageInvalid ? 1u : 0u;
      age += status[r] == 2 ? 1u : 0u;
    }
    summary_.ungroupedSetting += setting - settingAndAge;
    summary_.ungroupedBoth += settingAndAge;
    summary_.ungroupedAgeGroup += age;
  }
}

void SummaryCounter::finishClassCodes() {
  if (kCounting) summary_.classCodes = classCodes_.counts();
}

std::optional<RunError> SummaryCounter::resolveRepeatedIds(const EpisodeTable& records) {
  if (!kCounting) return std::nullopt;
  return repeatedIds_.resolve(records, summary_);
}

std::vector<TextCount> SummaryCounter::topInvalidTexts(std::size_t tally) {
  std::vector<TextCount> top;
  for (InvalidTexts::Text& text : invalidTexts_.top(tally, kSummaryExamples)) {
    top.push_back({std::move(text.text), text.count, text.firstLine});
  }
  summary_.invalidTextsComplete = summary_.invalidTextsComplete && invalidTexts_.topIsExact(tally, kSummaryExamples);
  return top;
}

RunSummary SummaryCounter::finish() {
  for (std::size_t i = 0; i < summary_.codedFields.size(); ++i) {
    const std::size_t f = kFirstCodedField + i;
    CodedFieldSummary& coded = summary_.codedFields[i];
    coded.field = f;
    std::uint64_t valid = 0;
    for (std::size_t digit = 0; digit <= 9; ++digit) {
      if ((kValidCodeForms[f] >> digit & 1u) == 0) continue;
      const std::uint64_t n = quality_.ofValue[f][digit];
      coded.valid.emplace_back(std::string(1, static_cast<char>('0' + digit)), n);
      valid += n;
    }
    coded.missing = quality_.ofValue[f][CodeColumns::kMissing];
    coded.invalid = summary_.records - valid - coded.missing;
    coded.topInvalid = topInvalidTexts(InvalidTexts::tallyOf(f));
  }
  for (std::size_t i = 0; i < FieldQuality::kInstruments; ++i) {
    InstrumentSummary& instrument = summary_.instruments[i];
    instrument.name = kInstrumentList[i].name;
    instrument.firstField = kInstrumentList[i].firstItem;
    instrument.items = kInstrumentList[i].items;
    instrument.rated = quality_.rated[i];
    instrument.invalid = 0;
    for (std::size_t f = instrument.firstField; f < instrument.firstField + instrument.items; ++f) {
      instrument.invalid += quality_.invalidItems[f];
    }
    instrument.topInvalid = topInvalidTexts(InvalidTexts::tallyOf(instrument.firstField));
  }
  return std::move(summary_);
}

}  // namespace qelvo
