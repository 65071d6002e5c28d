#include "run/repeated_ids.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "episode_file/id_key.h"
#include "platform/column_memory.h"

namespace qelvo {

namespace {

/// Distinct keys (never 0), numbered in the order they were added, in an open-addressed
/// table at most an eighth full while it is small (most searches for a key it lacks then
/// end at once), and at most half full once it is large.
class KeyIndex {
 public:
  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

  KeyIndex() = default;
  /// Room for `keys` keys without growing.
  explicit KeyIndex(std::size_t keys) {
    while (full(keys)) {
      slots_.resize(2 * slots_.size());
      --shift_;
    }
    numbers_.resize(slots_.size());
    keys_.reserve(keys);
  }

  /// Adds `key` unless it is there; its number.
  std::size_t add(std::uint64_t key) {
    std::size_t at = slotOf(key);
    while (slots_[at] != 0 && slots_[at] != key) at = (at + 1) & (slots_.size() - 1);
    if (slots_[at] == key) return numbers_[at];
    slots_[at] = key;
    numbers_[at] = keys_.size();
    keys_.push_back(key);
    if (full(keys_.size())) grow();
    return keys_.size() - 1;
  }

  /// The number of `key`, or kAbsent.
  [[nodiscard]] std::size_t find(std::uint64_t key) const {
    // Ends: at most half of the slots are taken.
    for (std::size_t at = slotOf(key);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == key) return numbers_[at];
      if (slots_[at] == 0) return kAbsent;
    }
  }

  [[nodiscard]] std::size_t size() const { return keys_.size(); }
  [[nodiscard]] std::uint64_t key(std::size_t number) const { return keys_[number]; }

 private:
  [[nodiscard]] std::size_t slotOf(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  [[nodiscard]] bool full(std::size_t keys) const {
    return slots_.size() < (std::size_t{1} << 14) ? keys * 8 > slots_.size() : keys * 2 > slots_.size();
  }

  void grow() {
    slots_.assign(2 * slots_.size(), 0);
    numbers_.assign(slots_.size(), 0);
    --shift_;
    for (std::size_t number = 0; number < keys_.size(); ++number) {
      std::size_t at = slotOf(keys_[number]);
      while (slots_[at] != 0) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = keys_[number];
      numbers_[at] = number;
    }
  }

  std::vector<std::uint64_t> slots_ = std::vector<std::uint64_t>(64, 0);
  std::vector<std::size_t> numbers_ = std::vector<std::size_t>(64, 0);
  unsigned shift_ = 64 - 6;
  std::vector<std::uint64_t> keys_;  // by number
};

/// Every key that may be held by a record before the one that holds it, once each in
/// order, from a filter of the keys seen so far: two bits of one 64-bit word a key, 16 to 32
/// bits a record, in memory from `scratch`. The later records of a repeated key always find
/// their bits set; a key that is not repeated does by chance, about once in 300 records.
std::vector<std::uint64_t> lateKeys(std::span<const std::uint64_t> keys, std::pmr::memory_resource& scratch) {
  const std::size_t words = std::bit_floor(std::max<std::size_t>(keys.size() / 2, 8));
  const unsigned shift = 64 - static_cast<unsigned>(std::countr_zero(words));
  std::vector<std::uint64_t> late;
  {
    Column<std::uint64_t> seen(words, 0, ColumnAllocator<std::uint64_t>(scratch));
    for (const std::uint64_t key : keys) {
      if (key == 0) continue;  // an empty id
      // One multiplication spreads a whole key's bits enough: its top bits pick the word,
      // bits from 20 on the two bits in it.
      const std::uint64_t h = (key ^ key >> 29) * 0x9E3779B97F4A7C15ull;
      const std::uint64_t bits = std::uint64_t{1} << (h >> 20 & 63) | std::uint64_t{1} << (h >> 26 & 63);
      std::uint64_t& word = seen[static_cast<std::size_t>(h >> shift)];
      if ((word & bits) == bits) late.push_back(key);
      word |= bits;
    }
  }
  std::sort(late.begin(), late.end());
  late.erase(std::unique(late.begin(), late.end()), late.end());
  return late;
}

/// How many records hold a candidate key, and the first two of them.
struct Tally {
  std::uint64_t count = 0;
  std::size_t first = 0;
  std::size_t second = 0;

