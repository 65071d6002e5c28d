// The same faults through the real command-line tool: the exit status tells success from
// failure, and a failure is one line on standard error.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "run/grouping_run.h"
#include "support/episode_line.h"
#include "support/temp_folder.h"

namespace qelvo::faults {
namespace {

namespace fs = std::filesystem;
using test::FolderSnapshot;
using test::TempFolder;

// One run of the tool: the files it starts from, its arguments and what must come of it. The test
// body is shared, so a new fault needs only another entry in the list below.
struct CommandCase {
  const char* name;
  /// Prepares the files in `folder` and returns the arguments, each a path or an option.
  std::vector<std::string> (*prepare)(const TempFolder& folder);
  // Also selects the check on the folder: nonzero demands an unchanged folder, zero demands one
  // new entry.
  int exitStatus;
  /// Fragments of the one line on standard error; "{folder}" stands for the folder.
  std::vector<std::string> fragments;
};

// Test names and failure reports show the case by its name.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

// Single quotes keep the shell from splitting or expanding a path; the text itself must hold no
// single quote.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Replaces every "{folder}". Each search restarts at the beginning, so the folder's own path must
// not contain the key, or the loop would not end.
std::string expand(std::string text, const std::string& folder) {
  const std::string key = "{folder}";
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
    text.replace(at, key.size(), folder);
  }
  return text;
}

class CommandFaultTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandFaultTest, ExitsWithItsStatusAndOneLine) {
  const CommandCase& c = GetParam();
  TempFolder folder;
  // Standard error goes to a folder of its own; in the first one it would show up as a change in
  // the snapshot.
  TempFolder logs;
  const std::vector<std::string> args = c.prepare(folder);
  // Taken after prepare, so the input files belong to the state that a failed run must leave
  // alone.
  const FolderSnapshot before = test::snapshot(folder.fsPath());

  std::string command = quoted(QELVO_GROUP_EXE);
  for (const std::string& arg : args) command += " " + quoted(arg);
  const fs::path errors = logs.fsPath("stderr.txt");
  // With an empty standard input, a tool that tried to read it would meet the end of file instead
  // of waiting.
  command += " 2>" + quoted(errors.string()) + " </dev/null";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not the exit code; WEXITSTATUS has a meaning only once
  // WIFEXITED holds.
  ASSERT_TRUE(WIFEXITED(status)) << command;
  EXPECT_EQ(WEXITSTATUS(status), c.exitStatus) << command;

  const std::string err = test::readBytes(errors);
  // Must come before the one-line check: for an empty string, find gives npos and size() - 1 wraps
  // to the same value, so that check would pass.
  ASSERT_FALSE(err.empty());
  // The first line break has to be the last byte, which rules out both a second line and a missing
  // break at the end.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
  for (const std::string& fragment : c.fragments) {
    const std::string wanted = expand(fragment, folder.path());
    EXPECT_NE(err.find(wanted), std::string::npos) << "\"" << wanted << "\" is missing from: " << err;
  }
  if (c.exitStatus != 0) {
    EXPECT_EQ(test::snapshot(folder.fsPath()), before);
  } else {
    EXPECT_TRUE(fs::exists(folder.fsPath("episodes_grouped.csv")));
    // Exactly one more entry than before, so a temporary file left beside the grouped file fails
    // the test.
    EXPECT_EQ(test::snapshot(folder.fsPath()).size(), before.size() + 1);
  }
}

// Where a message holds text that the case does not fix, such as the reason a folder cannot be
// created, its fragments stop before that text and resume after it.
INSTANTIATE_TEST_SUITE_P(
    Faults, CommandFaultTest,
    ::testing::Values(
        CommandCase{"GoodFile",
                    [](const TempFolder& f) {
                      return std::vector<std::string>{f.write("episodes.csv", test::sampleRecord("1") + "\n")};
                    },
                    0,
                    {"{folder}/episodes.csv: 1 record grouped into {folder}/episodes_grouped.csv"}},
        CommandCase{"InputIsAFolder",
                    [](const TempFolder& f) {
                      fs::create_directory(f.fsPath("episodes.csv"));
                      return std::vector<std::string>{f.path("episodes.csv")};
                    },
                    1,
                    {"qelvo-group: {folder}/episodes.csv: this is a folder, not a file; choose an episode file"}},
        CommandCase{"SixtyFieldsOnLineTwo",
                    [](const TempFolder& f) {
                      // An earlier result at the default output path is part of the snapshot, so
                      // the refused run must neither replace nor remove it.
                      f.write("episodes_grouped.csv", "an earlier grouped file,999Z\n");
                      return std::vector<std::string>{
                          f.write("episodes.csv", test::sampleRecord("1") + "\n" + test::sampleRecord("2") + ",x\n")};
                    },
                    1,
                    {"qelvo-group: {folder}/episodes.csv: line 2: the record has 60 fields", "remove the extra fields"}},
        CommandCase{"GroupedFileGivenAsInput",
                    [](const TempFolder& f) {
                      // A real grouping run makes the input, so the case follows the format the
                      // tool writes. It runs before the snapshot, which therefore holds both
                      // extract.csv and the grouped episodes.csv.
                      RunRequest request;
                      request.inputPath =
                          f.write("extract.csv", test::sampleRecord("1") + "\n" + test::sampleRecord("2") + "\n");
                      request.outputPath = f.path("episodes.csv");
                      EXPECT_TRUE(GroupingRun::perform(request).ok());
                      return std::vector<std::string>{request.outputPath};
                    },
                    1,
                    {"qelvo-group: {folder}/episodes.csv: line 1: the record has 60 fields, but an episode record "
                     "has at most 59; its 60th field, ",
                     ", is a class code, so the file looks like a grouped file: group the original extract instead"}},
        CommandCase{"OutputFolderCannotBeMade",
                    [](const TempFolder& f) {
                      // A regular file cannot have a folder below it, so creating the output
                      // folder fails whatever rights the user running the tests has.
                      f.write("blocker", "a file where the output folder's parent would have to be\n");
                      return std::vector<std::string>{"-o", f.path("blocker/missing"),
                                                      f.write("episodes.csv", test::sampleRecord("1") + "\n")};
                    },
                    1,
                    {"qelvo-group: {folder}/episodes.csv: not grouped: the output folder {folder}/blocker/missing "
                     "cannot be created (",
                     "); choose a folder you may write to, or create it first"}}),
    [](const ::testing::TestParamInfo<CommandCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qelvo::faults
