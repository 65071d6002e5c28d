// Running out of memory fails the run with a message instead of ending the program.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "faults/run_checks.h"
#include "run/grouping_run.h"
#include "support/temp_folder.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QELVO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QELVO_SANITIZED 1
#endif
#endif

namespace qelvo::faults {
namespace {

namespace fs = std::filesystem;

/// In a child process: performs the run with its address space limited to 512 MB, and
/// exits with 3 when the run fails with a proper message (printed on standard error).
[[noreturn, maybe_unused]] void runWithLittleMemory(const RunRequest& request) {  // unused when sanitized
  const rlimit limit{512u << 20, 512u << 20};
  ::setrlimit(RLIMIT_AS, &limit);
  const Result<GroupingResult> result = GroupingRun::perform(request);
  if (result.ok()) std::_Exit(0);
  expectRefusal(result.error(), request.inputPath, 0, {"not enough memory", "split the file"});
  std::fprintf(stderr, "%s\n", result.error().message().c_str());
  std::_Exit(::testing::Test::HasFailure() ? 4 : 3);
}

TEST(MemoryFaultTest, RunOutOfMemoryIsRefusedAndWritesNothing) {
#ifdef QELVO_SANITIZED
  GTEST_SKIP() << "a sanitizer reserves terabytes of address space, so no address-space limit can be set";
#else
  test::TempFolder folder;
  fs::path input;
  {
    // Fourteen million one-byte records: grouping them takes about 630 MB, the limit below
    // 512 MB.
    std::string content;
    content.reserve(28'000'000);
    for (int i = 0; i < 14'000'000; ++i) content += "x\n";
    input = folder.write("episodes.csv", content);
  }
  const fs::path output = folder.write("episodes_grouped.csv", "an earlier grouped file,999Z\n");
  const test::FolderSnapshot before = test::snapshot(folder.fsPath());

  RunRequest request;
  request.inputPath = input.string();
  request.outputPath = output.string();
  EXPECT_EXIT(runWithLittleMemory(request), ::testing::ExitedWithCode(3),
              "there is not enough memory to group this file");
  EXPECT_EQ(test::snapshot(folder.fsPath()), before);
#endif
}

}  // namespace
}  // namespace qelvo::faults