  void add(std::size_t row) {
    if (count == 0) first = row;
    if (count == 1) second = row;
    ++count;
  }
};

/// Tallies a record that breaks the rise (see findBreaksOfRise); false once the keys that
/// break it are more than `limit`. Out of the scan's way, which then keeps its few values in
/// registers.
[[gnu::noinline, gnu::cold]] bool noteBreak(std::uint64_t key, std::size_t row, KeyIndex& candidates,
                                            std::vector<Tally>& tallies, std::size_t limit) {
  const std::size_t number = candidates.add(key);
  if (number == tallies.size()) tallies.emplace_back();
  tallies[number].add(row);
  return candidates.size() <= limit;
}

/// Most extracts list their episodes by id. A record whose key is whole and greater than
/// every whole key before it (it raises the rise) cannot repeat an earlier id, so every
/// later record of a repeated key breaks the rise, and its first record either breaks it
/// too or is the one that raised it to that key. Makes `candidates` the keys that break the
/// rise, each tallied in `tallies` over all its records. Gives up, with false, once those
/// keys are too many for that.
bool findBreaksOfRise(std::span<const std::uint64_t> keys, KeyIndex& candidates, std::vector<Tally>& tallies) {
  constexpr std::size_t kMostBreakingKeys = 1024;
  constexpr std::size_t kBlock = 64;
  // The rise at the end of each block of records.
  std::vector<std::uint64_t> risen((keys.size() + kBlock - 1) / kBlock);
  std::uint64_t highest = 0;  // of the whole keys so far
  for (std::size_t block = 0; block < risen.size(); ++block) {
    const std::size_t end = std::min(keys.size(), (block + 1) * kBlock);
    for (std::size_t r = block * kBlock; r < end; ++r) {
      const std::uint64_t key = keys[r];
      const bool raises = key > highest && key < kFirstHashedIdKey;
      highest = raises ? key : highest;
      // 0: an empty id
      if (!raises && key != 0 && !noteBreak(key, r, candidates, tallies, kMostBreakingKeys)) return false;
    }
    risen[block] = highest;
  }

  // The record that raised the rise to a whole key that breaks it later lies in the first
  // block at whose end the rise has reached that key, before every record that breaks it.
  for (std::size_t number = 0; number < candidates.size(); ++number) {
    const std::uint64_t key = candidates.key(number);
    if (key >= kFirstHashedIdKey) continue;
    const auto reached = std::lower_bound(risen.begin(), risen.end(), key);
    if (reached == risen.end()) continue;
    const auto block = static_cast<std::size_t>(reached - risen.begin());
    std::uint64_t level = block == 0 ? 0 : risen[block - 1];
    const std::size_t end = std::min(keys.size(), (block + 1) * kBlock);
    for (std::size_t r = block * kBlock; r < end && level < key; ++r) {
      if (keys[r] <= level || keys[r] >= kFirstHashedIdKey) continue;  // breaks the rise, or an empty id
      level = keys[r];
      if (level != key) continue;
      Tally& tally = tallies[number];
      tally.second = tally.first;
      tally.first = r;
      ++tally.count;
    }
  }
  return true;
}

}  // namespace

void RepeatedIdSearch::findKeys(std::span<const std::uint64_t> keys, std::pmr::memory_resource& scratch) {
  groups_.clear();
  unlisted_ = 0;
  for (std::vector<std::size_t>& rows : firstRows_) rows.clear();
  KeyIndex candidates;
  std::vector<Tally> tallies;  // by candidate's number
  if (!findBreaksOfRise(keys, candidates, tallies)) {
    // The ids are in no order: a filter finds the keys that may have been seen before, and
    // a second pass tallies their records. When many whole keys may repeat, a sorted copy
    // counts those instead (countWholeRepeats), and the second pass is for hashed keys only.
    const std::vector<std::uint64_t> late = lateKeys(keys, scratch);
    const auto firstHashed = std::lower_bound(late.begin(), late.end(), kFirstHashedIdKey);
    const bool manyWhole =
        static_cast<std::size_t>(firstHashed - late.begin()) > std::max<std::size_t>(keys.size() / 16, 1024);
    candidates = KeyIndex(static_cast<std::size_t>(late.end() - (manyWhole ? firstHashed : late.begin())));
    for (auto key = manyWhole ? firstHashed : late.begin(); key != late.end(); ++key) candidates.add(*key);
    tallies.assign(candidates.size(), Tally{});
    if (manyWhole) countWholeRepeats(keys, scratch);
    // Most records' keys are told to be none of the candidates by their hint alone.
    KeyHints hints(candidates.size());
    for (std::size_t number = 0; number < candidates.size(); ++number) hints.add(candidates.key(number));
    for (std::size_t r = 0; r < keys.size() && candidates.size() > 0; ++r) {
      if (!hints.mayHold(keys[r]) || keys[r] == 0) continue;
      const std::size_t number = candidates.find(keys[r]);
      if (number != KeyIndex::kAbsent) tallies[number].add(r);
    }
  }
  const auto repeats = std::count_if(tallies.begin(), tallies.end(), [](const Tally& t) { return t.count > 1; });
  groups_.reserve(groups_.size() + static_cast<std::size_t>(repeats));
  for (std::size_t number = 0; number < candidates.size(); ++number) {
    const Tally& tally = tallies[number];
    if (tally.count > 1) groups_.push_back({candidates.key(number), tally.count, tally.first, tally.second});
  }
  if (groups_.empty()) return;
  // The first keys in the order of their first records.
  const std::size_t shown = std::min(groups_.size(), kSummaryExamples);
  std::partial_sort(groups_.begin(), groups_.begin() + static_cast<std::ptrdiff_t>(shown), groups_.end(),
                    [](const Group& a, const Group& b) { return a.first < b.first; });
  findFirstRows(keys);
}

void RepeatedIdSearch::countWholeRepeats(std::span<const std::uint64_t> keys, std::pmr::memory_resource& scratch) {
  // Many whole ids may repeat: a sorted copy of the whole keys counts those that do, and
  // tells, key by key from the first record on, which repeat, until the first few are known;
  // they join groups_, the others are counted in unlisted_. Memory: the copy, instead of a
  // table and a tally for each of them.
  Column<std::uint64_t> sorted(ColumnAllocator<std::uint64_t>{scratch});
  sorted.reserve(keys.size());
  for (const std::uint64_t key : keys) {
    if (key != 0 && key < kFirstHashedIdKey) sorted.push_back(key);
  }
  std::sort(sorted.begin(), sorted.end());
  std::uint64_t repeated = 0;
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t j = i + 1;
    while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
    repeated += j - i > 1 ? 1 : 0;
    i = j;
  }
  std::size_t listed = 0;
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(repeated, kSummaryExamples));
  for (std::size_t r = 0; r < keys.size() && listed < wanted; ++r) {
    const std::uint64_t key = keys[r];
    if (key == 0 || key >= kFirstHashedIdKey ||
        std::any_of(groups_.end() - static_cast<std::ptrdiff_t>(listed), groups_.end(),
                    [key](const Group& g) { return g.key == key; })) {
      continue;
    }
    const auto [from, to] = std::equal_range(sorted.begin(), sorted.end(), key);
    const auto count = static_cast<std::uint64_t>(to - from);
    if (count < 2) continue;
    groups_.push_back({key, count, r, r});  // a whole key's second record is never read
    ++listed;
  }
  unlisted_ = repeated - listed;
}

