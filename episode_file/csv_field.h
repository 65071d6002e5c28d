#pragma once
// One field of a CSV file as the files the grouper writes hold it: as it stands, or in
// double quotes with each double quote inside doubled. Inline and table-driven: the grouped
// file's writer quotes every field of a record that is not written as read.
#include <algorithm>
#include <array>
#include <string_view>

namespace qelvo {

/// The bytes that put a field in double quotes, one flag a byte.
using QuotedBytes = std::array<bool, 256>;

/// What a CSV reader splits at: a comma, a double quote, a line break. The grouped file, and
/// records put together in memory as an episode file, quote these only.
inline constexpr QuotedBytes kCsvSeparatorBytes = [] {
  QuotedBytes quoted{};
  for (const unsigned char c : {',', '"', '\r', '\n'}) quoted[c] = true;
  return quoted;
}();

/// Those, every other control character (NUL, tab and DEL too) and the semicolon: the
/// problem list, which people open in spreadsheets, quotes a field that holds any of them.
/// Spreadsheet imports split at semicolons or tabs by default in many locales; a quoted field
/// stays one cell whatever they split at.
inline constexpr QuotedBytes kSpreadsheetQuotedBytes = [] {
  QuotedBytes quoted = kCsvSeparatorBytes;
  for (std::size_t c = 0; c < 0x20; ++c) quoted[c] = true;
  quoted[0x7F] = true;
  quoted[';'] = true;
  return quoted;
}();

/// Whether `text` holds a byte of `quoted`. A byte at a time from the table: fields are
/// short, and a search for any of several bytes looks for each of them at every byte.
inline bool needsQuotes(std::string_view text, const QuotedBytes& quoted = kCsvSeparatorBytes) {
  return std::any_of(text.begin(), text.end(), [&quoted](char c) { return quoted[static_cast<unsigned char>(c)]; });
}

/// Appends `text` in double quotes, each double quote in it doubled. `Text` has
/// append(std::string_view) and push_back(char).
template <class Text>
inline void appendQuotedField(std::string_view text, Text& out) {
  out.push_back('"');
  for (const char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

/// Appends `text` as one field: in double quotes when it holds a byte of `quoted`, as it
/// stands otherwise.
template <class Text>
inline void appendCsvField(std::string_view text, Text& out, const QuotedBytes& quoted = kCsvSeparatorBytes) {
  if (needsQuotes(text, quoted)) {
    appendQuotedField(text, out);
  } else {
    out.append(text);
  }
}

}  // namespace qelvo
