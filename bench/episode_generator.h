#pragma once
// Deterministic, realistic episode records for benchmarks, the sample file and tests: the
// same seed always gives the same bytes, on every platform.
#include <cstdint>
#include <optional>
#include <string>

namespace qelvo::bench {

struct GeneratorOptions {
  std::uint64_t seed = 1;
  /// Leave out quoted fields and short records.
  bool plain = false;
  /// The chance, in thousandths, that a coded field or a rated item holds an odd value
  /// (invalid or empty); without it, 15 for setting, assessmentonly, ageGroup and phase,
  /// 30 for mhls and 20 for items.
  std::optional<unsigned> oddPerMille = std::nullopt;
};

/// Makes episode records one after another.
class EpisodeGenerator {
 public:
  explicit EpisodeGenerator(GeneratorOptions options);
  /// Appends the next record and its line break ("\n") to `out`.
  void appendRecord(std::string& out);

 private:
  std::uint64_t next();
  unsigned below(unsigned n);
  bool perMille(unsigned chance);
  const char* pick(const char* const* values, unsigned count);
  void appendItems(std::string& line, int count, bool rated, int maxValue);

  GeneratorOptions options_;
  std::uint64_t state_;
  std::uint64_t id_ = 0;
  std::string line_;
};

/// A whole file of `records` records.
std::string generateEpisodes(std::uint64_t records, GeneratorOptions options);

}  // namespace qelvo::bench
