// qelvo-group stopped by a signal while it writes: its temporary files go, every file that
// was there before stays as it was, and it ends with 128 plus the signal's number.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include "support/temp_folder.h"

extern char** environ;

namespace qelvo {
namespace {

/// An extract large enough that writing its grouped file takes a while: 59 fields a record.
std::string largeExtract(int records) {
  std::string fields;
  for (int f = 1; f < 59; ++f) fields += (f == 2 ? ",2" : ",1");
  std::string text;
  text.reserve(static_cast<std::size_t>(records) * (fields.size() + 10));
  for (int i = 0; i < records; ++i) {
    text += std::to_string(1000000 + i);
    text += fields;
    text += '\n';
  }
  return text;
}

bool holdsPartialFile(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".partial") return true;
  }
  return false;
}

/// A signal, and whether the run also writes the problem workbook, which is begun under its
/// temporary name before the grouped file is written and must go with it.
struct Interruption {
  int signal;
  bool workbook;
};

void PrintTo(const Interruption& interruption, std::ostream* out) {
  *out << "signal " << interruption.signal << (interruption.workbook ? " with the workbook" : "");
}

class GroupProgramInterrupted : public ::testing::TestWithParam<Interruption> {};

TEST_P(GroupProgramInterrupted, RemovesItsTemporaryFilesAndLeavesTheRest) {
  const int signal = GetParam().signal;
  test::TempFolder folder;
  const std::string input = folder.write("big.csv", largeExtract(600000));
  folder.write("out/big_grouped.csv", "the grouped file of an earlier run\n");
  folder.write("out/big_report.html", "the report of an earlier run\n");
  const test::FolderSnapshot before = test::snapshot(folder.fsPath("out"));

  const std::string program = QELVO_GROUP_EXE;
  const std::string out = folder.path("out");
  const char* const argv[] = {program.c_str(), "--report", "-o", out.c_str(), input.c_str(),
                              GetParam().workbook ? "--problems-xlsx" : nullptr, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Wait until the grouped file is being written under its temporary name.
  int status = 0;
  bool caught = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    if (holdsPartialFile(folder.fsPath("out"))) {
      caught = true;
      break;
    }
    if (waitpid(child, &status, WNOHANG) == child) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (!caught) {
    ::kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the run was never seen writing its grouped file";
  }
  ASSERT_EQ(::kill(child, signal), 0);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Ended by the signal itself, as a shell expects of a program stopped so.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exited with status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), signal);
  EXPECT_EQ(test::snapshot(folder.fsPath("out")), before);
}

// A shell loop over files, stopped by Ctrl-C during the first: the terminal sends SIGINT to
// the whole foreground group, and the shell goes on to the next file unless the program
// ended by the signal.
TEST(GroupProgramInterruptedInALoop, StopsTheLoop) {
  test::TempFolder folder;
  folder.write("a.csv", largeExtract(600000));
  folder.write("b.csv", largeExtract(10));
  const std::string program = QELVO_GROUP_EXE;
  const std::string loop = "for f in a.csv b.csv; do \"$0\" \"$f\"; done; echo after the loop >loop-ended";
  const std::string bash = "/bin/bash";
  const char* const argv[] = {bash.c_str(), "-c", loop.c_str(), program.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // A group of its own, as a terminal's foreground job, with Ctrl-C's default action even
  // where this test runs with it ignored.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  pid_t shell = 0;
  ASSERT_EQ(posix_spawn(&shell, bash.c_str(), &actions, &attributes, const_cast<char* const*>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);

  int status = 0;
  bool caught = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    if (holdsPartialFile(folder.fsPath())) {
      caught = true;
      break;
    }
    if (waitpid(shell, &status, WNOHANG) == shell) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (!caught) {
    ::kill(-shell, SIGKILL);
    waitpid(shell, &status, 0);
    FAIL() << "the loop was never seen writing the first grouped file";
  }
  ASSERT_EQ(::kill(-shell, SIGINT), 0);
  ASSERT_EQ(waitpid(shell, &status, 0), shell);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "the shell went on: status " << status;
  EXPECT_FALSE(std::filesystem::exists(folder.fsPath("b_grouped.csv")));
  EXPECT_FALSE(std::filesystem::exists(folder.fsPath("loop-ended")));
  EXPECT_FALSE(std::filesystem::exists(folder.fsPath("a_grouped.csv")));
  EXPECT_FALSE(holdsPartialFile(folder.fsPath()));
}

INSTANTIATE_TEST_SUITE_P(Cli, GroupProgramInterrupted,
                         ::testing::Values(Interruption{SIGINT, false}, Interruption{SIGTERM, false},
                                           Interruption{SIGHUP, false}, Interruption{SIGINT, true}),
                         [](const ::testing::TestParamInfo<Interruption>& param) {
                           return std::string(param.param.signal == SIGINT    ? "CtrlC"
                                              : param.param.signal == SIGTERM ? "Terminate"
                                                                              : "HangUp") +
                                  (param.param.workbook ? "WithWorkbook" : "");
                         });

}  // namespace
}  // namespace qelvo
#endif
