#include "report/id_repeats.h"

#include <algorithm>
#include <numeric>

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

}  // namespace

Result<IdRepeats> IdRepeats::find(const EpisodeTable& records, KeyOf keyOf) {
  IdRepeats repeats;
  const std::size_t n = records.size();
  if (n < 2) return repeats;
  std::string scratch;

  // The keys that more than one record holds, from the keys alone.
  std::vector<std::uint64_t> repeatedKeys;
  {
    std::vector<std::uint64_t> keys;
    keys.reserve(n);
    EpisodeTable::Walk walk = records.walk();
    for (std::size_t i = 0; i < n; ++i) {
      const std::optional<EpisodeRecord> record = walk.next();
      if (!record) return walk.failure();
      const std::string_view id = idValue(record->bytes(), scratch);
      keys.push_back(id.empty() ? 0 : keyOf(id));
    }
    if (std::optional<RunError> failure = walk.finish()) return *failure;
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 1; i < n; ++i) {
      if (keys[i] != 0 && keys[i] == keys[i - 1] && (repeatedKeys.empty() || repeatedKeys.back() != keys[i])) {
        repeatedKeys.push_back(keys[i]);
      }
    }
  }
  if (repeatedKeys.empty()) return repeats;

  // The records of those keys, with their lines and the second hash of their ids.
  struct Candidate {
    std::uint64_t key;
    std::uint64_t hash;
    std::uint64_t line;
    std::size_t record;
  };
  std::vector<Candidate> candidates;
  EpisodeTable::Walk walk = records.walk();
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<EpisodeTable::Walk::LinedRecord> lined = walk.nextWithLine();
    if (!lined) return walk.failure();
    const std::string_view id = idValue(lined->record.bytes(), scratch);
    if (id.empty()) continue;
    const std::uint64_t key = keyOf(id);
    if (std::binary_search(repeatedKeys.begin(), repeatedKeys.end(), key)) {
      candidates.push_back({key, secondHash(id), lined->line, i});
    }
  }
  if (std::optional<RunError> failure = walk.finish()) return *failure;
  repeatedKeys = {};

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
      const std::size_t group = repeats.start_.size();
      repeats.start_.push_back(repeats.lines_.size());
      for (std::size_t o = first; o < last; ++o) {
        repeats.lines_.push_back(candidates[order[o]].line);
        groupOfCandidate[order[o]] = group;
      }
    }
    first = last;
  }
  repeats.start_.push_back(repeats.lines_.size());

  for (std::size_t c = 0; c < candidates.size(); ++c) {  // in file order
    if (groupOfCandidate[c] == kAlone) continue;
    repeats.records_.push_back(candidates[c].record);
    repeats.groupOf_.push_back(groupOfCandidate[c]);
  }
  return repeats;
}

std::span<const std::uint64_t> IdRepeats::linesOfIdOf(std::size_t index) {
  while (next_ < records_.size() && records_[next_] < index) ++next_;
  if (next_ == records_.size() || records_[next_] != index) return {};
  const std::size_t group = groupOf_[next_];
  return {lines_.data() + start_[group], start_[group + 1] - start_[group]};
}

}  // namespace qelvo
