// Writes a deterministic, realistic episode file: the same seed and size always give the
// same bytes, on every platform.
//
//   qelvo-generate-episodes --records N [--seed S] [--plain] [--odd-share P] OUTPUT
//
// Most records are well-formed 59-field lines whose instrument matches their age group;
// a few percent carry invalid or empty codes, quoted fields (commas, doubled quotes, line
// breaks) or too few fields. --plain leaves out the quoted and short records; --odd-share
// sets the share of odd codes.
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "bench/episode_generator.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "qelvo-generate-episodes";
constexpr const char* kUsage =
    "usage: qelvo-generate-episodes --records N [--seed S] [--plain] [--odd-share P] OUTPUT\n";
constexpr std::uint64_t kMaxRecords = 10'000'000'000;

constexpr const char* kHelp =
    "Writes N made-up episode records (CSV, 59 fields a record, no header line) to OUTPUT.\n"
    "The same N, S, --plain and --odd-share give the same bytes on every platform.\n"
    "\n"
    "  --records N  how many records: a whole number from 1 to 10000000000 (required)\n"
    "  --seed S     where the random sequence starts: a whole number from 0 to\n"
    "               18446744073709551615 (default 1)\n"
    "  --plain      only unquoted records of 59 fields: leave out the few records whose\n"
    "               episode number is quoted (holding a comma, a doubled double quote or a\n"
    "               line break) and those cut short after six fields. Invalid and empty\n"
    "               codes stay in either way.\n"
    "  --odd-share P\n"
    "               the share, in percent (a whole number from 0 to 100), of coded fields\n"
    "               and rated items that hold an odd value: an invalid code (9, 7, 01,\n"
    "               NA, x, 1.0, ...) or an empty field. Without it: 1.5 % of setting,\n"
    "               assessmentonly, ageGroup and phase, 3 % of mhls, 2 % of items.\n"
    "  -h, --help   show this help and exit\n"
    "\n"
    "An existing OUTPUT is replaced only when the whole file has been written; a failed\n"
    "write leaves no part of a file behind.\n"
    "Exit status: 0 written, 1 the file could not be written, 2 usage error.\n";

int usageError(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\n%sRun %s --help for what each option means.\n", kProgram, problem.c_str(), kUsage,
               kProgram);
  return 2;
}

/// The whole number `text` spells, when it is one from `least` to `most`: digits only, no
/// sign, no spaces (strtoull would read "-5" as a huge count and "abc" as 0).
std::optional<std::uint64_t> wholeNumber(std::string_view text, std::uint64_t least, std::uint64_t most) {
  std::uint64_t value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < least || value > most) return std::nullopt;
  return value;
}

int writeFailure(const char* file, const char* what, const std::string& reason, const char* advice) {
  std::fprintf(stderr, "%s: %s: %s (%s); %s\n", kProgram, file, what, reason.c_str(), advice);
  return 1;
}

/// Appends the records to `file`; false, with errno from the write that failed, at the
/// first write the system refuses.
bool writeRecords(std::FILE* file, std::uint64_t records, const qelvo::bench::GeneratorOptions& options) {
  qelvo::bench::EpisodeGenerator generator(options);
  std::string buffer;
  for (std::uint64_t i = 0; i < records; ++i) {
    generator.appendRecord(buffer);
    if (buffer.size() > (1u << 20)) {
      if (std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size()) return false;
      buffer.clear();
    }
  }
  return std::fwrite(buffer.data(), 1, buffer.size(), file) == buffer.size() && std::fflush(file) == 0;
}

/// A fresh file beside `target` to write into, opened exclusively so that no other file is
/// ever truncated; nullptr with errno set when none can be created.
std::FILE* createTemporaryBeside(const std::string& target, std::string& temporary) {
  std::random_device random;
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary = target + "." + std::to_string(random()) + ".partial";
    if (std::FILE* file = std::fopen(temporary.c_str(), "wbx")) return file;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::uint64_t> records;
  qelvo::bench::GeneratorOptions options;
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      if (std::fputs(kUsage, stdout) < 0 || std::fputs(kHelp, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: the help could not be written to standard output (%s)\n", kProgram,
                     std::strerror(errno));
        return 1;
      }
      return 0;
    }
    if (arg == "--records" || arg == "--seed" || arg == "--odd-share") {
      if (i + 1 >= argc) return usageError(std::string(arg) + " needs a number");
      const std::string_view value = argv[++i];
      if (arg == "--records") {
        records = wholeNumber(value, 1, kMaxRecords);
        if (!records) {
          return usageError("--records needs a whole number from 1 to 10000000000, not \"" + std::string(value) +
                            "\"");
        }
      } else if (arg == "--odd-share") {
        const std::optional<std::uint64_t> percent = wholeNumber(value, 0, 100);
        if (!percent) {
          return usageError("--odd-share needs a whole number from 0 to 100, not \"" + std::string(value) + "\"");
        }
        options.oddPerMille = static_cast<unsigned>(*percent * 10);
      } else {
        const std::optional<std::uint64_t> seed = wholeNumber(value, 0, std::numeric_limits<std::uint64_t>::max());
        if (!seed) {
          return usageError("--seed needs a whole number from 0 to 18446744073709551615, not \"" +
                            std::string(value) + "\"");
        }
        options.seed = *seed;
      }
    } else if (arg == "--plain") {
      options.plain = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return usageError("unknown option " + std::string(arg));
    } else if (output != nullptr) {
      return usageError("one output file only, not both " + std::string(output) + " and " + std::string(arg));
    } else if (arg.empty()) {
      return usageError("the output file name is empty");
    } else {
      output = argv[i];
    }
  }
  if (!records) return usageError("--records is missing");
  if (output == nullptr) return usageError("the output file is missing");

  // A regular file (or a name that does not exist yet) is written under a temporary name
  // and takes its name only when complete: a failed write leaves no part of a file, and an
  // earlier file of that name as it was. Anything else (/dev/null, a pipe) is written
  // directly, and never removed.
  std::error_code ec;
  const fs::file_type type = fs::status(fs::path(output), ec).type();
  const bool direct = type != fs::file_type::not_found && type != fs::file_type::regular;
  std::string temporary;
  std::FILE* file = direct ? std::fopen(output, "wb") : createTemporaryBeside(output, temporary);
  if (file == nullptr) {
    return writeFailure(output, "the file could not be created", std::strerror(errno),
                        "check that its folder exists and can be written, or choose another file");
  }
  const bool written = writeRecords(file, *records, options);
  const int writeError = errno;
  const bool closed = std::fclose(file) == 0;
  const int closeError = errno;
  if (!written || !closed) {
    if (!direct) std::remove(temporary.c_str());
    return writeFailure(output, "the file could not be written", std::strerror(written ? closeError : writeError),
                        "free disk space or choose another file, then run again");
  }
  if (!direct) {
    fs::rename(fs::path(temporary), fs::path(output), ec);  // replaces an earlier file, on Windows too
    if (ec) {
      std::remove(temporary.c_str());
      return writeFailure(output, "the written file could not take its name", ec.message(),
                          "check that no program holds the file open, then run again");
    }
  }
  return 0;
}
