#include "report/id_repeats.h"

#include <algorithm>
#include <bit>
#include <numeric>

#include "platform/column_memory.h"

namespace qelvo {

namespace {

/// A hash of an id's text independent of idKey's, so that two ids of one key are told apart
/// unless both 64-bit hashes agree (for ids of up to 7 bytes the key alone is exact).
std::uint64_t secondHash(std::string_view id) {
  std::uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a
  for (const char c : id) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  hash ^= hash >> 31;
  hash *= 0x7FB5D329728EA185ull;
  return hash ^ (hash >> 27);
}

/// The keys (never 0, the key of no id) that more than one of `keys` holds, in rising order.
std::vector<std::uint64_t> keysHeldTwice(std::span<const std::uint64_t> keys) {
  Column<std::uint64_t> sorted;  // a large block, which the system fills with fewer faults
  sorted.reserve(keys.size());
  for (const std::uint64_t key : keys) {
    if (key != 0) sorted.push_back(key);
  }
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::uint64_t> repeated;
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i] == sorted[i - 1] && (repeated.empty() || repeated.back() != sorted[i])) repeated.push_back(sorted[i]);
  }
  return repeated;
}

/// The keys that may be repeated, in rising order, with every key that more than one of
/// `keys` holds among them. Most extracts list their episodes by id: a whole key (see
/// kFirstHashedIdKey) greater than every whole key before it cannot repeat an earlier one, so
/// every later record of a repeated key is one of the few that break the rise. When they are
/// not few, the keys held more than once.
std::vector<std::uint64_t> keysThatMayRepeat(std::span<const std::uint64_t> keys) {
  const std::size_t most = keys.size() / 16 + 64;
  std::vector<std::uint64_t> breaking;
  std::uint64_t highest = 0;
  for (const std::uint64_t key : keys) {
    if (key == 0) continue;  // an empty id
    if (key > highest && key < kFirstHashedIdKey) {
      highest = key;
    } else {
      breaking.push_back(key);
      if (breaking.size() > most) return keysHeldTwice(keys);
    }
  }
  std::sort(breaking.begin(), breaking.end());
  breaking.erase(std::unique(breaking.begin(), breaking.end()), breaking.end());
  return breaking;
}

}  // namespace

Result<IdRepeats> IdRepeats::find(const EpisodeTable& records, KeyOf keyOf) {
  if (records.size() < 2) return IdRepeats();
  std::vector<std::uint64_t> keys;
  keys.reserve(records.size());
  std::string scratch;
  EpisodeTable::Walk walk = records.walk();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::optional<EpisodeRecord> record = walk.next();
    if (!record) return walk.failure();
    const std::string_view id = idValue(record->bytes(), scratch);
    keys.push_back(id.empty() ? 0 : keyOf(id));
  }
  if (std::optional<RunError> failure = walk.finish()) return *failure;
  return find(records, keys, 0);
}

void IdRepeats::group(const std::vector<Candidate>& candidates) {
  // Groups of one key and one hash, each in file order; a key whose records hold different
  // ids splits into several, and an id left alone in its key is no repeat.
  std::vector<std::size_t> order(candidates.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const Candidate& x = candidates[a];
    const Candidate& y = candidates[b];
    return x.key != y.key ? x.key < y.key : x.hash < y.hash;
  });
  constexpr std::size_t kAlone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> groupOfCandidate(candidates.size(), kAlone);
  const auto sameId = [&](std::size_t a, std::size_t b) {
    return candidates[a].key == candidates[b].key && candidates[a].hash == candidates[b].hash;
  };
  for (std::size_t first = 0; first < order.size();) {
    std::size_t last = first + 1;
    while (last < order.size() && sameId(order[last], order[first])) ++last;
    if (last - first >= 2) {
      const std::size_t group = start_.size();
      start_.push_back(lines_.size());
      for (std::size_t o = first; o < last; ++o) {
        lines_.push_back(candidates[order[o]].line);
        groupOfCandidate[order[o]] = group;
      }
    }
    first = last;
  }
  start_.push_back(lines_.size());

  for (std::size_t c = 0; c < candidates.size(); ++c) {  // in file order
    if (groupOfCandidate[c] == kAlone) continue;
    records_.push_back(candidates[c].record);
    groupOf_.push_back(groupOfCandidate[c]);
  }
}

Result<IdRepeats> IdRepeats::find(const EpisodeTable& records, std::span<const std::uint64_t> keys,
                                  std::uint64_t firstLine) {
  IdRepeats repeats;
  const std::size_t n = std::min(records.size(), keys.size());
  if (n < 2) return repeats;
  // Records of these keys that hold an id alone are left out by group().
  const std::vector<std::uint64_t> mayRepeat = keysThatMayRepeat(keys);
  if (mayRepeat.empty()) return repeats;

  // Most records hold no repeated key: their hints tell most of them so, before the sorted
  // keys are searched.
  KeyHints hints(mayRepeat.size());
  for (const std::uint64_t key : mayRepeat) hints.add(key);
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t key = keys[i];
    if (!hints.mayHold(key)) continue;
    if (std::binary_search(mayRepeat.begin(), mayRepeat.end(), key)) {
      candidates.push_back({key, 0, firstLine + i, i});
    }
  }

  // Hashed keys are told apart by a second hash of their texts, and lines found by a walk.
  const bool hashed = mayRepeat.back() >= kFirstHashedIdKey;
  if (hashed || firstLine == 0) {
    std::string scratch;
    EpisodeTable::Walk walk = records.walk();
    std::size_t i = 0;
    for (Candidate& candidate : candidates) {
      for (; i < candidate.record; ++i) {
        if (!walk.nextWithLine()) return walk.failure();
      }
      const std::optional<EpisodeTable::Walk::LinedRecord> lined = walk.nextWithLine();
      if (!lined) return walk.failure();
      ++i;
      candidate.line = lined->line;
      if (candidate.key >= kFirstHashedIdKey) candidate.hash = secondHash(idValue(lined->record.bytes(), scratch));
    }
  }
  repeats.group(candidates);
  return repeats;
}

std::span<const std::uint64_t> IdRepeats::linesOfIdOf(std::size_t index) {
  while (next_ < records_.size() && records_[next_] < index) ++next_;
  if (next_ == records_.size() || records_[next_] != index) return {};
  const std::size_t group = groupOf_[next_];
  return {lines_.data() + start_[group], start_[group + 1] - start_[group]};
}

}  // namespace qelvo
