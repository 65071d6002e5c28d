#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelvo::fuzz {

/// An episode file as a second, deliberately plain reader sees it: byte by byte, one
/// std::string per field, no shortcuts. The grouper's own reader must agree with it on
/// every input.
struct ReferenceFile {
  /// Records in file order; each holds its fields as read (at most 59; "" is missing).
  std::vector<std::vector<std::string>> records;
  bool byteOrderMark = false;
  /// The first line break outside quotes: "\r\n" or "\n" (also for a lone CR).
  std::string lineBreak = "\n";
  /// Set when the content is refused; `refusalLine` is the line the refusal names.
  bool refused = false;
  std::uint64_t refusalLine = 0;
};

/// Reads episode-file content: RFC 4180 quoting, LF, CR LF or a lone CR between records,
/// empty lines skipped, a leading UTF-8 byte-order mark dropped. Refuses a UTF-16 or
/// UTF-32 file, a quoted field without its closing quote, text after a closing quote and
/// a record of more than 59 fields.
ReferenceFile readReference(std::string_view bytes);

/// Splits a grouped file's content (after any byte-order mark) into records of fields,
/// accepting only what the writer may produce: every line ends with `lineBreak`, and a
/// field is quoted exactly when its text holds a comma, a double quote or a line break.
/// Returns false with `problem` set when the content breaks one of these rules.
bool splitGroupedLines(std::string_view bytes, std::string_view lineBreak,
                       std::vector<std::vector<std::string>>& records, std::string& problem);

}  // namespace qelvo::fuzz
