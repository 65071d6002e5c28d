#include "cli/group_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <utility>

#include "episode_file/grouped_file_name.h"
#include "platform/platform.h"
#include "platform/sha256.h"
#include "report/problem_workbook.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace qelvo {
namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome group(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = runGroupCommand(args, out, err, false);
  return {status, out.str(), err.str()};
}

TEST(GroupCommand, UsageErrorsExitWith2) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-o"},
      {"--bogus", "a.csv"},
      {"-o", "dir"},
      {"-o", "", "a.csv"},
      {"-o", "one", "-o", "two", "a.csv"},
      {"--output=one", "-otwo", "a.csv"},
      {"--report", "--report", "a.csv"},
      {"--explain", "3", "--explain", "4", "a.csv"},
      {"--explain", "3", "--report", "a.csv"},
      {"--problems", "--problems", "a.csv"},
      {"--explain", "3", "--problems", "a.csv"},
      {"--self-test", "a.csv"},
      {"--self-test", "--report"},
      {"--self-test", "--problems"},
      {"--self-test", "-o", "dir"},
      {"--self-test", "--self-test"},
  };
  for (const auto& args : cases) {
    const Outcome outcome = group(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find("usage: qelvo-group"), std::string::npos);
    EXPECT_EQ(outcome.out, "");
  }
  // The reason in words, on the first line.
  const std::pair<std::vector<std::string>, std::string> reasons[] = {
      {{"-o", "one", "--output=two", "a.csv"}, "qelvo-group: --output is given more than once; give it once\n"},
      {{"--report", "a.csv", "--report"}, "qelvo-group: --report is given more than once; give it once\n"},
      {{"a.csv", "-o"}, "qelvo-group: --output needs a folder\n"},
      {{"a.csv", "--explain"}, "qelvo-group: --explain needs a line number\n"},
      {{"--bogus", "a.csv"}, "qelvo-group: unknown option --bogus\n"},
      {{"a.csv", "--self-test"}, "qelvo-group: --self-test takes no episode file and no other option\n"},
  };
  for (const auto& [args, reason] : reasons) EXPECT_TRUE(group(args).err.starts_with(reason)) << group(args).err;
}

TEST(GroupCommand, HelpAndVersion) {
  EXPECT_EQ(group({"--help"}).status, 0);
  EXPECT_NE(group({"--help"}).out.find("usage: qelvo-group [-o DIR] [--report] [--problems] [--problems-xlsx] FILE..."), std::string::npos);
  EXPECT_EQ(group({"--version"}).out, "qelvo-group 1.1.0\n");
  EXPECT_EQ(group({"--bogus", "--help"}).status, 0);
}

