/*
 * Checks the two stages that count field values while normalising them against a slow row-by-row
 * count and the plain normalising stages. Random tables are filled byte by byte, and the expected
 * columns, marks and counts are worked out from the codes before normalisation. The counting
 * stages then run on the same table in place, the first handing its marks to the second, and
 * everything they leave behind is compared.
 */
#include "classification/field_quality.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "classification/normalise.h"

namespace qelvo {
namespace {

/// The valid digits of each field, written out here rather than taken from the code under test.
bool isValid(std::size_t f, unsigned v) {
  // These are the codes as written in the file, before normalisation, so a setting is valid as 1
  // or 3, not 2.
  switch (f) {
    case field::setting: return v == 1 || v == 3;
    case field::assessmentonly: return v == 1 || v == 2;
    case field::ageGroup: return v >= 1 && v <= 3;
    case field::phase: return v >= 1 && v <= 4;
    case field::mhls: return v == 1 || v == 2;
    default: return v <= (f >= field::lsp16Item01 ? 3u : 4u);
  }
}

// Gives the number of the instrument's bit in a row's mark. It relies on the item fields lying in
// the order HoNOSCA, HoNOS, HoNOS 65+, LSP-16, and is meant for item fields only: any coded field
// would come out as 0.
std::size_t instrumentOf(std::size_t f) {
  if (f < field::honosItem01) return 0;
  if (f < field::honos65Item01) return 1;
  return f < field::lsp16Item01 ? 2 : 3;
}

/// A table of `rows` rows whose code bytes come from `byteAt(generator)`.
template <class Pick>
GroupingTable tableOf(std::size_t rows, Pick byteAt) {
  std::mt19937_64 generator(rows);
  GroupingTable table;
  table.fields = CodeColumns(rows);
  table.fields.setRows(rows);
  for (std::size_t c = 0; c < CodeColumns::kByteColumns; ++c) {
    for (std::uint8_t& byte : table.fields.byteColumn(c)) byte = byteAt(generator);
  }
  return table;
}

struct Counted {
  std::vector<std::vector<std::uint8_t>> columns;  // after both stages
  std::vector<std::uint8_t> marks;
  FieldQuality quality;
};

/// What the two counting stages should give, counted row by row and normalised by the plain stages.
Counted expectedOf(const GroupingTable& original) {
  const std::size_t rows = original.size();
  Counted expected;
  expected.marks.assign(rows, 0);
  for (std::size_t r = 0; r < rows; ++r) {
    // Starts at 1 because field 0, the id, has no code.
    for (std::size_t f = 1; f < kFieldCount; ++f) {
      const unsigned v = original.fields.digit(f, r);
      // The comparison includes the first item field, so that one is counted by value as well as
      // among the invalid items.
      if (f <= kFirstItemField) ++expected.quality.ofValue[f][v];
      // A missing value has been counted by value above, but it neither marks the row as invalid
      // nor makes an instrument rated.
      if (v == CodeColumns::kMissing) continue;
      // An invalid item still makes its instrument rated: a HoNOS item with the value 7 sets bit 1
      // and the invalid mark, and adds one to that field's invalid items.
      if (f >= kFirstItemField) expected.marks[r] |= static_cast<std::uint8_t>(1u << instrumentOf(f));
      if (!isValid(f, v)) {
        expected.marks[r] |= FieldQuality::kInvalidMark;
        if (f >= kFirstItemField) ++expected.quality.invalidItems[f];
      }
    }
    for (std::size_t i = 0; i < FieldQuality::kInstruments; ++i) {
      // Adds one bit per row, so an instrument counts once for a row however many of its items are
      // filled.
      expected.quality.rated[i] += expected.marks[r] >> i & 1u;
    }
  }
  // The plain stages rewrite their table in place, so they get a copy and the original stays as it
  // was for the stages under test.
  GroupingTable plain;
  plain.fields = CodeColumns(rows);
  plain.fields.setRows(rows);
  for (std::size_t c = 0; c < CodeColumns::kByteColumns; ++c) {
    std::copy(original.fields.byteColumn(c).begin(), original.fields.byteColumn(c).end(),
              plain.fields.byteColumn(c).begin());
  }
  normaliseCodes(plain);
  normaliseItems(plain);
  for (std::size_t c = 0; c < CodeColumns::kByteColumns; ++c) {
    expected.columns.emplace_back(plain.fields.byteColumn(c).begin(), plain.fields.byteColumn(c).end());
  }
  return expected;
}

TEST(FieldQuality, CountingStagesCountEveryRowAndNormaliseAsThePlainStages) {
  // Row counts around the 64 rows of a vector and the 16,384 rows of a block; every half-byte
  // value in every field, or mostly valid codes with now and then any value.
  const auto anyByte = [](std::mt19937_64& g) { return static_cast<std::uint8_t>(g()); };
  const auto mostlyValid = [](std::mt19937_64& g) {
    const std::uint64_t x = g();
    const auto half = [](std::uint64_t bits) {
      return static_cast<unsigned>(bits % 16 < 12 ? bits % 4 + 1 : bits % 16);
    };
    return static_cast<std::uint8_t>(half(x) | half(x >> 8) << 4);
  };
  // 16384 + 64 + 5 rows make one full block, one more vector and five single rows.
  for (const std::size_t rows : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                                 std::size_t{16384 + 64 + 5}, std::size_t{50000}}) {
    for (const bool any : {true, false}) {
      SCOPED_TRACE(std::to_string(rows) + (any ? " rows of any bytes" : " rows of mostly valid codes"));
      GroupingTable table = any ? tableOf(rows, anyByte) : tableOf(rows, mostlyValid);
      // Must come before the counting stages, which overwrite the codes that the expectation is
      // counted from.
      const Counted expected = expectedOf(table);

      FieldQuality quality;
      Column<std::uint8_t> marks = countAndNormaliseCodes(table, quality, ColumnMemory::system());
      countAndNormaliseItems(table, quality, marks);

      for (std::size_t c = 0; c < CodeColumns::kByteColumns; ++c) {
        const std::vector<std::uint8_t> got(table.fields.byteColumn(c).begin(), table.fields.byteColumn(c).end());
        EXPECT_EQ(got, expected.columns[c]) << "byte column " << c;
      }
      EXPECT_EQ(std::vector<std::uint8_t>(marks.begin(), marks.end()), expected.marks);
      for (std::size_t f = 1; f <= kFirstItemField; ++f) {
        EXPECT_EQ(quality.ofValue[f], expected.quality.ofValue[f]) << colnames[f];
      }
      EXPECT_EQ(quality.invalidItems, expected.quality.invalidItems);
      EXPECT_EQ(quality.rated, expected.quality.rated);
    }
  }
}

}  // namespace
}  // namespace qelvo
