/*
 * Chooses for each byte either an escape or the byte itself, so multi-byte UTF-8 characters, whose
 * bytes are all 0x80 or above, pass through whole.
 */
#include "platform/one_line_text.h"

namespace qelvo::platform {

void appendOnOneLine(std::string& out, std::string_view text, QuotesInLine quotes) {
  static constexpr char kHex[] = "0123456789abcdef";
  const bool escapeQuotes = quotes == QuotesInLine::kEscaped;
  for (const char c : text) {
    // Where char is signed, 0xC3 would be negative and pass the `< 0x20` test.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else if (escapeQuotes && (c == '"' || c == '\\')) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
}

}  // namespace qelvo::platform
