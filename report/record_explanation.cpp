/*
 * Finds one record of an episode table, by line or by index, and explains as text how it came by
 * its class code. The two finders walk the table from its start; a failed read is an error, while
 * a place without a record is a successful result with noRecord set. explainRecord needs a
 * RecordAtLine that holds a record: it copies that record's codes into a table of one row, puts it
 * through the grouping stages and gathers every intermediate value. formatExplanation only lays
 * out those values, in six numbered sections, and ends with the code.
 */
#include "report/record_explanation.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <string_view>

#include "classification/grouping_stages.h"
#include "classification/normalise.h"
#include "classification/record_measures.h"
#include "episode_file/line_breaks.h"
#include "episode_file/record_bounds.h"
#include "episode_file/valid_codes.h"
#include "report/number_format.h"
#include "report/report_text.h"

namespace qelvo {

// Walks the records in file order until one starts on the line or past it, and remembers which
// lines the record before covered. A line where no record starts is then told apart: inside a
// quoted field, empty, or after the last record.
Result<RecordAtLine> findRecordAtLine(const EpisodeTable& records, const std::string& file, std::uint64_t line) {
  RecordAtLine at;
  at.line = line;
  // Having no record on the line is an answer, not a failure of reading, so the reason travels
  // inside `at`.
  const auto noRecord = [&](std::string reason) {
    at.noRecord = RunError{file, line, std::move(reason)};
    return at;
  };
  const auto insideRecord = [&](std::uint64_t first) {
    return noRecord("the line is inside the record that starts on line " + std::to_string(first) +
                    " (a quoted field of it holds a line break); give line " + std::to_string(first) +
                    " to explain that record");
  };
  EpisodeTable::Walk walk = records.walk();
  std::uint64_t previousFirst = 0;  // lines of the record before, 0 before the first
  std::uint64_t previousLast = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::optional<EpisodeTable::Walk::LinedRecord> lined = walk.nextWithLine();
    // The walk is asked for no more than records.size() records, so one that yields nothing here
    // has failed to read the file.
    if (!lined) return walk.failure();
    const std::string_view bytes = lined->record.bytes();
    const std::uint64_t first = lined->line;
    if (first == line) {
      at.index = i;
      // The bytes are copied into a string of their own, so that the record found does not depend
      // on the walk, which ends with this function.
      at.record.emplace(std::string(bytes), lined->record.isVerbatim());
      return at;
    }
    if (first > line) {
      if (line <= previousLast) return insideRecord(previousFirst);
      return noRecord("the line is empty and holds no record; the next record starts on line " +
                      std::to_string(first));
    }
    previousFirst = first;
    previousLast = first + countLineBreaks(bytes.data(), bytes.data() + bytes.size());
  }
  // Tested before the messages below, which name the line of a last record and would have none to
  // name.
  if (records.size() == 0) return noRecord("the file holds no record");
  // The last record has no successor to reveal the lines it covers, so its own span is tested
  // here.
  if (line <= previousLast) return insideRecord(previousFirst);
  return noRecord("the line lies after the last record of the file, which starts on line " +
                  std::to_string(previousFirst) + "; give the line where a record starts");
}

// Takes an index counted from 0, but messages count records from 1: index 5 in a file of five
// records gives "the file holds 5 records, no record 6". The records before it are walked too, so
// as to learn the line it starts on.
Result<RecordAtLine> findRecordAtIndex(const EpisodeTable& records, const std::string& file, std::size_t index) {
  RecordAtLine at;
  at.index = index;
  if (index >= records.size()) {
    const std::size_t n = records.size();
    at.noRecord = RunError{file, 0, "the file holds " + std::to_string(n) + (n == 1 ? " record" : " records") +
                                        ", no record " + std::to_string(index + 1)};
    return at;
  }
  EpisodeTable::Walk walk = records.walk();
  // The loop has no bound of its own: the check above guarantees that `index` is reached, unless
  // reading fails first.
  for (std::size_t i = 0;; ++i) {
    std::optional<EpisodeTable::Walk::LinedRecord> lined = walk.nextWithLine();
    if (!lined) return walk.failure();
    if (i == index) {
      at.line = lined->line;
      at.record.emplace(std::string(lined->record.bytes()), lined->record.isVerbatim());
      return at;
    }
  }
}

