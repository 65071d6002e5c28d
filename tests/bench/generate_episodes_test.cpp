// qelvo-generate-episodes as a user runs it: a count or seed that is not a plain whole
// number in range is a usage error that creates no file, and a write that the system
// refuses ends with one line naming the file and leaves no part of a file behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bench/episode_generator.h"
#include "faults/scratch_file_system.h"
#include "support/temp_folder.h"

namespace qelvo {
namespace {

namespace fs = std::filesystem;
using test::FolderSnapshot;
using test::readBytes;
using test::snapshot;
using test::TempFolder;

// What one run of the generator left: its exit status, or -1 if the command did not end by
// exiting, and the text of both streams.
struct GeneratorRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Quotes a text for the POSIX shell. Inside single quotes only the single quote itself is special,
// so each one closes the quoting, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. An empty text becomes '', which still reaches the program as an argument; the
// EmptyCount case needs that.
std::string quoted(const std::string& text) {
  std::string result = "'";
  for (const char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

// Runs the generator through the shell and collects its streams from files. Those files lie in a
// folder of their own, because the callers take snapshots of the output folder and would otherwise
// count the logs as files the generator left. Input comes from /dev/null, so a run cannot wait for
// the terminal.
GeneratorRun generate(const std::vector<std::string>& args) {
  const TempFolder logs;
  std::string command = quoted(QELVO_GENERATOR_EXE);
  for (const std::string& arg : args) command += " " + quoted(arg);
  command += " >" + quoted((logs.fsPath("out")).string()) + " 2>" + quoted((logs.fsPath("err")).string()) +
             " </dev/null";
  // std::system gives a wait status, not an exit status: WEXITSTATUS has a meaning only when
  // WIFEXITED holds, hence the -1 otherwise.
  const int raw = std::system(command.c_str());
  GeneratorRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = readBytes(logs.fsPath("out"));
  run.err = readBytes(logs.fsPath("err"));
  return run;
}

struct BadArguments {
  const char* name;
  std::vector<std::string> args;  // "OUT" stands for the output file's path
  // A part of the expected message, searched for anywhere in stderr; the longer ones also fix the
  // allowed range.
  const char* complaint;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const BadArguments& c, std::ostream* out) { *out << c.name; }

class GeneratorUsageTest : public ::testing::TestWithParam<BadArguments> {};

TEST_P(GeneratorUsageTest, ExitsWith2AndCreatesNoFile) {
  const BadArguments& c = GetParam();
  const TempFolder folder;
  std::vector<std::string> args = c.args;
  // The folder exists only while the test runs, long after the parameters were made, so its path
  // is put in here. Every OUT is replaced, since TwoOutputs holds two of them.
  for (std::string& arg : args) {
    if (arg == "OUT") arg = folder.fsPath("episodes.csv").string();
  }
  const GeneratorRun run = generate(args);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(c.complaint), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("usage: qelvo-generate-episodes --records N"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  // The folder must still be empty: a refused command line leaves neither an output nor a
  // temporary file.
  EXPECT_TRUE(snapshot(folder.fsPath()).empty());
}

// The numbers sit where a careless parser would accept them. 18446744073709551617 is 2^64 + 1 and
// would wrap to a count of 1; 18446744073709551616 is 2^64 and would wrap to seed 0; both results
// are in range. 10000000001 fits in 64 bits but is one above the limit. The sign, space, tail and
// exponent cases are forms that library conversions may take in whole or in part. The names become
// parts of the test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Arguments, GeneratorUsageTest,
    ::testing::Values(
        BadArguments{"NegativeCount", {"--records", "-5", "OUT"}, "--records needs a whole number from 1 to 10000000000, not \"-5\""},
        BadArguments{"WordCount", {"--records", "abc", "OUT"}, "not \"abc\""},
        BadArguments{"ZeroCount", {"--records", "0", "OUT"}, "not \"0\""},
        BadArguments{"CountAboveTenBillion", {"--records", "10000000001", "OUT"}, "not \"10000000001\""},
        BadArguments{"CountPast64Bits", {"--records", "18446744073709551617", "OUT"}, "not \"18446744073709551617\""},
        BadArguments{"CountWithSign", {"--records", "+5", "OUT"}, "not \"+5\""},
        BadArguments{"CountWithSpace", {"--records", " 5", "OUT"}, "not \" 5\""},
        BadArguments{"CountWithTail", {"--records", "5x", "OUT"}, "not \"5x\""},
        BadArguments{"CountInExponentForm", {"--records", "1e3", "OUT"}, "not \"1e3\""},
        BadArguments{"EmptyCount", {"--records", "", "OUT"}, "not \"\""},
        BadArguments{"CountMissing", {"OUT"}, "--records is missing"},
        BadArguments{"CountValueMissing", {"OUT", "--records"}, "--records needs a number"},
        BadArguments{"NegativeSeed", {"--records", "5", "--seed", "-1", "OUT"}, "--seed needs a whole number from 0 to 18446744073709551615, not \"-1\""},
        BadArguments{"FractionalSeed", {"--records", "5", "--seed", "1.5", "OUT"}, "not \"1.5\""},
        BadArguments{"SeedPast64Bits", {"--records", "5", "--seed", "18446744073709551616", "OUT"}, "not \"18446744073709551616\""},
        BadArguments{"OddShareAbove100",
                     {"--records", "5", "--odd-share", "101", "OUT"},
                     "--odd-share needs a whole number from 0 to 100, not \"101\""},
        BadArguments{"OddShareAFraction", {"--records", "5", "--odd-share", "2.5", "OUT"}, "not \"2.5\""},
        BadArguments{"OddShareMissing", {"--records", "5", "OUT", "--odd-share"}, "--odd-share needs a number"},
        BadArguments{"OutputMissing", {"--records", "5"}, "the output file is missing"},
        BadArguments{"TwoOutputs", {"--records", "5", "OUT", "OUT"}, "one output file only"},
        BadArguments{"UnknownOption", {"--records", "5", "--fast", "OUT"}, "unknown option --fast"}),
    [](const ::testing::TestParamInfo<BadArguments>& param) { return std::string(param.param.name); });

TEST(Generator, HelpExplainsEveryOption) {
  const GeneratorRun run = generate({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  for (const char* option : {"--records N", "--seed S", "--plain", "--odd-share P", "-h, --help", "Exit status"}) {
    EXPECT_NE(run.out.find(option), std::string::npos) << option << " is not explained in:\n" << run.out;
  }
  EXPECT_NE(run.out.find("quoted"), std::string::npos) << "what --plain leaves out is not said";
}

struct GoodArguments {
  std::uint64_t records;
  std::uint64_t seed;
  bool plain;
  // Without a value the option is left off the command line and the library's default is kept as
  // well, so both sides of the comparison use their defaults.
  std::optional<unsigned> oddShare = std::nullopt;  // percent
};

void PrintTo(const GoodArguments& c, std::ostream* out) {
  *out << c.records << " records, seed " << c.seed << (c.plain ? ", plain" : "");
  if (c.oddShare) *out << ", odd share " << *c.oddShare;
}

class GeneratorWriteTest : public ::testing::TestWithParam<GoodArguments> {};

TEST_P(GeneratorWriteTest, WritesTheRecordsInPlaceOfAnEarlierFile) {
  const GoodArguments& c = GetParam();
  const TempFolder folder;
  // The output exists before the run, so the test also shows that its old content is replaced and
  // not added to.
  const fs::path output = folder.write("episodes.csv", "an earlier file\n");
  std::vector<std::string> args = {"--records", std::to_string(c.records), "--seed", std::to_string(c.seed)};
  if (c.plain) args.emplace_back("--plain");
  if (c.oddShare) {
    args.emplace_back("--odd-share");
    args.push_back(std::to_string(*c.oddShare));
  }
  args.push_back(output.string());
  const GeneratorRun run = generate(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  bench::GeneratorOptions options;
  options.seed = c.seed;
  options.plain = c.plain;
  // The command line takes percent and the library per mille: 30 becomes 300.
  if (c.oddShare) options.oddPerMille = *c.oddShare * 10;
  // The program must write the very bytes the library makes for the same count and options. The
  // comparison is made inside EXPECT_TRUE because EXPECT_EQ would print both files, over a
  // megabyte each in the largest case, when they differ.
  EXPECT_TRUE(readBytes(output) == bench::generateEpisodes(c.records, options));
  EXPECT_EQ(snapshot(folder.fsPath()).size(), 1u) << "a temporary file was left behind";
}

// 18446744073709551615 is 2^64 - 1, the highest seed accepted. An odd share of 0 is given
// explicitly in the last case, which must differ from leaving the option out only by its value.
INSTANTIATE_TEST_SUITE_P(Arguments, GeneratorWriteTest,
                         ::testing::Values(GoodArguments{1, 1, false},
                                           // More than the 1 MiB that is written at a time.
                                           GoodArguments{12000, 42, false},
                                           GoodArguments{5, 18446744073709551615u, true},
                                           GoodArguments{300, 7, false, 30}, GoodArguments{50, 7, true, 0}));

TEST(Generator, OddShareDecidesWhetherCodedFieldsHoldCodes) {
  // Setting and mhls: none of the odd values is one of their codes.
  struct Case {
    unsigned perMille;
    bool codes;  // every setting and mhls a code of its field
  };
  // Only the two ends are tried, because there the outcome is certain for each record: at 0 no
  // coded field is odd, at 1000 all are. A share between them would need a statistical check.
  for (const Case c : {Case{0, true}, Case{1000, false}}) {
    bench::GeneratorOptions options;
    options.oddPerMille = c.perMille;
    const std::string file = bench::generateEpisodes(500, options);
    std::size_t at = 0;
    while (at < file.size()) {
      // The walk relies on a line break after the last record, as `at` moves to the character
      // behind each one found.
      const std::size_t end = file.find('\n', at);
      const std::string line = file.substr(at, end - at);
      at = end + 1;
      if (line.starts_with('"')) continue;  // a quoted id, perhaps over two lines
      const std::size_t first = line.find(',');
      // The setting is the second column: the text between the first and the second comma.
      const std::string setting = line.substr(first + 1, line.find(',', first + 1) - first - 1);
      std::size_t mhlsAt = first;
      // Starting at the first comma, four more steps lead to the fifth, and mhls is the column
      // behind it, the sixth. In 7,1,2,3,2,1,0 the setting is the 1 behind the 7 and mhls is the 1
      // before the 0.
      for (int comma = 0; comma < 4; ++comma) mhlsAt = line.find(',', mhlsAt + 1);
      const std::string mhls = line.substr(mhlsAt + 1, line.find(',', mhlsAt + 1) - mhlsAt - 1);
      // Comparing with c.codes checks both directions: at 0 the value must be a code, at 1000 it
      // must not be one.
      EXPECT_EQ(setting == "1" || setting == "3", c.codes) << line;
      EXPECT_EQ(mhls == "1" || mhls == "2", c.codes) << line;
    }
  }
}

struct RefusedWrite {
  const char* name;
  std::string output;
  const char* records;
  const char* fragment;
};

void PrintTo(const RefusedWrite& c, std::ostream* out) { *out << c.name; }

class GeneratorRefusedWriteTest : public ::testing::TestWithParam<RefusedWrite> {};

TEST_P(GeneratorRefusedWriteTest, OneLineNamingTheFile) {
  const RefusedWrite& c = GetParam();
  const GeneratorRun run = generate({"--records", c.records, c.output});
  EXPECT_EQ(run.status, 1);
  // rfind with position 0 can match only at the start, so this tests that the message begins with
  // the program's name, the file and the reason.
  EXPECT_EQ(run.err.rfind("qelvo-generate-episodes: " + c.output + ": " + c.fragment, 0), 0u) << run.err;
  // The first line break is also the last character, so there is exactly one line.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
  // Tidying up after a failed write must not delete the output by name when it is a device:
  // /dev/full has to be there afterwards.
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// /dev/full can be opened but refuses each write with "no space left", so it reaches the write
// errors without filling a disk. The other two cases fail earlier, when the output is created, and
// so expect the other message.
INSTANTIATE_TEST_SUITE_P(
    Faults, GeneratorRefusedWriteTest,
    ::testing::Values(
        // A few records are refused when the file is closed; many, while being written.
        RefusedWrite{"FullDeviceAtClose", "/dev/full", "3", "the file could not be written (No space left on device"},
        RefusedWrite{"FullDeviceWhileWriting", "/dev/full", "20000",
                     "the file could not be written (No space left on device"},
        RefusedWrite{"FolderMissing", "/nonexistent-qelvo-folder/episodes.csv", "3",
                     "the file could not be created (No such file or directory"},
        RefusedWrite{"OutputIsAFolder", "/tmp", "3", "the file could not be created (Is a directory"}),
    [](const ::testing::TestParamInfo<RefusedWrite>& param) { return std::string(param.param.name); });

TEST(Generator, FullFileSystemLeavesTheEarlierFileAsItWas) {
  std::string why;
  // 256 << 10 is 262144 bytes, about a tenth of what the 20000 records need, so space runs out
  // partway through the write. Where such a file system cannot be mounted the test is skipped, not
  // failed.
  const std::unique_ptr<faults::ScratchFileSystem> scratch = faults::ScratchFileSystem::mount(256 << 10, why);
  if (!scratch) GTEST_SKIP() << "no small file system to fill: " << why;
  const fs::path output = scratch->folder() / "episodes.csv";
  test::writeBytes(output, "an earlier file\n");
  const FolderSnapshot before = snapshot(scratch->folder());

  const GeneratorRun run = generate({"--records", "20000", output.string()});  // about 2.6 MB
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("qelvo-generate-episodes: " + output.string() +
                         ": the file could not be written (No space left on device); free disk space"),
            std::string::npos)
      << run.err;
  // Equal snapshots mean that the earlier file survived and that no partly written file stands
  // beside it.
  EXPECT_EQ(snapshot(scratch->folder()), before);
}

}  // namespace
}  // namespace qelvo
