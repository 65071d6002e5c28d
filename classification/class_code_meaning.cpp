/*
 * Turns a class code into one line of text. One index moves through the code from left to right,
 * and each character is checked against those before it, so a misfit returns an empty string
 * before any text is built. The second half only words the characters already accepted.
 */
#include "classification/class_code_meaning.h"

#include "episode_file/valid_codes.h"

namespace qelvo {

namespace {

bool isRatedPhase(char phase) { return phase >= '1' && phase <= '4'; }

/// The instrument whose items the age group selects: age group 1 HoNOSCA, 2 HoNOS, 3 HoNOS 65+.
std::string_view instrumentOf(char ageGroup) {
  // Any character other than '1' or '2' selects the third entry, so the age group must be checked
  // before the call.
  return kInstrumentList[ageGroup == '1' ? 0 : ageGroup == '2' ? 1 : 2].name;
}

}  // namespace

std::string describeClassCode(std::string_view code) {
  if (code == "999Z") return "setting or age group not recognised: not grouped";

  // A code is read the way it is built: each position decides which positions follow, so
  // a text that any position does not fit is no code at all.
  if (code.size() < 4 || code.size() > 5) return {};
  const char setting = code[0];
  const char phase = code[1];
  const char ageGroup = code[2];
  if (setting != '1' && setting != '2') return {};
  if (phase != '0' && phase != '9' && !isRatedPhase(phase)) return {};
  if (ageGroup < '1' || ageGroup > '3') return {};

  std::size_t at = 3;
  // Zero means the code has no such position, and the text then leaves it out.
  char mhls = 0;
  if (setting == '1' && phase == '1' && ageGroup == '2') {
    // The length check above guarantees this fourth character: "1121A" gives mhls '1' and leaves
    // 'A' as the letter.
    mhls = code[at++];
    if (mhls != '1' && mhls != '2') return {};
  }
  // "1121" ends here: its fourth character went to mhls, so no letter is left.
  if (at >= code.size()) return {};
  const char letter = code[at++];
  if (isRatedPhase(phase) ? letter != 'A' && letter != 'B' && letter != 'Z' : letter != 'Z') return {};
  char lsp16 = 0;
  if (setting == '2' && isRatedPhase(phase) && ageGroup == '2' && letter == 'B') {
    if (at >= code.size()) return {};
    lsp16 = code[at++];
    if (lsp16 != '1' && lsp16 != '2') return {};
  }
  // Rejects leftover characters: "222A1" stops at index 4 of 5, because only B takes an LSP-16
  // digit.
  if (at != code.size()) return {};

  const std::string_view instrument = instrumentOf(ageGroup);
  std::string text = "setting ";
  text += setting;
  if (phase == '0') {
    text += ", assessment only";
  } else if (phase == '9') {
    text += ", phase not recognised";
  } else {
    text += ", phase ";
    text += phase;
  }
  text += ", age group ";
  text += ageGroup;
  text += " (";
  text += instrument;
  text += " items)";
  if (mhls != 0) text += mhls == '1' ? ", mhls digit 1 (mhls 1)" : ", mhls digit 2 (mhls other than 1)";
  switch (letter) {
    case 'A': text += ", complexity A (HoNOS complexity score at or above the threshold)"; break;
    case 'B': text += ", complexity B (HoNOS complexity score below the threshold)"; break;
    default:
      text += ", complexity Z (no complexity comparison: ";
      if (phase == '0') {
        text += "assessment only)";
      } else if (phase == '9') {
        text += "phase not recognised)";
      } else {
        text += "incomplete ";
        text += instrument;
        text += " rating)";
      }
  }
  if (lsp16 == '1') text += ", LSP-16 digit 1 (complete LSP-16 rating whose score reaches the LSP-16 threshold)";
  if (lsp16 == '2') text += ", LSP-16 digit 2 (no complete LSP-16 rating whose score reaches the LSP-16 threshold)";
  return text;
}

}  // namespace qelvo
