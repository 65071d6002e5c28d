// The five stages that carry every row from its normalised fields to honosComplexityScore.
#include <algorithm>
#include <array>
#include <cassert>
#include <utility>

#include "classification/decimal_rounding.h"
#include "classification/weight_table.h"
#include "platform/processor_features.h"

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define QELVO_SUM_DISPATCH 1
#include <immintrin.h>
#endif

namespace qelvo {

namespace {

/// Reads the item vectors that gatherItemVectors left by reference: for each source, where
/// each of its items lies in the code columns.
class ItemVectors {
 public:
  explicit ItemVectors(const GroupingTable& table) : source_(table.itemVectorSource.data()) {
    const std::array<std::size_t, 3> firstItem = {field::honoscaItem01, field::honosItem01, field::honos65Item01};
    const std::array<std::size_t, 3> itemCount = {kHonoscaItems, kHonosItems, kHonos65Items};
    for (std::size_t s = 0; s < 3; ++s) {
      for (std::size_t i = 0; i < kItemPositions; ++i) {
        // A 12-item vector reads its 13th value from its 12th item's place, masked to 0, so
        // that every vector takes the same 13 steps.
        const std::size_t f = firstItem[s] + std::min(i, itemCount[s] - 1);
        items_[s][i] = {table.fields.byteColumn(CodeColumns::byteColumnOf(f)).data(), CodeColumns::shiftOf(f),
                        static_cast<std::uint8_t>(i < itemCount[s] ? 0x0F : 0)};
      }
    }
  }

  /// The whole-number items of row r; 0 after the last item of a 12-item vector.
  [[nodiscard]] std::array<std::uint8_t, kItemPositions> operator()(std::size_t r) const {
    const std::array<Item, kItemPositions>& items = items_[source_[r]];
    std::array<std::uint8_t, kItemPositions> values;
    for (std::size_t i = 0; i < kItemPositions; ++i) {
      values[i] = static_cast<std::uint8_t>((items[i].column[r] >> items[i].shift) & items[i].mask);
    }
    return values;
  }

#ifdef QELVO_SUM_DISPATCH
  /// The weighted sums of rows [0, rows - rows % 8) into `sums`, eight rows at a time, one in
  /// each lane of a vector: a lane multiplies and adds in the order of the loop in
  /// computeWeightedSums, with nothing fused, so that every sum is the same double. Returns
  /// the rows done. Needs AVX-512 (F, BW, VL).
  std::size_t weightedSumsEightAtATime(const std::uint8_t* weightRow, const WeightTable& weights, double* sums,
                                       std::size_t rows) const;
#endif

 private:
  struct Item {
    const std::uint8_t* column = nullptr;
    unsigned shift = 0;
    std::uint8_t mask = 0;
  };
  const std::uint8_t* source_;
  std::array<std::array<Item, kItemPositions>, 3> items_{};
};

#ifdef QELVO_SUM_DISPATCH
__attribute__((target("avx512f,avx512bw,avx512vl"))) std::size_t ItemVectors::weightedSumsEightAtATime(
    const std::uint8_t* weightRow, const WeightTable& weights, double* sums, std::size_t rows) const {
  // The weights of every row as one array of kItemPositions doubles a row, kNoWeightRow's
  // last (WeightTable::summandWeights).
  const double* const summands = weights.summandWeights(0).data();
  static_assert(sizeof(std::array<double, kItemPositions>) == kItemPositions * sizeof(double));
  assert(weights.summandWeights(GroupingTable::kNoWeightRow).data() ==
         summands + WeightTable::kRowCount * kItemPositions);
  const __m256i lastSlot = _mm256_set1_epi32(WeightTable::kRowCount);
  const __m256i positions = _mm256_set1_epi32(kItemPositions);
  const __m128i lowHalf = _mm_set1_epi8(0x0F);
  const std::size_t whole = rows - rows % 8;
  for (std::size_t r = 0; r < whole; r += 8) {
    // Each lane's first weight: kNoWeightRow (0xFF) takes the last row of weights.
    const __m128i rowBytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weightRow + r));
    const __m256i row = _mm256_min_epu32(_mm256_cvtepu8_epi32(rowBytes), lastSlot);
    const __m256i firstWeight = _mm256_mullo_epi32(row, positions);
    const __m128i source = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source_ + r));
    const __mmask16 honosca = _mm_cmpeq_epi8_mask(source, _mm_set1_epi8(GroupingTable::kHonoscaVector));
    const __mmask16 honos = _mm_cmpeq_epi8_mask(source, _mm_set1_epi8(GroupingTable::kHonosVector));
    __m512d sum = _mm512_setzero_pd();
    for (std::size_t i = 0; i < kItemPositions; ++i) {
      __m128i values[3];
      for (std::size_t s = 0; s < 3; ++s) {
        const Item& item = items_[s][i];
        __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(item.column + r));
        if (item.shift != 0) bytes = _mm_srli_epi16(bytes, 4);
        values[s] = _mm_and_si128(bytes, _mm_and_si128(lowHalf, _mm_set1_epi8(static_cast<char>(item.mask))));
      }
      // HoNOS 65+ unless the source says HoNOSCA or HoNOS, as items_[source] picks.
      __m128i value = _mm_mask_blend_epi8(honos, values[2], values[1]);
      value = _mm_mask_blend_epi8(honosca, value, values[0]);
      // The masked forms of the conversion and the gather start from zeros rather than from
      // an undefined register, which g++ 12 takes for an uninitialised variable.
      const __m512d item = _mm512_maskz_cvtepi32_pd(0xFF, _mm256_cvtepu8_epi32(value));
      const __m256i at = _mm256_add_epi32(firstWeight, _mm256_set1_epi32(static_cast<int>(i)));
      const __m512d weight = _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, at, summands, 8);
      const __m512d product = _mm512_mul_pd(item, weight);
      sum = i == 0 ? product : _mm512_add_pd(sum, product);
    }
    _mm512_storeu_pd(sums + r, sum);
  }
  return whole;
}

