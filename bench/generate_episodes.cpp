// Writes a deterministic, realistic episode file: the same seed and size always give the
// same bytes, on every platform.
//
//   qelvo-generate-episodes --records N [--seed S] [--plain] OUTPUT
//
// Most records are well-formed 59-field lines whose instrument matches their age group;
// a few percent carry invalid or empty codes, quoted fields (commas, doubled quotes, line
// breaks) or too few fields. --plain leaves out the quoted and short records.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

/// splitmix64: tiny, fast and identical everywhere (std distributions are not).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  /// 0 to n-1.
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
  /// True with the given chance in a thousand.
  bool perMille(unsigned chance) { return below(1000) < chance; }

 private:
  std::uint64_t state_;
};

const char* pick(Random& random, const char* const* values, unsigned count) { return values[random.below(count)]; }

void appendItems(std::string& line, Random& random, int count, bool rated, int maxValue) {
  for (int i = 0; i < count; ++i) {
    line += ',';
    if (!rated) continue;  // items of another instrument are left empty
    if (random.perMille(20)) {
      static const char* const kInvalid[] = {"", "9", "7", "x", "1.0", " 2"};
      line += pick(random, kInvalid, 6);
    } else {
      line += static_cast<char>('0' + random.below(static_cast<unsigned>(maxValue) + 1));
    }
  }
}

void appendRecord(std::string& line, Random& random, std::uint64_t id, bool plain) {
  static const char* const kSetting[] = {"1", "1", "3", "3", "3"};
  static const char* const kFlag[] = {"2", "2", "2", "2", "2", "2", "2", "2", "2", "1"};
  static const char* const kAge[] = {"1", "2", "2", "2", "3"};
  static const char* const kPhase[] = {"1", "2", "3", "4"};
  static const char* const kMhls[] = {"1", "2"};
  static const char* const kOdd[] = {"", "9", "0", "4", "5", "7", "01", "NA"};

  line += std::to_string(100000 + id);
  const char* setting = random.perMille(15) ? pick(random, kOdd, 8) : pick(random, kSetting, 5);
  const char* flag = random.perMille(15) ? pick(random, kOdd, 8) : pick(random, kFlag, 10);
  const char* age = random.perMille(15) ? pick(random, kOdd, 8) : pick(random, kAge, 5);
  const char* phase = random.perMille(15) ? pick(random, kOdd, 8) : pick(random, kPhase, 4);
  const char* mhls = random.perMille(30) ? pick(random, kOdd, 8) : pick(random, kMhls, 2);
  for (const char* code : {setting, flag, age, phase, mhls}) {
    line += ',';
    line += code;
  }
  const char group = age[0] != '\0' && age[1] == '\0' ? age[0] : '0';
  appendItems(line, random, 13, group == '1', 4);
  appendItems(line, random, 12, group == '2', 4);
  appendItems(line, random, 12, group == '3', 4);
  appendItems(line, random, 16, random.perMille(700), 3);

  if (plain) return;
  if (random.perMille(10)) {
    // Keep the first six fields only: a short record.
    std::size_t commas = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == ',' && ++commas == 6) {
        line.resize(i);
        break;
      }
    }
  } else if (random.perMille(20)) {
    // Replace the episode number by a quoted one holding a comma, a doubled quote or a line break.
    static const char* const kQuoted[] = {"\"a,b\"", "\"say \"\"hi\"\"\"", "\"two\nlines\"", "\"1\""};
    const std::size_t comma = line.find(',');
    line.replace(0, comma, pick(random, kQuoted, 4));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t records = 0;
  std::uint64_t seed = 1;
  bool plain = false;
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) {
      records = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--plain") == 0) {
      plain = true;
    } else if (argv[i][0] != '-' && output == nullptr) {
      output = argv[i];
    } else {
      std::fprintf(stderr, "usage: qelvo-generate-episodes --records N [--seed S] [--plain] OUTPUT\n");
      return 2;
    }
  }
  if (output == nullptr) {
    std::fprintf(stderr, "usage: qelvo-generate-episodes --records N [--seed S] [--plain] OUTPUT\n");
    return 2;
  }
  std::FILE* file = std::fopen(output, "wb");
  if (file == nullptr) {
    std::perror(output);
    return 1;
  }
  Random random(seed);
  std::string buffer;
  std::string line;
  for (std::uint64_t id = 0; id < records; ++id) {
    line.clear();
    appendRecord(line, random, id, plain);
    buffer += line;
    buffer += '\n';
    if (buffer.size() > (1u << 20)) {
      std::fwrite(buffer.data(), 1, buffer.size(), file);
      buffer.clear();
    }
  }
  std::fwrite(buffer.data(), 1, buffer.size(), file);
  if (std::fclose(file) != 0) {
    std::perror(output);
    return 1;
  }
  return 0;
}
