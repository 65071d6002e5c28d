// Every file of the fuzzer's corpus (its seeds and the inputs that once found a defect)
// through the fuzzer's own checks, in every build.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fuzz/grouping_check.h"
#include "support/temp_folder.h"

namespace qelvo::faults {
namespace {

namespace fs = std::filesystem;

TEST(FuzzCorpusReplayTest, EveryCorpusFilePassesTheFuzzChecks) {
  std::size_t files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(QELVO_FUZZ_CORPUS_DIR)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::optional<std::string> defect = fuzz::checkGrouping(test::readBytes(entry.path()));
    EXPECT_FALSE(defect.has_value()) << entry.path().filename().string() << ": " << defect.value_or("");
  }
  EXPECT_GT(files, 0u) << "no corpus in " << QELVO_FUZZ_CORPUS_DIR;
}

}  // namespace
}  // namespace qelvo::faults