// The Windows readme shows the usage as the program gives it, and names every option.
TEST(GroupCommand, WindowsReadmeHasTheProgramsUsage) {
  const std::string help = group({"--help"}).out;
  std::vector<std::string> forms;  // "qelvo-group ...", one for each line of the usage
  std::vector<std::string> options;
  std::istringstream helpLines(help);
  for (std::string line; std::getline(helpLines, line);) {
    for (const std::string_view lead : {"usage: ", "       "}) {
      if (line.starts_with(lead) && line.substr(lead.size()).starts_with("qelvo-group ")) {
        forms.push_back(line.substr(lead.size()));
      }
    }
    if (line.starts_with("  -")) {  // "  -o DIR, --output DIR  folder ...": the option column
      std::istringstream column(line.substr(0, line.find("  ", 2)));
      for (std::string word; column >> word;) {
        if (word.ends_with(',')) word.pop_back();
        if (word.starts_with('-')) options.push_back(word);
      }
    }
  }
  ASSERT_EQ(forms.size(), 3u) << help;
  ASSERT_GE(options.size(), 9u) << help;

  const std::string readme = test::readBytes(QELVO_WINDOWS_README);
  std::vector<std::string> readmeForms;
  std::istringstream readmeLines(readme);
  for (std::string line; std::getline(readmeLines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.erase(0, line.find_first_not_of(' '));
    if (line.starts_with("qelvo-group.exe ")) readmeForms.push_back("qelvo-group" + line.substr(15));
  }
  EXPECT_EQ(readmeForms, forms);
  for (const std::string& option : options) {
    bool named = false;  // as a word of its own: "--report" is not named by "--reports"
    for (std::size_t at = readme.find(option); at != std::string::npos && !named; at = readme.find(option, at + 1)) {
      const auto wordCharacter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
      const std::size_t end = at + option.size();
      named = (at == 0 || !wordCharacter(readme[at - 1])) && (end == readme.size() || !wordCharacter(readme[end]));
    }
    EXPECT_TRUE(named) << option << " is not in the readme";
  }
}

// Paths from the root of the drive are files on every system (Git Bash and wine users type
// them so on Windows), and "/?" alone is the help on Windows, where no file can be named so.
TEST(GroupCommand, APathFromTheRootIsAFile) {
  test::TempFolder folder;
  const std::string input = folder.write("in/a.csv", "x\n");
  // On Windows a path from the root is on the current drive: that of the test's folder.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.fsPath());
  const std::string root = "/" + folder.fsPath().relative_path().generic_string();
  const std::vector<std::string> besideInput = {"a.csv", "a_grouped.csv"};
  const std::vector<std::string> intoFolder = {"a_grouped.csv"};
  const struct {
    std::vector<std::string> args;
    const char* folder;  // where the grouped file goes
    const std::vector<std::string>& entries;
  } cases[] = {
      {{root + "/in/a.csv"}, "in", besideInput},
      {{"-o", root + "/out", root + "/in/a.csv"}, "out", intoFolder},
      {{"--output=" + root + "/out", root + "/in/a.csv"}, "out", intoFolder},
  };
  for (const auto& [args, into, entries] : cases) {
    std::filesystem::remove(folder.fsPath("in/a_grouped.csv"));
    std::filesystem::remove_all(folder.fsPath("out"));
    const Outcome outcome = group(args);
    EXPECT_EQ(outcome.status, 0) << args.front() << "\n" << outcome.err;
    EXPECT_EQ(folder.entries(into), entries) << args.front();
  }
  std::filesystem::current_path(before);
#ifdef _WIN32
  const Outcome help = group({"/?"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, group({"--help"}).out);
  EXPECT_EQ(help.err, "");
#endif
}

TEST(GroupCommand, SelfTestPrintsItsOneLine) {
  const Outcome outcome = group({"--self-test"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "self-test passed: 106 records, 92 of 92 class codes\n");
  EXPECT_EQ(outcome.err, "");
}

// Every way people write the output folder sends the grouped file there.
TEST(GroupCommand, OutputFolderAsPeopleTypeIt) {
  test::TempFolder folder;
  const std::string input = folder.write("in/a.csv", "x\n");
  const std::string out = folder.path("out");
  const std::vector<std::vector<std::string>> forms = {
      {"-o", out, input}, {"-o" + out, input}, {"--output", out, input}, {"--output=" + out, input},
      {input, "-o", out}, {"-o", out, "--", input}};
  for (const auto& args : forms) {
    std::filesystem::remove_all(folder.fsPath("out"));
    const Outcome outcome = group(args);
    EXPECT_EQ(outcome.status, 0) << args[0] << "\n" << outcome.err;
    EXPECT_EQ(folder.entries("out"), std::vector<std::string>{"a_grouped.csv"}) << args[0];
  }
}

TEST(GroupCommand, ReportsAndWarningsBesideTheGroupedFile) {
  test::TempFolder folder;
  // As shown: in the system's form.
  const std::string input = platform::systemPath(folder.write("in/export.csv", "1;1;2;2;2;1\n2;1;2;2;2;1\n"));
  std::filesystem::create_directory(folder.fsPath("out"));
  const Outcome outcome = group({"--report", "-o", folder.path("out"), input});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(folder.entries("out"),
            (std::vector<std::string>{"export_grouped.csv", "export_report.html", "export_report.json"}));
  // The warnings follow the summary line; the grouped file is as without them.
  const std::size_t summary = outcome.err.find(input + ": 2 records grouped into ");
  const std::size_t warning = outcome.err.find("qelvo-group: warning: " + input + ": most records have one field and hold semicolons");
  ASSERT_NE(summary, std::string::npos) << outcome.err;
  ASSERT_NE(warning, std::string::npos) << outcome.err;
  EXPECT_LT(summary, warning);
  EXPECT_EQ(folder.read("out/export_grouped.csv"), "1;1;2;2;2;1" + std::string(58, ',') + ",999Z\n" + "2;1;2;2;2;1" +
                                                        std::string(58, ',') + ",999Z\n");
  EXPECT_NE(folder.read("out/export_report.json").find("\"separator\""), std::string::npos);
  EXPECT_NE(folder.read("out/export_report.html").find("semicolons"), std::string::npos);

  // Without --report, no report; a report that cannot be written fails that file's run.
  EXPECT_EQ(group({"-o", folder.path("out"), folder.write("in/plain.csv", "x\n")}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(folder.fsPath("out/plain_report.html")));
  std::filesystem::create_directory(folder.fsPath("out/blocked_report.html"));
  const Outcome blocked = group({"--report", "-o", folder.path("out"), folder.write("in/blocked.csv", "x\n")});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_NE(blocked.err.find("blocked_report.html"), std::string::npos) << blocked.err;
}

// The problem list comes after the grouped file and before the reports: a list that cannot
// be written fails that file's run, and no report follows it.
TEST(GroupCommand, ProblemListBesideTheGroupedFile) {
  test::TempFolder folder;
  const std::string bad = "1,5,2,2,2,1" + std::string(53, ',') + "\n";  // setting 5, every item missing
  const std::string input = folder.write("in/x.csv", bad);
  const Outcome outcome = group({"--report", "--problems", "-o", folder.path("out"), input});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(folder.entries("out"),
            (std::vector<std::string>{"x_grouped.csv", "x_problems.csv", "x_report.html", "x_report.json"}));
  EXPECT_EQ(folder.read("out/x_problems.csv"),
            "\xEF\xBB\xBFline,record,id,field,value,problem,detail\r\n"
            "1,1,1,setting,5,invalid-code,\"setting is \"\"5\"\"; its codes are 1 and 3, so it is graded as 9\"\r\n"
            "1,1,1,,,ungrouped,\"graded 999Z: the setting is not recognised (\"\"5\"\")\"\r\n");

  // Beside the input without -o; none without --problems.
  EXPECT_EQ(group({"--problems", input}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(folder.fsPath("in/x_problems.csv")));
  EXPECT_EQ(group({"-o", folder.path("plain"), input}).status, 0);
  EXPECT_EQ(folder.entries("plain"), std::vector<std::string>{"x_grouped.csv"});

  std::filesystem::create_directories(folder.fsPath("blocked/x_problems.csv"));
  const Outcome blocked = group({"--report", "--problems", "-o", folder.path("blocked"), input});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_NE(blocked.err.find("qelvo-group: " + platform::systemPath(folder.path("blocked/x_problems.csv")) +
                             ": a folder has the problem list's name"),
            std::string::npos)
      << blocked.err;
  // A run's files are one set: without its list, no grouped file either.
  EXPECT_EQ(folder.entries("blocked"), std::vector<std::string>{"x_problems.csv"});
}

// The workbook beside the CSV list or instead of it; the report names it by its digest; one
// that cannot be written fails the run's whole set of files. A build without workbooks says
// so, and writes nothing.
TEST(GroupCommand, ProblemWorkbookBesideOrInsteadOfTheList) {
  test::TempFolder folder;
  const std::string input = folder.write("in/x.csv", "1,5,2,2,2,1" + std::string(53, ',') + "\n");
  if (!workbooksWritten()) {
    const Outcome refused = group({"--problems-xlsx", "-o", folder.path("none"), input});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("this build of the program writes no problem workbook"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(folder.fsPath("none")));
    return;
  }
  EXPECT_EQ(group({"--problems-xlsx", "-o", folder.path("alone"), input}).status, 0);
  EXPECT_EQ(folder.entries("alone"), (std::vector<std::string>{"x_grouped.csv", "x_problems.xlsx"}));

  const Outcome both = group({"--report", "--problems", "--problems-xlsx", "-o", folder.path("both"), input});
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(folder.entries("both"), (std::vector<std::string>{"x_grouped.csv", "x_problems.csv", "x_problems.xlsx",
                                                              "x_report.html", "x_report.json"}));
  const std::string book = folder.read("both/x_problems.xlsx");
  platform::Sha256 digest;
  digest.update(book.data(), book.size());
  const std::string json = folder.read("both/x_report.json");
  EXPECT_NE(json.find("\"problemWorkbook\""), std::string::npos) << json;
  EXPECT_NE(json.find(platform::hexText(*digest.finish())), std::string::npos) << json;

  std::filesystem::create_directories(folder.fsPath("blocked/x_problems.xlsx"));
  const Outcome blocked = group({"--problems", "--problems-xlsx", "-o", folder.path("blocked"), input});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_NE(blocked.err.find("qelvo-group: " + platform::systemPath(folder.path("blocked/x_problems.xlsx")) +
                             ": a folder has the problem workbook's name"),
            std::string::npos)
      << blocked.err;
  EXPECT_EQ(folder.entries("blocked"), std::vector<std::string>{"x_problems.xlsx"});
}

TEST(GroupCommand, GroupsEachFileAndGoesOnAfterAFailure) {
  test::TempFolder folder;
  const std::string a = folder.write("in/a.csv", "x\ny\n");
  const std::string bad = folder.write("in/bad.csv", "ok\n\"open\n");
  const std::string b = folder.write("in/b.data.csv", "z\n");
  // The output folder does not exist yet: it is made, with its parents.
  const std::string out = folder.path("out/deeper/");
  const Outcome outcome = group({"-o", out, a, bad, b});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(folder.entries("out/deeper"), (std::vector<std::string>{"a_grouped.csv", "b.data_grouped.csv"}));
  // Every path in the system's form: folder.write gives "<folder>/in/a.csv" on Windows too.
  const std::string summary =
      platform::systemPath(a) + ": 2 records grouped into " + platform::systemPath(out + "a_grouped.csv");
  EXPECT_NE(outcome.err.find(summary + " in "), std::string::npos) << outcome.err;
  const std::string refusal = platform::systemPath(bad) + ": line 2: a quoted field has no closing double quote";
  EXPECT_NE(outcome.err.find("qelvo-group: " + refusal), std::string::npos) << outcome.err;
  // One count after the last file, only when several were given.
  EXPECT_TRUE(outcome.err.ends_with("\n2 files grouped, 1 not\n")) << outcome.err;

  const Outcome beside = group({a});
  EXPECT_EQ(beside.status, 0);
  EXPECT_TRUE(std::filesystem::exists(folder.path("in/a_grouped.csv")));
  EXPECT_EQ(beside.err.find("grouped, "), std::string::npos) << beside.err;
}

TEST(GroupCommand, AnOutputFolderThatCannotBeMadeFailsEachFile) {
  test::TempFolder folder;
  const std::string a = folder.write("in/a.csv", "x\n");
  const std::string b = folder.write("in/b.csv", "y\n");
  folder.write("blocker", "a file, where a folder would have to be made\n");
  const std::string out = folder.path("blocker/out");
  const Outcome outcome = group({"-o", out, a, b});
  EXPECT_EQ(outcome.status, 1);
  for (const std::string& input : {a, b}) {
    EXPECT_NE(outcome.err.find("qelvo-group: " + platform::systemPath(input) + ": not grouped: the output folder " +
                               platform::systemPath(out) + " cannot be created ("),
              std::string::npos)
        << outcome.err;
  }
  EXPECT_TRUE(outcome.err.ends_with("\n0 files grouped, 2 not\n")) << outcome.err;
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"blocker", "in"}));
}

// Ids, texts and paths that hold control characters do not break a message into lines.
TEST(GroupCommand, EveryMessageStaysOneLine) {
  test::TempFolder folder;
#ifdef _WIN32
  const std::string name = "ab.csv";  // Windows takes no control character in a file's name
  const std::string missing = folder.path("in/none.csv");
#else
  const std::string name = "a\tb.csv";
  const std::string missing = folder.path("in/no\x1f.csv");
#endif
  const std::string input = folder.write("in/" + name, "\"two\nlines\",1\n\"two\nlines\",1\n");
  const Outcome outcome = group({"-o", folder.path("out"), input, missing});
  EXPECT_EQ(outcome.status, 1);
  std::size_t lines = 0;
  for (std::size_t at = 0; at < outcome.err.size(); at = outcome.err.find('\n', at) + 1) {
    const std::string line = outcome.err.substr(at, outcome.err.find('\n', at) - at);
    ++lines;
    EXPECT_TRUE(line.starts_with("qelvo-group: ") || line.starts_with(folder.path("in")) ||
                line == "1 file grouped, 1 not")
        << line;
  }
  EXPECT_EQ(lines, 5u) << outcome.err;  // summary, "999Z" and repeated-id warnings, missing file, count
  EXPECT_NE(outcome.err.find("\"two\\nlines\""), std::string::npos) << outcome.err;
#ifndef _WIN32
  EXPECT_NE(outcome.err.find("a\\tb.csv: 2 records grouped"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("no\\x1f.csv"), std::string::npos) << outcome.err;
#endif
}

#ifdef _WIN32
constexpr bool kCaseCounts = false;
#else
constexpr bool kCaseCounts = true;
#endif

struct SameOutputCase {
  const char* name;
  /// Arguments, run in the test's folder; "{dir}/" stands for its absolute path. The folder
  /// holds out/ and the one-record files in/a.csv, in/a.txt, in/b.csv, other/a.csv and, where
  /// names differ in case, other/A.csv.
  std::vector<std::string> args;
  /// For each input, in order: -1 when it is grouped, else the index of the earlier input
  /// whose grouped file it would replace.
  std::vector<int> refusedFor;
  /// The grouped files, relative to the folder, with the input each comes from.
  std::vector<std::pair<std::string, std::string>> grouped;
  /// The refused input is the earlier one, spelt another way.
  bool sameFile = false;
};

void PrintTo(const SameOutputCase& c, std::ostream* out) { *out << c.name; }

class GroupCommandSameOutput : public ::testing::TestWithParam<SameOutputCase> {};

// Two inputs of one call whose grouped files have one path: the first is grouped, the later
// one is refused with a message naming both, and the others are grouped all the same.
TEST_P(GroupCommandSameOutput, GroupsTheFirstAndRefusesTheLater) {
  const SameOutputCase& c = GetParam();
  test::TempFolder folder;
  for (const char* name : {"in/a.csv", "in/a.txt", "in/b.csv", "other/a.csv"}) {
    folder.write(name, std::string(name) + "\n");
  }
  if (kCaseCounts) folder.write("other/A.csv", "other/A.csv\n");
  std::filesystem::create_directory(folder.path("out"));
  std::vector<std::string> args;
  std::vector<std::string> inputs;
  for (std::size_t i = 0; i < c.args.size(); ++i) {
    std::string arg = c.args[i];
    if (arg.rfind("{dir}/", 0) == 0) arg = folder.path() + pathSeparator() + arg.substr(6);
    args.push_back(arg);
    // Inputs are named in the system's form (on Windows "in/a.csv" as "in\\a.csv").
    if (c.args[i] != "-o" && (i == 0 || c.args[i - 1] != "-o")) inputs.push_back(platform::systemPath(arg));
  }
  ASSERT_EQ(inputs.size(), c.refusedFor.size());

  const std::filesystem::path workingDirectory = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  const Outcome outcome = group(args);
  std::filesystem::current_path(workingDirectory);

  const bool refusedAny = std::any_of(c.refusedFor.begin(), c.refusedFor.end(), [](int i) { return i >= 0; });
  EXPECT_EQ(outcome.status, refusedAny ? 1 : 0) << outcome.err;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string refusal = "qelvo-group: " + inputs[i] + ": not grouped: ";
    const std::string grouped = inputs[i] + ": 1 record grouped into ";
    if (c.refusedFor[i] < 0) {
      EXPECT_EQ(outcome.err.find(refusal), std::string::npos) << outcome.err;
      EXPECT_NE(outcome.err.find(grouped), std::string::npos) << outcome.err;
      continue;
    }
    const std::string& earlier = inputs[static_cast<std::size_t>(c.refusedFor[i])];
    const std::size_t at = outcome.err.find(refusal);
    ASSERT_NE(at, std::string::npos) << outcome.err;
    const std::string line = outcome.err.substr(at, outcome.err.find('\n', at) - at);
    if (c.sameFile) {
      EXPECT_EQ(line, refusal + "the same file as " + earlier + ", given before");
    } else {
      EXPECT_NE(line.find(" would replace that of " + earlier + "; group files of the same name into different folders"),
                std::string::npos)
          << line;
    }
    EXPECT_EQ(outcome.err.find(grouped), std::string::npos) << outcome.err;
  }
  // A one-field record is written back with its 58 missing fields, then its code.
  for (const auto& [output, from] : c.grouped) {
    EXPECT_EQ(folder.read(output), from + std::string(59, ',') + "999Z\n") << output;
  }
  std::vector<std::string> expectedOutputs;
  for (const auto& entry : c.grouped) {
    if (entry.first.rfind("out/", 0) == 0) expectedOutputs.push_back(entry.first.substr(4));
  }
  std::sort(expectedOutputs.begin(), expectedOutputs.end());
  EXPECT_EQ(folder.entries("out"), expectedOutputs);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, GroupCommandSameOutput,
    ::testing::Values(
        SameOutputCase{"SameNameInTwoFolders",
                       {"-o", "{dir}/out", "{dir}/in/a.csv", "{dir}/other/a.csv", "{dir}/in/b.csv"},
                       {-1, 0, -1},
                       {{"out/a_grouped.csv", "in/a.csv"}, {"out/b_grouped.csv", "in/b.csv"}}},
        SameOutputCase{"SameStemOtherExtension",
                       {"-o", "out", "in/a.txt", "in/a.csv", "other/a.csv"},
                       {-1, 0, 0},
                       {{"out/a_grouped.csv", "in/a.txt"}}},
        SameOutputCase{"BesideInputsSpeltTwoWays",
                       {"{dir}/in/a.csv", "{dir}/other/../in/./a.txt"},
                       {-1, 0},
                       {{"in/a_grouped.csv", "in/a.csv"}}},
        SameOutputCase{"RelativeAndAbsolutePaths",
                       {"./in/a.csv", "{dir}/in/a.txt"},
                       {-1, 0},
                       {{"in/a_grouped.csv", "in/a.csv"}}},
        SameOutputCase{"SameFileTwice",
                       {"-o", "out", "in/b.csv", "{dir}/in/../in/b.csv"},
                       {-1, 0},
                       {{"out/b_grouped.csv", "in/b.csv"}},
                       true},
        SameOutputCase{"NamesThatDifferInCaseOnly",
                       {"-o", "out", "in/a.csv", "other/A.csv"},
                       {-1, kCaseCounts ? -1 : 0},
                       kCaseCounts ? std::vector<std::pair<std::string, std::string>>{{"out/A_grouped.csv", "other/A.csv"},
                                                                                        {"out/a_grouped.csv", "in/a.csv"}}
                                   : std::vector<std::pair<std::string, std::string>>{{"out/a_grouped.csv", "in/a.csv"}}}),
    [](const ::testing::TestParamInfo<SameOutputCase>& param) { return std::string(param.param.name); });

TEST(GroupedFilePath, IntoFolderOrBesideInput) {
  const std::string separator(1, pathSeparator());
  EXPECT_EQ(groupedFilePath("data/x.csv", "out"), "out" + separator + "x_grouped.csv");
  // A folder that ends in "/" gets no second separator; the path is in the system's form.
  EXPECT_EQ(groupedFilePath("data/x.csv", "out/"), platform::systemPath("out/x_grouped.csv"));
  EXPECT_EQ(groupedFilePath("data/x.csv", ""), "data" + separator + "x_grouped.csv");
  EXPECT_EQ(groupedFilePath("x.csv", ""), "x_grouped.csv");
}

TEST(GroupProgram, GroupsTheFixtureEndToEnd) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows qelvo-group is run through CreateProcessW by tests/windows";
#endif
  test::TempFolder folder;
  const std::string input = folder.write("input.csv", test::readBytes(QELVO_APP_TEST_DATA_DIR "/input.csv"));
  test::TempFolder scratch;
  const test::ProcessOutput run =
      test::runProcess("\"" QELVO_GROUP_EXE "\" -o \"" + folder.path() + "\" \"" + input + "\"", scratch);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("6 records grouped into"), std::string::npos) << run.err;
  EXPECT_EQ(folder.read("input_grouped.csv"), test::readBytes(QELVO_APP_TEST_DATA_DIR "/input_grouped.csv"));
}

