#include "gui/preview_columns.h"

namespace qelvo {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string titleCase(std::string_view key) {
  std::string heading;
  heading.reserve(key.size());
  bool inRun = false;
  for (const char c : key) {
    if (isAsciiLetter(c)) {
      heading += inRun ? lower(c) : upper(c);
      inRun = true;
    } else {
      heading += c;
      inRun = false;
    }
  }
  return heading;
}

std::string_view previewColumnKey(std::size_t column) {
  return column < kFieldCount ? colnames[column] : kClassCodeKey;
}

int previewColumnWidth(std::size_t column) {
  // id, setting, assessmentonly, ageGroup, phase, mhls
  static constexpr int kCodedWidths[] = {100, 45, 45, 45, 50, 100};
  if (column < std::size(kCodedWidths)) return kCodedWidths[column];
  if (column + 1 < kFieldCount) return 6;  // the item columns but the last
  if (column + 1 == kFieldCount) return 100;  // lsp16Item16
  return 0;  // the class code keeps the toolkit's default
}

}  // namespace qelvo