#endif

}  // namespace

void joinWeights(GroupingTable& table, const WeightTable& weights) {
  const CodeColumns& fields = table.fields;
  table.weightRow.resize(table.size());
  for (std::size_t r = 0; r < table.size(); ++r) {
    table.weightRow[r] =
        weights.find(fields.code(field::setting, r), fields.code(field::phase, r), fields.code(field::ageGroup, r));
  }
}

void gatherItemVectors(GroupingTable& table) {
  const CodeColumns& fields = table.fields;
  table.itemVectorSource.resize(table.size());
  for (std::size_t r = 0; r < table.size(); ++r) {
    // "1" HoNOSCA, "2" HoNOS, every other age group (the invalid "9" too) HoNOS 65+.
    const char age = fields.code(field::ageGroup, r);
    table.itemVectorSource[r] = age == '1'   ? GroupingTable::kHonoscaVector
                                : age == '2' ? GroupingTable::kHonosVector
                                             : GroupingTable::kHonos65Vector;
  }
}

std::array<std::uint8_t, kItemPositions> itemVector(const GroupingTable& table, std::size_t r) {
  return ItemVectors(table)(r);
}

void computeWeightedSums(GroupingTable& table, const WeightTable& weights) {
  const std::size_t rows = table.size();
  const ItemVectors itemVectors(table);
  table.weight.resize(rows);
  std::size_t r = 0;
#ifdef QELVO_SUM_DISPATCH
  if (hasAvx512BytesAndMasks()) {
    r = itemVectors.weightedSumsEightAtATime(table.weightRow.data(), weights, table.weight.data(), rows);
  }
#endif
  for (; r < rows; ++r) {
    const std::array<double, kItemPositions>& w = weights.summandWeights(table.weightRow[r]);
    const std::array<std::uint8_t, kItemPositions> items = itemVectors(r);
    double sum = items[0] * w[0];
    for (std::size_t i = 1; i < kItemPositions; ++i) sum += items[i] * w[i];
    table.weight[r] = sum;
  }
}

void computeComplexityScores(GroupingTable& table, const WeightTable& weights) {
  const std::size_t rows = table.size();
  table.honosComplexityScore.resize(rows);
  // Through local pointers: stores to the scores could otherwise change the table's own.
  const std::uint8_t* const weightRow = table.weightRow.data();
  const double* const weight = table.weight.data();
  OptionalDouble* const score = table.honosComplexityScore.data();
  for (std::size_t r = 0; r < rows; ++r) {
    const OptionalDouble factor = weights.row(weightRow[r]).honosRescalingFactor;
    score[r] = factor.hasValue() ? OptionalDouble(roundToFiveDecimals(weight[r] * factor.value())) : OptionalDouble();
  }
}

}  // namespace qelvo