TEST(GroupProgram, LoadsTheCryptographicLibraryOnlyForADigest) {
#if defined(_WIN32) || !defined(__GLIBC__)
  GTEST_SKIP() << "the loader's own account (LD_DEBUG) is glibc's";
#endif
  test::TempFolder folder;
  const std::string input = folder.write("input.csv", test::readBytes(QELVO_APP_TEST_DATA_DIR "/input.csv"));
  // The loader names each library it loads: a plain run takes no digest, a report takes two.
  for (const auto& [options, loaded] : {std::pair{"", false}, std::pair{"--report ", true}}) {
    test::TempFolder scratch;
    const test::ProcessOutput run = test::runProcess(
        "LD_DEBUG=files \"" QELVO_GROUP_EXE "\" " + std::string(options) + "-o \"" + folder.path() + "\" \"" + input + "\"",
        scratch);
    EXPECT_EQ(run.exitStatus, 0) << options << run.err;
    EXPECT_EQ(run.err.find("libcrypto") != std::string::npos, loaded) << options << run.err;
  }
}

TEST(GroupProgram, SelfTestWritesNoFile) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows qelvo-group is run through CreateProcessW by tests/windows";
#endif
  test::TempFolder folder;
  test::TempFolder scratch;
  const test::ProcessOutput run =
      test::runProcess("cd \"" + folder.path() + "\" && \"" QELVO_GROUP_EXE "\" --self-test", scratch);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "self-test passed: 106 records, 92 of 92 class codes\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(folder.entries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qelvo
