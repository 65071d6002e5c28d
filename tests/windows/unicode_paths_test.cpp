// Non-ASCII folder and file names: the program holds them as UTF-8, Windows wants UTF-16.
// The names are checked as the system lists them, so a name garbled on the way to the
// system (through the ANSI code page, say) cannot pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "episode_file/grouped_file_name.h"
#include "run/grouping_run.h"
#include "support/episode_line.h"
#include "support/grouped_file.h"
#include "support/temp_folder.h"

namespace qelvo {
namespace {

namespace fs = std::filesystem;

struct UnicodeCase {
  const char* name;
  const char* folder;   // UTF-8
  const char* input;    // UTF-8
  const wchar_t* wideInput;
  const wchar_t* wideGrouped;
};

void PrintTo(const UnicodeCase& c, std::ostream* os) { *os << c.name; }

/// A wide name in UTF-8, converted by the standard library rather than by the program.
std::string utf8(const wchar_t* name) {
  const std::u8string text = fs::path(name).u8string();
  return {text.begin(), text.end()};
}

class UnicodePaths : public ::testing::TestWithParam<UnicodeCase> {};

TEST_P(UnicodePaths, RunReadsAndWritesTheNamedFiles) {
  const UnicodeCase& c = GetParam();
  test::TempFolder folder(c.folder);
  const std::string lines = test::sampleRecord("J\xC3\xB6rg") + "\r\n";
  {
    // Created through the wide name, independently of the program's conversion.
    std::FILE* file = _wfopen((folder.fsPath() / c.wideInput).c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(lines.data(), 1, lines.size(), file);
    std::fclose(file);
  }
  RunRequest request;
  request.inputPath = folder.path(c.input);
  request.outputPath = folder.path(groupedFileName(c.input));

  const Result<GroupingResult> result = GroupingRun::perform(request);

  ASSERT_TRUE(result.ok()) << result.error().message();
  std::vector<std::string> expected{utf8(c.wideInput), utf8(c.wideGrouped)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder.entries(), expected);
  EXPECT_EQ(folder.read(groupedFileName(c.input)), test::groupedText({test::sampleRecord("J\xC3\xB6rg")}, result.value(), "\r\n"));
}

TEST_P(UnicodePaths, MissingInputIsNamedInUtf8) {
  const UnicodeCase& c = GetParam();
  test::TempFolder folder(c.folder);
  RunRequest request;
  request.inputPath = folder.path(c.input);
  request.outputPath = folder.path(groupedFileName(c.input));

  const Result<GroupingResult> result = GroupingRun::perform(request);

  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message().rfind(request.inputPath + ": the file does not exist", 0), 0u)
      << result.error().message();
  EXPECT_TRUE(folder.entries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnicodePaths,
    ::testing::Values(
        UnicodeCase{"Latin", "Donn\xC3\xA9" "es \xC3\x86\xC3\x98\xC3\x85", "\xC3\xA9pisodes.csv", L"\u00E9pisodes.csv",
                    L"\u00E9pisodes_grouped.csv"},
        UnicodeCase{"Greek", "ascii", "\xCE\xA9mega.v2.csv", L"\u03A9mega.v2.csv", L"\u03A9mega.v2_grouped.csv"},
        UnicodeCase{"Japanese", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                    "\xE6\x82\xA3\xE8\x80\x85 \xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.csv",
                    L"\u60A3\u8005 \u30C7\u30FC\u30BF.csv", L"\u60A3\u8005 \u30C7\u30FC\u30BF_grouped.csv"},
        // Outside the Basic Multilingual Plane: a surrogate pair in UTF-16.
        UnicodeCase{"Emoji", "folder \xF0\x9F\x93\x81", "\xF0\x9F\x98\x80.csv", L"\U0001F600.csv",
                    L"\U0001F600_grouped.csv"}),
    [](const ::testing::TestParamInfo<UnicodeCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace qelvo