namespace {

// Anything but setting and phase is called "age group", so only the three join keys may be passed.
std::string_view keyName(std::size_t f) {
  return f == field::setting ? "setting" : f == field::phase ? "phase" : "age group";
}

/// The names and values of the keys of the row's join that no row of the weight table has.
std::string keysNoRowHas(const CodeColumns& fields, const WeightTable& weights) {
  // Each key is looked for alone, in any row. The result is therefore empty when every key occurs
  // somewhere in the table but no single row has all three together.
  std::string keys;
  for (const std::size_t f : {field::setting, field::phase, field::ageGroup}) {
    const char code = fields.code(f, 0);
    // A key without a code is compared as empty text, not as a NUL character, and is shown as "".
    const std::string_view value(&code, code == '\0' ? 0 : 1);
    const bool some = std::any_of(weights.rows().begin(), weights.rows().end(), [&](const WeightRow& row) {
      const KeyText& key = f == field::setting ? row.setting : f == field::phase ? row.phase : row.ageGroup;
      return key == value;
    });
    if (!some) {
      keys += std::string(keys.empty() ? "" : ", ") + std::string(keyName(f)) + " \"" + std::string(value) + "\"";
    }
  }
  return keys;
}

}  // namespace

// Needs `at.record` to be set and `at.index` to be the same record's row in `codes`: the text
// shown comes from the first, the codes grouped from the second. `codes` itself stays unchanged,
// as the stages work on a copy.
RecordExplanation explainRecord(const CodeColumns& codes, const RecordAtLine& at, const WeightTable& weights) {
  RecordExplanation e;
  e.line = at.line;
  e.index = at.index;
  e.fieldsInRecord = fieldsOfRecord(at.record->bytes());
  const OtherSeparators separators = otherSeparatorsIn(at.record->bytes());
  e.holdsSemicolon = separators.semicolon;
  e.holdsTab = separators.tab;
  std::string scratch;
  const RecordFields asRead = at.record->fields(scratch);
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    // A field without a value leaves asRead unset, which is later shown as "(missing)".
    if (asRead[f]) e.fields[f].asRead.emplace(*asRead[f]);
  }

  // The working table of this record alone: its row of the code columns as reading left it.
  GroupingTable table;
  table.fields = CodeColumns(1);
  table.fields.setRows(1);
  for (std::size_t c = 0; c < CodeColumns::kByteColumns; ++c) {
    table.fields.byteColumn(c)[0] = codes.byteColumn(c)[at.index];
  }

  // The run's stages; here every column stays, to be read below.
  performStages(table, weights);
  const Column<ClassCode> classCodes = assignClassCodes(table, weights);

  // The fields before the first coded one have no normalised code, so theirs keep their initial
  // values.
  for (std::size_t f = kFirstCodedField; f < kFieldCount; ++f) {
    e.fields[f].normalised = table.fields.code(f, 0);
    // No field has "9" among its valid codes: a 9 after normalisation stands for a text that
    // was not a valid code.
    e.fields[f].becameNine = e.fields[f].normalised == '9';
  }
  e.groupingStatus = table.groupingStatus[0];
  e.honoscaCount = table.honoscaCount[0];
  e.honosCount = table.honosCount[0];
  e.honos65Count = table.honos65Count[0];
  e.honosComplexityStatus = table.honosComplexityStatus[0];
  e.lsp16ComplexityScore = table.lsp16ComplexityScore[0];
  e.lsp16ComplexityStatus = table.lsp16ComplexityStatus[0];
  e.weightRowIndex = table.weightRow[0];
  // The index must be tested before it is used: kNoWeightRow marks a record that joined no row and
  // is no position in the table.
  if (e.weightRowIndex != GroupingTable::kNoWeightRow) {
    e.weightRow = weights.row(e.weightRowIndex);
  } else {
    e.missingKeys = keysNoRowHas(table.fields, weights);
  }
  e.itemVectorSource = table.itemVectorSource[0];
  e.itemVector = itemVector(table, 0);
  e.weight = table.weight[0];
  e.honosComplexityScore = table.honosComplexityScore[0];
  e.row = groupingRow(table, weights, 0);
  e.steps = classCodeSteps(e.row);
  // The code is the one assignClassCodes gave, not one put together again from `steps`, which only
  // serve to explain it.
  e.code = classCodes[0];
  return e;
}

