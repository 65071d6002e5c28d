#include "classification/normalise.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "episode_file/episode_reader.h"
#include "support/episode_line.h"

namespace qelvo {
namespace {

struct NormaliseCase {
  std::size_t field;
  std::string text;  // as it stands in the file (may be quoted); "" = missing
  char expected;
};

/// The working table of a one-record file, before normalisation.
GroupingTable tableOf(const test::EpisodeLine& line) {
  Result<EpisodeFile> file = parseEpisodeFile(line.text() + "\n", "in.csv");
  EXPECT_TRUE(file.ok());
  GroupingTable table;
  if (file.ok()) table.fields = std::move(file->codes);
  return table;
}

/// The same texts in every coded and item field.
test::EpisodeLine everyField(const std::string& text) {
  test::EpisodeLine line = test::EpisodeLine::blank();
  for (std::size_t f = 1; f < kFieldCount; ++f) line.set(f, text);
  return line;
}

/// Reads a one-record file with `text` in `field` and normalises it.
char normalised(std::size_t field, const std::string& text) {
  GroupingTable table = tableOf(test::EpisodeLine::blank().set(field, text));
  normaliseCodes(table);
  normaliseItems(table);
  return table.fields.code(field, 0);
}

class Normalisation : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(Normalisation, KeepsValidCodesAndTurnsTheRestInto9) {
  const NormaliseCase& c = GetParam();
  EXPECT_EQ(normalised(c.field, c.text), c.expected) << colnames[c.field] << " <" << c.text << ">";
}

constexpr std::size_t kLsp16 = field::lsp16Item01;
constexpr std::size_t kHonosca13 = field::honoscaItem01 + 12;
constexpr std::size_t kHonos = field::honosItem01;
constexpr std::size_t kHonos65 = field::honos65Item01 + 11;

INSTANTIATE_TEST_SUITE_P(
    Codes, Normalisation,
    ::testing::Values(
        // setting: "3" becomes "2", a "2" in the file is not recognised
        NormaliseCase{field::setting, "1", '1'}, NormaliseCase{field::setting, "3", '2'},
        NormaliseCase{field::setting, "2", '9'}, NormaliseCase{field::setting, "9", '9'},
        NormaliseCase{field::setting, "4", '9'}, NormaliseCase{field::setting, "", '9'},
        NormaliseCase{field::setting, "\"3\"", '2'},
        // not exactly one of the listed texts
        NormaliseCase{field::setting, " 1", '9'}, NormaliseCase{field::setting, "1 ", '9'},
        NormaliseCase{field::setting, "01", '9'}, NormaliseCase{field::setting, "1.0", '9'},
        NormaliseCase{field::setting, "+1", '9'}, NormaliseCase{field::setting, "33", '9'},
        NormaliseCase{field::assessmentonly, "1", '1'}, NormaliseCase{field::assessmentonly, "2", '2'},
        NormaliseCase{field::assessmentonly, "0", '9'}, NormaliseCase{field::assessmentonly, "", '9'},
        NormaliseCase{field::ageGroup, "3", '3'}, NormaliseCase{field::ageGroup, "4", '9'},
        NormaliseCase{field::ageGroup, "0", '9'},
        NormaliseCase{field::phase, "4", '4'}, NormaliseCase{field::phase, "5", '9'},
        NormaliseCase{field::phase, "7", '9'}, NormaliseCase{field::phase, "", '9'},
        NormaliseCase{field::mhls, "2", '2'}, NormaliseCase{field::mhls, "3", '9'},
        // items: "4" is valid except for LSP-16
        NormaliseCase{kLsp16, "4", '9'}, NormaliseCase{kLsp16, "3", '3'}, NormaliseCase{kLsp16, "0", '0'},
        NormaliseCase{field::honoscaItem01, "4", '4'}, NormaliseCase{kHonosca13, "0", '0'},
        NormaliseCase{kHonos, "4", '4'}, NormaliseCase{kHonos65, "4", '4'},
        NormaliseCase{kHonos, "9", '9'}, NormaliseCase{kLsp16, "9", '9'},
        NormaliseCase{kHonos, "5", '9'}, NormaliseCase{kHonos, "-1", '9'},
        NormaliseCase{kHonos65, "", '9'}, NormaliseCase{field::lsp16Item01 + 15, "", '9'},
        NormaliseCase{kHonos, "A", '9'}, NormaliseCase{kHonos, " 4", '9'}));

TEST(Normalisation, MissingFieldsOfAShortRecordBecome9) {
  Result<EpisodeFile> file = parseEpisodeFile("x,1,2\n", "in.csv");
  ASSERT_TRUE(file.ok());
  GroupingTable table;
  table.fields = std::move(file->codes);
  normaliseCodes(table);
  normaliseItems(table);
  EXPECT_EQ(table.fields.code(field::setting, 0), '1');
  EXPECT_EQ(table.fields.code(field::assessmentonly, 0), '2');
  for (std::size_t f = field::ageGroup; f < kFieldCount; ++f) EXPECT_EQ(table.fields.code(f, 0), '9') << colnames[f];
}

TEST(Normalisation, EachFieldByItself) {
  // The same texts in every coded and item field: each keeps or drops them by its own rule.
  GroupingTable table = tableOf(everyField("3"));
  ASSERT_EQ(table.size(), 1u);
  normaliseCodes(table);
  normaliseItems(table);
  EXPECT_EQ(table.fields.code(field::setting, 0), '2');
  EXPECT_EQ(table.fields.code(field::assessmentonly, 0), '9');
  EXPECT_EQ(table.fields.code(field::ageGroup, 0), '3');
  EXPECT_EQ(table.fields.code(field::phase, 0), '3');
  EXPECT_EQ(table.fields.code(field::mhls, 0), '9');
  for (std::size_t f = kFirstItemField; f < kFieldCount; ++f) EXPECT_EQ(table.fields.code(f, 0), '3') << colnames[f];
}

TEST(Normalisation, EachStageChangesOnlyItsOwnFields) {
  // Fields share bytes in pairs (mhls with the first HoNOSCA item, for one): a stage must
  // leave the other half of every byte it rewrites as it was.
  GroupingTable table = tableOf(everyField("7"));
  ASSERT_EQ(table.size(), 1u);
  normaliseCodes(table);
  for (std::size_t f = 1; f < kFieldCount; ++f) {
    EXPECT_EQ(table.fields.code(f, 0), f < kFirstItemField ? '9' : '7') << "after codes: " << colnames[f];
  }
  normaliseItems(table);
  for (std::size_t f = 1; f < kFieldCount; ++f) EXPECT_EQ(table.fields.code(f, 0), '9') << "after items: " << colnames[f];
}

}  // namespace
}  // namespace qelvo
