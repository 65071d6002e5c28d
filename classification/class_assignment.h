#pragma once
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "episode_file/class_code.h"
#include "classification/grouping_row.h"
#include "classification/weight_table.h"
#include "classification/grouping_table.h"

namespace qelvo {

/// What each of the four steps of a row's class code decides. Every decision is worked out
/// for every row, whether its step applies or not.
struct ClassCodeSteps {
  // 1. Base code: setting, phase digit, age group, letter. The letter is "Z" when the row is
  // assessment only, its phase is not recognised or its HoNOS-family rating is incomplete;
  // otherwise "A" when the score reaches the threshold, else "B".
  bool assessmentOnly = false;
  bool phaseNotRecognised = false;
  bool ratingIncomplete = false;  // honosComplexityStatus is not 0 (or is missing)
  bool complex = false;           // honosComplexityScore >= honosComplexityThreshold
  char phaseDigit = '9';          // "0" for assessment only
  char letter = 'Z';
  // 2. The mhls digit before the letter: "1" for mhls "1", else "2".
  bool mhlsSetting = false;   // setting "1"
  bool mhlsPhase = false;     // phase "1"
  bool mhlsAgeGroup = false;  // age group "2"
  bool mhlsDigit = false;     // all three, and not assessment only
  char mhlsValue = '2';
  // 3. The LSP-16 digit behind the letter "B": "1" when the LSP-16 rating is complete and
  // its score reaches the threshold, else "2".
  bool lsp16Setting = false;   // setting "2"
  bool lsp16Phase = false;     // phase "1" to "4"
  bool lsp16AgeGroup = false;  // age group "2"
  bool letterB = false;
  bool lsp16Digit = false;  // all four, and not assessment only
  bool lsp16Complete = false;  // lsp16ComplexityStatus 0
  bool lsp16Reached = false;   // lsp16ComplexityScore >= lsp16ComplexityThreshold
  char lsp16Value = '2';
  // 4. Grouping status: a row whose setting or age group is invalid gets "999Z" instead.
  bool invalid = false;
};

/// The steps of the class code of one row, as qelvoV1Code takes them.
ClassCodeSteps classCodeSteps(const GroupingRow& row);

/// The class code of one row: base code, mhls digit, LSP-16 digit, then "999Z" for a row
/// whose setting or age group is invalid (see classCodeSteps).
ClassCode qelvoV1Code(const GroupingRow& row);

/// Which case of step 1 gave the letter, the first that holds in this order.
enum class BaseCodeCase { kAssessmentOnly, kPhaseNotRecognised, kRatingIncomplete, kComplex, kNotComplex };
BaseCodeCase baseCodeCase(const ClassCodeSteps& steps);

/// One condition of step 2 or 3, in words, and whether the row meets it.
struct StepCondition {
  std::string_view what;
  bool met;
};
/// The conditions under which step 2 puts the mhls digit in, and step 3 the LSP-16 digit.
std::array<StepCondition, 4> mhlsDigitConditions(const ClassCodeSteps& steps);
std::array<StepCondition, 5> lsp16DigitConditions(const ClassCodeSteps& steps);

/// The values that class assignment reads of the row at `position` of the table, with its
/// joined WeightRow's thresholds.
GroupingRow groupingRow(const GroupingTable& table, const WeightTable& weights, std::size_t position);

/// The class code of the row at `position` of the table, read with its joined WeightRow.
ClassCode qelvo(const GroupingTable& table, const WeightTable& weights, std::size_t position);

/// Stage "class codes": the class code of every row, in row order (the column qelvov11).
Column<ClassCode> assignClassCodes(const GroupingTable& table, const WeightTable& weights);

/// The same for `count` rows from row `first`, appended to `codes`: a pass that does more
/// with each block of rows takes its codes while they are in the processor's cache.
void appendClassCodes(const GroupingTable& table, const WeightTable& weights, std::size_t first, std::size_t count,
                      Column<ClassCode>& codes);

}  // namespace qelvo