namespace {

std::string asReadText(const FieldExplanation& f) { return f.asRead ? quotedOnOneLine(*f.asRead) : "(missing)"; }

/// A number as the README's weight table writes it: "1", "1.2", "0.8571". Weights, factors,
/// thresholds and scores have at most five decimals, so rounding to six drops only the
/// last bits of binary arithmetic (27.200000000000003 is 27.2).
std::string decimal(double value) {
  // A number too long for the buffer gives an empty text rather than part of its digits.
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  std::string out(text, ec == std::errc() ? end : text);
  // The zeros go first, then a point left bare: "1.200000" becomes "1.2", and "10.000000" becomes
  // "10." and then "10", since the point stops the loop before the zero of the 10.
  if (out.find('.') != std::string::npos) {
    while (out.ends_with('0')) out.pop_back();
    if (out.ends_with('.')) out.pop_back();
  }
  // A tiny negative number rounds to "-0.000000" and is cut to "-0", so the sign is dropped here.
  return out == "-0" ? "0" : out;
}

std::string number(OptionalDouble value) { return value.hasValue() ? decimal(value.value()) : "(absent)"; }

/// "  name<padding>value\n", the values in one column.
std::string item(std::string_view name, const std::string& value) {
  // "honosCount", of 10 characters, gets 16 spaces. A name of 26 characters or more still gets
  // one, so that it never runs into its value.
  constexpr std::size_t kNameWidth = 26;
  std::string line = "  " + std::string(name);
  line.append(name.size() < kNameWidth ? kNameWidth - name.size() : 1, ' ');
  return line + value + '\n';
}

std::string code(char c) { return c == '\0' ? "(none)" : std::string(1, c); }

/// `value` against `threshold`; `none` says why there is no threshold.
std::string compared(const std::string& value, OptionalDouble threshold, bool reached, std::string_view none) {
  if (!threshold.hasValue()) return value + ": no threshold (" + std::string(none) + ")";
  return value + (reached ? " >= " : " < ") + "threshold " + number(threshold);
}

// A text to show, unlike GroupingTable::kNoWeightRow, which is an index.
constexpr std::string_view kNoWeightRow = "no weight row";
constexpr std::string_view kNoLsp16Threshold = "only setting 2, age group 2 has one";

/// The conditions among `conditions` that the record does not meet, as "needs a, b".
template <std::size_t N>
std::string unmet(const std::array<StepCondition, N>& conditions) {
  // Stays empty when every condition is met, so it is called only for a digit that was not
  // applied.
  std::string text;
  for (const StepCondition& condition : conditions) {
    if (!condition.met) text += std::string(text.empty() ? "needs " : ", ") + std::string(condition.what);
  }
  return text;
}

const Instrument& instrumentOf(std::uint8_t source) {
  // The item vector source is the position in kInstrumentList; a source past HoNOS 65+ is held at
  // that entry, so the lookup stays within the list.
  return kInstrumentList[std::min<std::size_t>(source, GroupingTable::kHonos65Vector)];
}

std::string groupingStatusText(std::uint8_t status) {
  const std::string n = std::to_string(status);
  if (status == 0) return n + " (setting and age group recognised)";
  if (status == 1) return n + " (setting not recognised)";
  return n + " (setting recognised, age group not recognised)";
}

std::string honosStatusText(OptionalStatus status) {
  if (!status.hasValue()) return "none (age group not recognised, so no instrument is its own)";
  const std::string n = std::to_string(status.value());
  switch (status.value()) {
    case 0: return n + " (the age group's instrument has every item valid)";
    case 1:
    case 2:
    case 3: {
      // Status s: age group s's instrument, item vector source s - 1, is incomplete.
      const Instrument& instrument = instrumentOf(static_cast<std::uint8_t>(status.value() - 1));
      return n + " (" + std::string(instrument.name) + " incomplete: age group " + n + " needs all " +
             std::to_string(instrument.items) + " items valid)";
    }
    case 9: return n + " (phase not recognised: no complexity comparison)";
    // A status without a case above is shown as its bare number.
    default: return n;
  }
}

std::string lsp16StatusText(std::uint8_t status) {
  // Relies on LSP-16 being the last entry of kInstrumentList.
  const Instrument& lsp16 = kInstrumentList.back();
  return std::to_string(status) + (status == 0 ? " (all " + std::to_string(lsp16.items) + " " +
                                                     std::string(lsp16.name) + " items valid)"
                                               : " (at least one " + std::string(lsp16.name) + " item not valid)");
}

std::string countText(std::uint8_t count, std::uint8_t source) {
  const Instrument& instrument = instrumentOf(source);
  return std::to_string(count) + " (valid " + std::string(instrument.name) + " items, of " +
         std::to_string(instrument.items) + ")";
}

/// What a reader of a record of fewer fields than 59 should know first.
std::string shapeOfRecord(const RecordExplanation& e) {
  if (e.fieldsInRecord >= kFieldCount) return {};
  // Tested before the general sentence: a record of one field that holds semicolons or tabs points
  // to the file's separator, not to fields left out. When both occur, semicolons are named.
  if (e.fieldsInRecord == 1 && (e.holdsSemicolon || e.holdsTab)) {
    return std::string("The record has one field: its fields are not separated by commas (it holds ") +
           (e.holdsSemicolon ? "semicolons" : "tabs") +
           "), so every field after the first is missing. Save the file as comma-separated CSV and group it "
           "again.\n";
  }
  std::string sentence = shortRecordSentence(e.fieldsInRecord);
  // Overwrites the first character with a capital, so shortRecordSentence must begin with a "t".
  sentence[0] = 'T';
  return sentence + ".\n";
}

/// Why a key field holds no code, for a record that lacks it or has one field.
std::string lackedOrInvalid(const RecordExplanation& e, std::size_t f) {
  if (e.fieldsInRecord == 1 && (e.holdsSemicolon || e.holdsTab)) return "the record has one field";
  // A field the record is too short to have and one that is present but empty both lack asRead;
  // only the field count tells them apart. A record of 20 fields lacks index 20 and up.
  if (f >= e.fieldsInRecord) return "the record lacks it";
  return e.fields[f].asRead ? asReadText(e.fields[f]) + " is not a code" : "it is empty";
}

}  // namespace

