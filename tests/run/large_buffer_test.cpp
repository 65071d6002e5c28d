#include "run/large_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "run/code_columns.h"

namespace qelvo {
namespace {

TEST(HandOn, TheNextLargeColumnThatFitsTakesTheMemory) {
  Column<double> scores(200'000);  // 1.6 MB
  scores.back() = 1.5;
  const auto* const kept = reinterpret_cast<const char*>(scores.data());
  handOn(scores);
  EXPECT_TRUE(scores.empty());

  Column<std::uint32_t> small(16);       // too small to be worth it
  Column<char> larger(std::size_t{4} << 20);  // does not fit
  EXPECT_NE(reinterpret_cast<const char*>(small.data()), kept);
  EXPECT_NE(larger.data(), kept);

  Column<std::uint8_t> codes(std::size_t{1} << 20);  // fits, of another type
  EXPECT_EQ(reinterpret_cast<const char*>(codes.data()), kept);
  codes.back() = 7;  // the whole of it is usable
  Column<std::uint8_t> next(std::size_t{1} << 20);  // the block was taken once only
  EXPECT_NE(next.data(), codes.data());
  releaseHandedOn();
}


TEST(Lending, OnlyTheNextLargeColumnMayTakeALentPart) {
  constexpr std::size_t kRows = 200'000;
  CodeColumns fields(kRows);
  const auto* const begin = reinterpret_cast<const char*>(fields.byteColumn(0).data());
  const auto inside = [&](const void* data) {
    const auto* const at = static_cast<const char*>(data);
    return at >= begin && at < begin + kRows * CodeColumns::kByteColumns;
  };

  fields.lend(kFirstItemField, kFieldCount - 1);  // 26 of the 29 byte columns, 5.2 MB
  Column<std::uint32_t> small(16);  // too small to be worth it: the offer stands
  EXPECT_FALSE(inside(small.data()));
  Column<double> scores(600'000);  // 4.8 MB
  EXPECT_TRUE(inside(scores.data()));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(scores.data()) % alignof(double), 0u);
  scores.back() = 2.5;
  Column<double> next(600'000);  // lent once only
  EXPECT_FALSE(inside(next.data()));

  fields.lend(kFirstItemField, kFieldCount - 1);  // still taken by `scores`: not lent twice
  Column<double> more(600'000);
  EXPECT_FALSE(inside(more.data()));
  Column<double>().swap(scores);  // the part goes back to the code columns

  fields.lend(kFirstItemField, kFieldCount - 1);
  Column<char> larger(std::size_t{6} << 20);  // does not fit, and ends the offer
  EXPECT_FALSE(inside(larger.data()));
  Column<double> after(600'000);
  EXPECT_FALSE(inside(after.data()));
}

}  // namespace
}  // namespace qelvo
