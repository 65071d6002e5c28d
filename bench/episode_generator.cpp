/*
 * Produces made-up CSV records from one 64-bit random state, so a record's bytes depend on the
 * seed, the options and the records made before it. The helpers for chances and choices draw from
 * that state, and appendRecord builds a line from them in a fixed order. Adding, removing or
 * reordering a draw therefore changes the output from that point on.
 */
#include "bench/episode_generator.h"

namespace qelvo::bench {

EpisodeGenerator::EpisodeGenerator(GeneratorOptions options) : options_(options), state_(options.seed) {}

// splitmix64: tiny, fast and identical everywhere (the std distributions are not).
std::uint64_t EpisodeGenerator::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Gives 0 to n - 1; n must not be 0.
unsigned EpisodeGenerator::below(unsigned n) { return static_cast<unsigned>(next() % n); }

// The draw is 0 to 999, so a chance of 15 holds for 0 to 14, a chance of 0 never holds and 1000
// always does.
bool EpisodeGenerator::perMille(unsigned chance) { return below(1000) < chance; }

const char* EpisodeGenerator::pick(const char* const* values, unsigned count) { return values[below(count)]; }

// The comma comes before the value, so an unrated item still counts as an empty field. maxValue
// must stay at 9 or below, as one character is written.
void EpisodeGenerator::appendItems(std::string& line, int count, bool rated, int maxValue) {
  for (int i = 0; i < count; ++i) {
    line += ',';
    if (!rated) continue;  // items of another instrument are left empty
    if (perMille(options_.oddPerMille.value_or(20))) {
      static const char* const kInvalid[] = {"", "9", "7", "x", "1.0", " 2"};
      line += pick(kInvalid, 6);
    } else {
      line += static_cast<char>('0' + below(static_cast<unsigned>(maxValue) + 1));
    }
  }
}

void EpisodeGenerator::appendRecord(std::string& out) {
  // Repeated entries act as weights: "3" comes up three times in five.
  static const char* const kSetting[] = {"1", "1", "3", "3", "3"};
  static const char* const kFlag[] = {"2", "2", "2", "2", "2", "2", "2", "2", "2", "1"};
  static const char* const kAge[] = {"1", "2", "2", "2", "3"};
  static const char* const kPhase[] = {"1", "2", "3", "4"};
  static const char* const kMhls[] = {"1", "2"};
  static const char* const kOdd[] = {"", "9", "0", "4", "5", "7", "01", "NA"};

  std::string& line = line_;
  line.clear();
  line += std::to_string(100000 + id_++);
  const unsigned odd = options_.oddPerMille.value_or(15);
  // Separate statements fix the order of the draws; as arguments of one call, their order could
  // differ between compilers.
  const char* setting = perMille(odd) ? pick(kOdd, 8) : pick(kSetting, 5);
  const char* flag = perMille(odd) ? pick(kOdd, 8) : pick(kFlag, 10);
  const char* age = perMille(odd) ? pick(kOdd, 8) : pick(kAge, 5);
  const char* phase = perMille(odd) ? pick(kOdd, 8) : pick(kPhase, 4);
  const char* mhls = perMille(options_.oddPerMille.value_or(30)) ? pick(kOdd, 8) : pick(kMhls, 2);
  for (const char* code : {setting, flag, age, phase, mhls}) {
    line += ',';
    line += code;
  }
  // Only a one-character age selects an instrument. An empty age, "01" or "NA" becomes '0', which
  // leaves the first three item blocks empty.
  const char group = age[0] != '\0' && age[1] == '\0' ? age[0] : '0';
  appendItems(line, 13, group == '1', 4);
  appendItems(line, 12, group == '2', 4);
  appendItems(line, 12, group == '3', 4);
  appendItems(line, 16, perMille(700), 3);

  if (!options_.plain) {
    if (perMille(10)) {
      // Keep the first six fields only: a short record.
      std::size_t commas = 0;
      for (std::size_t i = 0; i < line.size(); ++i) {
        // Cutting at the sixth comma drops that comma too, so exactly six fields remain.
        if (line[i] == ',' && ++commas == 6) {
          line.resize(i);
          break;
        }
      }
    } else if (perMille(20)) {
      // Replace the episode number by a quoted one holding a comma, a doubled quote or a line break.
      static const char* const kQuoted[] = {"\"a,b\"", "\"say \"\"hi\"\"\"", "\"two\nlines\"", "\"1\""};
      line.replace(0, line.find(','), pick(kQuoted, 4));
    }
  }
  out += line;
  out += '\n';
}

std::string generateEpisodes(std::uint64_t records, GeneratorOptions options) {
  EpisodeGenerator generator(options);
  std::string out;
  // An ordinary record for age group 1 with its last block rated takes about 99 bytes, so 130
  // normally avoids regrowth.
  out.reserve(records * 130);
  for (std::uint64_t i = 0; i < records; ++i) generator.appendRecord(out);
  return out;
}

}  // namespace qelvo::bench