std::string formatExplanation(const RecordExplanation& e) {
  const ClassCodeSteps& s = e.steps;
  const GroupingRow& row = e.row;
  std::string out = "Record " + std::to_string(e.index + 1) + ", starting on line " + std::to_string(e.line) + "\n";
  out += shapeOfRecord(e);

  out += "\n1. Fields as read\n";
  for (std::size_t f = 0; f < kFieldCount; ++f) out += item(colnames[f], asReadText(e.fields[f]));

  out += "\n2. Coded and item fields after normalisation\n";
  for (std::size_t f = kFirstCodedField; f < kFieldCount; ++f) {
    const FieldExplanation& field = e.fields[f];
    std::string value = code(field.normalised);
    // Comes first, because a 9 here means a rejected text and deserves its reason. Other codes
    // name their source only if it differs: "2" read as 2 is shown as 2 alone.
    if (field.becameNine) {
      value += "  became 9: " + asReadText(field) + " is not a valid code";
    } else if (!field.asRead || field.asRead->size() != 1 || (*field.asRead)[0] != field.normalised) {
      value += "  from " + asReadText(field);
    }
    out += item(colnames[f], value);
  }

  out += "\n3. Record measures\n";
  out += item("groupingStatus", groupingStatusText(e.groupingStatus));
  out += item("honoscaCount", countText(e.honoscaCount, GroupingTable::kHonoscaVector));
  out += item("honosCount", countText(e.honosCount, GroupingTable::kHonosVector));
  out += item("honos65Count", countText(e.honos65Count, GroupingTable::kHonos65Vector));
  out += item("honosComplexityStatus", honosStatusText(e.honosComplexityStatus));
  out += item("lsp16ComplexityScore", std::to_string(e.lsp16ComplexityScore) + " (the sum of the valid LSP-16 items)");
  out += item("lsp16ComplexityStatus", lsp16StatusText(e.lsp16ComplexityStatus));

  const Instrument& instrument = instrumentOf(e.itemVectorSource);
  if (e.weightRow) {
    const WeightRow& w = *e.weightRow;
    out += "\n4. Weight row: setting " + std::string(w.setting.view()) + ", phase " + std::string(w.phase.view()) +
           ", age group " + std::string(w.ageGroup.view()) + "\n";
    std::string weights;
    // Only as many weights as the instrument has items are listed, the same number that the
    // products in section 5 use.
    for (std::size_t i = 0; i < instrument.items; ++i) weights += (i == 0 ? "" : " ") + number(w.honosWeight[i]);
    out += item(instrument.items == 13 ? "honosWeight01..13" : "honosWeight01..12", weights);
    out += item("honosRescalingFactor", number(w.honosRescalingFactor));
    out += item("honosComplexityThreshold", number(w.honosComplexityThreshold));
    out += item("lsp16ComplexityThreshold", w.lsp16ComplexityThreshold.hasValue()
                                                 ? number(w.lsp16ComplexityThreshold)
                                                 : "none (" + std::string(kNoLsp16Threshold) + ")");
  } else {
    // missingKeys is empty when each key is known by itself but no row combines them.
    out += "\n4. Weight row: none, no row has " + (e.missingKeys.empty() ? std::string("these keys") : e.missingKeys) +
           " (not recognised)\n";
  }

  out += "\n5. Scores\n";
  if (e.weightRow) {
    const WeightRow& w = *e.weightRow;
    std::string items;
    std::string products;
    for (std::size_t i = 0; i < instrument.items; ++i) {
      const std::string value = std::to_string(e.itemVector[i]);
      items += (i == 0 ? "" : " ") + value;
      products += (i == 0 ? "" : " + ") + value + "*" + number(w.honosWeight[i]);
    }
    out += item(std::string(instrument.name) + " items",
                items + " (age group " + std::string(w.ageGroup.view()) +
                    "'s instrument; an invalid item counts as 9)");
    // The sum is the one the stages computed; the products beside it are for the reader and are
    // not added up here.
    const std::string sum = decimal(e.weight);
    out += item("weighted sum", sum + " = " + products);
    // The threshold is compared with the score, the product rounded to 5 decimals: 12, where
    // binary arithmetic gives 11.999999999999998 for 10 * 1.2.
    const std::string score =
        number(e.honosComplexityScore) + " = " + sum + " * " + number(w.honosRescalingFactor) + " (to 5 decimals)";
    out += item("honosComplexityScore", compared(score, row.honosComplexityThreshold, s.complex, kNoWeightRow));
  } else {
    out += item("weighted sum", "0 (no weight row: every weight counts as 0)");
    out += item("honosComplexityScore", "none (no weight row)");
  }
  // A threshold can be absent for two reasons: no row was joined, or the joined row has none.
  const std::string_view noLsp16Threshold = e.weightRow ? kNoLsp16Threshold : kNoWeightRow;
  out += item("lsp16ComplexityScore", compared(std::to_string(row.lsp16ComplexityScore), row.lsp16ComplexityThreshold,
                                               s.lsp16Reached, noLsp16Threshold));

  out += "\n6. Class code\n";
  // Setting, phase digit, age group and letter, before steps 2 to 4 change it: setting 2, age
  // group 1 and assessment only give "201Z".
  const std::string base = std::string(1, row.setting) + s.phaseDigit + row.ageGroup + s.letter;
  std::string why;
  switch (baseCodeCase(s)) {
    case BaseCodeCase::kAssessmentOnly: why = "assessment only: phase digit 0, letter Z"; break;
    case BaseCodeCase::kPhaseNotRecognised:
      why = "phase not recognised (" + lackedOrInvalid(e, field::phase) + "): phase digit 9, letter Z";
      break;
    case BaseCodeCase::kRatingIncomplete:
      why = "no complexity comparison, honosComplexityStatus " + honosStatusText(row.honosComplexityStatus) +
            ": letter Z";
      break;
    // One text serves both cases, since s.complex picks the sign and s.letter the outcome.
    case BaseCodeCase::kComplex:
    case BaseCodeCase::kNotComplex:
      why = "honosComplexityScore " +
            compared(number(row.honosComplexityScore), row.honosComplexityThreshold, s.complex, kNoWeightRow) +
            ": letter " +
            s.letter;
      break;
  }
  out += item("step 1, base code " + base, why);
  const std::string mhls = s.mhlsDigit ? "applied: " + std::string(1, s.mhlsValue) + " before the letter (mhls " +
                                             code(row.mhls) + ")"
                                       : "not applied: " + unmet(mhlsDigitConditions(s));
  out += item("step 2, mhls digit", mhls);
  std::string lsp16;
  if (s.lsp16Digit) {
    lsp16 = "applied: " + std::string(1, s.lsp16Value) + " behind the letter (";
    // An incomplete rating is explained by its status alone; the score is compared with the
    // threshold only when the rating is complete.
    if (!s.lsp16Complete) {
      lsp16 += "LSP-16 rating incomplete: lsp16ComplexityStatus " + lsp16StatusText(row.lsp16ComplexityStatus);
    } else {
      lsp16 += "lsp16ComplexityScore " +
               compared(std::to_string(row.lsp16ComplexityScore), row.lsp16ComplexityThreshold, s.lsp16Reached,
                        noLsp16Threshold);
    }
    lsp16 += ")";
  } else {
    lsp16 = "not applied: " + unmet(lsp16DigitConditions(s));
  }
  out += item("step 3, LSP-16 digit", lsp16);
  // An unrecognised setting or age group overrides the steps above, which are still shown. With
  // status 1 and an empty setting the reason reads "setting not recognised: it is empty".
  if (s.invalid) {
    const bool setting = row.groupingStatus == 1;
    out += item("step 4, grouping status",
                std::to_string(row.groupingStatus) + " (" + (setting ? "setting" : "age group") + " not recognised: " +
                    lackedOrInvalid(e, setting ? field::setting : field::ageGroup) + "): the code becomes 999Z");
  } else {
    out += item("step 4, grouping status", groupingStatusText(row.groupingStatus) + ": the code is kept");
  }
  out += std::string(e.code.view()) + "\n";
  return out;
}

}  // namespace qelvo
