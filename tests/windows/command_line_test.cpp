// qelvo-group on Windows: file names given on the command line reach the system intact,
// whatever the ANSI code page, and the progress bar is drawn only on a console.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "child_process.h"
#include "platform/platform.h"
#include "support/episode_line.h"
#include "support/grouped_file.h"
#include "support/temp_folder.h"

namespace qelvo {
namespace {

namespace fs = std::filesystem;

const std::string kFileName = "\xC3\xA9pisodes \xE6\x97\xA5\xE6\x9C\xAC.csv";              // épisodes 日本.csv
const std::string kGroupedName = "\xC3\xA9pisodes \xE6\x97\xA5\xE6\x9C\xAC_grouped.csv";
const std::wstring kWideGroupedName = L"\u00E9pisodes \u65E5\u672C_grouped.csv";

class GroupCommandOnWindows : public ::testing::Test {
 protected:
  GroupCommandOnWindows() { folder.write(kFileName, test::sampleRecord("1") + "\r\n"); }

  test::TempFolder folder{"Z\xC3\xBCrich \xCE\xB1"};  // Zürich α
  // The grouped file without its class code, which this test does not judge.
  const std::string grouped = test::sampleRecord("1") + ",\r\n";
};

TEST_F(GroupCommandOnWindows, GroupsANonAsciiFileBesideIt) {
  const test::ChildResult child = test::runProgram(QELVO_GROUP_EXE, {folder.path(kFileName)});

  ASSERT_EQ(child.exitCode, 0u) << child.output;
  EXPECT_TRUE(fs::exists(folder.fsPath() / kWideGroupedName));
  EXPECT_EQ(test::withoutClassCodes(folder.read(kGroupedName)), grouped);
  // The report names the grouped file in UTF-8, as given.
  EXPECT_NE(child.output.find(folder.path(kGroupedName)), std::string::npos) << child.output;
  EXPECT_EQ(child.output.find('\x1b'), std::string::npos) << "progress bar drawn on a pipe";
}

TEST_F(GroupCommandOnWindows, WritesIntoANonAsciiOutputFolder) {
  const std::string outputFolder = folder.path("sortie \xC3\xBC");  // sortie ü
  fs::create_directory(folder.fsPath() / L"sortie \u00FC");

  const test::ChildResult child = test::runProgram(QELVO_GROUP_EXE, {"-o", outputFolder, folder.path(kFileName)});

  ASSERT_EQ(child.exitCode, 0u) << child.output;
  EXPECT_TRUE(fs::exists(folder.fsPath() / L"sortie \u00FC" / kWideGroupedName));
  EXPECT_FALSE(fs::exists(folder.fsPath() / kWideGroupedName));
}

TEST_F(GroupCommandOnWindows, MissingFileIsReportedWithItsName) {
  const std::string missing = folder.path("\xC3\xA9t\xC3\xA9.csv");  // été.csv

  const test::ChildResult child = test::runProgram(QELVO_GROUP_EXE, {missing});

  EXPECT_EQ(child.exitCode, 1u);
  EXPECT_NE(child.output.find(missing + ": the file does not exist"), std::string::npos) << child.output;
}

std::string withSlashes(std::string path) {
  for (char& c : path) c = c == '\\' ? '/' : c;
  return path;
}

// Paths typed or pasted with "/" (scripts, Qt's dialogs) are shown as Windows shows them: the
// summary, the grouped file's name and an input error.
TEST_F(GroupCommandOnWindows, ShowsPathsGivenWithSlashesInTheSystemsForm) {
  fs::create_directory(folder.fsPath() / L"Nur lesen \u00F6");
  const std::string outputFolder = folder.path("Nur lesen \xC3\xB6");  // Nur lesen ö
  const std::string missing = folder.path("\xC3\xA9t\xC3\xA9.csv");

  const test::ChildResult run =
      test::runProgram(QELVO_GROUP_EXE, {"-o", withSlashes(outputFolder), withSlashes(folder.path(kFileName))});
  const test::ChildResult refused = test::runProgram(QELVO_GROUP_EXE, {withSlashes(missing)});

  ASSERT_EQ(run.exitCode, 0u) << run.output;
  const std::string summary = folder.path(kFileName) + ": 1 record grouped into " + outputFolder + "\\" + kGroupedName;
  EXPECT_NE(run.output.find(summary), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find('/'), std::string::npos) << run.output;
  EXPECT_EQ(refused.exitCode, 1u);
  EXPECT_NE(refused.output.find(missing + ": the file does not exist"), std::string::npos) << refused.output;
}

// What Windows and Git Bash users type: "/?" for the help, and paths from the root of the
// current drive with "/", which are files and folders, not options.
TEST_F(GroupCommandOnWindows, HelpAndPathsFromTheRootOfTheDrive) {
  const test::ChildResult help = test::runProgram(QELVO_GROUP_EXE, {"/?"});
  EXPECT_EQ(help.exitCode, 0u);
  EXPECT_TRUE(help.output.starts_with("usage: qelvo-group ")) << help.output;

  const std::string full = folder.path();
  ASSERT_EQ(full.substr(1, 2), ":\\") << full;
  const std::string root = withSlashes(full.substr(2));  // "/users/.../Zürich α"
  const fs::path before = fs::current_path();
  fs::current_path(folder.fsPath());  // the program's current drive: the folder's
  const test::ChildResult run = test::runProgram(QELVO_GROUP_EXE, {"-o", root + "/out", root + "/" + kFileName});
  fs::current_path(before);

  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_TRUE(fs::exists(folder.fsPath() / L"out" / kWideGroupedName)) << run.output;
}

// The manifest declares long paths: a file deeper than the old limit of 260 characters is
// read and its grouped file written beside it (its temporary name is longer still).
TEST_F(GroupCommandOnWindows, GroupsAFileWhosePathIsLongerThan260Characters) {
  fs::path deep = folder.fsPath();
  std::string deepText = folder.path();
  while (deepText.size() < 280) {
    deep /= L"a folder with a long name, to pass the old limit";
    deepText += "\\a folder with a long name, to pass the old limit";
  }
  fs::create_directories(deep);
  const std::string input = deepText + "\\" + kFileName;
  folder.write(input.substr(folder.path().size() + 1), test::sampleRecord("1") + "\r\n");
  ASSERT_GT(input.size(), 300u);

  const test::ChildResult child = test::runProgram(QELVO_GROUP_EXE, {input});

  ASSERT_EQ(child.exitCode, 0u) << child.output;
  EXPECT_TRUE(fs::exists(deep / kWideGroupedName));
  // The library's directory iterator stops at 260 characters; the system's own search,
  // given the \\?\ form, does not.
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((L"\\\\?\\" + deep.wstring() + L"\\*.partial").c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a temporary file was left beside the grouped file";
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

// The problem list, made on a thread of its own while the grouped file is written, lands
// beside it under a name of the system's own characters, and no temporary file is left.
TEST_F(GroupCommandOnWindows, WritesTheProblemListBesideTheGroupedFile) {
  const std::string name = "\xC3\xA9tat.csv";  // état.csv
  folder.write(name, test::EpisodeLine().id("E1").setting("5").ageGroup("2").text() + "\r\n" +
                         test::sampleRecord("E2") + "\r\n");

  const test::ChildResult child = test::runProgram(QELVO_GROUP_EXE, {"--problems", folder.path(name)});

  ASSERT_EQ(child.exitCode, 0u) << child.output;
  const std::string list = folder.read("\xC3\xA9tat_problems.csv");
  EXPECT_NE(list.find("\r\n1,1,E1,setting,5,invalid-code,"), std::string::npos) << list;
  EXPECT_NE(list.find("\r\n1,1,E1,,,ungrouped,"), std::string::npos) << list;
  EXPECT_EQ(list.find(",E2,"), std::string::npos) << list;
  std::size_t files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder.fsPath())) {
    files += entry.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(files, 4u) << "the two inputs, the grouped file and the list, nothing else";
}

// The self-test groups its reference records with the processor paths that this build takes
// on this machine.
TEST(SelfTestOnWindows, PassesOnThisMachine) {
  const test::ChildResult child = test::runProgram(QELVO_GROUP_EXE, {"--self-test"});

  EXPECT_EQ(child.exitCode, 0u) << child.output;
  EXPECT_NE(child.output.find("self-test passed: 106 records, 92 of 92 class codes"), std::string::npos)
      << child.output;
}

// The NUL device is a character device, which _isatty takes for a terminal; a progress bar
// written there is lost, and escape sequences would be garbage in a redirected log.
TEST(WindowsTerminal, NulDeviceIsNoTerminal) {
  std::FILE* nul = _wfopen(L"NUL", L"w");
  ASSERT_NE(nul, nullptr);
  EXPECT_FALSE(platform::isTerminal(nul));
  std::fclose(nul);
}

}  // namespace
}  // namespace qelvo