void RepeatedIdSearch::findFirstRows(std::span<const std::uint64_t> keys) {
  // The first records of the first keys, up to kSummaryExamples each, from the first of them on.
  if (groups_.empty()) return;
  const std::size_t shown = std::min(groups_.size(), kSummaryExamples);
  std::uint64_t missing = 0;
  for (std::size_t g = 0; g < shown; ++g) missing += std::min<std::uint64_t>(groups_[g].count, kSummaryExamples);
  for (std::size_t r = groups_[0].first; r < keys.size() && missing > 0; ++r) {
    for (std::size_t g = 0; g < shown; ++g) {
      if (keys[r] != groups_[g].key) continue;
      if (firstRows_[g].size() < std::min<std::uint64_t>(groups_[g].count, kSummaryExamples)) {
        firstRows_[g].push_back(r);
        --missing;
      }
      break;
    }
  }
}

std::optional<RunError> RepeatedIdSearch::readTexts(const EpisodeTable& records, const std::vector<Visit>* visits,
                                                    std::vector<Found>& found) const {
  found.clear();
  std::vector<std::size_t> firstFound(groups_.size(), kNone);
  const auto take = [&](std::size_t group, std::size_t row, std::string_view text, std::uint64_t line) {
    // The group's texts are chained through `found`, which may move as it grows: follow
    // the chain by index, and link a new text in before adding it.
    std::size_t* link = &firstFound[group];
    std::size_t at = *link;
    while (at != kNone && found[at].id.id != text) {
      link = &found[at].next;
      at = *link;
    }
    if (at == kNone) {
      at = found.size();
      *link = at;
      found.push_back({group, row, kNone, RepeatedId{std::string(text), 0, {}}});
    }
    RepeatedId& id = found[at].id;
    ++id.count;
    if (id.lines.size() < kSummaryExamples) id.lines.push_back(line);
  };

  EpisodeTable::Walk walk = records.walk();
  std::string scratch;  // the value of a quoted id with doubled quotes
  if (visits == nullptr) {
    KeyIndex groupOf(groups_.size());  // numbers the keys in the order of groups_
    for (const Group& group : groups_) groupOf.add(group.key);
    for (std::size_t row = 0; row < records.size(); ++row) {
      const std::optional<EpisodeTable::Walk::LinedRecord> lined = walk.nextWithLine();
      if (!lined) return walk.failure();
      const std::string_view text = idValue(lined->record.bytes(), scratch);
      const std::uint64_t key = keyOf_(text);
      if (key == 0) continue;
      const std::size_t group = groupOf.find(key);
      if (group != KeyIndex::kAbsent) take(group, row, text, lined->line);
    }
    return std::nullopt;
  }
  std::size_t row = 0;  // of the record that the walk gives next
  for (const Visit& visit : *visits) {
    for (; row < visit.row; ++row) {
      if (!walk.nextWithLine()) return walk.failure();
    }
    const std::optional<EpisodeTable::Walk::LinedRecord> lined = walk.nextWithLine();
    if (!lined) return walk.failure();
    ++row;
    take(visit.group, visit.row, idValue(lined->record.bytes(), scratch), lined->line);
  }
  return std::nullopt;
}

