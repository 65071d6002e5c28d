#include "run/large_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
}  // namespace qelvo
