// Micro-benchmarks of the grouping run's stages over 100,000 generated records in memory,
// so that a change can be measured where it is made:
//   build/bench/qelvo-micro-benchmarks [--benchmark_filter=Read]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/episode_generator.h"
#include "classification/class_assignment.h"
#include "classification/field_quality.h"
#include "classification/record_measures.h"
#include "classification/weight_table.h"
#include "episode_file/episode_reader.h"
#include "episode_file/episode_writer.h"
#include "classification/grouping_table.h"
#include "episode_file/line_breaks.h"
#include "run/summary_counter.h"
#include "classification/normalise.h"

namespace qelvo {
namespace {

constexpr std::uint64_t kRecords = 100000;

const std::string& content() {
  static const std::string text = bench::generateEpisodes(kRecords, {});
  return text;
}

EpisodeFile readContent() {
  Result<EpisodeFile> file = parseEpisodeFile(content(), "bench.csv");
  if (!file) throw std::runtime_error(file.error().message());
  return std::move(file.value());
}

/// A working table that has passed the stages before `stage` (1-based, as in a run).
GroupingTable tableBefore(int stage) {
  EpisodeFile file = readContent();
  GroupingTable table;
  table.fields = std::move(file.codes);
  const WeightTable& weights = WeightTable::instance();
  if (stage > 3) normaliseCodes(table);
  if (stage > 4) {
    normaliseItems(table);
    computeRecordMeasures(table);
  }
  if (stage > 5) computeLsp16Measures(table);
  if (stage > 6) joinWeights(table, weights);
  if (stage > 7) gatherItemVectors(table);
  if (stage > 9) computeWeightedSums(table, weights);
  if (stage > 10) computeComplexityScores(table, weights);
  return table;
}

void setCounters(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRecords));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content().size()));
}

/// Reading in memory with the record scan given as the argument (PlainScan).
void Read(benchmark::State& state) {
  const auto scan = static_cast<PlainScan>(state.range(0));
  const std::vector<PlainScan> scans = availablePlainScans();
  if (std::find(scans.begin(), scans.end(), scan) == scans.end()) {
    state.SkipWithError("this processor does not run that scan");
    return;
  }
  usePlainScan(scan);
  for (auto _ : state) {
    EpisodeFile file = readContent();
    benchmark::DoNotOptimize(file.records.size());
  }
  usePlainScan(scans.back());
  setCounters(state);
}

// The line-break count that sizes the columns, and the byte-by-byte loop it replaced.
void CountLineBreaks(benchmark::State& state) {
  const std::string& text = content();
  for (auto _ : state) benchmark::DoNotOptimize(countLineBreaks(text.data(), text.data() + text.size()));
  setCounters(state);
}

void CountLineBreaksByByte(benchmark::State& state) {
  const std::string& text = content();
  for (auto _ : state) {
    benchmark::DoNotOptimize(detail::countLineBreaksByByte(text.data(), text.data() + text.size()));
  }
  setCounters(state);
}

void NormaliseCodes(benchmark::State& state) {
  GroupingTable table = tableBefore(3);
  for (auto _ : state) {
    normaliseCodes(table);  // same work on every pass, whatever the bytes hold
    benchmark::ClobberMemory();
  }
  setCounters(state);
}

// Both normalisations with the run summary's count of what the fields held before them:
// against NormaliseCodes and NormaliseItems, what the count costs. (After the first pass the
// codes are normalised already: the same work, whatever the bytes hold.)
void NormaliseCounting(benchmark::State& state) {
  GroupingTable table = tableBefore(3);
  for (auto _ : state) {
    FieldQuality quality;
    Column<std::uint8_t> marks = countAndNormaliseCodes(table, quality, ColumnMemory::system());
    countAndNormaliseItems(table, quality, marks);
    benchmark::DoNotOptimize(marks.data());
  }
  setCounters(state);
}