std::optional<RunError> RepeatedIdSearch::resolve(const EpisodeTable& records, RunSummary& summary) const {
  summary.repeatedIdCount = 0;
  summary.repeatedIds.clear();
  if (groups_.empty()) return std::nullopt;

  // The first records of the first keys, for their texts and lines, and the first two of
  // every other hashed key, whose texts must agree.
  std::vector<Visit> visits;
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const Group& group = groups_[g];
    if (g < kSummaryExamples) {
      for (const std::size_t row : firstRows_[g]) visits.push_back({row, g});
    } else if (group.key >= kFirstHashedIdKey) {
      visits.push_back({group.first, g});
      visits.push_back({group.second, g});
    }
  }
  std::sort(visits.begin(), visits.end(), [](const Visit& a, const Visit& b) { return a.row < b.row; });
  std::vector<Found> found;
  if (std::optional<RunError> failure = readTexts(records, &visits, found)) return failure;

  // Each key is one id, unless the texts of a hashed key differ: then ids share a key, and
  // every record is read to tell all ids apart.
  if (std::none_of(found.begin(), found.end(), [](const Found& f) { return f.next != kNone; })) {
    summary.repeatedIdCount = groups_.size() + unlisted_;
    for (std::size_t g = 0; g < groups_.size() && g < kSummaryExamples; ++g) {
      const auto f = std::find_if(found.begin(), found.end(), [g](const Found& x) { return x.group == g; });
      if (f == found.end()) continue;  // every first key's records were read: not reached
      summary.repeatedIds.push_back(f->id);
      summary.repeatedIds.back().count = groups_[g].count;
    }
    return std::nullopt;
  }
  if (std::optional<RunError> failure = readTexts(records, nullptr, found)) return failure;
  std::vector<const Found*> repeated;
  for (const Found& f : found) {
    if (f.id.count > 1) repeated.push_back(&f);
  }
  std::sort(repeated.begin(), repeated.end(), [](const Found* a, const Found* b) { return a->firstRow < b->firstRow; });
  summary.repeatedIdCount = repeated.size() + unlisted_;
  for (std::size_t i = 0; i < repeated.size() && i < kSummaryExamples; ++i) {
    summary.repeatedIds.push_back(repeated[i]->id);
  }
  return std::nullopt;
}

}  // namespace qelvo
