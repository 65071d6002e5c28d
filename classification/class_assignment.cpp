#include "classification/class_assignment.h"

#include <cstdint>
#include <string_view>

namespace qelvo {

namespace {

/// Step 4: the row's setting or age group is invalid.
bool isInvalid(const GroupingRow& row) { return row.groupingStatus == 1 || row.groupingStatus == 2; }

/// The class code of one row, telling `observe` the steps it takes. Every step is worked out
/// for every row, and the parts are chosen by value: a run's rows take each way in turn, so
/// deciding by branches would cost a misprediction for nearly every row.
/// The run observes nothing, and the compiler drops what only `observe` reads: the code that
/// the run gets is made exactly as before the steps could be observed. The steps repeat some
/// of the tests that the code's own values fold together, so that each can be named.

template <class Observe>
ClassCode classCode(const GroupingRow& row, Observe observe) {
  const bool assessmentOnly = row.assessmentonly == '1';

  // 1. Base code: setting, phase digit, age group, complexity letter.
  const bool noComplexity = assessmentOnly | (row.phase == '9') | !(row.honosComplexityStatus == 0);
  const bool complex = row.honosComplexityScore >= row.honosComplexityThreshold;
  const char letter = noComplexity ? 'Z' : complex ? 'A' : 'B';
  const char phase = assessmentOnly ? '0' : row.phase;

  // 2. mhls digit before the letter.
  const bool mhlsDigit = !assessmentOnly & (row.setting == '1') & (row.phase == '1') & (row.ageGroup == '2');
  // 3. LSP-16 digit behind the letter "B".
  const bool lsp16Digit = !assessmentOnly & (row.setting == '2') & (row.phase >= '1' && row.phase <= '4') &
                          (row.ageGroup == '2') & (letter == 'B');
  const bool reached = (row.lsp16ComplexityStatus == 0) &
                       (OptionalDouble(row.lsp16ComplexityScore) >= row.lsp16ComplexityThreshold);

  observe(ClassCodeSteps{.assessmentOnly = assessmentOnly,
                         .phaseNotRecognised = row.phase == '9',
                         .ratingIncomplete = !(row.honosComplexityStatus == 0),
                         .complex = complex,
                         .phaseDigit = phase,
                         .letter = letter,
                         .mhlsSetting = row.setting == '1',
                         .mhlsPhase = row.phase == '1',
                         .mhlsAgeGroup = row.ageGroup == '2',
                         .mhlsDigit = mhlsDigit,
                         .mhlsValue = row.mhls == '1' ? '1' : '2',
                         .lsp16Setting = row.setting == '2',
                         .lsp16Phase = row.phase >= '1' && row.phase <= '4',
                         .lsp16AgeGroup = row.ageGroup == '2',
                         .letterB = letter == 'B',
                         .lsp16Digit = lsp16Digit,
                         .lsp16Complete = row.lsp16ComplexityStatus == 0,
                         .lsp16Reached = OptionalDouble(row.lsp16ComplexityScore) >= row.lsp16ComplexityThreshold,
                         .lsp16Value = reached ? '1' : '2',
                         .invalid = isInvalid(row)});
  // 4. Grouping status.
  static const ClassCode kInvalid("999Z");
  if (isInvalid(row)) return kInvalid;
  const char fourth = mhlsDigit ? (row.mhls == '1' ? '1' : '2') : letter;
  const char fifth = mhlsDigit ? letter : (reached ? '1' : '2');
  const auto byte = [](char c, int at) { return std::uint64_t{static_cast<unsigned char>(c)} << (8 * at); };
  return ClassCode::fromBytes(byte(row.setting, 0) | byte(phase, 1) | byte(row.ageGroup, 2) | byte(fourth, 3) |
                                  byte(fifth, 4),
                              mhlsDigit | lsp16Digit ? 5 : 4);
}

/// What the run observes of the steps: nothing.
void ignoreSteps(const ClassCodeSteps&) {}

}  // namespace

ClassCode qelvoV1Code(const GroupingRow& row) { return classCode(row, ignoreSteps); }

ClassCodeSteps classCodeSteps(const GroupingRow& row) {
  ClassCodeSteps steps;
  classCode(row, [&steps](const ClassCodeSteps& taken) { steps = taken; });
  return steps;
}

BaseCodeCase baseCodeCase(const ClassCodeSteps& steps) {
  if (steps.assessmentOnly) return BaseCodeCase::kAssessmentOnly;
  if (steps.phaseNotRecognised) return BaseCodeCase::kPhaseNotRecognised;
  if (steps.ratingIncomplete) return BaseCodeCase::kRatingIncomplete;
  return steps.complex ? BaseCodeCase::kComplex : BaseCodeCase::kNotComplex;
}

std::array<StepCondition, 4> mhlsDigitConditions(const ClassCodeSteps& steps) {
  return {{{"not assessment only", !steps.assessmentOnly},
           {"setting 1", steps.mhlsSetting},
           {"phase 1", steps.mhlsPhase},
           {"age group 2", steps.mhlsAgeGroup}}};
}

std::array<StepCondition, 5> lsp16DigitConditions(const ClassCodeSteps& steps) {
  return {{{"not assessment only", !steps.assessmentOnly},
           {"setting 2", steps.lsp16Setting},
           {"phase 1 to 4", steps.lsp16Phase},
           {"age group 2", steps.lsp16AgeGroup},
           {"letter B", steps.letterB}}};
}

GroupingRow groupingRow(const GroupingTable& table, const WeightTable& weights, std::size_t position) {
  const CodeColumns& fields = table.fields;
  const WeightRow& joined = weights.row(table.weightRow[position]);
  GroupingRow row;
  row.assessmentonly = fields.code(field::assessmentonly, position);
  row.setting = fields.code(field::setting, position);
  row.phase = fields.code(field::phase, position);
  row.ageGroup = fields.code(field::ageGroup, position);
  row.mhls = fields.code(field::mhls, position);
  row.groupingStatus = table.groupingStatus[position];
  row.honosComplexityStatus = table.honosComplexityStatus[position];
  row.lsp16ComplexityScore = table.lsp16ComplexityScore[position];
  row.lsp16ComplexityStatus = table.lsp16ComplexityStatus[position];
  row.honosComplexityScore = table.honosComplexityScore[position];
  row.honosComplexityThreshold = joined.honosComplexityThreshold;
  row.lsp16ComplexityThreshold = joined.lsp16ComplexityThreshold;
  return row;
}

ClassCode qelvo(const GroupingTable& table, const WeightTable& weights, std::size_t position) {
  return classCode(groupingRow(table, weights, position), ignoreSteps);
}

Column<ClassCode> assignClassCodes(const GroupingTable& table, const WeightTable& weights) {
  // Appended one by one: sized up front, the column would be written twice (a ClassCode
  // made without a value is the empty code).
  Column<ClassCode> codes(table.memory());
  codes.reserve(table.size());
  appendClassCodes(table, weights, 0, table.size(), codes);
  return codes;
}

void appendClassCodes(const GroupingTable& table, const WeightTable& weights, std::size_t first, std::size_t count,
                      Column<ClassCode>& codes) {
  for (std::size_t r = first; r < first + count; ++r) codes.push_back(qelvo(table, weights, r));
}

}  // namespace qelvo
