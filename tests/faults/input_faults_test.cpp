// Hostile episode files through the whole run: each is grouped with every byte of every
// field carried through, or refused with a message that names the file and the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "faults/run_checks.h"
#include "episode_file/class_codes.h"
#include "run/grouping_run.h"
#include "support/episode_line.h"
#include "support/temp_folder.h"

namespace qelvo::faults {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;
using test::FolderSnapshot;
using test::TempFolder;

const std::string kOldGroupedFile = "an earlier grouped file,999Z\n";

struct RefusedInput {
  const char* name;
  /// Makes the input inside `folder` and returns its path.
  fs::path (*make)(const TempFolder& folder);
  std::uint64_t line;
  std::vector<std::string> fragments;
};

// Test names and failure reports show the case by its name.
void PrintTo(const RefusedInput& c, std::ostream* out) { *out << c.name; }

class RefusedInputTest : public ::testing::TestWithParam<RefusedInput> {};

// The run stops at reading: only 0 is reported, and the folder, with the grouped file of
// an earlier run, is left exactly as it was.
TEST_P(RefusedInputTest, IsRefusedAndLeavesTheOutputFolderAlone) {
  const RefusedInput& fault = GetParam();
  TempFolder folder;
  const fs::path input = fault.make(folder);
  const fs::path output = folder.write("episodes_grouped.csv", kOldGroupedFile);
  const FolderSnapshot before = test::snapshot(folder.fsPath());

  RecordingSink sink;
  RunRequest request;
  request.inputPath = input.string();
  request.outputPath = output.string();
  request.sink = &sink;
  request.makePreview = true;
  const Result<GroupingResult> result = GroupingRun::perform(request);

  ASSERT_FALSE(result.ok());
  expectRefusal(result.error(), input.string(), fault.line, fault.fragments);
  EXPECT_EQ(sink.reports, kReportsWhenReadingFails);
  EXPECT_EQ(test::snapshot(folder.fsPath()), before);
}

/// Where two byte strings first differ, for a readable failure on large files; empty when
/// they are equal.
std::string firstDifference(std::string_view actual, std::string_view expected) {
  if (actual == expected) return {};
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const auto offset = static_cast<std::size_t>(a - actual.begin());
  auto around = [offset](std::string_view text) {
    const std::size_t from = offset < 20 ? 0 : offset - 20;
    return std::string(text.substr(from, 60));
  };
  return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
         ", first difference at byte " + std::to_string(offset) + ": [" + around(actual) + "] instead of [" +
         around(expected) + "]";
}

std::string lines(std::size_t count, std::string_view line) {
  std::string text;
  text.reserve(count * line.size());
  for (std::size_t i = 0; i < count; ++i) text += line;
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RefusedInputTest,
    ::testing::Values(
        RefusedInput{"InputIsAFolder",
                     [](const TempFolder& f) {
                       fs::create_directory(f.fsPath("episodes.csv"));
                       return f.fsPath("episodes.csv");
                     },
                     0,
                     {"is a folder, not a file", "choose an episode file"}},
        RefusedInput{"InputIsADeviceThatNeverEnds", [](const TempFolder&) { return fs::path("/dev/zero"); }, 0,
                     {"is a device, not a file", "choose an episode file"}},
        RefusedInput{"InputIsMissing", [](const TempFolder& f) { return f.fsPath("episodes.csv"); }, 0,
                     {"does not exist", "choose an existing episode file"}},
        RefusedInput{"SixtyFieldsAtLineOneMillion",
                     [](const TempFolder& f) -> fs::path {
                       return f.write("episodes.csv", lines(999'999, "1\n") + test::sampleRecord("9") + ",extra\n");
                     },
                     1'000'000,
                     {"60 fields", "remove the extra fields"}},
        RefusedInput{"UnclosedQuote",
                     [](const TempFolder& f) -> fs::path {
                       return f.write("episodes.csv", test::sampleRecord("1") + "\r\n" + test::sampleRecord("2") +
                                                          "\r\n7,\"3,2\r\n" + test::sampleRecord("3") + "\r\n");
                     },
                     3,
                     {"no closing double quote", "add the missing quote"}},
        RefusedInput{"TextAfterClosingQuoteOnTheSecondLineOfARecord",
                     [](const TempFolder& f) -> fs::path {
                       return f.write("episodes.csv", test::sampleRecord("1") + "\n8,\"two\nlines\"x,3\n");
                     },
                     3,
                     {"text follows the closing double quote", "double every double quote"}},
        RefusedInput{"Utf16Text",
                     [](const TempFolder& f) -> fs::path {
                       return f.write("episodes.csv", std::string("\xFF\xFE" "1\0,\0" "3\0\r\0\n\0", 12));
                     },
                     1,
                     {"UTF-16", "save it as CSV in UTF-8"}}),
    [](const ::testing::TestParamInfo<RefusedInput>& param) { return std::string(param.param.name); });

struct GroupedInput {
  const char* name;
  std::string (*content)();
  /// The grouped file expected for the class codes the run gave.
  std::string (*grouped)(std::span<const ClassCode> codes);
};

// Test names and failure reports show the case by its name.
void PrintTo(const GroupedInput& c, std::ostream* out) { *out << c.name; }

class GroupedInputTest : public ::testing::TestWithParam<GroupedInput> {};

// The run completes and replaces the earlier grouped file with exactly the expected bytes;
// no temporary file is left beside it.
TEST_P(GroupedInputTest, IsGroupedWithEveryFieldAsRead) {
  const GroupedInput& sample = GetParam();
  TempFolder folder;
  const fs::path input = folder.write("episodes.csv", sample.content());
  const fs::path output = folder.write("episodes_grouped.csv", kOldGroupedFile);

  RecordingSink sink;
  RunRequest request;
  request.inputPath = input.string();
  request.outputPath = output.string();
  request.sink = &sink;
  const Result<GroupingResult> result = GroupingRun::perform(request);

  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(sink.reports, kReportsOfCompleteRun);
  for (const ClassCode& code : result->qelvov11) {
    ASSERT_TRUE(isClassCode(code.view())) << code.view();
  }
  const std::string difference = firstDifference(test::readBytes(output), sample.grouped(result->qelvov11));
  EXPECT_TRUE(difference.empty()) << difference;
  const FolderSnapshot after = test::snapshot(folder.fsPath());
  EXPECT_EQ(after.size(), 2u) << "something besides the input and the grouped file is left";
}

/// Every record's first 59 grouped fields followed by its class code, one line each.
std::string groupedLines(std::span<const std::string> fields, std::span<const ClassCode> codes) {
  std::string text;
  for (std::size_t i = 0; i < fields.size() && i < codes.size(); ++i) {
    text += fields[i];
    text += ',';
    text += codes[i].view();
    text += '\n';
  }
  if (fields.size() != codes.size()) text += "<" + std::to_string(codes.size()) + " class codes>";
  return text;
}

// Field bytes that are no text at all: NUL, bytes that begin no UTF-8 sequence, truncated
// and overlong sequences, an encoded surrogate; plain in the first record, quoted (with a
// comma and a doubled quote) in the second.
const std::string kBinaryRecord = [] {
  std::string line("A\0B\xFF,\xC3\x28,\0,2,\xED\xA0\x80,1"sv);
  const std::string_view items[] = {"\xFE"sv, "\0\0"sv, "x\x80"sv, "\xC0\xAF"sv};
  for (int i = 0; i < 53; ++i) (line += ',') += items[i % 4];
  return line;
}();
const std::string kQuotedBinaryRecord = [] {
  std::string line("\"\0,\xFF\"\"\xC0\0\""sv);
  for (int i = 0; i < 58; ++i) line += ",\xF8";
  return line;
}();

/// A quoted field of 50 MB with commas, doubled quotes, NUL bytes and line breaks inside,
/// followed by 58 empty fields.
const std::string& bigRecord() {
  static const std::string record = [] {
    constexpr std::size_t kSize = 50u << 20;
    constexpr std::string_view kBlock = "ab,\"\"cd\xFF\0 \r\n"sv;
    std::string text = "\"";
    text.reserve(kSize + 64);
    while (text.size() + kBlock.size() <= kSize) text += kBlock;
    text.append(kSize + 1 - text.size(), 'z');
    return text + "\"" + std::string(58, ',');
  }();
  return record;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, GroupedInputTest,
    ::testing::Values(
        GroupedInput{"EmptyFile", [] { return std::string(); },
                     [](std::span<const ClassCode> codes) { return groupedLines({}, codes); }},
        GroupedInput{"ByteOrderMarkOnly", [] { return std::string("\xEF\xBB\xBF"); },
                     [](std::span<const ClassCode> codes) { return "\xEF\xBB\xBF" + groupedLines({}, codes); }},
        GroupedInput{"NulBytesAndInvalidUtf8InFields",
                     [] { return kBinaryRecord + "\n" + kQuotedBinaryRecord + "\n"; },
                     [](std::span<const ClassCode> codes) {
                       const std::string fields[] = {kBinaryRecord, kQuotedBinaryRecord};
                       return groupedLines(fields, codes);
                     }},
        GroupedInput{"OneFieldOf50MB", [] { return bigRecord() + "\n"; },
                     [](std::span<const ClassCode> codes) {
                       const std::string fields[] = {bigRecord()};
                       return groupedLines(fields, codes);
                     }},
        GroupedInput{"AMillionOneFieldLines",
                     [] {
                       std::string text;
                       for (int i = 1; i <= 1'000'000; ++i) text += std::to_string(i) + "\n";
                       return text;
                     },
                     [](std::span<const ClassCode> codes) {
                       std::string text;
                       for (std::size_t i = 0; i < codes.size(); ++i) {
                         text += std::to_string(i + 1) + std::string(58, ',') + ",";
                         text += codes[i].view();
                         text += '\n';
                       }
                       if (codes.size() != 1'000'000) text += "<wrong number of records>";
                       return text;
                     }}),
    [](const ::testing::TestParamInfo<GroupedInput>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qelvo::faults
