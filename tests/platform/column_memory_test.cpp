#include "platform/column_memory.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "episode_file/code_columns.h"

namespace qelvo {
namespace {

TEST(ColumnMemory, TheNextLargeColumnThatFitsTakesAKeptBlock) {
  ColumnMemory memory;
  Column<double> scores(200'000, memory);  // 1.6 MB
  scores.back() = 1.5;
  const auto* const kept = reinterpret_cast<const char*>(scores.data());
  memory.keep(scores);
  EXPECT_TRUE(scores.empty());

  Column<std::uint32_t> small(16, memory);              // too small to be worth it
  Column<char> larger(std::size_t{4} << 20, memory);    // does not fit
  Column<std::uint8_t> elsewhere(std::size_t{1} << 20);  // made through another memory
  EXPECT_NE(reinterpret_cast<const char*>(small.data()), kept);
  EXPECT_NE(larger.data(), kept);
  EXPECT_NE(reinterpret_cast<const char*>(elsewhere.data()), kept);

  Column<std::uint8_t> codes(std::size_t{1} << 20, memory);  // fits, of another type
  EXPECT_EQ(reinterpret_cast<const char*>(codes.data()), kept);
  codes.back() = 7;  // the whole of it is usable
  Column<std::uint8_t> next(std::size_t{1} << 20, memory);  // the block was taken once only
  EXPECT_NE(next.data(), codes.data());
}

TEST(ColumnMemory, OnlyTheNextLargeColumnMayTakeALentPart) {
  constexpr std::size_t kRows = 200'000;
  ColumnMemory memory;
  CodeColumns fields(kRows, memory);
  const auto* const begin = reinterpret_cast<const char*>(fields.byteColumn(0).data());
  const auto inside = [&](const void* data) {
    const auto* const at = static_cast<const char*>(data);
    return at >= begin && at < begin + kRows * CodeColumns::kByteColumns;
  };

  fields.lend(kFirstItemField, kFieldCount - 1, memory);  // 26 of the 29 byte columns, 5.2 MB
  Column<std::uint32_t> small(16, memory);  // too small to be worth it: the offer stands
  EXPECT_FALSE(inside(small.data()));
  Column<double> scores(600'000, memory);  // 4.8 MB
  EXPECT_TRUE(inside(scores.data()));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(scores.data()) % alignof(double), 0u);
  scores.back() = 2.5;
  Column<double> next(600'000, memory);  // lent once only
  EXPECT_FALSE(inside(next.data()));

  fields.lend(kFirstItemField, kFieldCount - 1, memory);  // still taken by `scores`: not lent twice
  Column<double> more(600'000, memory);
  EXPECT_FALSE(inside(more.data()));
  freeColumn(scores);  // the part goes back to the code columns

  fields.lend(kFirstItemField, kFieldCount - 1, memory);
  Column<char> larger(std::size_t{6} << 20, memory);  // does not fit, and ends the offer
  EXPECT_FALSE(inside(larger.data()));
  Column<double> after(600'000, memory);
  EXPECT_FALSE(inside(after.data()));
}

TEST(ColumnMemory, AnOfferEndsWithTheBlockItWasLentFrom) {
  ColumnMemory memory;
  const char* begin = nullptr;
  {
    CodeColumns fields(200'000, memory);
    begin = reinterpret_cast<const char*>(fields.byteColumn(0).data());
    Column<std::uint32_t> small(16, memory);  // leaves the offer standing
    fields.lend(kFirstItemField, kFieldCount - 1, memory);
  }
  // The freed block's memory may be mapped again, so only what a column got matters: it
  // must be usable (AddressSanitizer reports a write to freed memory), whatever its place.
  Column<double> scores(600'000, memory);
  scores.front() = 1.0;
  scores.back() = 2.0;
  EXPECT_EQ(scores.front() + scores.back(), 3.0);
  (void)begin;
}

TEST(ColumnMemory, CodeColumnsFromAnotherMemoryLendNothing) {
  ColumnMemory memory;
  CodeColumns fields(200'000);  // the system's memory
  const auto* const begin = reinterpret_cast<const char*>(fields.byteColumn(0).data());
  fields.lend(kFirstItemField, kFieldCount - 1, memory);
  Column<double> scores(600'000, memory);
  const auto* const at = reinterpret_cast<const char*>(scores.data());
  EXPECT_FALSE(at >= begin && at < begin + 200'000 * CodeColumns::kByteColumns);
}

}  // namespace
}  // namespace qelvo
