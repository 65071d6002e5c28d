// Writes a deterministic, realistic episode file: the same seed and size always give the
// same bytes, on every platform.
//
//   qelvo-generate-episodes --records N [--seed S] [--plain] OUTPUT
//
// Most records are well-formed 59-field lines whose instrument matches their age group;
// a few percent carry invalid or empty codes, quoted fields (commas, doubled quotes, line
// breaks) or too few fields. --plain leaves out the quoted and short records.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/episode_generator.h"

int main(int argc, char** argv) {
  std::uint64_t records = 0;
  qelvo::bench::GeneratorOptions options;
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) {
      records = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      options.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--plain") == 0) {
      options.plain = true;
    } else if (argv[i][0] != '-' && output == nullptr) {
      output = argv[i];
    } else {
      output = nullptr;
      break;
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
  qelvo::bench::EpisodeGenerator generator(options);
  std::string buffer;
  for (std::uint64_t i = 0; i < records; ++i) {
    generator.appendRecord(buffer);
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