void NormaliseItems(benchmark::State& state) {
  GroupingTable table = tableBefore(4);
  for (auto _ : state) {
    normaliseItems(table);
    benchmark::ClobberMemory();
  }
  setCounters(state);
}

void NormaliseItemsAndMeasures(benchmark::State& state) {
  GroupingTable table = tableBefore(4);
  for (auto _ : state) {
    normaliseItems(table);
    computeRecordMeasures(table);
    benchmark::ClobberMemory();
  }
  setCounters(state);
}

void Lsp16Measures(benchmark::State& state) {
  GroupingTable table = tableBefore(5);
  for (auto _ : state) {
    computeLsp16Measures(table);
    benchmark::ClobberMemory();
  }
  setCounters(state);
}

void WeightStages(benchmark::State& state) {
  const WeightTable& weights = WeightTable::instance();
  for (auto _ : state) {
    state.PauseTiming();
    GroupingTable table = tableBefore(6);
    state.ResumeTiming();
    joinWeights(table, weights);
    gatherItemVectors(table);
    computeWeightedSums(table, weights);
    computeComplexityScores(table, weights);
    benchmark::ClobberMemory();
  }
  setCounters(state);
}

/// One weight stage alone, again and again over a table made up to stage `kStage`: its
/// computing, without the fresh memory of the columns it fills.
template <void (*Stage)(GroupingTable&, const WeightTable&), int kStage>
void WeightStage(benchmark::State& state) {
  const WeightTable& weights = WeightTable::instance();
  GroupingTable table = tableBefore(kStage);
  for (auto _ : state) {
    Stage(table, weights);
    benchmark::ClobberMemory();
  }
  setCounters(state);
}

void ClassCodes(benchmark::State& state) {
  const GroupingTable table = tableBefore(11);
  for (auto _ : state) {
    Column<ClassCode> codes = assignClassCodes(table, WeightTable::instance());
    benchmark::DoNotOptimize(codes.data());
  }
  setCounters(state);
}

// The run summary's count of each class code.
void CountClassCodes(benchmark::State& state) {
  const GroupingTable table = tableBefore(11);
  const Column<ClassCode> codes = assignClassCodes(table, WeightTable::instance());
  for (auto _ : state) {
    const auto counts = countEachCode(codes);
    benchmark::DoNotOptimize(counts.data());
  }
  setCounters(state);
}

void Write(benchmark::State& state) {
  const EpisodeFile file = readContent();
  const GroupingTable table = tableBefore(11);
  const Column<ClassCode> codes = assignClassCodes(table, WeightTable::instance());
  std::string out;
  for (auto _ : state) {
    out.clear();
    appendGroupedLines(file.records, codes, out);
    benchmark::DoNotOptimize(out.data());
  }
  setCounters(state);
}

BENCHMARK(Read)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(CountLineBreaks)->Unit(benchmark::kMillisecond);
BENCHMARK(CountLineBreaksByByte)->Unit(benchmark::kMillisecond);
BENCHMARK(NormaliseCodes)->Unit(benchmark::kMillisecond);
BENCHMARK(CountClassCodes)->Unit(benchmark::kMillisecond);
BENCHMARK(NormaliseCounting)->Unit(benchmark::kMillisecond);
BENCHMARK(NormaliseItems)->Unit(benchmark::kMillisecond);
BENCHMARK(NormaliseItemsAndMeasures)->Unit(benchmark::kMillisecond);
BENCHMARK(Lsp16Measures)->Unit(benchmark::kMillisecond);
BENCHMARK(WeightStages)->Unit(benchmark::kMillisecond);
BENCHMARK(WeightStage<computeWeightedSums, 9>)->Name("WeightedSums")->Unit(benchmark::kMillisecond);
BENCHMARK(WeightStage<computeComplexityScores, 10>)->Name("ComplexityScores")->Unit(benchmark::kMillisecond);
BENCHMARK(ClassCodes)->Unit(benchmark::kMillisecond);
BENCHMARK(Write)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qelvo

BENCHMARK_MAIN();
