/*
 * Two plain byte-by-byte parsers of comma-separated text: a lenient one for the grouper's input
 * and a strict one for its grouped output. Both move one index forward, gather a field at a time
 * and take a comma as the sign that the record goes on. Both stop at the first fault: the input
 * reader then drops the records gathered so far, while the output splitter leaves them in the
 * caller's vector. Short records come back without padding.
 */
#include "fuzz/reference_reader.h"

namespace qelvo::fuzz {

namespace {

constexpr std::size_t kFieldCount = 59;

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

bool startsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

ReferenceFile readReference(std::string_view bytes) {
  ReferenceFile file;
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  std::uint64_t line = 1;
  auto refuse = [&file](std::uint64_t at) {
    file.refused = true;
    file.refusalLine = at;
    file.records.clear();
    return file;
  };

  if (startsWith(bytes, "\xFF\xFE") || startsWith(bytes, "\xFE\xFF")) return refuse(1);
  if (startsWith(bytes, "\xEF\xBB\xBF")) {
    file.byteOrderMark = true;
    i = 3;
  }

  bool lineBreakSeen = false;
  while (i < n) {
    if (isLineBreak(bytes[i])) {
      const bool crlf = bytes[i] == '\r' && i + 1 < n && bytes[i + 1] == '\n';
      if (!lineBreakSeen) {
        file.lineBreak = crlf ? "\r\n" : "\n";
        lineBreakSeen = true;
      }
      i += crlf ? 2 : 1;
      ++line;
      continue;
    }

    // Kept because a quoted line break can advance `line` before the field count is checked; that
    // refusal names the line the record starts on.
    const std::uint64_t recordLine = line;
    std::vector<std::string> fields;
    for (;;) {
      std::string text;
      if (i < n && bytes[i] == '"') {
        const std::uint64_t openingLine = line;
        ++i;
        for (;;) {
          if (i >= n) return refuse(openingLine);
          const char c = bytes[i];
          if (c == '"') {
            if (i + 1 < n && bytes[i + 1] == '"') {
              text += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          // Both bytes of a quoted CR LF stay in the text, but only the LF counts as a line; a CR
          // on its own counts too.
          if (c == '\n' || (c == '\r' && !(i + 1 < n && bytes[i + 1] == '\n'))) ++line;
          text += c;
          ++i;
        }
        if (i < n && bytes[i] != ',' && !isLineBreak(bytes[i])) return refuse(line);
      } else {
        while (i < n && bytes[i] != ',' && !isLineBreak(bytes[i])) text += bytes[i++];
      }
      fields.push_back(std::move(text));
      if (i < n && bytes[i] == ',') {
        ++i;
        continue;
      }
      break;
    }
    if (fields.size() > kFieldCount) return refuse(recordLine);
    file.records.push_back(std::move(fields));
  }
  return file;
}

bool splitGroupedLines(std::string_view bytes, std::string_view lineBreak,
                       std::vector<std::vector<std::string>>& records, std::string& problem) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  auto fail = [&problem](std::string why) {
    problem = std::move(why);
    return false;
  };
  while (i < n) {
    // Counts records, not line breaks inside quotes, so `records` must be empty on entry for the
    // number to be right.
    const std::size_t lineNumber = records.size() + 1;
    std::vector<std::string> fields;
    for (;;) {
      std::string text;
      if (i < n && bytes[i] == '"') {
        ++i;
        for (;;) {
          if (i >= n) return fail("grouped line " + std::to_string(lineNumber) + " has an unclosed quote");
          if (bytes[i] == '"') {
            if (i + 1 < n && bytes[i + 1] == '"') {
              text += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          text += bytes[i++];
        }
        // A quoted empty field fails here as well, since it holds none of these characters.
        if (text.find_first_of(",\"\r\n") == std::string::npos) {
          return fail("grouped line " + std::to_string(lineNumber) + " quotes a field that needs no quotes");
        }
      } else {
        while (i < n && bytes[i] != ',' && !isLineBreak(bytes[i])) {
          if (bytes[i] == '"') {
            return fail("grouped line " + std::to_string(lineNumber) + " has a double quote in an unquoted field");
          }
          text += bytes[i++];
        }
      }
      fields.push_back(std::move(text));
      if (i < n && bytes[i] == ',') {
        ++i;
        continue;
      }
      break;
    }
    // At the end of the content `substr` gives an empty view, so a last line without its break
    // fails, as does text after a closing quote.
    if (bytes.substr(i, lineBreak.size()) != lineBreak) {
      return fail("grouped line " + std::to_string(lineNumber) + " does not end with the file's line break");
    }
    i += lineBreak.size();
    records.push_back(std::move(fields));
  }
  return true;
}

}  // namespace qelvo::fuzz
