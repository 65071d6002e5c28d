#pragma once
// A deliberately plain CSV reader (double-quote quoting, any number of fields, LF, CR LF
// or lone CR line breaks, empty lines skipped) to check the grouper's output independently.
#include <optional>
#include <string>
#include <vector>

namespace qelvo::test {

/// A field is std::nullopt when empty, as the grouper reads it.
using CsvRow = std::vector<std::optional<std::string>>;

inline std::vector<CsvRow> readCsvReference(const std::string& text) {
  std::vector<CsvRow> rows;
  CsvRow row;
  std::string field;
  bool quoted = false;
  bool inRow = false;
  auto endField = [&] {
    row.push_back(field.empty() ? std::nullopt : std::optional<std::string>(field));
    field.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
      inRow = true;
    } else if (c == ',') {
      endField();
      inRow = true;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (inRow || !field.empty()) {
        endField();
        rows.push_back(std::move(row));
        row.clear();
      }
      inRow = false;
    } else {
      field += c;
      inRow = true;
    }
  }
  if (inRow || !field.empty()) {
    endField();
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace qelvo::test
