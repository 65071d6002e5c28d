#include "cli/group_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "episode_file/grouped_file_name.h"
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
  const std::vector<std::vector<std::string>> cases = {{}, {"-o"}, {"--bogus", "a.csv"}, {"-o", "dir"}};
  for (const auto& args : cases) {
    const Outcome outcome = group(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find("usage: qelvo-group"), std::string::npos);
    EXPECT_EQ(outcome.out, "");
  }
}

TEST(GroupCommand, HelpAndVersion) {
  EXPECT_EQ(group({"--help"}).status, 0);
  EXPECT_NE(group({"--help"}).out.find("usage: qelvo-group [-o DIR] FILE..."), std::string::npos);
  EXPECT_EQ(group({"--version"}).out, "qelvo-group 1.1.0\n");
}

TEST(GroupCommand, GroupsEachFileAndGoesOnAfterAFailure) {
  test::TempFolder folder;
  const std::string a = folder.write("in/a.csv", "x\ny\n");
  const std::string bad = folder.write("in/bad.csv", "ok\n\"open\n");
  const std::string b = folder.write("in/b.data.csv", "z\n");
  const Outcome outcome = group({"-o", folder.path("out/"), a, bad, b});
  EXPECT_EQ(outcome.status, 1);  // "out" does not exist yet: every file fails
  std::filesystem::create_directory(folder.path("out"));

  const Outcome second = group({"-o", folder.path("out"), a, bad, b});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(folder.entries("out"), (std::vector<std::string>{"a_grouped.csv", "b.data_grouped.csv"}));
  EXPECT_NE(second.err.find(a + ": 2 records grouped into " + folder.path("out") + pathSeparator() + "a_grouped.csv in "),
            std::string::npos)
      << second.err;
  EXPECT_NE(second.err.find("qelvo-group: " + bad + ": line 2: a quoted field has no closing double quote"),
            std::string::npos)
      << second.err;

  const Outcome beside = group({a});
  EXPECT_EQ(beside.status, 0);
  EXPECT_TRUE(std::filesystem::exists(folder.path("in/a_grouped.csv")));
}

TEST(GroupedFilePath, IntoFolderOrBesideInput) {
  const std::string separator(1, pathSeparator());
  EXPECT_EQ(groupedFilePath("data/x.csv", "out"), "out" + separator + "x_grouped.csv");
  EXPECT_EQ(groupedFilePath("data/x.csv", "out/"), "out/x_grouped.csv");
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

}  // namespace
}  // namespace qelvo
