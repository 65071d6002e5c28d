#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "classification/optional_value.h"
#include "episode_file/code_columns.h"
#include "platform/column_memory.h"

namespace qelvo {

/// The working table of a run: one row per record, at the record's position, held in
/// columns. It starts with the records' coded and item fields and gains, stage by stage,
/// their normalised values, the record measures, the joined weight row, the item vector
/// (by reference), `weight` and `honosComplexityScore`.
struct GroupingTable {
  /// A table whose columns come from `memory`, which must outlive them.
  explicit GroupingTable(std::pmr::memory_resource& memory = ColumnMemory::system())
      : groupingStatus(memory),
        honoscaCount(memory),
        honosCount(memory),
        honos65Count(memory),
        honosComplexityStatus(memory),
        lsp16ComplexityScore(memory),
        lsp16ComplexityStatus(memory),
        weightRow(memory),
        itemVectorSource(memory),
        weight(memory),
        honosComplexityScore(memory),
        memory_(&memory) {}

  /// The memory that the table's columns, and columns made from them, come from.
  [[nodiscard]] std::pmr::memory_resource& memory() const { return *memory_; }

  /// Number of rows (= records).
  [[nodiscard]] std::size_t size() const { return fields.rows(); }

  /// Fields 1 to 58 (coded and item fields), two to a byte; see CodeColumns.
  CodeColumns fields;

  // Record measures.
  Column<std::uint8_t> groupingStatus;
  Column<std::uint8_t> honoscaCount;
  Column<std::uint8_t> honosCount;
  Column<std::uint8_t> honos65Count;
  Column<OptionalStatus> honosComplexityStatus;
  Column<std::uint8_t> lsp16ComplexityScore;
  Column<std::uint8_t> lsp16ComplexityStatus;

  /// The joined WeightRow: its index in the WeightTable, or kNoWeightRow. The 16 joined
  /// values are read through it (WeightTable::row), so a row carries one byte for them.
  static constexpr std::uint8_t kNoWeightRow = 0xFF;
  Column<std::uint8_t> weightRow;

  /// The HoNOS item vector of each row, held by reference: which instrument's items it
  /// takes (see kHonoscaVector and its neighbours). The values stay in `fields`, where
  /// normalised codes are already their whole-number values.
  static constexpr std::uint8_t kHonoscaVector = 0;
  static constexpr std::uint8_t kHonosVector = 1;
  static constexpr std::uint8_t kHonos65Vector = 2;
  Column<std::uint8_t> itemVectorSource;

  Column<double> weight;
  Column<OptionalDouble> honosComplexityScore;

 private:
  std::pmr::memory_resource* memory_;
};

}  // namespace qelvo
