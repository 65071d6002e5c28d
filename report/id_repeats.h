#pragma once
// Every record whose id another record holds too, for the problem list: the run's summary
// keeps only the first few of them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "episode_file/episode_table.h"
#include "episode_file/id_key.h"
#include "platform/run_error.h"

namespace qelvo {

/// The records whose id (idValue) is held by more than one record, each with the lines of
/// every record of its id.
class IdRepeats {
 public:
  /// The key that first sorts ids into groups: idKey, or for tests a function under which
  /// different ids share keys. A key below kFirstHashedIdKey is one id; ids of a key from it
  /// on (a hash) are told apart by a second hash of their text.
  using KeyOf = std::uint64_t (*)(std::string_view id);

  /// Walks the records for the key of every id (8 bytes a record), then, when any key may
  /// repeat, again as far as its last record for the lines and texts of the records that
  /// hold one. Fails when the file cannot be read again or has changed.
  static Result<IdRepeats> find(const EpisodeTable& records, KeyOf keyOf = idKey);

  /// As find, from the key of each record's id that the run kept (RecordMarks::idKeys, or
  /// keys made by a KeyOf in tests). With `firstLine` not 0, record i starts on line
  /// firstLine + i. The records are read again, as far as the last one of a repeated key,
  /// only when their lines are not known so, or when a repeated key is a hash (see
  /// kFirstHashedIdKey) that different ids may share.
  static Result<IdRepeats> find(const EpisodeTable& records, std::span<const std::uint64_t> keys,
                                std::uint64_t firstLine);

  /// The lines (1-based, in file order) of the records that share the id of record `index`,
  /// its own included; empty when no other record holds its id. Asked in rising `index`
  /// order, each answer costs a step along the repeated records.
  [[nodiscard]] std::span<const std::uint64_t> linesOfIdOf(std::size_t index);

  /// The number of ids that more than one record holds.
  [[nodiscard]] std::size_t ids() const { return start_.empty() ? 0 : start_.size() - 1; }

 private:
  /// The records that hold a repeated id, in file order, with the group of their id.
  std::vector<std::size_t> records_;
  std::vector<std::size_t> groupOf_;
  /// The lines of group g's records, in file order: lines_[start_[g]] up to lines_[start_[g + 1]].
  std::vector<std::uint64_t> lines_;
  std::vector<std::size_t> start_;
  std::size_t next_ = 0;  // the first entry of records_ not passed by linesOfIdOf

  /// A record of a key that more than one record holds.
  struct Candidate {
    std::uint64_t key;
    std::uint64_t hash;  // of the id's text, for a key that ids may share
    std::uint64_t line;
    std::size_t record;
  };
  /// Makes the groups of the candidates (in file order): those of one key and one hash.
  void group(const std::vector<Candidate>& candidates);
};

}  // namespace qelvo
