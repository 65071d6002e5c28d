#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "episode_file/episode_table.h"
#include "episode_file/id_key.h"
#include "platform/run_error.h"
#include "run/run_summary.h"

namespace qelvo {

/// Finds the ids that more than one record holds, in two steps: first which keys (see
/// idKey) more than one record holds, from the keys alone; then, reading the first records
/// that hold them again, the ids' texts and lines.
///
/// An id of up to 7 bytes is its key, so equal keys are equal ids. A longer id's key is a
/// hash, which two ids may share: such a key counts as a repeated id only when the first two
/// of its records hold the same text, and when the records read of any key disagree, every
/// record is read and the ids are told apart by their texts. Records of a hashed key after
/// those read are counted by the key.
class RepeatedIdSearch {
 public:
  /// The key of an id: idKey, or for tests a function under which ids share keys.
  using KeyOf = std::uint64_t (*)(std::string_view id);
  explicit RepeatedIdSearch(KeyOf keyOf = idKey) : keyOf_(keyOf) {}

  /// Finds the keys that more than one record holds; `keys` holds the key of each record's
  /// id, in file order. A filter over the keys, needed only when the ids do not
  /// mostly rise, takes its memory from `scratch`.
  void findKeys(std::span<const std::uint64_t> keys, std::pmr::memory_resource& scratch);

  /// Reads the records of the keys found again, from the first record on, as far as the
  /// last one needed, and fills the summary's repeated ids and their count.
  std::optional<RunError> resolve(const EpisodeTable& records, RunSummary& summary) const;

  /// How many keys findKeys found.
  [[nodiscard]] std::uint64_t keysFound() const { return groups_.size() + unlisted_; }

 private:
  /// A key that more than one record holds, and its first two records.
  struct Group {
    std::uint64_t key;
    std::uint64_t count;
    std::size_t first;
    std::size_t second;
  };
  /// The ids read of one group: the records that hold one text.
  struct Found {
    std::size_t group;
    std::size_t firstRow;
    std::size_t next;  // the next text of the same group, or kNone
    RepeatedId id;     // the text, the records read that hold it, their first lines
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  /// Reads every record, or those that `visits` name (in file order, each with its group),
  /// and gathers their texts by group into `found`.
  struct Visit {
    std::size_t row;
    std::size_t group;
  };
  std::optional<RunError> readTexts(const EpisodeTable& records, const std::vector<Visit>* visits,
                                    std::vector<Found>& found) const;
  /// Counts the whole keys that more than one record holds, by sorting, when many may.
  void countWholeRepeats(std::span<const std::uint64_t> keys, std::pmr::memory_resource& scratch);
  /// The first records of the first keys (firstRows_), which lead groups_.
  void findFirstRows(std::span<const std::uint64_t> keys);

  /// The first keys (up to kSummaryExamples) in the order of their first records, then the
  /// others in no order; in a file of many repeated whole ids, the first keys only.
  std::vector<Group> groups_;
  /// The whole keys that more than one record holds beyond those in groups_.
  std::uint64_t unlisted_ = 0;
  /// The first records of each of the first keys, up to kSummaryExamples.
  std::array<std::vector<std::size_t>, kSummaryExamples> firstRows_;
  KeyOf keyOf_;
};

}  // namespace qelvo
